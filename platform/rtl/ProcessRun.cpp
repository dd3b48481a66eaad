// Process creation through CreateProcess.
#include "platform/rtl/ProcessRun.h"

#include <windows.h>

#include "platform/rtl/Unicode.h"

bool RunProcess(const std::string& commandLine, const TRunOptions& options, unsigned long* exitCode) {
  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring command = AnsiToWide(commandLine);
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  // Without STARTF_USESHOWWINDOW the system ignores wShowWindow, and Hidden would have no effect.
  si.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK;
  si.wShowWindow = static_cast<WORD>(options.Hidden ? SW_HIDE : SW_SHOWNORMAL);
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                      &si, &pi))
    return false;
  if (options.WaitForIdle) WaitForInputIdle(pi.hProcess, INFINITE);
  if (options.WaitForEnd) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    // The caller's exitCode stays untouched unless WaitForEnd was set and the code could be
    // fetched.
    if (exitCode && GetExitCodeProcess(pi.hProcess, &code)) *exitCode = code;
  }
  // Both handles belong to this function once the process has started; closing them does not end
  // the process.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}
