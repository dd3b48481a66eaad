// OLE initialisation of the main thread.
#include "platform/gui/Ole.h"

namespace {
// Successful initialisations not yet balanced; main thread only.
int OleCount = 0;
} // namespace

bool OleInitializeMainThread() {
  // S_FALSE: already initialised on this thread, which still has to be
  // balanced. RPC_E_CHANGED_MODE: the thread runs the multithreaded model,
  // where OLE's drag and drop and clipboard do not work.
  HRESULT hr = OleInitialize(nullptr);
  if (FAILED(hr)) return false;
  ++OleCount;
  return true;
}

void OleUninitializeMainThread() {
  if (OleCount == 0) return;
  --OleCount;
  OleUninitialize();
}

bool OleInitialized() {
  return OleCount > 0;
}

TUnit OleUnit() {
  TUnit unit;
  unit.Name = "Ole";
  unit.Level = ulOle;
  unit.Initialize = [] { OleInitializeMainThread(); };
  unit.Finalize = [] { OleUninitializeMainThread(); };
  return unit;
}
