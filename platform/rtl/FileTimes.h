// File time stamps as the engine stores them: UTC FILETIME values (100 ns
// units since 1601) taken from the local clock at DOS resolution.
#pragma once

#include <cstdint>

// The current local time cut to DOS resolution (2 seconds), as a UTC FILETIME.
uint64_t NowAsDosFileTime();
// A UTC FILETIME as a local DOS date-time (date in the high word, time in the
// low word); 0 when the time cannot be expressed as a DOS date.
int32_t FileTimeToLocalDosDateTime(uint64_t fileTime);
