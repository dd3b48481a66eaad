// Version resources through the system's version library.
#include "platform/rtl/VersionInfo.h"

#include <windows.h>

#include <cstring>
#include <vector>

// info is written only after every check has passed, so a false return leaves the caller's record
// as it was.
bool QueryFixedFileInfo(const std::string& fileName, TVsFixedFileInfo& info) {
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &handle);
  if (size == 0) return false;
  std::vector<char> data(size);
  if (!GetFileVersionInfoA(fileName.c_str(), 0, size, data.data())) return false;
  void* block = nullptr;
  UINT length = 0;
  char root[] = "\\";
  if (!VerQueryValueA(data.data(), root, &block, &length) || block == nullptr) return false;
  // Thirteen DWORDs make 13 * 4 = 52 bytes, so this check lets the copy below fill fields exactly.
  // block points into data, so the copy must happen while data is alive.
  if (length != 52) return false;
  const char* p = static_cast<const char*>(block);
  uint32_t fields[13];
  std::memcpy(fields, p, sizeof fields); // the record is thirteen little-endian DWORDs
  // In an MS/LS pair each half holds two 16-bit numbers: FileVersionMS 0x00020005 means 2.5.
  info.Signature = fields[0];
  info.StrucVersion = fields[1];
  info.FileVersionMS = fields[2];
  info.FileVersionLS = fields[3];
  info.ProductVersionMS = fields[4];
  info.ProductVersionLS = fields[5];
  info.FileFlagsMask = fields[6];
  info.FileFlags = fields[7];
  info.FileOS = fields[8];
  info.FileType = fields[9];
  info.FileSubtype = fields[10];
  info.FileDateMS = fields[11];
  info.FileDateLS = fields[12];
  return true;
}
