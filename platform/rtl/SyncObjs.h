// Synchronisation objects: a re-entrant critical section, kernel events
// (manual or auto reset, optionally named so other processes share them) and
// a scoped lock guard.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

constexpr uint32_t INFINITE_TIMEOUT = 0xFFFFFFFFu;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TSynchroObject {
public:
  virtual ~TSynchroObject() = default;
  virtual void Acquire() = 0;
  virtual void Release() = 0;
};

// Re-entrant: the owning thread may enter again; it must leave as often.
class TCriticalSection : public TSynchroObject {
public:
  void Acquire() override { FMutex.lock(); }
  void Release() override { FMutex.unlock(); }
  void Enter() { Acquire(); }
  void Leave() { Release(); }
  // Enters when no other thread holds the section; never waits.
  bool TryEnter() { return FMutex.try_lock(); }

private:
  std::recursive_mutex FMutex;
};

// An object with a system handle that can be waited for.
class THandleObject : public TSynchroObject {
public:
  ~THandleObject() override;
  THandleObject(const THandleObject&) = delete;
  THandleObject& operator=(const THandleObject&) = delete;

  void* Handle() const { return FHandle; }
  // Waits until signalled or timeout milliseconds have passed. On wrError the
  // system's error code is in LastError.
  TWaitResult WaitFor(uint32_t timeout = INFINITE_TIMEOUT);
  uint32_t LastError() const { return FLastError; }

protected:
  THandleObject() = default;
  void* FHandle = nullptr;
  uint32_t FLastError = 0;
};

class TEvent : public THandleObject {
public:
  // A non-empty name (system code page) opens the event of that name when it
  // exists already. Raises EOSError when the system refuses the event.
  explicit TEvent(bool manualReset = true, bool initialState = false, const std::string& name = {});
  void SetEvent();
  void ResetEvent();
  // Acquire waits for the event; Release sets it.
  void Acquire() override { WaitFor(); }
  void Release() override { SetEvent(); }
};

// Holds a synchronisation object for the lifetime of the guard.
class TLockGuard {
public:
  explicit TLockGuard(TSynchroObject& object) : FObject(object) { FObject.Acquire(); }
  ~TLockGuard() { FObject.Release(); }
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;

private:
  TSynchroObject& FObject;
};
