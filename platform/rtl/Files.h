// File names and the file system: existence, folders, delete, rename, copy,
// file ages and sizes, name parts, and folder searches (FindFirst).
// Names are 8-bit text in the system code page; failures are reported by
// result (false, -1, empty text), never by exception.
//
// <windows.h> defines DeleteFile, CopyFile and others as macros; this header
// removes those so that the names below mean these functions. Include it
// after <windows.h> where both are needed, and call the system's DeleteFileA
// and friends by their explicit names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/rtl/DateTime.h"

#ifdef DeleteFile
#undef DeleteFile
#endif
#ifdef CopyFile
#undef CopyFile
#endif

// ---- existence and changes ----

bool FileExists(const std::string& name);      // a file, not a folder
bool DirectoryExists(const std::string& name); // a folder
bool CreateDir(const std::string& dir);
// Creates dir and every missing folder above it; true when dir exists afterwards.
bool ForceDirectories(const std::string& dir);
bool RemoveDir(const std::string& dir); // an empty folder
bool DeleteFile(const std::string& name);
// Fails when newName exists already; moves across folders of one volume.
bool RenameFile(const std::string& oldName, const std::string& newName);
bool CopyFile(const std::string& source, const std::string& dest, bool failIfExists);

// ---- ages and sizes ----

// The last write time of a file (not a folder) as a packed DOS date and time
// in local time: date in the high 16 bits, time in the low; -1 when missing.
int32_t FileAge(const std::string& name);
// The same time at full precision as a TDateTime (local); false when missing.
bool FileAge(const std::string& name, TDateTime& dateTime);
int64_t FileSize(const std::string& name); // -1 when missing or a folder

// ---- name parts ----
// A path's parts are split at the last "\" or ":" (a trail byte of a
// double-byte character is never taken for a "\").

std::string ExpandFileName(const std::string& name);
std::string ExtractFilePath(const std::string& name); // with the final "\" or ":"
std::string ExtractFileDir(const std::string& name);  // without a final "\" unless a root
std::string ExtractFileName(const std::string& name);
std::string ExtractFileExt(const std::string& name);  // with its ".", or empty
std::string ChangeFileExt(const std::string& name, const std::string& extension);
std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
inline std::string IncludeTrailingBackslash(const std::string& path) { return IncludeTrailingPathDelimiter(path); }
inline std::string ExcludeTrailingBackslash(const std::string& path) { return ExcludeTrailingPathDelimiter(path); }
// A text (a title the reader gave) as a file name to propose: every letter
// of any script kept, each character no file name holds (a control
// character, \ / : * ? " < > |) an "_", and trailing dots and blanks, which
// the system drops, left out.
std::wstring FileNameOfText(std::wstring_view text);
// The 8.3 form of an existing name; empty when the name does not exist.
std::string ExtractShortPathName(const std::string& name);

std::string GetCurrentDir();
bool SetCurrentDir(const std::string& dir);
std::string GetTempDir(); // with a trailing "\"

// ---- folder searches ----

enum : int {
  faReadOnly = 0x01,
  faHidden = 0x02,
  faSysFile = 0x04,
  faVolumeID = 0x08,
  faDirectory = 0x10,
  faArchive = 0x20,
  faAnyFile = 0x3F,
};

// The system's entry as found. Times are FILETIME values (100 ns since
// 1601-01-01, UTC).
struct TFindData {
  uint32_t FileAttributes = 0;
  uint64_t CreationTime = 0;
  uint64_t LastAccessTime = 0;
  uint64_t LastWriteTime = 0;
  uint32_t FileSizeHigh = 0;
  uint32_t FileSizeLow = 0;
  std::string FileName;
  std::string AlternateFileName;
};

struct TSearchRec {
  int32_t Time = 0; // last write, packed DOS date and time, local
  int64_t Size = 0;
  int Attr = 0;     // all of the system's attribute bits
  std::string Name;
  int ExcludeAttr = 0;
  intptr_t FindHandle = -1;
  TFindData FindData;
};

// Finds the first entry matching path (a folder and a pattern with * and ?).
// Entries with the hidden, system or folder attribute are skipped unless attr
// asks for them; "." and ".." come with faDirectory. Returns 0 and fills rec,
// or the system's error code (the search is closed then).
int FindFirst(const std::string& path, int attr, TSearchRec& rec);
int FindNext(TSearchRec& rec);
void FindClose(TSearchRec& rec); // safe to call twice
