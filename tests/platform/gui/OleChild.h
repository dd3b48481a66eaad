// Starting the other process of the data-exchange tests (exchange_child.exe,
// built beside the test program; see children/ExchangeChild.cpp).
#pragma once

#include <string>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

// Starts the child with the arguments; the caller waits for it and closes
// the handles. False when it could not be started.
inline bool StartExchangeChild(const std::string& arguments, PROCESS_INFORMATION& child) {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  std::string command = "\"" + folder + "exchange_child.exe\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  return CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child) != 0;
}

// Runs the child to its end and returns its exit code (999 when it could not
// start or did not end within 20 s). Messages are pumped meanwhile: the
// child may ask this process to render clipboard data.
inline DWORD RunExchangeChild(const std::string& arguments) {
  PROCESS_INFORMATION child{};
  if (!StartExchangeChild(arguments, child)) return 999;
  DWORD code = 999;
  if (PumpUntil([&] { return WaitForSingleObject(child.hProcess, 0) == WAIT_OBJECT_0; }, 20000))
    GetExitCodeProcess(child.hProcess, &code);
  else TerminateProcess(child.hProcess, 999);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  return code;
}
