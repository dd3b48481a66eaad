// The version of the running operating system, as it reports itself.
#pragma once

#include <cstdint>
#include <string>

enum : uint32_t { osPlatformWin32s = 0, osPlatformWindows = 1, osPlatformNT = 2 };

struct TOSVersion {
  uint32_t PlatformId = 0; // osPlatform...
  uint32_t Major = 0;
  uint32_t Minor = 0;
  uint32_t Build = 0;
  std::string ServiceText; // service pack or release letter ("B" for Windows 95 OSR2)
};

TOSVersion GetOSVersion();
