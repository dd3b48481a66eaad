// File and system helpers beside the string helpers: finding files without
// error boxes, module file names, version records and shell item lists.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/VersionInfo.h"

// True when anything (a file or a folder) matches path.
bool FileFound(const std::string& path);
// Size of the first entry matching path with any attribute, -1 when none.
// An unready drive gives -1, never a system error box.
int64_t FindFileSize(const std::string& path);
// Full file name of a loaded module; a null handle means the program file.
std::string ModuleFileName(void* module);
// The fixed record of the file's version resource; false when it has none.
bool ReadFixedFileInfo(const std::string& fileName, TVsFixedFileInfo& info);
// Frees an item-id list the shell handed out and empties pidl. True at once
// for an empty pidl; false when the shell allocator cannot be had or does
// not own it (pidl is then left alone).
bool ReleaseShellPidl(void*& pidl);
