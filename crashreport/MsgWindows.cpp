// Hidden per-thread message windows with handlers bound by message number.
// The table is shared by all threads under one mutex; handlers are always
// called outside it, so that a handler may bind and unbind.
#include "crashreport/ZorTools.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crashreport/ZorStrings.h"

namespace {

// One row for each thread with a window. Handlers are kept and called in binding order.
struct TMsgWindow {
  DWORD ThreadId;
  HWND Window;
  std::vector<TMsgHandler> Handlers;
};

std::vector<TMsgWindow>& Table() {
  static std::vector<TMsgWindow> table;
  return table;
}

// The address of Table differs between modules of one process that contain this code, so their
// mutex and window class names don't collide.
std::string Suffix(DWORD threadId) {
  return HexStr(static_cast<uint32_t>(threadId), 1, '0') +
         HexStr(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Table)), 1, '0');
}

// Created on first use. The name carries the id of the thread that came first, but later calls
// from other threads get the same handle.
HANDLE TableMutex() {
  static const HANDLE mutex = CreateMutexA(nullptr, FALSE, ("zorToolsMsgHandlerMutex" + Suffix(GetCurrentThreadId())).c_str());
  return mutex;
}

// A Windows mutex may be taken again by the thread that owns it, so nested locks on one thread
// don't block. Copying is barred because a copy would release the mutex twice.
class TLock {
public:
  TLock() { WaitForSingleObject(TableMutex(), INFINITE); }
  ~TLock() { ReleaseMutex(TableMutex()); }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;
};

// Decides which messages reach handlers at all; a handler bound to another number is not called.
// Numbers from 1024 up, where AddThreadMsgHandler picks free ones, pass.
bool OffersToHandlers(UINT message) {
  static const UINT listed[] = {0x0011, 0x0012, 0x0015, 0x0016, 0x0017, 0x001A, 0x001B, 0x001C, 0x001D,
                                0x001E, 0x002A, 0x0041, 0x0048, 0x0050, 0x0051, 0x0054, 0x007E};
  return message >= 0x0218 || std::find(std::begin(listed), std::end(listed), message) != std::end(listed);
}

// Default processing runs first, and its result is passed to the matching handlers and returned at
// the end.
LRESULT CALLBACK Dispatcher(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = DefWindowProcA(window, message, wParam, lParam);
  if (!OffersToHandlers(message)) return result;
  // The handlers run from this copy, so one that is unbound during the dispatch may still be
  // called for the current message.
  std::vector<TMsgHandler> handlers;
  {
    TLock lock;
    for (const TMsgWindow& w : Table())
      if (w.Window == window) handlers = w.Handlers;
  }
  for (const TMsgHandler& h : handlers) {
    if (h.Message != message) continue;
    // No exception may cross a window procedure.
    try {
      if (h.Plain) h.Plain(window, message, wParam, lParam, result);
      else if (h.Method) h.Method(h.Object, window, message, wParam, lParam, result);
    } catch (...) {
    }
  }
  return result;
}

// Call it with the lock held. The pointer is valid only until a row is added or erased.
TMsgWindow* Find(DWORD threadId) {
  for (TMsgWindow& w : Table())
    if (w.ThreadId == threadId) return &w;
  return nullptr;
}

} // namespace

// Returns the thread's window, creating it if the caller asks for its own thread. A window belongs
// to the thread that creates it, so for another thread without one the result is null.
void* MsgWindowOfThread(uint32_t threadId) {
  const DWORD self = GetCurrentThreadId();
  if (threadId == 0) threadId = self;
  {
    TLock lock;
    if (TMsgWindow* w = Find(threadId)) return w->Window;
  }
  if (threadId != self) return nullptr;
  const std::string className = "zorToolsMsgHandlerWindow" + Suffix(self);
  WNDCLASSA wc{};
  wc.lpfnWndProc = &Dispatcher;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = className.c_str();
  // The result is not needed: after an earlier window of this thread was destroyed the class is
  // still registered, and creation uses it.
  RegisterClassA(&wc);
  // Without WS_VISIBLE it stays hidden. As a top-level window it still gets broadcast messages,
  // which a message-only window would not.
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, className.c_str(), "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                wc.hInstance, nullptr);
  if (!window) return nullptr;
  TLock lock;
  Table().push_back({self, window, {}});
  return window;
}

// Returns the number bound, or 0 on failure or if the same handler already has that number.
// Different handlers may share a number.
uint32_t AddThreadMsgHandler(const TMsgHandler& handler, uint32_t message, uint32_t threadId) {
  if (threadId == 0) threadId = GetCurrentThreadId();
  if (!MsgWindowOfThread(threadId)) return 0;
  TLock lock;
  // Looked up again, as the row may have gone since MsgWindowOfThread released the lock.
  TMsgWindow* w = Find(threadId);
  if (!w) return 0;
  auto used = [w](uint32_t m) {
    return std::any_of(w->Handlers.begin(), w->Handlers.end(), [m](const TMsgHandler& h) { return h.Message == m; });
  };
  // Picks the first free number of this thread: with 1024 and 1025 in use it returns 1026.
  if (message == 0) {
    message = 1024;
    while (used(message)) ++message;
  } else if (std::any_of(w->Handlers.begin(), w->Handlers.end(), [&](const TMsgHandler& h) {
               return h.Message == message && h.SameHandler(handler);
             })) {
    return 0;
  }
  TMsgHandler bound = handler;
  bound.Message = message;
  w->Handlers.push_back(bound);
  return message;
}

// Message 0 removes all bindings of the handler. When the thread has no handlers left, its row and
// window go too.
void RemoveThreadMsgHandler(const TMsgHandler& handler, uint32_t message, uint32_t threadId) {
  if (threadId == 0) threadId = GetCurrentThreadId();
  HWND destroy = nullptr;
  {
    TLock lock;
    TMsgWindow* w = Find(threadId);
    if (!w) return;
    // Handlers stay in binding order, as they are called in it.
    std::erase_if(w->Handlers, [&](const TMsgHandler& h) {
      return h.SameHandler(handler) && (message == 0 || h.Message == message);
    });
    if (!w->Handlers.empty()) return;
    // Saved before the erase, which makes w invalid.
    destroy = w->Window;
    Table().erase(Table().begin() + (w - Table().data()));
  }
  // DestroyWindow works only on the owning thread. Elsewhere WM_CLOSE is posted; Dispatcher passes
  // it to DefWindowProcA, which destroys the window there.
  if (threadId == GetCurrentThreadId()) DestroyWindow(destroy);
  else PostMessageA(destroy, WM_CLOSE, 0, 0);
}

// Builds a stub that slips object in as the first stack argument, below the return address, and
// jumps to code. The memory comes from VirtualAlloc, so releasing it takes VirtualFree.
void* MethodToStdcall(void* code, void* object) {
#if defined(__i386__)
  // pop eax; push object; push eax; jmp [slot]; slot: code
  auto* thunk = static_cast<uint8_t*>(VirtualAlloc(nullptr, 17, MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (!thunk) return nullptr;
  const uint32_t obj = reinterpret_cast<uint32_t>(object);
  // The jump reads its target through this absolute address, so the stub can't be copied
  // elsewhere. The instructions take 13 bytes and the slot 4, 17 in all.
  const uint32_t slot = reinterpret_cast<uint32_t>(thunk + 13);
  const uint32_t target = reinterpret_cast<uint32_t>(code);
  thunk[0] = 0x58;
  thunk[1] = 0x68;
  std::memcpy(thunk + 2, &obj, 4);
  thunk[6] = 0x50;
  thunk[7] = 0xFF;
  thunk[8] = 0x25;
  std::memcpy(thunk + 9, &slot, 4);
  std::memcpy(thunk + 13, &target, 4);
  FlushInstructionCache(GetCurrentProcess(), thunk, 17);
  return thunk;
#else
  (void)code;
  (void)object;
  // Callers must be ready for null on other processors, as well as when the allocation fails.
  return nullptr;
#endif
}
