// Starting the other process of the data-exchange tests (exchange_child.exe,
// built beside the test program; see children/ExchangeChild.cpp).
#pragma once

#include <string>

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"

// The events the child sets, named after this process (the child reads
// its parent's number from LEXARO_EXCHANGE_PARENT).
inline std::wstring ExchangeEventName(const wchar_t* what) {
  return std::wstring(L"Lexaro.ExchangeChild.") + what + L"." + std::to_wstring(GetCurrentProcessId());
}

// Starts the child with the arguments; the caller waits for it and closes
// the handles. False when it could not be started. The child ends with this
// process at the latest: a test run that is ended mid-test (a stall, a
// time-out) leaves no child window over the next run's.
inline bool StartExchangeChild(const std::string& arguments, PROCESS_INFORMATION& child) {
  static HANDLE children = [] {
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limit{};
    limit.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job) SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limit, sizeof limit);
    return job;
  }();
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, n);
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  std::string command = "\"" + folder + "exchange_child.exe\" " + arguments;
  SetEnvironmentVariableW(L"LEXARO_EXCHANGE_PARENT", std::to_wstring(GetCurrentProcessId()).c_str());
  if (!testsupport::StartProcess(command, "", CREATE_SUSPENDED, child)) return false;
  if (children) AssignProcessToJobObject(children, child.hProcess);
  ResumeThread(child.hThread);
  return true;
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
