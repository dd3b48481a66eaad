// A window of a test process in the system's chain of clipboard viewers: it
// counts the changes it is told of and passes the chain's notices on as a
// good member does. Notices reach it while its thread pumps messages.
#pragma once

#include <windows.h>

#include <cstring>
#include <string>

struct TClipboardChainWatcher {
  HWND Wnd = nullptr;
  HWND Next = nullptr;
  int Changes = 0;

  static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* self = reinterpret_cast<TClipboardChainWatcher*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (self && msg == WM_DRAWCLIPBOARD) {
      ++self->Changes;
      if (self->Next) SendMessageW(self->Next, msg, wp, lp);
      return 0;
    }
    if (self && msg == WM_CHANGECBCHAIN) {
      if (reinterpret_cast<HWND>(wp) == self->Next) self->Next = reinterpret_cast<HWND>(lp);
      else if (self->Next) SendMessageW(self->Next, msg, wp, lp);
      return 0;
    }
    return DefWindowProcW(wnd, msg, wp, lp);
  }
  // Joins the chain (in front of every viewer there).
  TClipboardChainWatcher() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"LexaroTestChainWatcher";
    RegisterClassW(&wc);
    Wnd = CreateWindowW(wc.lpszClassName, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    SetWindowLongPtrW(Wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    Next = SetClipboardViewer(Wnd);
  }
  ~TClipboardChainWatcher() { Leave(); }
  TClipboardChainWatcher(const TClipboardChainWatcher&) = delete;
  TClipboardChainWatcher& operator=(const TClipboardChainWatcher&) = delete;
  void Leave() {
    if (!Wnd) return;
    ChangeClipboardChain(Wnd, Next);
    DestroyWindow(Wnd);
    Wnd = nullptr;
  }
  // Runs the thread's messages for a while.
  static void Pump(int ms) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(ms);
    do {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(20);
    } while (static_cast<int>(end - GetTickCount()) > 0);
  }
};

// Replaces the clipboard's content with the text, as another program would.
inline void PutTextOnClipboard(const std::wstring& text) {
  for (int i = 0; i < 50 && !OpenClipboard(nullptr); ++i) Sleep(20);
  EmptyClipboard();
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(data);
  SetClipboardData(CF_UNICODETEXT, data);
  CloseClipboard();
}
