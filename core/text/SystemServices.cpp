// System services of Utils: version text, starting programs, command-line
// switches, the single-instance test and the system's version code.
#include "core/text/Utils.h"

#include "core/strutil/SxSysInfo.h"
#include "platform/gui/WindowList.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/OSVersion.h"
#include "platform/rtl/Process.h"
#include "platform/rtl/ProcessRun.h"
#include "platform/rtl/SysUtils.h"

std::string Utils::GetFileVersion(const std::string& fileName) {
  TVsFixedFileInfo info;
  if (!ReadFixedFileInfo(fileName, info)) return "X.X.X.X";
  return Format("%d.%d.%d.%d", {info.ProductVersionMS >> 16, info.ProductVersionMS & 0xFFFF,
                                info.ProductVersionLS >> 16, info.ProductVersionLS & 0xFFFF});
}

bool Utils::RunProgram(const std::string& commandLine, bool hidden, bool waitForEnd, unsigned waitFlags) {
  TRunOptions options;
  options.Hidden = hidden;
  // Waiting for the end belongs to waiting at all: without bit 0 the caller
  // goes on as soon as the program has started, whatever waitForEnd says.
  options.WaitForIdle = (waitFlags & 1) != 0;
  options.WaitForEnd = options.WaitForIdle && waitForEnd;
  return RunProcess(commandLine, options);
}

bool Utils::HasSwitch(const std::string& switchText) {
  std::vector<std::string> params;
  for (int i = 1; i <= ParamCount(); ++i) params.push_back(ParamStr(i));
  return HasSwitch(switchText, params);
}

bool Utils::HasSwitch(const std::string& switchText, const std::vector<std::string>& params) {
  for (const auto& p : params)
    if (AnsiSameText(p, switchText)) return true;
  return false;
}

bool Utils::IsSingleInstance(TWindowHandle window) {
  std::string className = WindowClassName(window);
  for (TWindowHandle other : TopLevelWindows())
    if (other != window && WindowClassName(other) == className) return false;
  return true;
}

int Utils::WindowsVersion() { return WindowsVersionCode(GetOSVersion()); }

int Utils::WindowsVersionCode(const TOSVersion& v) {
  if (v.PlatformId == osPlatformWindows && v.Major == 4) {
    if (v.Minor == 0) return Trim(v.ServiceText) == "B" ? 2 : 1;
    if (v.Minor == 90) return 5;
    return 0; // Windows 98 among them
  }
  if (v.PlatformId == osPlatformNT) {
    if (v.Major == 3 && v.Minor == 10) return 6;
    if (v.Major == 3 && v.Minor == 50) return 7;
    if (v.Major == 3 && v.Minor == 51) return 8;
    if (v.Major == 4 && v.Minor == 0) return 9;
    if (v.Major == 5 && v.Minor == 0) return 10;
    if (v.Major == 5 && v.Minor == 1) return 11;
  }
  return 0;
}
