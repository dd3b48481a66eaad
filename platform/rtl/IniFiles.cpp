// Settings files: typed reads and writes shared by all kinds, TIniFile over
// the profile functions and TMemIniFile with its in-memory sections.
#include "platform/rtl/IniFiles.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// Must run before any other system call that could replace the last error.
std::string LastErrorText() { return SysErrorMessage(GetLastError()); }

// The key under which a section or key name is looked up: upper case in the
// system code page, with a fast path for plain ASCII names.
std::string Fold(const std::string& s) {
  std::string r = s;
  for (char& c : r) {
    // One byte from 0x80 up sends the whole original name, not the half-folded copy, to
    // AnsiUpperCase, as such a byte may be part of a longer character.
    if (static_cast<unsigned char>(c) >= 0x80) return AnsiUpperCase(s);
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

// The explicit length 3 keeps the zero in the search set; a plain literal would end before it.
bool HasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

// A profile list: strings each ending with a zero, the list with another.
void SplitZeroList(const std::vector<char>& buffer, DWORD length, TStrings& strings) {
  const char* p = buffer.data();
  const char* end = p + length;
  // Ends at length or at the first empty string, so "a", 0, "b", 0, 0 gives two entries.
  while (p < end && *p) {
    std::string s(p);
    strings.Add(s);
    p += s.size() + 1;
  }
}

// Calls read(buffer, size) with a growing buffer until the result fits;
// read returns the length written, truncated tells when it may not fit.
template <class Read, class Truncated>
std::vector<char> ReadGrowing(DWORD& length, Read read, Truncated truncated) {
  DWORD size = 2048;
  std::vector<char> buffer;
  for (;;) {
    // Filled with zeros again on each round, so nothing of the shorter attempt remains.
    buffer.assign(size, '\0');
    length = read(buffer.data(), size);
    // Growth stops at 2^28 bytes, and what was read by then is returned even if it was cut.
    if (!truncated(length, size) || size >= (1u << 28)) return buffer;
    size *= 2;
  }
}

// Every write to a settings file through this unit, in any file: a file
// written twice within the file system's clock tick may keep its time and size.
std::atomic<uint64_t> GSettingsWrites{0};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and lives no longer than that. Only spaces and tabs
// are removed, no other control characters.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// Text whose reading by the profile functions depends on no code page.
bool PlainText(std::string_view s) {
  // A tab is the one control character below 0x20 that passes, so a stray carriage return inside a
  // line makes the text not plain.
  for (char c : s) {
    auto u = static_cast<unsigned char>(c);
    if (u >= 0x80 || (u < 0x20 && c != '\t')) return false;
  }
  return true;
}

// The profile functions hand a value back without one pair of enclosing quotes.
std::string Unquote(std::string_view s) {
  // The length test keeps a lone quote from being taken for a pair. Only the outermost pair goes,
  // and both ends must be the same kind of quote.
  if (s.size() >= 2 && s.front() == s.back() && (s.front() == '"' || s.front() == '\'')) s = s.substr(1, s.size() - 2);
  return std::string(s);
}

} // namespace

// ---- TCustomIniFile --------------------------------------------------------

void TCustomIniFile::CheckWritable(const std::string& section, const std::string& ident,
                                   const std::string& value) const {
  // Each of these would change how the file reads back: key "a=b" with value "c" would return as
  // key "a" with value "b=c". Values may contain "=" and "]". Both WriteString methods call this
  // first, so a refused write changes nothing.
  bool bad = HasLineBreakOrNul(section) || HasLineBreakOrNul(ident) || HasLineBreakOrNul(value) ||
             section.find(']') != std::string::npos || ident.find('=') != std::string::npos;
  if (bad)
    throw EIniFileException("Unable to write to " + FFileName + ": [" + section + "] " + ident +
                            " cannot be stored (line break, \"=\" in the key or \"]\" in the section)");
}

// Reading with an empty default lets a missing key and text that is not a number both end in
// defaultValue.
int TCustomIniFile::ReadInteger(const std::string& section, const std::string& ident, int defaultValue) {
  return StrToIntDef(ReadString(section, ident, ""), defaultValue);
}

void TCustomIniFile::WriteInteger(const std::string& section, const std::string& ident, int value) {
  WriteString(section, ident, IntToStr(value));
}

// Every number but 0 is true; a word such as "yes" is not a number and gives the default.
bool TCustomIniFile::ReadBool(const std::string& section, const std::string& ident, bool defaultValue) {
  return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& section, const std::string& ident, bool value) {
  WriteString(section, ident, value ? "1" : "0");
}

double TCustomIniFile::ReadFloat(const std::string& section, const std::string& ident, double defaultValue) {
  double value;
  // value is unset until TryStrToFloat succeeds, and it is used only then.
  return TryStrToFloat(ReadString(section, ident, ""), value) ? value : defaultValue;
}

void TCustomIniFile::WriteFloat(const std::string& section, const std::string& ident, double value) {
  WriteString(section, ident, FloatToStr(value));
}

namespace {

// Before text the system code page cannot hold, stored as UTF-8 in ASCII.
constexpr std::string_view WideMarker = "%utf8%";

// "%" is escaped so that every "%" after the marker starts a hex pair, and blanks and quotes so
// that reading the file cannot trim or strip them.
bool KeptByEscape(unsigned char c) { return c > ' ' && c < 0x7F && c != '%' && c != '"' && c != '\''; }

// Whether a file keeps the text as it is: reading trims the blanks at
// either end and drops a pair of quotes around it.
bool ReadBackAsWritten(std::string_view s) {
  if (s.empty()) return true;
  // Wider than IsBlank: every byte up to 0x20 counts. The cast keeps bytes from 0x80 up from
  // comparing as negative.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  if (blank(s.front()) || blank(s.back())) return false;
  return !(s.size() >= 2 && s.front() == s.back() && (s.front() == '"' || s.front() == '\''));
}

// Chooses the stored form of a wide text: plain code page text where that reads back the same,
// otherwise the marker and escaped UTF-8. A leading blank forces the second form, so " a" becomes
// "%utf8%%20a".
std::string StoredWide(const std::wstring& value) {
  const std::string narrow = WideToAnsi(value);
  // Three conditions for the plain form: the code page loses nothing, the text does not itself
  // begin with the marker, and the file's trimming leaves it alone.
  if (AnsiToWide(narrow) == value && narrow.compare(0, WideMarker.size(), WideMarker) != 0 && ReadBackAsWritten(narrow))
    return narrow;
  std::string stored(WideMarker);
  // Upper case is part of the format: ReadWide encodes again and compares, so "%c3" in lower case
  // is not accepted as an escape.
  static const char digits[] = "0123456789ABCDEF";
  for (const char ch : WideToUtf8(value)) {
    const auto c = static_cast<unsigned char>(ch);
    if (KeptByEscape(c)) stored += ch;
    else stored += {'%', digits[c >> 4], digits[c & 15]};
  }
  return stored;
}

// Reverses StoredWide, and accepts the decoded text only if encoding it gives the very same
// string. "%utf8%abc" decodes to "abc", whose stored form is plain "abc", so it is returned
// literally with its marker.
std::wstring ReadWide(const std::string& stored) {
  if (stored.compare(0, WideMarker.size(), WideMarker) == 0) {
    std::string utf8;
    bool whole = true;
    for (size_t i = WideMarker.size(); i < stored.size() && whole; ++i) {
      if (stored[i] != '%') {
        utf8 += stored[i];
        continue;
      }
      const auto hex = [&](size_t at) {
        return at < stored.size() && std::isxdigit(static_cast<unsigned char>(stored[at]));
      };
      // Both digits are checked, bounds included, before stoi sees them. An escape cut off at the
      // end clears whole, which ends the loop and leaves the text to AnsiToWide.
      whole = hex(i + 1) && hex(i + 2);
      if (whole) utf8 += static_cast<char>(std::stoi(stored.substr(i + 1, 2), nullptr, 16));
      // Skips the two digits; the loop's own step skips the "%".
      i += 2;
    }
    // Only what a write of the text would store is taken for it; anything
    // else is code page text that happens to begin alike.
    if (whole) {
      std::wstring wide = Utf8ToWide(utf8);
      if (StoredWide(wide) == stored) return wide;
    }
  }
  return AnsiToWide(stored);
}

} // namespace

// The default is encoded as well, because ReadWide decodes whatever ReadString returns. This also
// keeps its trailing blanks, which TIniFile cuts from a default: "x " travels as "%utf8%x%20".
std::wstring TCustomIniFile::ReadStringW(const std::string& section, const std::string& ident,
                                         const std::wstring& defaultValue) {
  return ReadWide(ReadString(section, ident, StoredWide(defaultValue)));
}

void TCustomIniFile::WriteStringW(const std::string& section, const std::string& ident, const std::wstring& value) {
  WriteString(section, ident, StoredWide(value));
}

// Works for any kind of file by listing all sections and searching the list; TMemIniFile overrides
// it with an index lookup.
bool TCustomIniFile::SectionExists(const std::string& section) {
  TStringList sections;
  ReadSections(sections);
  return sections.IndexOf(section) >= 0;
}

bool TCustomIniFile::ValueExists(const std::string& section, const std::string& ident) {
  TStringList keys;
  ReadSection(section, keys);
  return keys.IndexOf(ident) >= 0;
}

// ---- TIniFile --------------------------------------------------------------

TIniFile::TIniFile(const std::string& fileName) : TCustomIniFile(fileName) {
  // The profile functions look for a name without a path in the Windows directory, so the name is
  // made a full path here. That also fixes it against later changes of the current directory. An
  // empty name stays empty.
  if (fileName.empty()) return;
  DWORD n = GetFullPathNameA(fileName.c_str(), 0, nullptr, nullptr);
  if (n == 0) return;
  std::string full(n, '\0');
  n = GetFullPathNameA(fileName.c_str(), n, full.data(), nullptr);
  // The first call returns the size with the closing zero, the second the length without it, so a
  // result below the buffer size means that the path fitted. On failure the name stays as given.
  if (n > 0 && n < full.size()) {
    full.resize(n);
    FFileName = full;
  }
}

TIniFile::~TIniFile() = default;

// A parsed copy of the whole file that lets ReadString answer without opening it each time. It
// holds for one combination of file time, size and write counter, and answers only when Plain is
// set.
struct TIniFile::TSnapshot {
  FILETIME Written{};
  uint64_t Size = 0;
  // GSettingsWrites as it stood before the file was opened.
  uint64_t Writes = 0;
  // False: the profile functions read this text in ways of their own.
  bool Plain = false;
  // Folded section name, folded key: the value (none for a line without "=").
  std::unordered_map<std::string, std::unordered_map<std::string, std::optional<std::string>>> Sections;

  void Parse(std::string_view data) {
    // Set to true only after the last line, so every early return leaves a snapshot that refuses
    // to answer.
    Plain = false;
    // Null inside a repeated section, whose lines are passed over. The pointer stays valid as
    // Sections grows, since unordered_map does not move its elements.
    std::unordered_map<std::string, std::optional<std::string>>* current = nullptr;
    bool inSection = false;
    size_t p = 0;
    while (p < data.size()) {
      // For a last line without a line feed, find gives npos and min turns it into the end of the
      // data.
      size_t end = std::min(data.find('\n', p), data.size());
      std::string_view line = data.substr(p, end - p);
      p = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (!PlainText(line)) return;
      line = TrimBlanks(line);
      if (line.empty()) continue;
      if (line.front() == '[') {
        // The last "]" closes the name and anything after it is ignored: "[a] x" is section "a".
        const size_t close = line.rfind(']');
        if (close == std::string_view::npos) return;
        const std::string name = Fold(std::string(TrimBlanks(line.substr(1, close - 1))));
        if (name.empty()) return;
        // Only the first section of a name is searched.
        auto [at, added] = Sections.try_emplace(name);
        current = added ? &at->second : nullptr;
        inSection = true;
        continue;
      }
      // Lines before any section form one without a name.
      if (!inSection) return;
      if (!current) continue;
      // try_emplace keeps the first entry of a name. A line without "=" takes the place too, so
      // "a" followed by "a=1" still gives the default for "a".
      const size_t equals = line.find('=');
      if (equals == std::string_view::npos)
        current->try_emplace(Fold(std::string(line)), std::nullopt);
      else
        current->try_emplace(Fold(std::string(TrimBlanks(line.substr(0, equals)))), Unquote(TrimBlanks(line.substr(equals + 1))));
    }
    Plain = true;
  }
};

// Returns false, with value untouched, where the snapshot cannot stand in for the profile
// functions, and ReadString then asks them. True means that value is final, even if it is the
// default.
bool TIniFile::ReadFromSnapshot(const std::string& section, const std::string& ident,
                                const std::string& defaultValue, std::string& value) {
  const std::string_view sectionName = TrimBlanks(section), key = TrimBlanks(ident);
  if (sectionName.empty() || !PlainText(sectionName) || !PlainText(key)) return false;
  // The only file access when the snapshot is still good. A file whose attributes cannot be read
  // goes to the profile functions.
  WIN32_FILE_ATTRIBUTE_DATA now{};
  if (!GetFileAttributesExA(FFileName.c_str(), GetFileExInfoStandard, &now)) return false;
  const uint64_t size = (static_cast<uint64_t>(now.nFileSizeHigh) << 32) | now.nFileSizeLow;
  // Loaded before the file is read. Taken afterwards, it could hide a write made in between and
  // let old text pass as current.
  const uint64_t writes = GSettingsWrites.load();
  // Held over check, reload and lookup, as another thread may replace the snapshot at any of these
  // points.
  std::lock_guard<std::mutex> lock(FSnapshotLock);
  if (!FSnapshot || FSnapshot->Size != size || CompareFileTime(&FSnapshot->Written, &now.ftLastWriteTime) != 0 ||
      FSnapshot->Writes != writes) {
    // Dropped first, so a failure below leaves no outdated snapshot behind.
    FSnapshot.reset();
    // All three share modes are given so that others can still write, rename or delete the file
    // while it is read.
    HANDLE h = CreateFileA(FFileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    auto snapshot = std::make_unique<TSnapshot>();
    snapshot->Writes = writes;
    // The time and size of the text read, from the handle it is read through:
    // a change made while it is read shows at the next read as a new time.
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(h, &info)) {
      CloseHandle(h);
      return false;
    }
    snapshot->Written = info.ftLastWriteTime;
    snapshot->Size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // A file too large to hold, or not read whole, is left to the profile
    // functions until it changes.
    if (snapshot->Size < (1u << 24)) {
      std::string data(static_cast<size_t>(snapshot->Size), '\0');
      DWORD got = 0;
      // An empty file needs no ReadFile; parsing it gives a plain snapshot without sections, so
      // each read then returns its default.
      if (data.empty() ||
          (ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &got, nullptr) && got == data.size()))
        snapshot->Parse(data);
    }
    CloseHandle(h);
    // Kept even when not plain, so an unsuitable file is not read again on each call, only after a
    // change.
    FSnapshot = std::move(snapshot);
  }
  if (!FSnapshot->Plain) return false;
  const auto inSection = FSnapshot->Sections.find(Fold(std::string(sectionName)));
  if (inSection != FSnapshot->Sections.end()) {
    const auto found = inSection->second.find(Fold(std::string(key)));
    // A key stored without "=" has no value and falls through to the default.
    if (found != inSection->second.end() && found->second) {
      value = *found->second;
      return true;
    }
  }
  // As the profile functions do, the default loses its trailing spaces.
  size_t length = defaultValue.size();
  while (length > 0 && defaultValue[length - 1] == ' ') --length;
  value = defaultValue.substr(0, length);
  return true;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& ident,
                                 const std::string& defaultValue) {
  std::string value;
  if (ReadFromSnapshot(section, ident, defaultValue, value)) return value;
  // The profile function returns size - 1 when it cuts a value, so that length asks for a larger
  // buffer. A value that fits exactly just costs one more round.
  DWORD length = 0;
  auto buffer = ReadGrowing(
      length,
      [&](char* buf, DWORD size) {
        return GetPrivateProfileStringA(section.c_str(), ident.c_str(), defaultValue.c_str(), buf, size,
                                        FFileName.c_str());
      },
      [](DWORD len, DWORD size) { return len >= size - 1; });
  return std::string(buffer.data(), length);
}

void TIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  CheckWritable(section, ident, value);
  // The result is held back so that the counter moves on before a failure is thrown.
  const bool written = WritePrivateProfileStringA(section.c_str(), ident.c_str(), value.c_str(), FFileName.c_str());
  ++GSettingsWrites; // after the write: a snapshot taken before it is stale
  if (!written)
    throw EIniFileException("Unable to write to " + FFileName);
}

namespace {

// Section and key lists come back from the profile functions as zero-separated
// names; a null section asks for the section names themselves.
void ReadProfileNames(const char* section, const std::string& fileName, TStrings& strings) {
  DWORD length = 0;
  // A cut name list ends in two zeros and returns size - 2, hence a different limit from
  // ReadString.
  auto buffer = ReadGrowing(
      length,
      [&](char* buf, DWORD size) {
        return GetPrivateProfileStringA(section, nullptr, "", buf, size, fileName.c_str());
      },
      [](DWORD len, DWORD size) { return len >= size - 2; });
  // The names are already read here, so strings is cleared only when the new content is at hand.
  // The catch pairs BeginUpdate with EndUpdate if Add throws.
  strings.BeginUpdate();
  try {
    strings.Clear();
    SplitZeroList(buffer, length, strings);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

}  // namespace

void TIniFile::ReadSection(const std::string& section, TStrings& strings) {
  // c_str() is never null, so even an empty section name does not ask for the list of sections.
  ReadProfileNames(section.c_str(), FFileName, strings);
}

void TIniFile::ReadSections(TStrings& strings) { ReadProfileNames(nullptr, FFileName, strings); }

// Values are looked up by name one at a time, so a key listed twice would show the first value
// both times.
void TIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
  TStringList keys;
  ReadSection(section, keys);
  strings.BeginUpdate();
  try {
    strings.Clear();
    for (int i = 0; i < keys.Count(); ++i) strings.Add(keys[i] + "=" + ReadString(section, keys[i], ""));
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

void TIniFile::EraseSection(const std::string& section) {
  // A null key removes the section with all its entries. Failure is raised only if the file
  // exists, as a missing file has nothing to erase.
  const bool written = WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, FFileName.c_str());
  ++GSettingsWrites;
  if (!written &&
      GetFileAttributesA(FFileName.c_str()) != INVALID_FILE_ATTRIBUTES)
    throw EIniFileException("Unable to write to " + FFileName);
}

void TIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  // A null value removes the key. The result is not examined, so deleting what is not there passes
  // quietly.
  WritePrivateProfileStringA(section.c_str(), ident.c_str(), nullptr, FFileName.c_str());
  ++GSettingsWrites;
}

void TIniFile::UpdateFile() {
  // With all names null this changes no entry; it asks Windows to flush its cached copy of the
  // file.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, FFileName.c_str());
  ++GSettingsWrites;
}

// ---- TMemIniFile -----------------------------------------------------------

TMemIniFile::TMemIniFile(const std::string& fileName) : TCustomIniFile(fileName) { LoadValues(); }

TMemIniFile::~TMemIniFile() = default;

// Keys holds positions in Lines, so it must be rebuilt after any line is removed. emplace does not
// replace, so the first of several equal keys wins, as in Parse.
void TMemIniFile::TSection::Reindex() {
  Keys.clear();
  for (size_t i = 0; i < Lines.size(); ++i)
    if (Lines[i].IsKey) Keys.emplace(Fold(Lines[i].Name), i);
}

// Replaces everything in memory with the file's content, including changes not yet saved. A
// missing file or an empty name gives an empty set of sections.
void TMemIniFile::LoadValues() {
  std::string data;
  FHasBom = false;
  if (!FFileName.empty() && GetFileAttributesA(FFileName.c_str()) != INVALID_FILE_ATTRIBUTES)
    data = ReadWholeFile(FFileName);
  // The mark is removed so that it does not stick to the first line and hide a section header; the
  // flag makes UpdateFile write it again.
  if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    FHasBom = true;
    data.erase(0, 3);
  }
  std::vector<std::string> lines;
  size_t p = 0, n = data.size();
  while (p < n) {
    size_t start = p;
    while (p < n && data[p] != '\r' && data[p] != '\n') ++p;
    lines.push_back(data.substr(start, p - start));
    // CR LF counts as one break, and so does either alone: "a\r\nb\rc" gives three lines.
    if (p < n && data[p] == '\r') ++p;
    if (p < n && data[p] == '\n') ++p;
  }
  Parse(lines);
  FModified = false;
}

void TMemIniFile::Parse(const std::vector<std::string>& lines) {
  FPreamble.clear();
  FSections.clear();
  FSectionIndex.clear();
  TSection* current = nullptr;
  for (const std::string& raw : lines) {
    std::string s = Trim(raw);
    // Blank lines are not kept; Lines puts one after each section instead.
    if (s.empty()) continue;
    // The bracket has to end the line here, so "[a] x" is an ordinary line, unlike in
    // TSnapshot::Parse.
    if (s.front() == '[' && s.back() == ']' && s.size() >= 2) {
      // A section that comes again continues the first one.
      current = &AddSection(Trim(s.substr(1, s.size() - 2)));
      continue;
    }
    if (!current) {
      FPreamble.push_back(s);
      continue;
    }
    size_t eq = s.find('=');
    // Comments and lines without "=" keep their whole text in Name with IsKey false. Lookups pass
    // over them and Lines writes them out again in place.
    if (eq == std::string::npos || s.front() == ';') {
      current->Lines.push_back(TLine{s, std::string(), false});
      continue;
    }
    // Split at the first "=", so "a=b=c" has the value "b=c". Quotes stay part of the value, while
    // TIniFile strips them.
    current->Lines.push_back(TLine{Trim(s.substr(0, eq)), Trim(s.substr(eq + 1)), true});
    // A repeated key keeps its own line, but the index stays on the first.
    current->Keys.emplace(Fold(current->Lines.back().Name), current->Lines.size() - 1);
  }
}

TMemIniFile::TSection* TMemIniFile::FindSection(const std::string& section) const {
  auto it = FSectionIndex.find(Fold(section));
  return it == FSectionIndex.end() ? nullptr : it->second;
}

// Returns the section of that name, whatever its case, or adds one at the end. FSections owns the
// sections in file order; each is allocated separately, so the raw pointers in FSectionIndex
// survive the growth of the vector.
TMemIniFile::TSection& TMemIniFile::AddSection(const std::string& section) {
  if (TSection* existing = FindSection(section)) return *existing;
  FSections.push_back(std::make_unique<TSection>());
  TSection* added = FSections.back().get();
  added->Name = section;
  FSectionIndex.emplace(Fold(section), added);
  return *added;
}

// The pointer leads into the section's Lines and is good only until those lines change. Null if
// section or key is missing.
const TMemIniFile::TLine* TMemIniFile::FindLine(const std::string& section, const std::string& ident) const {
  const TSection* sec = FindSection(section);
  if (!sec) return nullptr;
  auto it = sec->Keys.find(Fold(ident));
  return it == sec->Keys.end() ? nullptr : &sec->Lines[it->second];
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& ident,
                                    const std::string& defaultValue) {
  const TLine* line = FindLine(section, ident);
  return line ? line->Value : defaultValue;
}

// Changes memory only; UpdateFile brings it to disk. An existing key keeps its place and its
// spelling, and a new one goes to the end of its section.
void TMemIniFile::WriteString(const std::string& section, const std::string& ident, const std::string& value) {
  CheckWritable(section, ident, value);
  TSection& sec = AddSection(section);
  std::string key = Fold(ident);
  auto it = sec.Keys.find(key);
  if (it != sec.Keys.end()) {
    sec.Lines[it->second].Value = value;
  } else {
    sec.Lines.push_back(TLine{ident, value, true});
    sec.Keys.emplace(key, sec.Lines.size() - 1);
  }
  FModified = true;
}

void TMemIniFile::ReadSection(const std::string& section, TStrings& strings) {
  strings.BeginUpdate();
  try {
    strings.Clear();
    // A missing section leaves the list empty.
    if (const TSection* sec = FindSection(section))
      for (const TLine& line : sec->Lines)
        if (line.IsKey) strings.Add(line.Name);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

void TMemIniFile::ReadSections(TStrings& strings) {
  strings.BeginUpdate();
  try {
    strings.Clear();
    // Sections come in the order in which they first appeared.
    for (const auto& sec : FSections) strings.Add(sec->Name);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

void TMemIniFile::ReadSectionValues(const std::string& section, TStrings& strings) {
  strings.BeginUpdate();
  try {
    strings.Clear();
    if (const TSection* sec = FindSection(section))
      for (const TLine& line : sec->Lines)
        if (line.IsKey) strings.Add(line.Name + "=" + line.Value);
  } catch (...) {
    strings.EndUpdate();
    throw;
  }
  strings.EndUpdate();
}

bool TMemIniFile::SectionExists(const std::string& section) { return FindSection(section) != nullptr; }

bool TMemIniFile::ValueExists(const std::string& section, const std::string& ident) {
  return FindLine(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(const std::string& section) {
  // Set even if there is no such section.
  FModified = true;
  auto it = FSectionIndex.find(Fold(section));
  if (it == FSectionIndex.end()) return;
  // Copied out before the index entry goes, because it is needed to find the owner in FSections.
  // Erasing there destroys the section.
  TSection* sec = it->second;
  FSectionIndex.erase(it);
  FSections.erase(std::find_if(FSections.begin(), FSections.end(), [&](const auto& p) { return p.get() == sec; }));
}

void TMemIniFile::DeleteKey(const std::string& section, const std::string& ident) {
  FModified = true;
  TSection* sec = FindSection(section);
  if (!sec) return;
  auto it = sec->Keys.find(Fold(ident));
  if (it == sec->Keys.end()) return;
  // With lines a=1, b=2, a=3, deleting "a" leaves b at 0 and a at 1, and "a" then reads 3.
  sec->Lines.erase(sec->Lines.begin() + static_cast<ptrdiff_t>(it->second));
  // Later lines moved up, and a second line with the same key now counts.
  sec->Reindex();
}

// The text form behind both UpdateFile and GetStrings. The empty line after each section is
// dropped by Parse, so text that goes round does not gather blank lines.
std::vector<std::string> TMemIniFile::Lines() const {
  std::vector<std::string> lines = FPreamble;
  for (const auto& sec : FSections) {
    lines.push_back("[" + sec->Name + "]");
    for (const TLine& line : sec->Lines) lines.push_back(line.IsKey ? line.Name + "=" + line.Value : line.Name);
    lines.emplace_back();
  }
  return lines;
}

void TMemIniFile::UpdateFile() {
  // The file is always written whole from memory, so entries that others added to it since loading
  // are replaced.
  std::string data = FHasBom ? "\xEF\xBB\xBF" : "";
  for (const std::string& line : Lines()) {
    data += line;
    data += "\r\n";
  }
  // Written beside the file and then moved over it, so that a failure on
  // the way (a full disk) leaves the old file whole.
  DWORD attributes = GetFileAttributesA(FFileName.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    // Moving over it could succeed where writing into it must not.
    SetLastError(ERROR_ACCESS_DENIED);
    throw EFCreateError("Cannot create file \"" + FFileName + "\". " + LastErrorText());
  }
  // The folder keeps its separator: "C:\cfg\a.ini" gives "C:\cfg\". A name without one gives an
  // empty folder, replaced by "." below. Using the file's own folder keeps the move on one volume,
  // which MoveFileExA needs without its copy flag.
  std::string folder = FFileName.substr(0, FFileName.find_last_of("\\/:") + 1);
  char temp[MAX_PATH + 1] = {};
  // With 0 as its number GetTempFileNameA also creates the file, so from here on a failure has to
  // delete it.
  if (FFileName.empty() || !GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "ini", 0, temp))
    throw EFCreateError("Cannot create file \"" + FFileName + "\". " + LastErrorText());
  TFileHandle h = FileCreate(temp);
  bool ok = h != INVALID_FILE;
  if (ok) {
    // Flushed and closed before the move, so that the new content is on disk before it takes over
    // the old name.
    ok = FileWrite(h, data.data(), static_cast<int64_t>(data.size())) == static_cast<int64_t>(data.size()) &&
         FileFlush(h);
    FileClose(h);
  }
  if (ok) ok = MoveFileExA(temp, FFileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
  // Counted whether or not the move worked, so that TIniFile snapshots of this file are read
  // again.
  ++GSettingsWrites;
  if (!ok) {
    // Taken before DeleteFileA, which may replace the last error.
    std::string reason = LastErrorText();
    DeleteFileA(temp);
    throw EFCreateError("Cannot create file \"" + FFileName + "\". " + reason);
  }
  FModified = false;
}

// The file is untouched until UpdateFile, and FHasBom stays as loaded.
void TMemIniFile::Clear() {
  FPreamble.clear();
  FSections.clear();
  FSectionIndex.clear();
  FModified = true;
}

void TMemIniFile::GetStrings(TStrings& list) const {
  list.BeginUpdate();
  try {
    list.Clear();
    for (const std::string& line : Lines()) list.Add(line);
  } catch (...) {
    list.EndUpdate();
    throw;
  }
  list.EndUpdate();
}

// Goes through the same parsing as a file, so lines are trimmed and blank ones dropped. FHasBom is
// not changed.
void TMemIniFile::SetStrings(const TStrings& list) {
  std::vector<std::string> lines;
  lines.reserve(static_cast<size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  Parse(lines);
  FModified = true;
}

// Without reload the content in memory stays and the next UpdateFile writes it under the new name.
// With reload it is replaced by what that file holds, and unsaved changes are gone.
void TMemIniFile::Rename(const std::string& fileName, bool reload) {
  FFileName = fileName;
  if (reload) LoadValues();
}
