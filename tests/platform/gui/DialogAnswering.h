// Modal windows answered from inside their own loop: a thread timer finds
// the window once it is shown and acts on it as a user would.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>

namespace dialoganswering {

// What to do with the first visible dialog window of this thread.
inline std::function<void(HWND)> Answer;
inline bool Answered = false;

inline std::wstring WindowText(HWND wnd) {
  wchar_t text[512] = {};
  GetWindowTextW(wnd, text, 512);
  return text;
}

// A window of class cls (and text, when given): among the thread's shown
// top-level windows, or among a window's children.
struct TWindowFind {
  const wchar_t* cls;
  const wchar_t* text;
  bool shownOnly;
  HWND found;
};
inline BOOL CALLBACK FindWindowOfClass(HWND wnd, LPARAM data) {
  auto* find = reinterpret_cast<TWindowFind*>(data);
  wchar_t cls[64] = {};
  GetClassNameW(wnd, cls, 64);
  if ((!find->shownOnly || IsWindowVisible(wnd)) && _wcsicmp(cls, find->cls) == 0 &&
      (!find->text || WindowText(wnd) == find->text)) {
    find->found = wnd;
    return FALSE;
  }
  return TRUE;
}
inline HWND ShownWindow(const wchar_t* cls) {
  TWindowFind find{cls, nullptr, true, nullptr};
  EnumThreadWindows(GetCurrentThreadId(), FindWindowOfClass, reinterpret_cast<LPARAM>(&find));
  return find.found;
}
inline HWND ChildOf(HWND parent, const wchar_t* cls, const wchar_t* text = nullptr) {
  TWindowFind find{cls, text, false, nullptr};
  EnumChildWindows(parent, FindWindowOfClass, reinterpret_cast<LPARAM>(&find));
  return find.found;
}

inline const wchar_t* AnsweredClass = L"#32770";

inline void CALLBACK AnswerTick(HWND, UINT, UINT_PTR timer, DWORD) {
  HWND dialog = ShownWindow(AnsweredClass);
  if (!dialog || Answered) return;
  Answered = true;
  KillTimer(nullptr, timer);
  if (Answer) Answer(dialog);
}

// Runs run() (which shows a modal window of class cls) with answer acting
// on that window once it is shown.
template <class R> R Answering(const wchar_t* cls, std::function<void(HWND)> answer, const std::function<R()>& run) {
  AnsweredClass = cls;
  Answer = std::move(answer);
  Answered = false;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, AnswerTick);
  R result = run();
  KillTimer(nullptr, timer);
  Answer = nullptr;
  return result;
}

// The file name box of a system file dialog: the combo box of the explorer
// look, else the edit of the older one.
inline HWND FileNameBox(HWND dialog) {
  HWND box = GetDlgItem(dialog, 0x47C) /* cmb13 */;
  return box ? box : GetDlgItem(dialog, 0x480) /* edt1 */;
}

inline void Press(HWND dialog, int id) {
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

} // namespace dialoganswering
