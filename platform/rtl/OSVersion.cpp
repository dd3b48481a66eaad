// GetVersionEx, which answers with the version the program is marked for.
#include "platform/rtl/OSVersion.h"

#include <windows.h>

TOSVersion GetOSVersion() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(info);
  TOSVersion v;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return v;
#pragma GCC diagnostic pop
  v.PlatformId = info.dwPlatformId;
  v.Major = info.dwMajorVersion;
  v.Minor = info.dwMinorVersion;
  v.Build = info.dwBuildNumber;
  v.ServiceText = info.szCSDVersion;
  return v;
}
