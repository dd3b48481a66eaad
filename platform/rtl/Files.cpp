// File names and the file system over the system's 8-bit (ANSI) calls.
#include "platform/rtl/Files.h"

#include <windows.h>

#include <vector>

#undef DeleteFile
#undef CopyFile

namespace {

bool Attributes(const std::string& name, WIN32_FILE_ATTRIBUTE_DATA& data) {
  return !name.empty() && GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data);
}

uint64_t Ticks(const FILETIME& ft) { return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime; }

// The failure value -1 cannot be mistaken for a date, since its bits would mean month 15.
int32_t PackedLocal(const FILETIME& utc) {
  FILETIME local;
  WORD date = 0, time = 0;
  if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToDosDateTime(&local, &date, &time)) return -1;
  return static_cast<int32_t>(uint32_t(date) << 16 | time);
}

// Position of the last of chars in name, -1 when none; trail bytes of
// double-byte characters are stepped over so that they never count.
int LastDelimiter(const std::string& chars, const std::string& name) {
  // The scan has to run forward from the start, because going backward a trail byte cannot be told
  // from a single character. In code page 932 the pair 83 5C is one letter, although 5C alone is a
  // backslash.
  int last = -1;
  for (size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (IsDBCSLeadByte(c) && i + 1 < name.size()) {
      ++i;
      continue;
    }
    if (chars.find(static_cast<char>(c)) != std::string::npos) last = static_cast<int>(i);
  }
  return last;
}

bool EndsWithDelimiter(const std::string& path) {
  // The empty test is needed: for an empty path the search gives -1, which equals size - 1 and
  // would count as a match.
  return !path.empty() && LastDelimiter("\\", path) == static_cast<int>(path.size()) - 1;
}

// Runs a system call that fills a buffer, growing it until the result fits. On success the call
// returns the length without the terminator, otherwise the size it needs. A path of 300 characters
// first returns 301, the buffer grows to 302, and the second call returns 300. A return of 0 is a
// failure and gives empty text.
std::string Call(DWORD (*fn)(const char*, char*, DWORD), const std::string& arg) {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = fn(arg.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(n + 1);
  }
}

// Puts the arguments in the order that Call expects; GetFullPathNameA takes the size before the
// buffer.
DWORD FullPathName(const char* name, char* buf, DWORD size) { return GetFullPathNameA(name, size, buf, nullptr); }
DWORD ShortPathName(const char* name, char* buf, DWORD size) { return GetShortPathNameA(name, buf, size); }

} // namespace

bool FileExists(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(name, data) && !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return Attributes(name, data) && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool CreateDir(const std::string& dir) { return !dir.empty() && CreateDirectoryA(dir.c_str(), nullptr); }

bool ForceDirectories(const std::string& dir) {
  std::string d = ExcludeTrailingPathDelimiter(dir);
  if (d.empty()) return false;
  if (DirectoryExists(d)) return true;
  std::string parent = ExtractFilePath(d);
  // A bare drive ("C:") or a name whose parent is itself cannot be created here.
  if (d.size() < 3 || parent == d) return DirectoryExists(d);
  // Recursion climbs to the nearest folder that exists, then creates downward. With only "C:\"
  // present, "C:\a\b" first makes "C:\a". An empty parent means a name relative to the current
  // folder, which needs no parent made.
  if (!parent.empty() && !ForceDirectories(parent)) return false;
  return CreateDir(d) || DirectoryExists(d); // another process may have made it meanwhile
}

bool RemoveDir(const std::string& dir) { return !dir.empty() && RemoveDirectoryA(dir.c_str()); }

bool DeleteFile(const std::string& name) { return !name.empty() && DeleteFileA(name.c_str()); }

bool RenameFile(const std::string& oldName, const std::string& newName) {
  return !oldName.empty() && !newName.empty() && MoveFileA(oldName.c_str(), newName.c_str());
}

bool CopyFile(const std::string& source, const std::string& dest, bool failIfExists) {
  return CopyFileA(source.c_str(), dest.c_str(), failIfExists);
}

int32_t FileAge(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(name, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  return PackedLocal(data.ftLastWriteTime);
}

// The time is made local before the division, so the fraction is the local time of day. A day
// holds 864000000000 units, so a count worth 109206.5 days gives 1.5. On failure dateTime is left
// untouched.
bool FileAge(const std::string& name, TDateTime& dateTime) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  FILETIME local;
  if (!Attributes(name, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      !FileTimeToLocalFileTime(&data.ftLastWriteTime, &local))
    return false;
  // FILETIME counts 100 ns from 1601-01-01, which is 109205 days before day 0.
  dateTime = static_cast<double>(Ticks(local)) / 864000000000.0 - 109205.0;
  return true;
}

int64_t FileSize(const std::string& name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!Attributes(name, data) || (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return -1;
  // The high half is widened before the shift, so sizes from 4 GB up survive: high 1 and low 0
  // give 4294967296.
  return static_cast<int64_t>(uint64_t(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
}

std::string ExpandFileName(const std::string& name) {
  if (name.empty()) return {};
  return Call(FullPathName, name);
}

std::string ExtractFilePath(const std::string& name) {
  // Adding 1 keeps the delimiter itself, and turns the -1 of a bare file name into a length of 0,
  // hence empty text.
  return name.substr(0, static_cast<size_t>(LastDelimiter("\\:", name) + 1));
}

std::string ExtractFileDir(const std::string& name) {
  // "C:\a\b.txt" gives "C:\a", while "C:\b.txt" keeps its backslash and gives "C:\".
  int i = LastDelimiter("\\:", name);
  // Drop the final "\" unless it is the root's ("\" or "C:\").
  if (i > 0 && name[i] == '\\' && name[i - 1] != '\\' && name[i - 1] != ':') --i;
  return name.substr(0, static_cast<size_t>(i + 1));
}

std::string ExtractFileName(const std::string& name) {
  return name.substr(static_cast<size_t>(LastDelimiter("\\:", name) + 1));
}

std::string ExtractFileExt(const std::string& name) {
  // Searching for all three delimiters at once makes a dot count only in the last part of the
  // path: "C:\a.b\c" stops at the backslash and has no extension.
  int i = LastDelimiter(".\\:", name);
  return i >= 0 && name[i] == '.' ? name.substr(static_cast<size_t>(i)) : std::string();
}

// Characters are replaced before the end is trimmed, so "a: b?." becomes "a_ b_". Text made only
// of dots and blanks comes back empty, which the caller has to expect.
std::wstring FileNameOfText(std::wstring_view text) {
  std::wstring name(text);
  for (wchar_t& c : name)
    if (c < 32 || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) c = L'_';
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  return name;
}

std::string ChangeFileExt(const std::string& name, const std::string& extension) {
  int i = LastDelimiter(".\\:", name);
  // Without an extension the cut falls at the end of the name, so the new one is appended. The
  // extension must bring its own dot: "a.txt" with ".bak" gives "a.bak".
  if (i < 0 || name[i] != '.') i = static_cast<int>(name.size());
  return name.substr(0, static_cast<size_t>(i)) + extension;
}

std::string IncludeTrailingPathDelimiter(const std::string& path) {
  return EndsWithDelimiter(path) ? path : path + "\\";
}

std::string ExcludeTrailingPathDelimiter(const std::string& path) {
  return EndsWithDelimiter(path) ? path.substr(0, path.size() - 1) : path;
}

std::string ExtractShortPathName(const std::string& name) {
  if (name.empty()) return {};
  return Call(ShortPathName, name);
}

std::string GetCurrentDir() {
  // With no buffer the call returns the size including the terminator; the second call returns the
  // length without it, so the last resize drops the extra character.
  DWORD n = GetCurrentDirectoryA(0, nullptr);
  std::string s(n, '\0');
  n = GetCurrentDirectoryA(n, s.data());
  s.resize(n);
  return s;
}

bool SetCurrentDir(const std::string& dir) { return !dir.empty() && SetCurrentDirectoryA(dir.c_str()); }

std::string GetTempDir() {
  char buf[MAX_PATH + 1];
  DWORD n = GetTempPathA(sizeof buf, buf);
  return n == 0 || n > MAX_PATH ? std::string() : IncludeTrailingPathDelimiter(std::string(buf, n));
}

// ---- folder searches ----

namespace {

// Only these attributes can exclude an entry; read-only or archive files are found whatever the
// caller asks for.
constexpr int kSpecial = faHidden | faSysFile | faDirectory;

HANDLE FindHandleOf(const TSearchRec& rec) { return reinterpret_cast<HANDLE>(rec.FindHandle); }

void Fill(TSearchRec& rec, const WIN32_FIND_DATAA& fd) {
  rec.Time = PackedLocal(fd.ftLastWriteTime);
  rec.Size = static_cast<int64_t>(uint64_t(fd.nFileSizeHigh) << 32 | fd.nFileSizeLow);
  rec.Attr = static_cast<int>(fd.dwFileAttributes);
  rec.Name = fd.cFileName;
  rec.FindData.FileAttributes = fd.dwFileAttributes;
  rec.FindData.CreationTime = Ticks(fd.ftCreationTime);
  rec.FindData.LastAccessTime = Ticks(fd.ftLastAccessTime);
  rec.FindData.LastWriteTime = Ticks(fd.ftLastWriteTime);
  rec.FindData.FileSizeHigh = fd.nFileSizeHigh;
  rec.FindData.FileSizeLow = fd.nFileSizeLow;
  rec.FindData.FileName = fd.cFileName;
  rec.FindData.AlternateFileName = fd.cAlternateFileName;
}

// From the entry just found, steps on past those the caller excluded.
int Matching(TSearchRec& rec, WIN32_FIND_DATAA& fd) {
  // One unwanted bit is enough to skip an entry, so a hidden folder needs both faHidden and
  // faDirectory. When the entries run out the system's error is returned and rec keeps its earlier
  // contents.
  while (static_cast<int>(fd.dwFileAttributes) & rec.ExcludeAttr) {
    if (!FindNextFileA(FindHandleOf(rec), &fd)) return static_cast<int>(GetLastError());
  }
  Fill(rec, fd);
  return 0;
}

} // namespace

int FindFirst(const std::string& path, int attr, TSearchRec& rec) {
  // Stored in rec so that FindNext applies the same filter. Asking for faDirectory (0x10) leaves
  // 0x06, which skips hidden and system entries.
  rec.ExcludeAttr = ~attr & kSpecial;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(path.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    rec.FindHandle = -1;
    return static_cast<int>(GetLastError());
  }
  rec.FindHandle = reinterpret_cast<intptr_t>(h);
  int result = Matching(rec, fd);
  // The error code is already held in result, so closing the search cannot overwrite it.
  if (result != 0) FindClose(rec);
  return result;
}

// Unlike FindFirst, a failure here leaves the search open, so the caller still has to call
// FindClose.
int FindNext(TSearchRec& rec) {
  if (rec.FindHandle == -1) return ERROR_INVALID_HANDLE;
  WIN32_FIND_DATAA fd;
  if (!FindNextFileA(FindHandleOf(rec), &fd)) return static_cast<int>(GetLastError());
  return Matching(rec, fd);
}

void FindClose(TSearchRec& rec) {
  if (rec.FindHandle == -1) return;
  ::FindClose(FindHandleOf(rec));
  // The reset makes a second close do nothing and a later FindNext report an invalid handle.
  rec.FindHandle = -1;
}
