// The top-level windows of another process, found as the whole-program
// tests look for what lexaro.exe shows.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/Waiting.h"

// The top-level windows of a process whose window class match() accepts,
// in the order of EnumWindows; only visible ones unless hidden ones are
// asked for.
inline std::vector<HWND> ProcessWindows(DWORD pid, const std::function<bool(const std::string&)>& match,
                                        bool hiddenToo = false) {
  struct TSearch {
    DWORD Pid;
    const std::function<bool(const std::string&)>& Match;
    bool HiddenToo;
    std::vector<HWND> Found;
  } search{pid, match, hiddenToo, {}};
  EnumWindows(
      [](HWND wnd, LPARAM param) -> BOOL {
        auto* p = reinterpret_cast<TSearch*>(param);
        DWORD owner = 0;
        GetWindowThreadProcessId(wnd, &owner);
        char className[64] = {};
        GetClassNameA(wnd, className, sizeof className);
        if (owner == p->Pid && (p->HiddenToo || IsWindowVisible(wnd)) && p->Match(className)) p->Found.push_back(wnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.Found;
}

// The shown pop-ups of the command bars of a process (menus, drop-downs,
// submenus; their window classes are named after them, with or without a
// shadow mark and a variant number).
inline std::vector<HWND> ShownPopups(DWORD pid) {
  return ProcessWindows(pid, [](const std::string& name) { return name.rfind("TCbxPopupWindow", 0) == 0; });
}

// What a process shows, for a test that waited for one of its windows in
// vain: whether it still runs or how it ended, and its top-level windows,
// hidden ones too.
inline std::string WhatTheProcessShows(HANDLE process, DWORD pid) {
  std::string text = "the process still runs";
  DWORD code = 0;
  if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code)) {
    char hex[16];
    wsprintfA(hex, "%08lX", code);
    text = "the process ended with code " + std::to_string(code) + " (0x" + hex + ")";
  }
  const std::vector<HWND> windows = ProcessWindows(pid, [](const std::string&) { return true; }, true);
  text += windows.empty() ? "; it has no window" : "; its windows:";
  for (HWND wnd : windows) text += " [" + WindowDescription(wnd) + "]";
  return text;
}

// Starts a program as the user does (commandLine, in folder) and waits for
// its main window, a visible top-level window of mainClass. A program that
// never shows it is named with what it showed instead, and left running
// for the caller to end; the caller closes the handles of a started one.
inline ::testing::AssertionResult StartProgramWindow(const std::string& commandLine, const std::string& folder,
                                                     const char* mainClass, PROCESS_INFORMATION& process, HWND& main) {
  main = nullptr;
  unsigned long error = 0;
  if (!testsupport::StartProcess(commandLine, folder, 0, process, &error))
    return ::testing::AssertionFailure() << "cannot start " << commandLine << " (error " << error << ")";
  const DWORD start = GetTickCount();
  auto match = [&](const std::string& name) { return name == mainClass; };
  // A start reads every module of the folder first: a loaded machine takes its time.
  testsupport::WaitFor(
      [&] {
        const std::vector<HWND> found = ProcessWindows(process.dwProcessId, match);
        if (!found.empty()) main = found.front();
        return main || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
      },
      30000);
  if (main) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no window '" << mainClass << "' after " << (GetTickCount() - start)
                                       << " ms: " << WhatTheProcessShows(process.hProcess, process.dwProcessId);
}
