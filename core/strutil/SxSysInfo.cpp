// File and system helpers over the run-time layer.
#include "core/strutil/SxSysInfo.h"

#include "platform/rtl/ErrorMode.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Process.h"
#include "platform/gui/ShellMemory.h"

// Finds files, reads module and version data and frees shell memory through thin wrappers, turning
// a failed search into -1 and a failed release into false.
bool FileFound(const std::string& path) { return FindFileSize(path) != -1; }

int64_t FindFileSize(const std::string& path) {
  TNoCriticalErrorBoxes quiet;
  TSearchRec rec;
  if (FindFirst(path, faAnyFile, rec) != 0) return -1;
  int64_t size = rec.Size;
  FindClose(rec);
  return size;
}

std::string ModuleFileName(void* module) { return ModuleFilePath(module); }

bool ReadFixedFileInfo(const std::string& fileName, TVsFixedFileInfo& info) {
  return QueryFixedFileInfo(fileName, info);
}

bool ReleaseShellPidl(void*& pidl) {
  if (!pidl) return true;
  if (!ShellFreeOwned(pidl)) return false;
  // Cleared only after a successful release, so a second call returns true at once.
  pidl = nullptr;
  return true;
}
