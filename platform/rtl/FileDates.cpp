// File write times from packed local DOS dates.
#include "platform/rtl/FileDates.h"

#include <windows.h>

bool FileSetDate(const std::string& name, int32_t dosDateTime) {
  FILETIME local, utc;
  if (!DosDateTimeToFileTime(WORD(uint32_t(dosDateTime) >> 16), WORD(dosDateTime & 0xFFFF), &local)) return false;
  if (!LocalFileTimeToFileTime(&local, &utc)) return false;
  // The backup flag lets directories be opened as well, and the right to write attributes is all
  // that SetFileTime needs.
  HANDLE h = CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The null arguments leave the creation and last access times unchanged.
  const bool ok = SetFileTime(h, nullptr, nullptr, &utc) != 0;
  CloseHandle(h);
  return ok;
}
