/*
 * Builds exception messages from patterns and Windows error codes, and raises failed system calls
 * as EOSError.
 */
#include "platform/rtl/Exceptions.h"

#include <windows.h>

#include "platform/rtl/Format.h"

Exception::Exception(std::string_view pattern, std::initializer_list<TVarRec> args) {
  try {
    FMessage = Format(pattern, args);
  } catch (const Exception&) {
    FMessage = std::string(pattern);
  }
}

std::string SysErrorMessage(unsigned long code) {
  char* text = nullptr;
  // No insert arguments are passed, so placeholders in the system's text are left as they stand.
  // The system allocates the buffer, which LocalFree releases below.
  FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                 nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string s = text ? text : "";
  if (text) LocalFree(text);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

void RaiseLastOSError(std::string_view context) {
  // Read first, because later calls can overwrite the thread's error code.
  DWORD code = GetLastError();
  std::string text = SysErrorMessage(code);
  std::string message(context);
  if (!message.empty()) message += ": ";
  message += "System Error. Code: " + std::to_string(code) + ".";
  if (!text.empty()) message += " " + text;
  throw EOSError(message);
}
