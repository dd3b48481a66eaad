// The one background thread that builds the position caches of every tree in
// the process. A tree queues itself and signals WorkerEvent; the thread takes
// the trees one at a time, builds each one's anchors while holding
// ValidationLock and tells the tree which states to enter and leave through
// WM_CHANGESTATE sent to its window, so that every state change happens on
// the tree's own thread.
//
// A tree never changes its structure while the thread holds it: its
// interrupt (TBaseVTree::StopCacheValidation) asks the build to stop and then
// serves the messages the thread sends it until the thread has let it go.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/Threads.h"

class TBaseVTree;

// Sent by the thread to a tree's window: WParam = states to enter, LParam =
// states to leave, four bits each (1 stop, 2 use cache, 4 validating,
// 8 validation needed).
constexpr unsigned WM_CHANGESTATE = 0x8020;

class TWorkerThread : public TThread {
public:
  TWorkerThread();
  ~TWorkerThread() override;

  // The tree leaves tsStopValidation (on the caller's thread) and is appended
  // unless it waits already. The caller sets WorkerEvent afterwards.
  void QueueTree(TBaseVTree* tree);
  // Takes the tree off the list; tells whether the thread holds it now
  // (both under the one lock, so the answer cannot go stale by a take).
  bool UnqueueTree(TBaseVTree* tree);
  TBaseVTree* ActiveTree() const { return FActiveTree.load(std::memory_order_acquire); }
  // A tree freed from within the handling of the thread's own message (the
  // thread waits in SendMessage for that handling): the thread touches the
  // tree no more and sends it nothing else.
  void LetGoOf(TBaseVTree* tree);
  int WaitingCount();

protected:
  void Execute() override;

private:
  void SendTreeStateChange(unsigned enter, unsigned leave);
  void Pass();

  TEvent* FEvent; // WorkerEvent when the thread was made
  std::atomic<TBaseVTree*> FActiveTree{nullptr};
  void* FActiveWindow = nullptr; // the active tree's window when it was taken
  std::mutex FListLock;
  struct TWaiting {
    TBaseVTree* Tree;
    void* Window;
  };
  std::deque<TWaiting> FWaitingTrees;
  TCriticalSection FValidationLock;

  friend void ReleaseWorkerThread(TBaseVTree* tree);
};

// Every tree constructor: starts the thread (and WorkerEvent) with the first
// tree of the process. Raises when the event cannot be created.
void AcquireWorkerThread();
// Every tree destructor: interrupts the tree's validation; the last tree ends
// the thread and closes the event.
void ReleaseWorkerThread(TBaseVTree* tree);
// The running thread, or null between the last tree and the next.
TWorkerThread* WorkerThread();
int WorkerUsers();
// Wakes the thread for one pass.
void SignalWorker();
// Serves the messages other threads send to this one until the thread no
// longer holds the tree. Inside the handling of the thread's own message it
// returns at once: the thread waits for that handling and touches no node
// before it ends, and waiting here would wait for ever.
void ServeWorkerWhileItHolds(TBaseVTree* tree);
// Held while a state message of the thread is handled.
class TWorkerMessageScope {
public:
  TWorkerMessageScope();
  ~TWorkerMessageScope();
  static bool Inside();
};
