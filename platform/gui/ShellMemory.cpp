// Shell task allocator access (SHGetMalloc).
#include "platform/gui/ShellMemory.h"

#include "platform/gui/SystemApi.h"

#include <objidl.h>

namespace {

// The caller must Release what it gets; null when the function is absent or fails.
IMalloc* ShellMalloc() {
  const auto shellMalloc = Shell32Api().SHGetMalloc;
  IMalloc* malloc = nullptr;
  return shellMalloc && SUCCEEDED(shellMalloc(&malloc)) ? malloc : nullptr;
}

} // namespace

void* ShellAlloc(size_t size) {
  IMalloc* malloc = ShellMalloc();
  if (!malloc) return nullptr;
  void* p = malloc->Alloc(size);
  malloc->Release();
  return p;
}

bool ShellFreeOwned(void* p) {
  IMalloc* malloc = ShellMalloc();
  if (!malloc) return false;
  // DidAlloc answers 1 for its own block, 0 for another's and -1 when it cannot tell, so a
  // doubtful block stays unfreed.
  bool owned = malloc->DidAlloc(p) >= 1;
  if (owned) malloc->Free(p);
  malloc->Release();
  return owned;
}
