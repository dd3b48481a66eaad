#include "platform/gui/UtilityWindow.h"

#include "platform/gui/Application.h"
#include "platform/rtl/Exceptions.h"

LRESULT CALLBACK UtilityWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace {
const wchar_t UtilityClassName[] = L"TUtilityWindow";

void RegisterUtilityClass() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = UtilityWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = UtilityClassName;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  if (!registered) throw EOSError("Cannot register the utility window class");
}
} // namespace

LRESULT CALLBACK UtilityWindowProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TUtilityWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!self || !self->FHandler) return DefWindowProcW(wnd, msg, wParam, lParam);
  TMessage m{msg, wParam, lParam, 0};
  bool saved = self->FDefault;
  self->FDefault = false;
  try {
    self->FHandler(m);
  } catch (...) {
    Application->HandleCurrentException();
  }
  // The handler may have freed the object (a timer's event freeing the timer):
  // look it up again before touching it.
  self = reinterpret_cast<TUtilityWindow*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
  if (!self) return m.Result;
  bool useDefault = self->FDefault;
  self->FDefault = saved;
  return useDefault ? DefWindowProcW(wnd, msg, wParam, lParam) : m.Result;
}

TUtilityWindow::TUtilityWindow(THandler handler, const wchar_t* caption) : FHandler(std::move(handler)) {
  RegisterUtilityClass();
  // A hidden top-level pop-up: message-only windows get no broadcasts.
  FHandle = CreateWindowExW(WS_EX_TOOLWINDOW, UtilityClassName, caption, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            GetModuleHandleW(nullptr), nullptr);
  if (!FHandle) throw EOSError("Cannot create a utility window (error %d)", {static_cast<int64_t>(GetLastError())});
  SetWindowLongPtrW(FHandle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TUtilityWindow::~TUtilityWindow() {
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
  }
}

void TUtilityWindow::CallDefault(TMessage&) { FDefault = true; }
