// Version resources through the system's version library.
#include "platform/rtl/FileVersionNumbers.h"

#include <windows.h>

#include <vector>

namespace {
// Each DWORD carries two parts, the higher one in its high word: 0x00010002 and 0x00030004 give 1,
// 2, 3, 4.
void Split(DWORD ms, DWORD ls, TFileVersionNumbers& v) {
  v.Parts[0] = HIWORD(ms);
  v.Parts[1] = LOWORD(ms);
  v.Parts[2] = HIWORD(ls);
  v.Parts[3] = LOWORD(ls);
}
} // namespace

bool ReadFileVersionNumbers(const std::string& fileName, TFileVersionNumbers& fileVersion,
                            TFileVersionNumbers& productVersion) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &ignored);
  if (size == 0) return false;
  std::vector<char> block(size);
  if (!GetFileVersionInfoA(fileName.c_str(), 0, size, block.data())) return false;
  void* root = nullptr;
  UINT rootSize = 0;
  char rootName[] = "\\";
  // The root entry is a pointer into block, not a copy, so block must outlive every use of info.
  // The size is checked before any field is read.
  if (!VerQueryValueA(block.data(), rootName, &root, &rootSize) || !root || rootSize < sizeof(VS_FIXEDFILEINFO))
    return false;
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(root);
  if (info->dwSignature != 0xFEEF04BD) return false;
  // Both outputs are written only after every check has passed, so a false result leaves them as
  // the caller had them.
  Split(info->dwFileVersionMS, info->dwFileVersionLS, fileVersion);
  Split(info->dwProductVersionMS, info->dwProductVersionLS, productVersion);
  return true;
}
