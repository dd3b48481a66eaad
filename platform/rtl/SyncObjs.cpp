// Kernel-object synchronisation: waiting on handles and events.
#include "platform/rtl/SyncObjs.h"

#include <windows.h>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"

// Owns the system handle behind waitable objects: TEvent's constructor creates it, WaitFor
// translates the outcome of waiting on it, and the base destructor closes it.
THandleObject::~THandleObject() {
  if (FHandle) CloseHandle(FHandle);
}

TWaitResult THandleObject::WaitFor(uint32_t timeout) {
  switch (WaitForSingleObject(FHandle, timeout)) {
  case WAIT_OBJECT_0: return wrSignaled;
  case WAIT_TIMEOUT: return wrTimeout;
  case WAIT_ABANDONED: return wrAbandoned;
  default:
    // Read straight after the failed wait, because a later system call on this thread could
    // overwrite the code.
    FLastError = GetLastError();
    return wrError;
  }
}

TEvent::TEvent(bool manualReset, bool initialState, const std::string& name) {
  std::wstring wideName = AnsiToWide(name);
  // Null asks for an unnamed event.
  FHandle = CreateEventW(nullptr, manualReset, initialState, wideName.empty() ? nullptr : wideName.c_str());
  if (!FHandle) RaiseLastOSError(name.empty() ? "Cannot create event" : "Cannot create event " + name);
}

void TEvent::SetEvent() {
  ::SetEvent(FHandle);
}

void TEvent::ResetEvent() {
  ::ResetEvent(FHandle);
}
