// The update check's exchange with the update service: the request body,
// the answer and its saving as "autoupd.dat", the latest-version
// information, and the rules that keep what the server sends inside the
// program's folder.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TCustomIniFile;

constexpr unsigned WM_UPDATE_CHECK_DONE = 0x0400 + 23; // WM_USER+23
extern const char* const UpdateAnswerFileName;          // "autoupd.dat"
extern const char* const UpdateHandOverFileName;        // "upd.dat"

// "yymmddhhnnss.<random>.<hex of the computer name, reversed>"; nameRead
// false gives "000000" as the last part, an empty name "111111".
std::string MakeInstallationId(TDateTime now, int random, bool nameRead, const std::string& computerName);
// [general] "inst.id", made and written when empty.
std::string InstallationId(TCustomIniFile& settings);

struct TModuleVersion {
  std::string Id;
  int Version = 1;
  std::string Patch = "1";
};
std::string BuildUpdateQuery(const std::string& installationId, const std::string& programVersion,
                             const std::vector<TModuleVersion>& modules, bool interactive);
// Every module the volume manager holds, in its order.
std::vector<TModuleVersion> InstalledModuleVersions();

// The value of the first line named "valid" (without regard to case) is
// exactly "true".
bool IsValidUpdateAnswer(const std::string& answer);

// What an answer gave: whether a non-blank answer arrived, and whether it was
// valid and saved.
struct TUpdateAnswerResult {
  bool Arrived = false;
  bool Valid = false;
};
// A valid answer is written to folder + "autoupd.dat" through a temporary
// file that replaces the old one only once it is complete, and the time of
// the check goes to [general] "check.for.updates.previous". Never raises.
TUpdateAnswerResult SaveUpdateAnswer(const std::string& answer, const std::string& folder, TCustomIniFile& settings,
                                     TDateTime now);

// True when at least minDays whole days lie between now and [general]
// "check.for.updates.previous" (a value that does not read as a date is 0).
bool UpdateCheckDue(TCustomIniFile& settings, TDateTime now, int minDays = 7);

// The latest-version information page.
struct TLatestVersionInfo {
  std::string LatestVersion;
  std::string InfoUrl;
  std::string BinaryUrl;
  std::string FileName; // the binary address's last part, empty when unsafe
  int BinarySize = -1;  // -1 when missing or not a number
  // "binary.sha256": the setup's SHA-256 digest as 64 lower-case hex
  // digits; empty when the information gives none (as older information
  // does). A value that is no such digest sets ChecksumInvalid.
  std::string Sha256;
  bool ChecksumInvalid = false;
  std::string Date;
  std::string UserMessage;
};
TLatestVersionInfo ParseLatestVersionInfo(const std::string& text);

// The latest version counts as the running one when it is empty or a prefix
// of it.
bool IsRunningVersion(const std::string& latest, const std::string& running);

// "upd.dat": the new version and the setup file name. Reading gives false
// (and nothing) for a missing file or an unsafe name.
bool WriteHandOverFile(const std::string& folder, const std::string& version, const std::string& setupName);
bool ReadHandOverFile(const std::string& folder, std::string& version, std::string& setupName);
// A downloaded setup is kept only when it has the size the information
// page announced; otherwise it, "upd.exe" and "upd.dat" are deleted.
bool CheckDownload(const std::string& folder, const std::string& setupName, int expectedSize);
// The SHA-256 digest of a file as 64 lower-case hex digits; empty when the
// file cannot be read or the system has no such digest.
std::string FileSha256(const std::string& path);
