// One open module: encoding, information section, the one-book cache and the
// verse texts with the user's formatting laid over them.
#include "core/modules/Volume.h"

#include <algorithm>
#include <cstring>

#include "core/modules/ModuleIndex.h"
#include "core/modules/ModuleText.h"
#include "core/modules/NotesMarkup.h"
#include "core/search/SearchText.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Highlights.h"
#include "core/text/Utils.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

constexpr int MarkupBits = BibleVerses + 1;

uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Reads what the stream holds of count bytes at offset; a short file gives a
// short result rather than an error.
// Into bytes, whose room is kept: a whole-Bible search loads every book in
// turn, and a fresh buffer per book cost more than reading it.
void ReadInto(TStream& stream, int64_t offset, int64_t count, std::string& bytes) {
  bytes.clear();
  if (count <= 0 || stream.Seek(offset, soFromBeginning) != offset) return;
  // A 32-bit process cannot hold more than its address space; cutting the
  // count to size_t would read past the buffer.
  if (uint64_t(count) > bytes.max_size()) {
    const auto* file = dynamic_cast<const TFileStream*>(&stream);
    throw EReadError("Module file \"%s\" is too large to read", {file ? file->FileName() : std::string()});
  }
  bytes.resize(size_t(count));
  const int64_t got = stream.Read(bytes.data(), count);
  bytes.resize(size_t(got > 0 ? got : 0));
}

std::string ReadAt(TStream& stream, int64_t offset, int64_t count) {
  std::string bytes;
  ReadInto(stream, offset, count, bytes);
  return bytes;
}

} // namespace

TVolume::TVolume(const std::string& path, ModuleKind kind) : FPath(path), FMarkupList(true), FKind(kind) {
  FId = ModuleIdOfFile(path);
  FModule = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
  FIndex = std::make_unique<TFileStream>(IndexFileName(path), fmOpenRead | fmShareDenyNone);
  Open();
}

TVolume::TVolume(const std::string& path, ModuleKind kind, const std::string& indexBytes)
    : FPath(path), FMarkupList(true), FKind(kind) {
  FId = ModuleIdOfFile(path);
  FModule = std::make_unique<TFileStream>(path, fmOpenRead | fmShareDenyNone);
  FIndex = std::make_unique<TStringStream>(indexBytes);
  Open();
}

void TVolume::Open() {
  FModuleSize = FModule->Size();
  FIndexSize = FIndex->Size();

  const std::string mark = ReadAt(*FModule, 0, 3);
  const auto byte = [&](size_t i) { return i < mark.size() ? uint8_t(mark[i]) : 0; };
  FUtf8 = byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF;
  FBigEndian = byte(0) == 0xFE && byte(1) == 0xFF;
  FUnicode = FUtf8 || FBigEndian || (byte(0) == 0xFF && byte(1) == 0xFE);
  FModule->Seek(0, soFromBeginning);

  FMarkedVerses.SetSize(MarkupBits);
  ReadInfo();
}

TVolume::~TVolume() = default;

std::wstring TVolume::TWideText::Shown(const std::string& narrow) const {
  return Kept && narrow == Narrow ? Wide : AnsiToWide(narrow);
}

void TVolume::TWideText::Set(const std::wstring& value, std::string& narrow) {
  Wide = value;
  Narrow = narrow = Utils::WideToCodePage(value, 0);
  Kept = true;
}

void TVolume::ReadInfo() {
  std::string section;
  const int64_t pos = IndexLineOffsetPos(ModuleVerseLines(FKind) + 1);
  if (FIndexSize >= pos + 4) {
    const std::string at = ReadAt(*FIndex, pos, 4);
    if (at.size() == 4) {
      const int64_t offset = ReadU32(reinterpret_cast<const uint8_t*>(at.data()));
      if (offset < FModuleSize) section = ReadAt(*FModule, offset, FModuleSize - offset);
    }
  }
  if (IsUtf16()) section = Utils::WideToUtf8(DecodeUtf16(section, FBigEndian));

  const TModuleInfo info = ParseModuleInfo(section);
  const auto value = [&](const char* key, const std::string& def) {
    const std::string* v = info.Find(key);
    return v ? *v : def;
  };

  Lang = value("lang", "el");
  LangStated = info.Find("lang") != nullptr;
  FPatch = value("patch", "1");
  const uint8_t systemCharset = Utils::CodePageToCharset(SystemCodePage());
  // A charset is one byte; a larger number would silently pick another code page.
  const std::string charset = Trim(value("charset", std::to_string(systemCharset)));
  const int charsetNumber = StrToInt(charset);
  if (charsetNumber < 0 || charsetNumber > 255) throw EConvertError("'%s' is not a valid charset", {charset});
  Charset = uint8_t(charsetNumber);
  FVersion = StrToInt(Trim(value("version", "1")));
  SetFonts(value("font", ""));
  // Only what the section holds is UTF-8 in a Unicode module; the id that
  // stands in for a missing title is a file name, already in the system code page.
  // A Unicode module's title keeps its wide form for showing; the 8-bit
  // member gets the system code page's.
  const std::string* shortTitle = info.Find("short.title");
  if (shortTitle && FUnicode) SetShortTitleW(Utf8ToWide(*shortTitle));
  else ShortTitle = shortTitle ? *shortTitle : FId;
  // A title that is the id (a file name) is capitalised; its wide form then
  // follows the 8-bit one.
  if (ShortTitle == FId && !ShortTitle.empty()) ShortTitle[0] = char(std::toupper(uint8_t(ShortTitle[0])));
  const std::string* description = info.Find("description");
  if (description && FUnicode) SetDescriptionW(Utf8ToWide(*description));
  else if (description) Description = *description;
  else {
    Description = ShortTitle;
    FDescriptionW = FShortTitleW;
  }
  FAbout = value("about", "");
  CodePage = uint16_t(Utils::CharsetToCodePage(Charset));
}

bool TVolume::HasVerse(int verse) const {
  return verse >= ModuleFirstVerse(FKind) && verse <= ModuleLastVerse(FKind);
}

void TVolume::LoadBook(int verse) {
  const int book = GlobalUtils::VerseToBook(verse);
  const int first = GlobalUtils::BookFirstVerse(book);
  const int last = book >= BibleBooks ? BibleVerses : GlobalUtils::BookFirstVerse(book + 1) - 1;
  const int count = last - first + 1;
  ++FBookLoads;

  FRecords.assign(size_t(count), TIndexRecord{});
  FBlock.clear();
  FBlockOffset = 0;
  FFirst = first;
  FLast = last;

  // Only lines whose offset and length both lie in the index are read; a
  // short module's missing lines stay empty verses.
  const int64_t firstLine = ModuleLineOfVerse(FKind, first);
  const int64_t linesInIndex = FIndexSize >= 1006 ? (FIndexSize - 1000) / 6 : 0;
  const int64_t available = std::clamp<int64_t>(linesInIndex - firstLine + 1, 0, count);
  std::string& table = FTable;
  ReadInto(*FIndex, IndexLineOffsetPos(firstLine), available * 6, table);
  const auto* p = reinterpret_cast<const uint8_t*>(table.data());
  const int64_t got = int64_t(table.size()) / 6;
  int64_t start = INT64_MAX, end = 0;
  for (int64_t i = 0; i < got; ++i, p += 6) {
    TIndexRecord& r = FRecords[size_t(i)];
    r.Offset = ReadU32(p);
    r.Length = uint16_t(p[4] | p[5] << 8);
    if (r.Length == 0) continue;
    start = std::min<int64_t>(start, r.Offset);
    end = std::max<int64_t>(end, int64_t(r.Offset) + r.Length);
  }
  end = std::min(end, FModuleSize);
  if (start >= end) return;
  ReadInto(*FModule, start, end - start, FBlock);
  FBlockOffset = start;
  if (FBigEndian) {
    // Units start at even file offsets, so the block's pairs are units.
    const size_t skew = size_t(start & 1);
    for (size_t i = skew; i + 1 < FBlock.size(); i += 2) std::swap(FBlock[i], FBlock[i + 1]);
  }
}

std::string_view TVolume::GetRaw(int verse) {
  if (!HasVerse(verse)) return {};
  if (verse < FFirst || verse > FLast) LoadBook(verse);
  const TIndexRecord& r = FRecords[size_t(verse - FFirst)];
  const int64_t rel = int64_t(r.Offset) - FBlockOffset;
  if (r.Length == 0 || rel < 0 || rel + r.Length > int64_t(FBlock.size())) return {};
  return std::string_view(FBlock.data() + rel, r.Length);
}

void TVolume::EnsureMarkedVerses() {
  if (FMarkedLoaded || !NotesMarkupSource) return;
  NotesMarkupSource->LoadMarkedVerses(FId, FMarkedVerses);
  FMarkedLoaded = true;
}

bool TVolume::VerseHasMarkup(int verse) {
  EnsureMarkedVerses();
  return FMarkedLoaded && verse > 0 && verse < FMarkedVerses.Size() && FMarkedVerses[verse];
}

std::string TVolume::GetVerse(int verse, bool filterTags, bool toUtf8, bool withMarkup) {
  const bool markup = withMarkup && VerseHasMarkup(verse);
  std::string text;
  if (!FUnicode || (FUtf8 && !markup)) {
    const std::string_view raw = GetRaw(verse);
    if (raw.empty()) return {};
    text.assign(raw);
    if (markup) {
      FMarkupList.Clear();
      NotesMarkupSource->LoadMarkup(FId, verse, FMarkupList);
      text = HtmlFmt::RenderMarkup(text, FMarkupList);
    }
    if (toUtf8 && !FUtf8) text = Utils::CodePageToUtf8(text, CodePage);
  } else {
    std::wstring wide = GetVerseW(verse, false);
    if (markup) {
      FMarkupList.Clear();
      NotesMarkupSource->LoadMarkup(FId, verse, FMarkupList);
      wide = HtmlFmt::RenderMarkupW(wide, FMarkupList);
    }
    text = toUtf8 ? Utils::WideToUtf8(wide) : Utils::WideToCodePage(wide, CodePage);
  }
  if (filterTags) text = Filters::ModuleTagsToHtml(text);
  return text;
}

std::wstring TVolume::GetVerseW(int verse, bool withMarkup) {
  const std::string_view raw = GetRaw(verse);
  if (raw.empty()) return {};
  std::wstring wide;
  if (FUtf8) wide = Utils::Utf8ToWide(raw);
  else if (FUnicode) wide = DecodeUtf16(raw, false);
  else wide = Utils::CodePageToWide(raw, CodePage);
  if (withMarkup && VerseHasMarkup(verse)) {
    FMarkupList.Clear();
    NotesMarkupSource->LoadMarkup(FId, verse, FMarkupList);
    wide = HtmlFmt::RenderMarkupW(wide, FMarkupList);
  }
  return wide;
}

void TVolume::SetMarkup(int verse, int start, uint8_t type, const std::string& value, int end) {
  if (!NotesMarkupSource || !HasVerse(verse)) return;
  EnsureMarkedVerses();
  FMarkupList.Clear();
  NotesMarkupSource->LoadMarkup(FId, verse, FMarkupList);
  if (FUnicode) HtmlFmt::ApplyMarkupW(GetVerseW(verse, false), start, end, value, type, FMarkupList);
  else HtmlFmt::ApplyMarkup(GetRaw(verse), start, end, value, type, FMarkupList);
  NotesMarkupSource->SaveMarkup(FId, verse, FMarkupList, 0);
  FMarkedVerses.SetBits(verse, FMarkupList.Count() > 0);
}

void TVolume::SetFonts(const std::string& list) {
  FFonts.clear();
  for (const std::string& name : SplitFontList(list))
    if (!name.empty() && IsScreenFont(name)) FFonts.push_back(name);
}

std::string TVolume::FirstFont() const { return FFonts.empty() ? std::string() : FFonts.front(); }

std::string TVolume::ScriptFont() const {
  // Letters a face must have to show the script: for Greek an accented
  // capital, alpha and alpha with psili (polytonic); for Hebrew alef, bet
  // and the vowel points sheva, qamats and dagesh.
  static const std::wstring_view Greek = L"\u0386\u03B1\u1F00\u1FC7", Hebrew = L"\u05D0\u05D1\u05B0\u05B8\u05BC";
  std::wstring_view sample;
  if (!FUnicode) {
    // An 8-bit module's code page is its script: the charsets of 1253 and 1255.
    if (Charset == 161) sample = Greek;
    else if (Charset == 177) sample = Hebrew;
  } else if (LangStated) {
    const std::string lang = LowerCase(Lang.substr(0, Lang.find_first_of("-_")));
    if (lang == "el" || lang == "grc" || lang == "gr" || lang == "ell") sample = Greek;
    else if (lang == "he" || lang == "hbo" || lang == "iw" || lang == "heb") sample = Hebrew;
  }
  return sample.empty() ? std::string() : FaceWithGlyphs(sample, false);
}

std::string TVolume::TextFont() const {
  std::string font = FirstFont();
  return font.empty() ? ScriptFont() : font;
}

std::string TVolume::InfoHtml() const {
  if (FAbout.empty()) return {};
  std::string text = FAbout;
  if (!FUnicode && text.find("html") == std::string::npos) text = Utils::CodePageToUtf8(text, CodePage);
  return "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"></head>" + text +
         "</body></html>";
}
