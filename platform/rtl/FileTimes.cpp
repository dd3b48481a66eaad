// File time stamps over the Win32 time conversions.
#include "platform/rtl/FileTimes.h"

#include <windows.h>

namespace {
FILETIME ToFileTime(uint64_t v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}
uint64_t FromFileTime(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
} // namespace

// The trip through the packed DOS form and back is what drops the finer time digits. The
// conversion to UTC comes last because DOS times are local; a failure at any step gives 0.
uint64_t NowAsDosFileTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  FILETIME local, dosLocal, utc;
  WORD date = 0, time = 0;
  if (!SystemTimeToFileTime(&st, &local) || !FileTimeToDosDateTime(&local, &date, &time) ||
      !DosDateTimeToFileTime(date, time, &dosLocal) || !LocalFileTimeToFileTime(&dosLocal, &utc))
    return 0;
  return FromFileTime(utc);
}

int32_t FileTimeToLocalDosDateTime(uint64_t fileTime) {
  FILETIME utc = ToFileTime(fileTime), local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return 0;
  // Widening to unsigned first keeps the shift defined for dates from 2044 on, whose top bit is
  // set; those results are negative.
  return static_cast<int32_t>((uint32_t(date) << 16) | time);
}
