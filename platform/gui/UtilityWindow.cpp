#include "platform/gui/UtilityWindow.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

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
// The live utility windows per thread, and the shared ones by thread and
// kind. Kept for the whole process (windows may end after every static).
struct TRegistry {
  std::mutex Lock;
  std::map<DWORD, int> Live;
  std::map<std::pair<DWORD, std::string>, std::unique_ptr<TUtilityWindow>> Shared;
};

// Ends the shared windows of the thread that ends the process. Made when the
// first utility window is, so it is destroyed after every static that holds
// one of those windows or uses the shared ones.
struct TSharedEnd {
  ~TSharedEnd() { UtilityWindows::FreeShared(); }
};

TRegistry& Registry() {
  static TRegistry* registry = new TRegistry;
  static TSharedEnd end;
  return *registry;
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
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  FThread = GetCurrentThreadId();
  ++registry.Live[FThread];
}

TUtilityWindow::~TUtilityWindow() {
  if (FHandle) {
    SetWindowLongPtrW(FHandle, GWLP_USERDATA, 0);
    DestroyWindow(FHandle);
    TRegistry& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    --registry.Live[FThread];
  }
}

void TUtilityWindow::CallDefault(TMessage&) { FDefault = true; }

namespace UtilityWindows {

TUtilityWindow& Shared(const char* kind, TUtilityWindow::THandler handler) {
  TRegistry& registry = Registry();
  const auto key = std::make_pair(GetCurrentThreadId(), std::string(kind));
  {
    std::lock_guard<std::mutex> guard(registry.Lock);
    auto found = registry.Shared.find(key);
    if (found != registry.Shared.end()) return *found->second;
  }
  // Made outside the lock: the window's creation counts itself in. Only
  // this thread makes its own kinds, so nobody filled the slot meanwhile.
  auto window = std::make_unique<TUtilityWindow>(std::move(handler));
  TUtilityWindow& made = *window;
  std::lock_guard<std::mutex> guard(registry.Lock);
  registry.Shared[key] = std::move(window);
  return made;
}

void FreeShared() {
  TRegistry& registry = Registry();
  const DWORD thread = GetCurrentThreadId();
  std::vector<std::unique_ptr<TUtilityWindow>> ending;
  {
    std::lock_guard<std::mutex> guard(registry.Lock);
    for (auto it = registry.Shared.begin(); it != registry.Shared.end();) {
      // A window that still holds another's (a parked control's) stays:
      // destroying it would take that window from under its control.
      if (it->first.first == thread && !GetWindow(it->second->Handle(), GW_CHILD)) {
        ending.push_back(std::move(it->second));
        it = registry.Shared.erase(it);
      } else {
        ++it;
      }
    }
  }
  ending.clear(); // destroyed outside the lock
}

int Count() {
  TRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.Lock);
  auto found = registry.Live.find(GetCurrentThreadId());
  return found == registry.Live.end() ? 0 : found->second;
}

} // namespace UtilityWindows
