/*
 * Builds what an update check sends, and parses, judges and stores what comes back.
 * BuildUpdateQuery joins the installation id and the module versions into the request body;
 * SaveUpdateAnswer accepts only an answer marked valid, saves it and notes the time that
 * UpdateCheckDue later measures from. For a new program version, ParseLatestVersionInfo reads the
 * offer, CheckDownload and FileSha256 test the fetched setup, and the hand-over file names it for
 * installing. Both saved files are written by ReplaceFileWith, and setup names pass
 * Utils::SafeDownloadName before they are joined to a folder.
 */
#include "ui/update/UpdateCheck.h"

#include "platform/gui/Win.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

const char* const UpdateAnswerFileName = "autoupd.dat";
const char* const UpdateHandOverFileName = "upd.dat";

namespace {

const char General[] = "general";

std::string Two(int value) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02d", value % 100);
  return text;
}

// The file could not be written: told to the reader as every such file is.
bool Unwritable(const std::string& path, DWORD error) {
  ReportFileProblem(path, "rc_msg_update_unwritable", FileProblemReason(path, SysErrorMessage(error)));
  return false;
}

// Writes bytes to path through a temporary file beside it, which replaces
// path only once it is complete: a failure leaves the old file as it was.
bool ReplaceFileWith(const std::string& path, const std::string& bytes) {
  const std::string temporary = path + ".new";
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Unwritable(path, GetLastError());
  DWORD written = 0;
  const bool ok = bytes.empty() ||
                  (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                   written == bytes.size());
  // The file was opened without sharing, so it has to be closed before it can be moved over path.
  const bool closed = CloseHandle(file);
  if (!ok || !closed || !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    // Read before DeleteFileA, which may replace the error code that is to be reported.
    const DWORD error = GetLastError();
    DeleteFileA(temporary.c_str());
    return Unwritable(path, error);
  }
  return true;
}

bool SameTextAscii(const std::string& a, const char* b) { return LowerCase(a) == LowerCase(b); }

} // namespace

std::string MakeInstallationId(TDateTime now, int random, bool nameRead, const std::string& computerName) {
  int year, month, day, hour, minute, second, msec;
  DecodeDate(now, year, month, day);
  DecodeTime(now, hour, minute, second, msec);
  std::string id = Two(year) + Two(month) + Two(day) + Two(hour) + Two(minute) + Two(second) + "." +
                   std::to_string(random) + ".";
  if (!nameRead) return id + "000000";
  if (computerName.empty()) return id + "111111";
  static const char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : computerName) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  // Reverses the whole hex string, not byte by byte: the name "AB" is "4142" in hex and ends the
  // id as "2414".
  return id + std::string(hex.rbegin(), hex.rend());
}

std::string InstallationId(TCustomIniFile& settings) {
  std::string id = settings.ReadString(General, "inst.id", "");
  if (!id.empty()) return id;
  std::mt19937 generator(static_cast<unsigned>(GetTickCount()) ^ static_cast<unsigned>(GetCurrentProcessId()));
  const int random = static_cast<int>(std::uniform_int_distribution<int>(0, 1999999999)(generator));
  char name[16] = {};
  DWORD size = sizeof(name);
  const bool read = GetComputerNameA(name, &size);
  id = MakeInstallationId(Now(), random, read, read ? std::string(name, size) : std::string());
  settings.WriteString(General, "inst.id", id);
  return id;
}

std::string BuildUpdateQuery(const std::string& installationId, const std::string& programVersion,
                             const std::vector<TModuleVersion>& modules, bool interactive) {
  std::string body = "inst=" + installationId + "&ver=" + programVersion;
  // Module "abc" at version 2, patch "3" adds "&v/abc/ver=2.3".
  for (const auto& m : modules) body += "&v/" + m.Id + "/ver=" + std::to_string(m.Version) + "." + m.Patch;
  return body + (interactive ? "&intr=1" : "&intr=0");
}

std::vector<TModuleVersion> InstalledModuleVersions() {
  std::vector<TModuleVersion> list;
  if (!VolumeManager) return list;
  for (const TVolume* v : VolumeManager->Volumes())
    list.push_back({v->Id(), v->Version(), v->Patch().empty() ? "1" : v->Patch()});
  return list;
}

bool IsValidUpdateAnswer(const std::string& answer) {
  TStringList lines;
  lines.SetText(answer);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string& line = lines[i];
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The first such line decides and later ones are not looked at: "Valid=true" passes,
    // "valid=True" does not.
    if (SameTextAscii(line.substr(0, eq), "valid")) return line.substr(eq + 1) == "true";
  }
  return false;
}

TUpdateAnswerResult SaveUpdateAnswer(const std::string& answer, const std::string& folder, TCustomIniFile& settings,
                                     TDateTime now) {
  TUpdateAnswerResult result;
  try {
    if (Trim(answer).empty()) return result;
    result.Arrived = true;
    if (!IsValidUpdateAnswer(answer)) return result;
    // A text answer holds no NUL: one that does is not the service's.
    if (answer.find('\0') != std::string::npos) return result;
    if (!ReplaceFileWith(folder + UpdateAnswerFileName, answer)) return result;
    // The time is noted only once the file is in place: a refused or unsaved answer leaves the
    // earlier time, so the next check is not put off.
    settings.WriteString(General, "check.for.updates.previous", DateTimeToStr(now));
    result.Valid = true;
  } catch (...) {
    // A settings file that cannot be written leaves the answer saved.
  }
  return result;
}

bool UpdateCheckDue(TCustomIniFile& settings, TDateTime now, int minDays) {
  TDateTime previous = 0;
  // An unreadable or missing time becomes day 0, which lies many thousands of days back, so a
  // check with the default seven days is due.
  if (!TryStrToDateTime(settings.ReadString(General, "check.for.updates.previous", ""), previous)) previous = 0;
  // Whole days in either direction: 6.9 days count as 6 and are not due at 7, while a stored time
  // 8 days ahead of the clock is due.
  return std::trunc(std::fabs(now - previous)) >= minDays;
}

TLatestVersionInfo ParseLatestVersionInfo(const std::string& text) {
  TLatestVersionInfo info;
  TStringList lines;
  lines.SetText(text);
  for (int i = 0; i < lines.Count(); ++i) {
    const std::string line = Trim(lines[i]);
    if (line.empty() || line[0] == '#') continue;
    const size_t eq = line.find('=');
    const std::string value = eq == std::string::npos ? std::string() : Trim(line.substr(eq + 1));
    // Matches the start of the line only, so blanks before the equals sign do no harm; the value
    // is trimmed separately.
    const auto is = [&](const char* name) { return line.rfind(name, 0) == 0; };
    if (is("latest.version")) {
      info.LatestVersion = value;
    } else if (is("info.url")) {
      info.InfoUrl = value;
    } else if (is("binary.url")) {
      info.BinaryUrl = value;
      // With no slash, rfind gives npos and adding 1 wraps to 0, so the whole value is taken as
      // the name.
      info.FileName = Utils::SafeDownloadName(value.substr(value.rfind('/') + 1));
    } else if (is("binary.sha256")) {
      info.Sha256 = LowerCase(value);
      info.ChecksumInvalid =
          info.Sha256.size() != 64 || info.Sha256.find_first_not_of("0123456789abcdef") != std::string::npos;
      // A malformed digest is dropped but leaves its flag, which keeps it apart from information
      // that gives no digest at all.
      if (info.ChecksumInvalid) info.Sha256.clear();
    } else if (is("binary.size")) {
      info.BinarySize = -1;
      // Ten digits are enough for the largest int, 2147483647, and keep strtoll far from overflow;
      // 3000000000 passes here but fails the next test and stays -1.
      if (!value.empty() && value.size() <= 10 && value.find_first_not_of("0123456789") == std::string::npos) {
        const long long size = std::strtoll(value.c_str(), nullptr, 10);
        if (size <= 0x7FFFFFFF) info.BinarySize = static_cast<int>(size);
      }
    } else if (is("date")) {
      info.Date = value;
    } else if (is("user.msg")) {
      info.UserMessage = value;
      const size_t cr = info.UserMessage.find("CR");
      if (cr != std::string::npos) info.UserMessage.replace(cr, 2, "\r\n");
    }
  }
  return info;
}

bool IsRunningVersion(const std::string& latest, const std::string& running) {
  // With latest "5.1", running "5.1.3" counts as the same version and "5.0" does not; an empty
  // latest matches everything.
  return running.compare(0, latest.size(), latest) == 0 && latest.size() <= running.size();
}

bool WriteHandOverFile(const std::string& folder, const std::string& version, const std::string& setupName) {
  // A name the check would alter is refused rather than written in changed form.
  if (Utils::SafeDownloadName(setupName) != setupName) return false;
  return ReplaceFileWith(folder + UpdateHandOverFileName, version + "\r\n" + setupName + "\r\n");
}

bool ReadHandOverFile(const std::string& folder, std::string& version, std::string& setupName) {
  // Cleared first and filled only after the name is accepted, so each false return leaves both
  // strings empty.
  version.clear();
  setupName.clear();
  try {
    TStringList lines;
    lines.LoadFromFile(folder + UpdateHandOverFileName);
    if (lines.Count() < 2) return false;
    const std::string name = Utils::SafeDownloadName(lines[1]);
    if (name.empty()) return false;
    version = lines[0];
    setupName = name;
    return true;
  } catch (...) {
    return false;
  }
}

std::string FileSha256(const std::string& path) {
  const TBCryptApi& api = BCryptApi();
  if (!api.BCryptOpenAlgorithmProvider || !api.BCryptCloseAlgorithmProvider || !api.BCryptCreateHash ||
      !api.BCryptHashData || !api.BCryptFinishHash || !api.BCryptDestroyHash)
    return {};
  void* algorithm = nullptr;
  if (api.BCryptOpenAlgorithmProvider(&algorithm, L"SHA256", nullptr, 0) < 0) return {};
  void* hash = nullptr;
  unsigned char digest[32] = {};
  bool ok = api.BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) >= 0;
  try {
    // Other programs cannot write to the file while it is read, so the digest belongs to one state
    // of it.
    TFileStream in(path, fmOpenRead | fmShareDenyWrite);
    std::vector<unsigned char> buffer(64 * 1024);
    // A file of 150000 bytes is read as 65536, 65536 and 18928; an empty one skips the loop and
    // still gets a digest.
    for (int64_t left = in.Size(); ok && left > 0;) {
      const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(left, static_cast<int64_t>(buffer.size())));
      in.ReadBuffer(buffer.data(), chunk);
      ok = api.BCryptHashData(hash, buffer.data(), static_cast<ULONG>(chunk), 0) >= 0;
      left -= chunk;
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (ok) ok = api.BCryptFinishHash(hash, digest, sizeof digest, 0) >= 0;
  // The hash goes before the provider it was made from, and both are released after a failed read
  // too.
  if (hash) api.BCryptDestroyHash(hash);
  api.BCryptCloseAlgorithmProvider(algorithm, 0);
  if (!ok) return {};
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char byte : digest) {
    hex += digits[byte >> 4];
    hex += digits[byte & 0xF];
  }
  return hex;
}

bool CheckDownload(const std::string& folder, const std::string& setupName, int expectedSize) {
  const std::string name = Utils::SafeDownloadName(setupName);
  // A negative expectedSize never matches, so passing -1, as HttpFileDone does, clears the files
  // away.
  if (!name.empty() && expectedSize >= 0 && FileSize(folder + name) == expectedSize) return true;
  DeleteFile(folder + "upd.exe");
  DeleteFile(folder + UpdateHandOverFileName);
  if (!name.empty()) DeleteFile(folder + name);
  return false;
}
