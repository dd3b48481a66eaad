/*
 * Fans the thread's Windows hook calls out to a list of registered procedures. Registering puts a
 * procedure in HookList and installs the slots its kinds need; the three hook callbacks turn raw
 * messages into a kind for Dispatch, then pass the call on with CallNextHookEx. HookList and Slots
 * are shared without a lock and the hooks are set for the registering thread, so registration and
 * dispatch belong on one thread. Dropping the last registration frees the list, so code that runs
 * after a procedure must test HookList again.
 */
#include "commandbars/CbHook.h"

#include <vector>

namespace {

struct THookEntry {
  TCbHookProc Proc;
  int RefCount;
  TCbHookKinds Kinds;
};

// UseCount rises once per list entry that installs the slot, so a procedure registered twice for
// the same kind counts once.
struct THookSlot {
  HHOOK Handle = nullptr;
  int UseCount = 0;
};

std::vector<THookEntry>* HookList = nullptr;
THookSlot Slots[3];

// Bit i stands for Slots[i]. hkPaint needs two hooks, for sent and for queued paints, so it gives
// 1 | 4 = 5.
uint8_t SlotsOf(TCbHookKinds kinds) {
  uint8_t s = 0;
  if (kinds & (HookKind(hkAppActivate) | HookKind(hkWindowPosChanged) | HookKind(hkPaint))) s |= 1;
  if (kinds & HookKind(hkWindowDestroy)) s |= 2;
  if (kinds & (HookKind(hkGetMessage) | HookKind(hkPaint))) s |= 4;
  return s;
}

// Procedures may register or unregister while a dispatch runs: the dispatch
// walks a copy and skips entries that have gone meanwhile.
void Dispatch(TCbHookKind kind, HWND wnd, WPARAM wParam, LPARAM lParam) {
  if (!HookList) return;
  std::vector<THookEntry> snapshot = *HookList;
  for (const THookEntry& e : snapshot) {
    if (!(e.Kinds & HookKind(kind))) continue;
    bool listed = false;
    if (HookList)
      for (const THookEntry& now : *HookList)
        if (now.Proc == e.Proc) listed = true;
    if (!listed) continue;
    try {
      e.Proc(kind, wnd, wParam, lParam);
    } catch (...) {
      // A failing procedure must not keep the others or the message from
      // going on; the hook has nowhere to report to.
    }
  }
}

LRESULT CALLBACK CallWndProcHook(int code, WPARAM wParam, LPARAM lParam) {
  if (HookList && code == HC_ACTION) {
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (cwp->message == WM_ACTIVATEAPP) Dispatch(hkAppActivate, cwp->hwnd, cwp->wParam, cwp->lParam);
    else if (cwp->message == WM_WINDOWPOSCHANGED) Dispatch(hkWindowPosChanged, cwp->hwnd, cwp->wParam, cwp->lParam);
    else if (cwp->message == WM_PAINT) Dispatch(hkPaint, cwp->hwnd, cwp->wParam, cwp->lParam);
  }
  return CallNextHookEx(Slots[0].Handle, code, wParam, lParam);
}

LRESULT CALLBACK CbtHook(int code, WPARAM wParam, LPARAM lParam) {
  if (HookList && code == HCBT_DESTROYWND) Dispatch(hkWindowDestroy, reinterpret_cast<HWND>(wParam), 0, 0);
  return CallNextHookEx(Slots[1].Handle, code, wParam, lParam);
}

LRESULT CALLBACK GetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
  if (HookList && code == HC_ACTION) {
    Dispatch(hkGetMessage, nullptr, wParam, lParam);
    // A paint taken from the queue is dispatched, not sent: the call-window-
    // procedure hook never sees it.
    const auto* msg = reinterpret_cast<const MSG*>(lParam);
    // A message peeked at without PM_REMOVE stays queued and comes by again, so counting it would
    // report one paint twice.
    if (HookList && msg->message == WM_PAINT && (wParam & PM_REMOVE)) Dispatch(hkPaint, msg->hwnd, 0, 0);
  }
  return CallNextHookEx(Slots[2].Handle, code, wParam, lParam);
}

void InstallHooks(uint8_t slots) {
  // The order must match the bits of SlotsOf and the slot index each callback passes to
  // CallNextHookEx.
  static const int ids[3] = {WH_CALLWNDPROC, WH_CBT, WH_GETMESSAGE};
  static const HOOKPROC procs[3] = {CallWndProcHook, CbtHook, GetMessageHook};
  for (int i = 0; i < 3; ++i) {
    if (!(slots & (1 << i))) continue;
    ++Slots[i].UseCount;
    // A failed install leaves Handle null, so the next request for the slot tries again.
    if (!Slots[i].Handle) Slots[i].Handle = SetWindowsHookExW(ids[i], procs[i], nullptr, GetCurrentThreadId());
  }
}

void UninstallHooks(uint8_t slots, bool force) {
  for (int i = 0; i < 3; ++i) {
    if (!(slots & (1 << i))) continue;
    if (Slots[i].UseCount > 0) --Slots[i].UseCount;
    if ((force || Slots[i].UseCount == 0) && Slots[i].Handle) {
      UnhookWindowsHookEx(Slots[i].Handle);
      Slots[i].Handle = nullptr;
    }
  }
}

struct TFinalizer {
  ~TFinalizer() {
    // 7 covers all three slots, and force removes the hooks whatever their use counts say.
    UninstallHooks(7, true);
    delete HookList;
    HookList = nullptr;
  }
} Finalizer;

} // namespace

void RegisterHookProc(TCbHookProc proc, TCbHookKinds kinds, bool skipInstall) {
  if (!HookList) HookList = new std::vector<THookEntry>;
  for (THookEntry& e : *HookList)
    if (e.Proc == proc) {
      ++e.RefCount;
      // The entry keeps the union of its kinds, so every slot it has made
      // us install is released with it.
      uint8_t added = static_cast<uint8_t>(SlotsOf(kinds | e.Kinds) & ~SlotsOf(e.Kinds));
      e.Kinds |= kinds;
      // An entry with hkAppActivate holds mask 1; adding hkPaint makes it 5, so added is 4 and
      // just slot 2 is installed.
      if (!skipInstall) InstallHooks(added);
      return;
    }
  HookList->push_back({proc, 1, kinds});
  if (!skipInstall) InstallHooks(SlotsOf(kinds));
}

void UnregisterHookProc(TCbHookProc proc) {
  if (HookList) {
    for (size_t i = 0; i < HookList->size(); ++i) {
      THookEntry& e = (*HookList)[i];
      if (e.Proc != proc) continue;
      if (--e.RefCount == 0) {
        // Read before the erase, which leaves e dangling.
        uint8_t slots = SlotsOf(e.Kinds);
        HookList->erase(HookList->begin() + static_cast<ptrdiff_t>(i));
        UninstallHooks(slots, false);
      }
      break;
    }
  }
  if (HookList && HookList->empty()) {
    delete HookList;
    HookList = nullptr;
  }
}

bool HookSlotInstalled(int slot) { return slot >= 0 && slot < 3 && Slots[slot].Handle != nullptr; }
