// The top-level windows of another process, found as the whole-program
// tests look for what lexaro.exe shows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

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
