// Whole-file operations by name over the Win32 file calls.
#include "platform/rtl/FileNames.h"

#include <windows.h>

// A failed lookup gives false just as a folder does, so false does not prove that the name is free
// to use.
bool FileNameExists(const std::string& name) {
  DWORD attrs = GetFileAttributesA(name.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileNameDelete(const std::string& name) { return DeleteFileA(name.c_str()) != 0; }

bool FileNameRename(const std::string& oldName, const std::string& newName) {
  return MoveFileA(oldName.c_str(), newName.c_str()) != 0;
}
