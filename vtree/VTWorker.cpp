// The shared background validator of the trees' position caches.
#include "vtree/VTWorker.h"

#include <algorithm>

#include "platform/gui/Win.h"
#include "vtree/BaseVTree.h"

namespace {
// Raw pointers on purpose: a tree leaked past the end of the program must not
// make static destruction wait for the thread.
TWorkerThread* Worker = nullptr;
TEvent* WorkerEvent = nullptr;
int Users = 0;
// A thread whose last tree went from within the handling of its own message:
// it cannot be waited for there (it waits for that handling), so it ends on
// its own and is freed by the next start or release outside such handling.
TWorkerThread* RetiredWorker = nullptr;
TEvent* RetiredEvent = nullptr;

void FreeRetiredWorker() {
  delete RetiredWorker;
  RetiredWorker = nullptr;
  delete RetiredEvent;
  RetiredEvent = nullptr;
}
} // namespace

TWorkerThread* WorkerThread() { return Worker; }
int WorkerUsers() { return Users; }

void SignalWorker() {
  if (WorkerEvent)
    WorkerEvent->SetEvent();
}

TWorkerThread::TWorkerThread() : TThread(true), FEvent(WorkerEvent) { Start(); }

TWorkerThread::~TWorkerThread() {
  // Execute uses the members below: the thread ends before they go.
  Terminate();
  FEvent->SetEvent();
  WaitFor();
}

void TWorkerThread::QueueTree(TBaseVTree* tree) {
  tree->SwitchStates(0, tsStopValidation);
  void* window = tree->HandleAllocated() ? static_cast<void*>(tree->Handle()) : nullptr;
  std::lock_guard<std::mutex> lock(FListLock);
  for (const TWaiting& w : FWaitingTrees)
    if (w.Tree == tree)
      return;
  FWaitingTrees.push_back({tree, window});
}

bool TWorkerThread::UnqueueTree(TBaseVTree* tree) {
  std::lock_guard<std::mutex> lock(FListLock);
  FWaitingTrees.erase(std::remove_if(FWaitingTrees.begin(), FWaitingTrees.end(),
                                     [&](const TWaiting& w) { return w.Tree == tree; }),
                      FWaitingTrees.end());
  return FActiveTree.load(std::memory_order_acquire) == tree;
}

int TWorkerThread::WaitingCount() {
  std::lock_guard<std::mutex> lock(FListLock);
  return int(FWaitingTrees.size());
}

void TWorkerThread::LetGoOf(TBaseVTree* tree) {
  std::lock_guard<std::mutex> lock(FListLock);
  TBaseVTree* expected = tree;
  FActiveTree.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

void TWorkerThread::SendTreeStateChange(unsigned enter, unsigned leave) {
  // The window is checked here, not the tree: the tree may be on its way out
  // and is only waiting for this thread to let it go.
  HWND window = static_cast<HWND>(FActiveWindow);
  if (ActiveTree() && window && IsWindow(window))
    SendMessageW(window, WM_CHANGESTATE, enter, leave);
}

void TWorkerThread::Pass() {
  {
    // Taking the tree and making it the active one is one step, so a tree
    // whose interrupt finds it gone from the list also finds it active.
    std::lock_guard<std::mutex> lock(FListLock);
    if (!FWaitingTrees.empty()) {
      FActiveWindow = FWaitingTrees.front().Window;
      FActiveTree.store(FWaitingTrees.front().Tree, std::memory_order_release);
      FWaitingTrees.pop_front();
      if (!FWaitingTrees.empty())
        SignalWorker();
    } else
      FActiveTree.store(nullptr, std::memory_order_release);
  }
  unsigned result = 0;
  if (TBaseVTree* tree = ActiveTree()) {
    try {
      SendTreeStateChange(4, 2);
      TLockGuard lock(FValidationLock);
      // The tree may have gone while its message was handled.
      if (ActiveTree() == tree && !tree->ValidationStopRequested() && tree->BuildPositionCache())
        result = 2;
    } catch (...) {
      // A failed build leaves the tree without the cache; the final message
      // below still goes out so the tree is not left waiting.
      result = 0;
    }
  }
  SendTreeStateChange(result, 5 | ((result & 2) ? 8 : 0));
  FActiveWindow = nullptr;
  FActiveTree.store(nullptr, std::memory_order_release);
}

void TWorkerThread::Execute() {
  // The thread's own event: a retired thread never waits on its successor's.
  while (!Terminated()) {
    FEvent->WaitFor();
    if (Terminated())
      break;
    try {
      Pass();
    } catch (...) {
      // Nothing may leave the thread; the next pass starts afresh.
      FActiveTree.store(nullptr, std::memory_order_release);
    }
  }
}

void AcquireWorkerThread() {
  if (!TWorkerMessageScope::Inside())
    FreeRetiredWorker();
  if (!Worker) {
    auto event = std::make_unique<TEvent>(false, false);
    WorkerEvent = event.release();
    try {
      Worker = new TWorkerThread();
    } catch (...) {
      delete WorkerEvent;
      WorkerEvent = nullptr;
      throw;
    }
  }
  ++Users;
}

void ReleaseWorkerThread(TBaseVTree* tree) {
  if (!Worker)
    return;
  --Users;
  tree->StopCacheValidation();
  // Still held only when freed inside the thread's own message to it.
  if (Worker->ActiveTree() == tree)
    Worker->LetGoOf(tree);
  bool inside = TWorkerMessageScope::Inside();
  if (!inside)
    FreeRetiredWorker();
  if (Users > 0)
    return;
  TWorkerThread* worker = Worker;
  Worker = nullptr;
  if (inside) {
    FreeRetiredWorker();
    worker->Terminate();
    RetiredWorker = worker;
    RetiredEvent = WorkerEvent;
    WorkerEvent = nullptr;
    return;
  }
  delete worker;
  delete WorkerEvent;
  WorkerEvent = nullptr;
}

namespace {
thread_local int WorkerMessageDepth = 0;
}

TWorkerMessageScope::TWorkerMessageScope() { ++WorkerMessageDepth; }
TWorkerMessageScope::~TWorkerMessageScope() { --WorkerMessageDepth; }
bool TWorkerMessageScope::Inside() { return WorkerMessageDepth > 0; }

void ServeWorkerWhileItHolds(TBaseVTree* tree) {
  if (TWorkerMessageScope::Inside())
    return;
  // Only the messages sent by other threads are served: the thread's state
  // messages get through, while input, paint and timer messages wait for the
  // loop outside, so no handler runs in the middle of the caller's change.
  while (Worker && Worker->ActiveTree() == tree) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    if (!Worker || Worker->ActiveTree() != tree)
      break;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_SENDMESSAGE);
  }
}
