// Module reading: every verse of the real modules and of generated ones in
// every encoding, the testament boundaries, the one-book cache, verse numbers
// out of range, short modules, the information section, fonts, the about
// page, conversions and the user's formatting.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Versification.h"
#include "core/text/Filters.h"
#include "core/text/Highlights.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/FakeMarkupSource.h"
#include "tests/core/modules/ModuleGenerator.h"

using namespace testmodules;

namespace {

// Checks what a TVolume gives back for modules whose text is known beforehand. A test describes a
// module in a TModuleLayout, Open writes it and builds its index, and the volume is then read as
// 8-bit text or UTF-8 through GetVerse, as UTF-16 through GetVerseW and as the cached bytes
// through GetRaw. The index has to exist before the volume is constructed, since the constructor
// throws without one. BookLoads tells how often a book was read from the file, which is how the
// cache is observed. The tests of user formatting also install a fake store, which the volume asks
// for its runs.
class VolumeTest : public ::testing::Test {
protected:
  // The kind comes from the layout, not from the extension in the name. A name used again
  // overwrites the earlier module, and its index is rebuilt with it.
  std::unique_ptr<TVolume> Open(const std::string& name, const TModuleLayout& layout) {
    const std::string path = WriteModule(FDir.File(name), layout);
    return OpenPath(path, layout.Kind);
  }
  // Builds the index on each call, so a test can change the module and open it again. The header
  // filled in here is not used further.
  static std::unique_ptr<TVolume> OpenPath(const std::string& path, ModuleKind kind) {
    TIndexHeader header;
    BuildModuleIndex(path, header);
    return std::make_unique<TVolume>(path, kind);
  }
  testsupport::TempDir FDir;
};

// The lines of a file's text, split at LF with a CR before it dropped.
template <class S>
std::vector<S> SplitLines(const S& text) {
  // Text that ends in LF gives one more, empty, line: "a\r\nb\n" becomes "a", "b" and "". The
  // callers index by verse, so the extra line does no harm.
  std::vector<S> lines;
  size_t start = 0;
  for (;;) {
    // The line end is built from the string's own character type, so the same code splits 8-bit
    // and UTF-16 text.
    const size_t lf = text.find(typename S::value_type('\n'), start);
    S line = text.substr(start, lf == S::npos ? S::npos : lf - start);
    // At most one CR is dropped: "x\r\r\n" gives "x\r", as one CR belongs to the line end and the
    // other to the text.
    if (!line.empty() && line.back() == typename S::value_type('\r')) line.pop_back();
    lines.push_back(line);
    if (lf == S::npos) break;
    start = lf + 1;
  }
  return lines;
}

// Code page 1252 to UTF-16 by its table: 0x80..0x9F differ from Latin-1,
// the five unassigned bytes map to themselves as the system does.
std::wstring DecodeCp1252(const std::string& bytes) {
  static const wchar_t High[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  std::wstring text;
  for (char c : bytes) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast the range test would
    // miss them and they would become wrong characters.
    const uint8_t b = uint8_t(c);
    text += b >= 0x80 && b < 0xA0 ? High[b - 0x80] : wchar_t(b);
  }
  return text;
}

TEST_F(VolumeTest, RealModulesGiveEveryVerseAsItsFileLine) {
  const struct {
    const char* file;
    ModuleKind kind;
  } modules[] = {{"kjv.ont", mkWholeBible}, {"kjvs.ont", mkWholeBible}, {"rv1909.nt", mkNewTestament}};
  for (const auto& m : modules) {
    const std::string source = testsupport::TestDataPath(std::string("modules/") + m.file);
    ASSERT_FALSE(source.empty());
    const std::string path = FDir.File(m.file);
    // The index is written beside the module, so the test works on a copy and leaves the test data
    // as it was.
    ASSERT_TRUE(CopyFile(source, path, false));
    auto volume = OpenPath(path, m.kind);
    const std::string bytes = testsupport::ReadFileBytes(path);
    // A New Testament module starts at verse 23146, so the line for verse v is v - first, counted
    // from 0.
    const int first = ModuleFirstVerse(m.kind);
    if (volume->IsUtf16()) {
      std::wstring text;
      // Skips the two bytes of the byte order mark and joins the pairs low byte first. The
      // condition i + 1 keeps a single last byte from being read as a pair.
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) text += wchar_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8);
      const std::vector<std::wstring> lines = SplitLines(text);
      for (int v = first; v <= BibleVerses; ++v) {
        ASSERT_EQ(lines[size_t(v - first)], volume->GetVerseW(v, false)) << m.file << " verse " << v;
        ASSERT_EQ(WideToUtf8(lines[size_t(v - first)]), volume->GetVerse(v, false, true, false)) << v;
      }
      // The number before the first verse gives empty text, not the mark or some other part of the
      // file.
      EXPECT_EQ(L"", volume->GetVerseW(first - 1, false));
    } else if (volume->IsUtf8()) {
      // The UTF-8 mark takes three bytes and is not part of the first verse.
      const std::vector<std::string> lines = SplitLines(bytes.substr(3));
      for (int v = first; v <= BibleVerses; ++v) {
        ASSERT_EQ(lines[size_t(v - first)], volume->GetVerse(v, false, true, false)) << m.file << " verse " << v;
        ASSERT_EQ(Utf8ToWide(lines[size_t(v - first)]), volume->GetVerseW(v, false)) << v;
      }
    } else {
      const std::vector<std::string> lines = SplitLines(bytes);
      // The 8-bit form is compared unchanged with the file's bytes, and the wide and UTF-8 forms
      // with this file's own decoder, so a wrong conversion cannot hide behind the same function
      // on both sides.
      for (int v = first; v <= BibleVerses; ++v) {
        ASSERT_EQ(lines[size_t(v - first)], volume->GetVerse(v, false, false, false)) << m.file << " verse " << v;
        ASSERT_EQ(lines[size_t(v - first)], volume->GetRaw(v)) << v;
        const std::wstring decoded = DecodeCp1252(lines[size_t(v - first)]);
        ASSERT_EQ(decoded, volume->GetVerseW(v, false)) << v;
        ASSERT_EQ(WideToUtf8(decoded), volume->GetVerse(v, false, true, false)) << v;
      }
      EXPECT_NE(std::string::npos, volume->GetVerse(31102, false, false, false).find("<FI>be<Fi>"));
      // The second argument of GetVerse turns module tags into HTML, here <FI> into a grey span;
      // the third asks for UTF-8 and the fourth for the user's formatting.
      EXPECT_EQ("The grace of our Lord Jesus Christ <span style=\"color:#999999\">be</span> with you all. Amen.",
                volume->GetVerse(31102, true, false, false));
    }
    // One read per book: 66 books, or 27 for the New Testament.
    EXPECT_EQ(m.kind == mkNewTestament ? 27 : 66, volume->BookLoads()) << m.file;
  }
}

TEST_F(VolumeTest, GeneratedModulesGiveEveryVerseInEveryEncoding) {
  // Three kinds, four encodings and two line ends make 24 modules.
  for (ModuleKind kind : {mkOldTestament, mkNewTestament, mkWholeBible})
    for (TEncoding enc : {enAnsi, enUtf8, enUtf16LE, enUtf16BE})
      for (bool crlf : {false, true}) {
        TModuleLayout layout;
        layout.Kind = kind;
        layout.Encoding = enc;
        layout.CrLf = crlf;
        // Fixes the code page at 1252, in which the generator writes 8-bit text, whatever the
        // system's own code page is.
        layout.Info = {L"charset=0"};
        const std::string what = std::string(KindExtension(kind)) + " " + EncodingName(enc) + (crlf ? " crlf" : " lf");
        auto volume = Open(std::string("g") + KindExtension(kind), layout);
        EXPECT_EQ(enc != enAnsi, volume->IsUnicode()) << what;
        EXPECT_EQ(enc == enUtf16BE, volume->IsBigEndian()) << what;
        for (int v = 1; v <= BibleVerses; ++v) {
          // The loop runs over the whole Bible for the testament modules too, so the verses they
          // lack are checked to be empty.
          const std::wstring expected = volume->HasVerse(v) ? VerseText(layout, v) : std::wstring();
          ASSERT_EQ(expected, volume->GetVerseW(v, false)) << what << " verse " << v;
          ASSERT_EQ(WideToUtf8(expected), volume->GetVerse(v, false, true, false)) << what << " verse " << v;
          // The cache holds UTF-16 little-endian whatever the file's order.
          const std::string raw(volume->GetRaw(v));
          ASSERT_EQ(EncodeText(expected, enc == enUtf16BE ? enUtf16LE : enc), raw) << what << " verse " << v;
        }
      }
}

TEST_F(VolumeTest, TestamentBoundaries) {
  TModuleLayout layout;
  layout.Kind = mkNewTestament;
  auto nt = Open("n.nt", layout);
  // Verse 23145 is the last of the Old Testament and 23146 the first of the New, which leaves
  // 31102 - 23146 + 1 = 7957 verses for a New Testament module.
  EXPECT_FALSE(nt->HasVerse(23145));
  EXPECT_TRUE(nt->HasVerse(23146));
  EXPECT_TRUE(nt->HasVerse(31102));
  EXPECT_EQ("", nt->GetVerse(23145, false, false, false));
  EXPECT_EQ(WideToAnsi(VerseText(layout, 23146), 1252), nt->GetVerse(23146, false, false, false));
  // Generated verses begin with their own number, so a text read one line too early or too late
  // shows up at once.
  EXPECT_EQ(0, nt->GetVerse(23146, false, false, false).find("23146 "));

  layout.Kind = mkOldTestament;
  auto ot = Open("o.ot", layout);
  EXPECT_TRUE(ot->HasVerse(23145));
  EXPECT_FALSE(ot->HasVerse(23146));
  EXPECT_EQ(0, ot->GetVerse(23145, false, false, false).find("23145 "));
  EXPECT_EQ("", ot->GetVerse(23146, false, false, false));
}

TEST_F(VolumeTest, BookCacheReloadsExactlyWhenTheBookChanges) {
  TModuleLayout layout;
  auto volume = Open("c.ont", layout);
  // Opening reads the index and the information but no book; the first verse asked for does that.
  EXPECT_EQ(0, volume->BookLoads());
  const int gen5026 = GlobalUtils::VerseIndex(1, 50, 26);
  const int ex11 = GlobalUtils::VerseIndex(2, 1, 1);
  const int ex12 = GlobalUtils::VerseIndex(2, 1, 2);
  // The two verses are neighbours in number but lie in different books, which makes the step
  // between them a test of the book boundary.
  ASSERT_EQ(gen5026 + 1, ex11);
  // Loads is the running total after the verse. Going back to Genesis costs a third load because
  // one book is held at a time. Revelation has 404 verses, so 31102 - 403 is its first and still
  // cached, while 31102 - 404 belongs to the book before it and needs a fifth load.
  const struct {
    int verse;
    int loads;
  } steps[] = {{gen5026, 1}, {ex11, 2}, {ex12, 2}, {ex11 + 500, 2}, {gen5026, 3}, {1, 3}, {31102, 4}, {31102 - 403, 4}, {31102 - 404, 5}};
  for (const auto& s : steps) {
    EXPECT_EQ(0, volume->GetVerse(s.verse, false, false, false).find(std::to_string(s.verse) + " ")) << s.verse;
    EXPECT_EQ(s.loads, volume->BookLoads()) << "after verse " << s.verse;
  }
}

TEST_F(VolumeTest, VerseNumbersOutOfRangeGiveEmptyText) {
  for (ModuleKind kind : {mkNewTestament, mkWholeBible}) {
    TModuleLayout layout;
    layout.Kind = kind;
    // This line follows verse 31102 in the file, so a missing range check would return it as verse
    // 31103.
    layout.Info = {L"about=text after the verses"};
    auto volume = Open(std::string("r") + KindExtension(kind), layout);
    ASSERT_FALSE(volume->GetVerse(31102, false, false, false).empty()); // Revelation is cached now
    const int loads = volume->BookLoads();
    // Besides the numbers next to the range, these are the limits of 16-bit and int values, where
    // arithmetic done before the range check could wrap or overflow.
    for (int v : {0, -1, 31103, 31104, 32767, 65535, INT_MAX, INT_MIN}) {
      EXPECT_FALSE(volume->HasVerse(v)) << v;
      EXPECT_TRUE(volume->GetRaw(v).empty()) << v;
      EXPECT_EQ("", volume->GetVerse(v, true, true, true)) << v;
      EXPECT_EQ(L"", volume->GetVerseW(v, true)) << v;
    }
    // A number out of range is refused before the cache is touched, so the book held stays in
    // place.
    EXPECT_EQ(loads, volume->BookLoads());
  }
}

TEST_F(VolumeTest, ShortModulesReadMissingVersesAsEmpty) {
  // A module cut short before its index was built.
  TModuleLayout layout;
  layout.Lines = 100;
  auto shortModule = Open("s.ont", layout);
  EXPECT_EQ(0, shortModule->GetVerse(100, false, false, false).find("100 "));
  // Verses 101 and 102 share a book with the last line present, while 1600 lies in the next book,
  // so both a partly filled book and books with no lines at all are covered.
  for (int v : {101, 102, 1600, 23145, 31102}) EXPECT_EQ("", shortModule->GetVerse(v, false, false, false)) << v;
  EXPECT_EQ("1", shortModule->Patch()); // no information section

  // A module cut short after its index was built: the index points past the end.
  layout.Lines = -1;
  layout.Encoding = enUtf16BE;
  const std::string path = WriteModule(FDir.File("t.ont"), layout);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  const std::string bytes = testsupport::ReadFileBytes(path);
  // The index was built from the whole file and is not rebuilt, so its later entries point past
  // the new end.
  testsupport::WriteFileBytes(path, bytes.substr(0, bytes.size() / 2 + 1));
  TVolume cut(path, mkWholeBible);
  EXPECT_EQ(VerseText(layout, 10), cut.GetVerseW(10, false));
  for (int v : {23145, 31102}) EXPECT_EQ(L"", cut.GetVerseW(v, false)) << v;
  // Whatever book holds the cut, no verse read fails.
  for (int v = 1; v <= BibleVerses; ++v) {
    const std::wstring text = cut.GetVerseW(v, false);
    // The verse that the cut runs through must come back empty or whole; a part of it would fail
    // here.
    ASSERT_TRUE(text.empty() || text == VerseText(layout, v)) << v;
  }
}

TEST_F(VolumeTest, StrayLineEndCharactersStayInTheirVerse) {
  // Only LF (or CR LF) ends a line: a lone CR, a CR before CR LF and, in
  // UTF-16, units whose bytes are 0A or 0D belong to the verse.
  const auto text = [](int v) -> std::wstring {
    // The remainder picks the text: 23146 % 4 is 2, so the first verses take cases 2, default, 0
    // and 1 in turn.
    switch (v % 4) {
    case 0: return L"a\rb";
    case 1: return L"x\r";
    // In little-endian order U+0A0D is stored as 0D 0A, and in big-endian order U+0D0A is. A
    // search for line ends by bytes instead of whole units would split the verse there.
    case 2: return L"\u0A0D\u0D0A\u010A\u0D00";
    default: return L"\r";
    }
  };
  for (TEncoding enc : {enAnsi, enUtf8, enUtf16LE, enUtf16BE}) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = enc;
    layout.CrLf = true;
    // The byte encodings get plain text in case 2, as those characters are meant for the UTF-16
    // units; the cases with a lone CR are kept for them.
    layout.Text = [&](int v) { return enc == enAnsi || enc == enUtf8 ? (v % 4 == 2 ? L"plain" : text(v)) : text(v); };
    auto volume = Open("crlf.nt", layout);
    // Eight verses take each of the four cases twice.
    for (int v = 23146; v <= 23146 + 7; ++v)
      EXPECT_EQ(VerseText(layout, v), volume->GetVerseW(v, false)) << EncodingName(enc) << " verse " << v;
    // The last verse is right only if none of the lines before it was split, since one extra line
    // would shift the rest.
    EXPECT_EQ(VerseText(layout, 31102), volume->GetVerseW(31102, false)) << EncodingName(enc);
  }
}

TEST_F(VolumeTest, OffsetsPast2GBAreRead) {
  // A module of 3 GB (sparse: all zero but two verses) with an index written
  // by hand, so that no scan of 3 GB is needed.
  const std::string path = FDir.File("big.nt");
  const int64_t size = int64_t(3) << 30;
  // Both offsets are above 0x7FFFFFFF, so they turn negative if the four bytes are read as a
  // signed int, yet they still fit an unsigned one.
  const int64_t at1 = int64_t(0x90000000), at2 = int64_t(0xB0000000);
  const std::string verse1 = "Beyond two gigabytes.", verse2 = "And further.";
  TFileHandle h = FileCreate(path);
  ASSERT_NE(INVALID_FILE, h);
  // Each later step runs only if those before it succeeded, and the handle is closed in either
  // case. A failure skips the test instead of failing it, because it tells of the disk and not of
  // the reader.
  bool ok = FileSetSize(h, size);
  ok = ok && FileSeek(h, at1, 0) == at1 && FileWrite(h, verse1.data(), int64_t(verse1.size())) > 0;
  ok = ok && FileSeek(h, at2, 0) == at2 && FileWrite(h, verse2.data(), int64_t(verse2.size())) > 0;
  FileClose(h);
  if (!ok || FileSize(path) != size) GTEST_SKIP() << "no sparse files here";

  // After 1000 bytes of header comes one record of six bytes for each verse line: a four-byte
  // offset and a two-byte length. The volume opens with this header left at zero.
  std::string index(1000, '\0');
  // Appends the low byte first: put(0x1234, 2) adds 34 and then 12.
  const auto put = [&](uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) index += char((v >> (8 * i)) & 0xFF);
  };
  const int lines = ModuleVerseLines(mkNewTestament);
  // The lines between the first and the last get offset 0 and length 0, which reads as an empty
  // verse, as 23147 shows below.
  for (int line = 1; line <= lines; ++line) {
    const bool first = line == 1, last = line == lines;
    put(first ? at1 : last ? at2 : 0, 4);
    put(first ? verse1.size() : last ? verse2.size() : 0, 2);
  }
  put(uint64_t(size), 4); // the information section would start at the end
  put(0, 2);
  testsupport::WriteFileBytes(IndexFileName(path), index);

  TVolume volume(path, mkNewTestament);
  EXPECT_EQ(verse1, volume.GetVerse(23146, false, false, false));
  EXPECT_EQ("", volume.GetVerse(23147, false, false, false));
  EXPECT_EQ(verse2, volume.GetVerse(31102, false, false, false));
  // The information section starts at the end of the file and so is empty, which leaves the
  // default language.
  EXPECT_EQ("el", volume.Lang);
}

TEST_F(VolumeTest, OpeningNeedsModuleAndIndex) {
  EXPECT_THROW(TVolume(FDir.File("none.ont"), mkWholeBible), EFOpenError);
  // The module itself exists here. The constructor does not build a missing index but throws, so
  // callers build it first.
  testsupport::WriteFileBytes(FDir.File("noindex.ont"), "a\n");
  EXPECT_THROW(TVolume(FDir.File("noindex.ont"), mkWholeBible), EFOpenError);
}

// One row gives the lines written after the verses and the values the volume must show for them.
// The strings expected are 8-bit; about is in the module's own byte form or, for UTF-16 modules,
// in UTF-8.
struct TInfoCase {
  const char* what;
  TEncoding encoding;
  bool crlf;
  std::vector<std::wstring> info;
  std::string lang, patch, shortTitle, description, about;
  int version;
  int charset; // -1: the system's
};

TEST_F(VolumeTest, InformationSectionRules) {
  // Rows with no section show the defaults: the title is the id with a capital and the description
  // follows the title. In the joined case "a\" takes in the next line, which is a lone "\" and
  // takes in "b" in turn, giving "ab". The title rows expect a system code page of 1252, where
  // U+00E9 is the byte E9.
  const TInfoCase cases[] = {
      {"no section: defaults", enAnsi, false, {}, "el", "1", "Kjv", "Kjv", "", 1, -1},
      {"values", enAnsi, true,
       {L"lang=en", L"patch=7", L"version=3", L"charset=161", L"short.title=KJV", L"description=King James",
        L"about=<b>x</b>"},
       "en", "7", "KJV", "King James", "<b>x</b>", 3, 161},
      {"keys in any case, value after the first =", enAnsi, false,
       {L"LANG=de", L"Short.Title=K=J", L"DESCRIPTION=a = b"}, "de", "1", "K=J", "a = b", "", 1, -1},
      {"backslash joins lines, nothing in between", enAnsi, false,
       {L"about=first part\\", L"second part", L"lang=en"}, "en", "1", "Kjv", "Kjv", "first partsecond part", 1, -1},
      {"joined across CR LF, empty lines dropped", enUtf16BE, true,
       {L"", L"about=a\\", L"\\", L"b", L"", L"lang=fr"}, "fr", "1", "Kjv", "Kjv", "ab", 1, -1},
      {"short title equal to the id is capitalised; description follows it", enAnsi, false,
       {L"short.title=kjv"}, "el", "1", "Kjv", "Kjv", "", 1, -1},
      {"UTF-8 titles come in the system code page", enUtf8, false,
       {L"short.title=Caf\u00e9", L"description=\u00c0 la"}, "el", "1", "Caf\xE9", "\xC0 la", "", 1, -1},
      {"UTF-16 titles come in the system code page", enUtf16LE, false,
       {L"short.title=Caf\u00e9", L"about=\u03b1"}, "el", "1", "Caf\xE9", "Caf\xE9", "\xCE\xB1", 1, -1},
      {"the first of two equal keys", enAnsi, false, {L"lang=en", L"lang=de"}, "en", "1", "Kjv", "Kjv", "", 1, -1},
      {"a line without = is ignored", enAnsi, false, {L"hello", L"lang=en"}, "en", "1", "Kjv", "Kjv", "", 1, -1},
  };
  for (const TInfoCase& c : cases) {
    TModuleLayout layout;
    layout.Kind = mkOldTestament;
    layout.Encoding = c.encoding;
    layout.CrLf = c.crlf;
    layout.Info = c.info;
    // The id is kjv in each row, so the default title is Kjv and the row with short.title=kjv
    // meets the rule for a title equal to the id.
    auto v = Open("kjv.ot", layout);
    EXPECT_EQ("kjv", v->Id()) << c.what;
    EXPECT_EQ(c.lang, v->Lang) << c.what;
    EXPECT_EQ(c.patch, v->Patch()) << c.what;
    EXPECT_EQ(c.shortTitle, v->ShortTitle) << c.what;
    EXPECT_EQ(c.description, v->Description) << c.what;
    EXPECT_EQ(c.about, v->About()) << c.what;
    EXPECT_EQ(c.version, v->Version()) << c.what;
    EXPECT_EQ(c.charset < 0 ? GlobalUtils::CharsetFromCodePage(SystemCodePage()) : c.charset, v->Charset) << c.what;
    // The verses are untouched by the section.
    EXPECT_EQ(EncodeText(VerseText(layout, 23145), c.encoding == enUtf16BE ? enUtf16LE : c.encoding),
              std::string(v->GetRaw(23145)))
        << c.what;
  }
}

TEST_F(VolumeTest, IdIsTheNameUpToTheFirstDot) {
  TModuleLayout layout;
  layout.Kind = mkNewTestament;
  layout.Lines = 3;
  auto v = Open("rv.1909.nt", layout);
  EXPECT_EQ("rv", v->Id());
  EXPECT_EQ("Rv", v->ShortTitle);
  // Without a short title every encoding shows the id as the file names it.
  for (TEncoding encoding : {enAnsi, enUtf8, enUtf16LE, enUtf16BE}) {
    layout.Encoding = encoding;
    // The byte E9 comes from the file name, not from the module's text. Decoding it in the
    // module's encoding would go wrong for UTF-8, where E9 alone is not a valid sequence.
    auto u = Open("caf\xE9.nt", layout);
    EXPECT_EQ("caf\xE9", u->Id()) << encoding;
    EXPECT_EQ("Caf\xE9", u->ShortTitle) << encoding;
    EXPECT_EQ("Caf\xE9", u->Description) << encoding;
  }
}

// A Unicode module's title and description keep every letter for showing,
// whatever the system code page lacks; the 8-bit members stay its forms.
TEST_F(VolumeTest, TitlesOfAnyScriptAreKeptWholeForShowing) {
  // Both texts have letters outside code page 1252, so they survive only if the volume keeps the
  // wide form beside the 8-bit one.
  const std::wstring greek = L"\u1F18\u03BD \u1F00\u03C1\u03C7\u1FC7 K\u0391\u0399\u039D\u0397";
  const std::wstring hebrew = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA";
  struct TCase {
    TEncoding Encoding;
    std::vector<std::wstring> Info;
    std::wstring Title, Description;
  } cases[] = {
      {enUtf8, {L"short.title=" + greek, L"description=" + hebrew}, greek, hebrew},
      {enUtf16LE, {L"short.title=" + hebrew, L"description=" + greek}, hebrew, greek},
      {enUtf16BE, {L"short.title=" + greek}, greek, greek},
      {enUtf8, {L"short.title=kjv"}, L"Kjv", L"Kjv"},
      {enUtf8, {}, L"Kjv", L"Kjv"},
      {enAnsi, {L"short.title=Caf\u00e9", L"description=\u00c0 la"}, L"Caf\u00e9", L"\u00c0 la"},
  };
  // The wide title is compared with the full text and the 8-bit member with its best fit, so a
  // loss is accepted in the member and refused in the text shown.
  for (const TCase& c : cases) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = c.Encoding;
    layout.Info = c.Info;
    auto v = Open("kjv.nt", layout);
    const std::string what = WideToUtf8(c.Title) + " " + std::to_string(c.Encoding);
    EXPECT_EQ(v->ShortTitleW(), c.Title) << what;
    EXPECT_EQ(v->DescriptionW(), c.Description) << what;
    EXPECT_EQ(v->ShortTitle, WideToAnsiBestFit(c.Title)) << what;
    EXPECT_EQ(v->Description, WideToAnsiBestFit(c.Description)) << what;
  }
  // A title set as 8-bit text (the settings file, a rename) is then the one
  // shown; one set wide sets both.
  TModuleLayout layout;
  layout.Kind = mkNewTestament;
  layout.Encoding = enUtf8;
  layout.Info = {L"short.title=" + greek, L"description=" + greek};
  auto v = Open("kjv.nt", layout);
  // The member is assigned directly, with no setter to refresh the wide form, so ShortTitleW has
  // to take account of the changed member. The description was not touched and keeps its Greek.
  v->ShortTitle = "Caf\xE9";
  EXPECT_EQ(v->ShortTitleW(), DecodeCp1252("Caf\xE9"));
  EXPECT_EQ(v->DescriptionW(), greek);
  v->SetShortTitleW(hebrew);
  EXPECT_EQ(v->ShortTitleW(), hebrew);
  EXPECT_EQ(v->ShortTitle, WideToAnsiBestFit(hebrew));
  // An empty description that was set stays empty in both forms; it does not fall back to the
  // title.
  v->SetDescriptionW(L"");
  EXPECT_EQ(v->Description, "");
  EXPECT_EQ(v->DescriptionW(), L"");
}

TEST_F(VolumeTest, CharsetOrVersionThatIsNotANumberFailsTheModule) {
  // The values cover a word, a fraction, nothing, a letter before a digit and numbers outside a
  // byte. Cut to a byte, 417 would become 161 and -1 would become 255, so they must be refused
  // before they are stored.
  for (const wchar_t* line : {L"charset=greek", L"version=1.5", L"charset=", L"version=x1", L"charset=417", L"charset=-1"}) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Info = {line};
    const std::string path = WriteModule(FDir.File("bad.nt"), layout);
    TIndexHeader header;
    // The index is built outside the expectation, so the exception can come from nowhere but the
    // volume's constructor.
    BuildModuleIndex(path, header);
    EXPECT_THROW(TVolume(path, mkNewTestament), EConvertError) << WideToUtf8(line);
  }
}

TEST_F(VolumeTest, CodePageFollowsCharset) {
  TModuleLayout layout;
  layout.Kind = mkNewTestament;
  layout.Text = [](int) { return std::wstring(L"\u03b1\u03b2 <FI>x<Fi>"); };
  layout.Encoding = enAnsi;
  // Written in 1253 by hand: the generator's 8-bit text is 1252.
  std::string bytes;
  // Writes the full 7957 verse lines, because the information section is looked for after the last
  // of them; with fewer, the charset line would count as a verse. The bytes E1 and E2 are alpha
  // and beta in 1253 but accented Latin letters in 1252.
  for (int v = 23146; v <= 31102; ++v) bytes += "\xE1\xE2 <FI>x<Fi>\n";
  bytes += "charset=161\n";
  const std::string path = FDir.File("gr.nt");
  testsupport::WriteFileBytes(path, bytes);
  auto v = OpenPath(path, mkNewTestament);
  EXPECT_EQ(161, v->Charset);
  EXPECT_EQ(1253, v->CodePage);
  // Without a request for UTF-8 the bytes come back as they stand in the file, so such text has to
  // be shown with the module's charset.
  EXPECT_EQ("\xE1\xE2 <FI>x<Fi>", v->GetVerse(23146, false, false, false));
  EXPECT_EQ(WideToUtf8(L"\u03b1\u03b2 <FI>x<Fi>"), v->GetVerse(23146, false, true, false));
  EXPECT_EQ(L"\u03b1\u03b2 <FI>x<Fi>", v->GetVerseW(23146, false));
  EXPECT_EQ(WideToUtf8(L"\u03b1\u03b2 ") + "<span style=\"color:#999999\">x</span>", v->GetVerse(23146, true, true, false));
}

TEST_F(VolumeTest, FontsAreTheInstalledOnesAsWritten) {
  const std::vector<std::string>& installed = ScreenFontNames();
  if (installed.size() < 2) GTEST_SKIP() << "fewer than two screen fonts";
  const std::string a = installed[0], b = installed[1];
  // The list is split at commas and names are matched as written: in the second row the other font
  // is looked up with a leading space and not found. Names that are not installed are left out.
  const struct {
    std::string value;
    std::vector<std::string> fonts;
  } cases[] = {
      {a + "," + b, {a, b}},
      {a + ", " + b, {a}},
      {"No Such Font," + b, {b}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Info = {L"font=" + AnsiToWide(c.value)};
    auto v = Open("f.nt", layout);
    EXPECT_EQ(c.fonts, v->Fonts()) << c.value;
    EXPECT_EQ(!c.fonts.empty(), v->HasFont());
    // With no installed font named, FirstFont gives an empty string, so it can be called without
    // asking HasFont first.
    EXPECT_EQ(c.fonts.empty() ? "" : c.fonts[0], v->FirstFont());
  }
}

// A module that names no font is shown in a face that draws its script:
// Greek (with breathings and accents) or pointed Hebrew, as its charset or
// its stated language says; other modules keep the view's face.
TEST_F(VolumeTest, TextFontDrawsTheModulesScript) {
  const std::vector<std::string>& installed = ScreenFontNames();
  ASSERT_FALSE(installed.empty());
  const std::wstring greek = L"\u1F00\u03B3\u03AC\u03C0\u03B7", hebrew = L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0";
  // For 8-bit modules the charset decides: 177 gives Hebrew despite lang=en, and 0 gives no face
  // despite lang=el. Unicode modules go by lang, where a region as in he-IL and upper case as in
  // HBO make no difference.
  const struct {
    const char* name;
    TEncoding encoding;
    std::vector<std::wstring> info;
    const std::wstring* script; // the letters its face must draw; null: no face of its own
  } cases[] = {
      {"8-bit Greek", enAnsi, {L"charset=161"}, &greek},
      {"8-bit Hebrew", enAnsi, {L"charset=177", L"lang=en"}, &hebrew},
      {"8-bit Western, lang el", enAnsi, {L"charset=0", L"lang=el"}, nullptr},
      {"UTF-8 grc", enUtf8, {L"lang=grc"}, &greek},
      {"UTF-16 he-IL", enUtf16LE, {L"lang=he-IL"}, &hebrew},
      {"UTF-8 hbo", enUtf8, {L"lang=HBO"}, &hebrew},
      {"UTF-8 en", enUtf8, {L"lang=en"}, nullptr},
      // The language the format takes when none is named is not a script.
      {"UTF-8 no lang", enUtf8, {}, nullptr},
  };
  for (const auto& c : cases) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = c.encoding;
    layout.Info = c.info;
    auto v = Open("s.nt", layout);
    const std::string face = v->TextFont();
    EXPECT_EQ(v->ScriptFont(), face) << c.name;
    if (!c.script) {
      EXPECT_EQ(face, "") << c.name;
      continue;
    }
    ASSERT_NE(face, "") << c.name << ": no installed face draws the script";
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AnsiToWide(face).c_str());
    HGDIOBJ old = SelectObject(dc, font);
    // GetGlyphIndicesW fills one entry for each UTF-16 unit; with the flag passed, a letter the
    // selected font lacks is marked with 0xFFFF.
    std::vector<WORD> glyphs(c.script->size());
    GetGlyphIndicesW(dc, c.script->c_str(), static_cast<int>(c.script->size()), glyphs.data(),
                     GGI_MARK_NONEXISTING_GLYPHS);
    // A font must not be deleted while it is selected in a device context, so the old object goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    for (size_t k = 0; k < glyphs.size(); ++k)
      EXPECT_NE(glyphs[k], 0xFFFF) << c.name << ": " << face << " lacks U+" << std::hex << unsigned((*c.script)[k]);
  }
  // A font the module names comes first, whatever its script.
  TModuleLayout named;
  named.Kind = mkNewTestament;
  named.Encoding = enUtf8;
  named.Info = {L"lang=grc", L"font=" + AnsiToWide(installed[0])};
  // The language alone would choose a Greek face, so getting the named font shows which of the two
  // is asked first.
  EXPECT_EQ(Open("n.nt", named)->TextFont(), installed[0]);
}

TEST_F(VolumeTest, InfoPageIsUtf8Html) {
  // The page declares UTF-8, so plain 8-bit text has to be converted: the byte E9 becomes C3 A9.
  const std::string head = "<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; charset=UTF-8\"></head>";
  const struct {
    TEncoding encoding;
    std::wstring about;
    std::string page;
  } cases[] = {
      {enAnsi, L"", ""},
      {enAnsi, L"Caf\u00e9", head + "Caf\xC3\xA9" + "</body></html>"},
      // Text that says html is taken as it is.
      {enAnsi, L"<body>Caf\u00e9 html", head + "<body>Caf\xE9 html</body></html>"},
      {enUtf8, L"Caf\u00e9", head + "Caf\xC3\xA9" + "</body></html>"},
  };
  for (const auto& c : cases) {
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = c.encoding;
    layout.Info = {L"charset=0", L"about=" + c.about};
    // Removes the about line altogether, so the first row tests a module without the key and not
    // one with an empty value.
    if (c.about.empty()) layout.Info.pop_back();
    auto v = Open("i.nt", layout);
    EXPECT_EQ(c.page, v->InfoHtml());
    EXPECT_EQ(!c.page.empty(), v->HasInfo());
  }
}

TEST_F(VolumeTest, UserFormattingIsLaidOverVerses) {
  // The store is declared before the scope that installs it, so it is still alive when the scope
  // ends.
  TFakeMarkupSource store;
  TMarkupSourceScope scope(&store);
  for (TEncoding enc : {enAnsi, enUtf8, enUtf16LE, enUtf16BE}) {
    // A fresh store for each encoding sets the call counters back to zero, which the exact counts
    // below rely on.
    store = TFakeMarkupSource();
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = enc;
    // The accented letters take two bytes in UTF-8, so run positions counted in bytes instead of
    // characters would put the tags in the wrong place.
    layout.Text = [](int v) { return L"\u00e9t\u00e9 " + std::to_wstring(v) + L" <FI>x<Fi>"; };
    auto v = Open("m.nt", layout);
    const int verse = 23150;
    const std::wstring text = VerseText(layout, verse);
    store.Rows[{"m", verse}] = {{" ", 0, 3, 4}, {"red", 2, 6, 3}};
    // This row marks the next verse for another module. Reading that verse below must give plain
    // text, which shows that rows are looked up by module as well as by verse.
    store.Rows[{"other", verse + 1}] = {{" ", 0, 3, 4}};
    TObjectList runs;
    runs.Add(new TTagData(" ", 0, 3, 4));
    runs.Add(new TTagData("red", 2, 6, 3));
    // The expected text comes from the same renderer, so this test checks which runs the volume
    // applies and how it converts the result, not the rendering itself.
    const std::wstring rendered = HtmlFmt::RenderMarkupW(text, runs);
    ASSERT_NE(text, rendered);
    const std::string what = EncodingName(enc);

    EXPECT_EQ(text, v->GetVerseW(verse, false)) << what;
    EXPECT_EQ(0, store.LoadMarkedCalls) << "no formatting asked for";
    EXPECT_EQ(rendered, v->GetVerseW(verse, true)) << what;
    EXPECT_EQ(WideToUtf8(rendered), v->GetVerse(verse, false, true, true)) << what;
    EXPECT_EQ(WideToAnsi(rendered, 1252), v->GetVerse(verse, false, false, true)) << what;
    // The runs are laid over the text before the module's tags become HTML, so positions refer to
    // the text without the generated HTML.
    EXPECT_EQ(Filters::ModuleTagsToHtml(WideToUtf8(rendered)), v->GetVerse(verse, true, true, true)) << what;
    // Verses without formatting ask the store nothing; the set loads once.
    const int loads = store.LoadMarkupCalls;
    EXPECT_EQ(VerseText(layout, verse + 1), v->GetVerseW(verse + 1, true)) << what;
    EXPECT_EQ(loads, store.LoadMarkupCalls);
    // The set of marked verses was loaded by the first read that asked for formatting and then
    // reused by the later ones.
    EXPECT_EQ(1, store.LoadMarkedCalls);
  }
}

TEST_F(VolumeTest, SetMarkupStoresRunsAndKeepsTheMarkedSetCurrent) {
  TFakeMarkupSource store;
  TMarkupSourceScope scope(&store);
  for (TEncoding enc : {enAnsi, enUtf16LE}) {
    store = TFakeMarkupSource();
    TModuleLayout layout;
    layout.Kind = mkNewTestament;
    layout.Encoding = enc;
    layout.Text = [](int) { return std::wstring(L"Jesus <FI>wept<Fi>."); };
    auto v = Open("k.nt", layout);
    const int verse = 24000;
    // The arguments after the verse are the start, the kind, the value and the end, which is not
    // included: 0 to 5 covers the five letters of Jesus with kind 4, bold.
    v->SetMarkup(verse, 0, 4, "", 5);
    ASSERT_EQ(1u, store.Rows.count({"k", verse}));
    EXPECT_EQ("<b>Jesus</b> <FI>wept<Fi>.", v->GetVerse(verse, false, true, true));
    // Kind 2 colours 3 to 9, that is "us wep". Tags take no position, so w is at 6. The colour
    // overlaps the bold run, and the spans are closed and opened again around <FI> to stay
    // properly nested.
    v->SetMarkup(verse, 3, 2, "#FF0000", 9);
    EXPECT_EQ("<b>Jes</b><span style=\"background:#FF0000\"><b>us</b> </span><FI><span style=\"background:#FF0000\">wep</span>t<Fi>.",
              v->GetVerse(verse, false, true, true));
    // Erase the colour and toggle bold off: no runs remain.
    v->SetMarkup(verse, 0, 2, std::string(TagNoValue), 10);
    v->SetMarkup(verse, 0, 4, "", 5);
    // With its last run gone the verse has no row left in the store, instead of one with an empty
    // list.
    EXPECT_EQ(0u, store.Rows.count({"k", verse}));
    const int loads = store.LoadMarkupCalls;
    EXPECT_EQ("Jesus <FI>wept<Fi>.", v->GetVerse(verse, false, true, true));
    EXPECT_EQ(loads, store.LoadMarkupCalls) << "the verse is no longer marked";
  }
}

TEST_F(VolumeTest, WithoutANotesStoreThereIsNoFormatting) {
  TMarkupSourceScope scope(nullptr);
  TModuleLayout layout;
  layout.Kind = mkNewTestament;
  layout.Text = [](int) { return std::wstring(L"Jesus wept."); };
  auto v = Open("k.nt", layout);
  // With no store installed the call must simply do nothing, as there is nowhere to keep the run.
  v->SetMarkup(24000, 0, 4, "", 5);
  EXPECT_EQ("Jesus wept.", v->GetVerse(24000, false, false, true));
  // A store that appears later is asked then.
  TFakeMarkupSource store;
  store.Rows[{"k", 24000}] = {{" ", 0, 5, 4}};
  // The same volume has already been read without a store, so it must not remember that nothing
  // was marked. The new scope ends before the store, which was declared first.
  TMarkupSourceScope later(&store);
  EXPECT_EQ("<b>Jesus</b> wept.", v->GetVerse(24000, false, false, true));
}

} // namespace
