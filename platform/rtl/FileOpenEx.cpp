// FileOpen with extra flags.
#include "platform/rtl/FileOpenEx.h"

#include <windows.h>

// OPEN_EXISTING makes a missing file a failure instead of creating it. Unknown share bits fall to
// 0, which is exclusive, and an access value of 3 falls back to reading.
TFileHandle FileOpenEx(const std::string& name, uint32_t mode, uint32_t flags) {
  DWORD access = GENERIC_READ;
  if ((mode & 0x3) == fmOpenWrite) access = GENERIC_WRITE;
  else if ((mode & 0x3) == fmOpenReadWrite) access = GENERIC_READ | GENERIC_WRITE;
  DWORD share = 0;
  switch (mode & 0xF0) {
    case fmShareDenyWrite: share = FILE_SHARE_READ; break;
    case fmShareDenyRead: share = FILE_SHARE_WRITE; break;
    case fmShareDenyNone: share = FILE_SHARE_READ | FILE_SHARE_WRITE; break;
    default: break;
  }
  DWORD attrs = FILE_ATTRIBUTE_NORMAL;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is replaced here, not combined.
  if (flags & ffTemporaryDeleteOnClose) attrs = FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE;
  if (flags & ffRandomAccess) attrs |= FILE_FLAG_RANDOM_ACCESS;
  HANDLE h = CreateFileA(name.c_str(), access, share, nullptr, OPEN_EXISTING, attrs, nullptr);
  return h == INVALID_HANDLE_VALUE ? INVALID_FILE : reinterpret_cast<TFileHandle>(h);
}
