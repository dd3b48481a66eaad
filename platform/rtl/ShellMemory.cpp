// Shell task allocator access (SHGetMalloc).
#include "platform/rtl/ShellMemory.h"

#include <windows.h>
#include <shlobj.h>

namespace {

IMalloc* ShellMalloc() {
  IMalloc* malloc = nullptr;
  return SUCCEEDED(SHGetMalloc(&malloc)) ? malloc : nullptr;
}

} // namespace

void* ShellAlloc(size_t size) {
  IMalloc* malloc = ShellMalloc();
  if (!malloc) return nullptr;
  void* p = malloc->Alloc(size);
  // This gives back only the allocator reference; the block stays allocated until it is freed.
  malloc->Release();
  return p;
}

bool ShellFreeOwned(void* p) {
  IMalloc* malloc = ShellMalloc();
  if (!malloc) return false;
  // DidAlloc answers 1 for its own block, 0 for a foreign one and -1 when it cannot tell; only 1
  // permits Free.
  bool owned = malloc->DidAlloc(p) >= 1;
  if (owned) malloc->Free(p);
  malloc->Release();
  return owned;
}
