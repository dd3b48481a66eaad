// A window of a test process in the system's chain of clipboard viewers: it
// counts the changes it is told of and passes the chain's notices on as a
// good member does. Notices reach it while its thread pumps messages. And the
// clipboard written and read back as another program would, with a bound on
// the waits: the desktop's clipboard manager opens the clipboard for a moment
// after each change, and a reader that finds it open gets nothing.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

// A window as a failure names it (tests/GuiTesting.h, which the crash
// report's tests cannot include beside their own bitmap type).
std::string WindowDescription(HWND wnd);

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
  // Runs the thread's messages until until() holds (when given) or ms passed;
  // until()'s last answer.
  static bool Pump(int ms, const std::function<bool()>& until = nullptr) {
    const DWORD start = GetTickCount();
    for (;;) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (until && until()) return true;
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= static_cast<DWORD>(ms)) return until && until();
      MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(20, static_cast<DWORD>(ms) - elapsed), QS_ALLINPUT);
    }
  }
  // Waits (pumping) until at least n changes were told; whether they were.
  bool WaitForChanges(int n, int ms = 5000) {
    return Pump(ms, [&] { return Changes >= n; });
  }
};

// Opens the clipboard, waiting up to two seconds while another window has it
// open; a failure names that window.
inline bool OpenClipboardWaiting(HWND owner) {
  if (TClipboardChainWatcher::Pump(2000, [&] { return OpenClipboard(owner) != 0; })) return true;
  ADD_FAILURE() << "the clipboard stayed open by " << WindowDescription(GetOpenClipboardWindow());
  return false;
}

// Replaces the clipboard's content with the text, as another program would.
inline void PutTextOnClipboard(const std::wstring& text) {
  if (!OpenClipboardWaiting(nullptr)) return;
  EmptyClipboard();
  HGLOBAL data = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(data), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(data);
  if (!SetClipboardData(CF_UNICODETEXT, data)) {
    ADD_FAILURE() << "the clipboard did not take the text (error " << GetLastError() << ")";
    GlobalFree(data);
  }
  CloseClipboard();
}

// Reads with read() until it gives the expected text or two seconds passed,
// pumping the thread's messages between tries (a reader that finds the
// clipboard open gets nothing, and the data's owner may be this thread, asked
// to render it). Gives the last text read, for a comparison to show.
inline std::wstring ReadClipboardUntil(const std::function<std::wstring()>& read, const std::wstring& expected) {
  std::wstring text;
  TClipboardChainWatcher::Pump(2000, [&] { return (text = read()) == expected; });
  return text;
}

// Another program holding the clipboard open for a moment, as the desktop's
// clipboard manager does after each change: a thread of its own opens it for
// ms milliseconds. The constructor returns once it is open (Held) or could
// not be opened within two seconds; it runs the thread's messages meanwhile.
class TClipboardHeldOpen {
public:
  explicit TClipboardHeldOpen(int ms) : FOpened(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    FThread = std::thread([this, ms] {
      const bool held = TClipboardChainWatcher::Pump(2000, [] { return OpenClipboard(nullptr) != 0; });
      FHeld = held;
      SetEvent(FOpened);
      if (!held) return;
      Sleep(ms); // the moment it is held, not a wait for something
      CloseClipboard();
    });
    // Pumping meanwhile: the clipboard may be open by a program waiting for
    // this thread to render its data.
    TClipboardChainWatcher::Pump(5000, [this] { return WaitForSingleObject(FOpened, 0) == WAIT_OBJECT_0; });
  }
  ~TClipboardHeldOpen() {
    FThread.join();
    CloseHandle(FOpened);
  }
  TClipboardHeldOpen(const TClipboardHeldOpen&) = delete;
  TClipboardHeldOpen& operator=(const TClipboardHeldOpen&) = delete;
  bool Held() const { return FHeld; }

private:
  HANDLE FOpened;
  bool FHeld = false; // written before FOpened is set
  std::thread FThread;
};
