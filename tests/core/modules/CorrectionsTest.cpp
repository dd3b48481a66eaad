// Text corrections: the corrected module is, byte for byte, the module as
// if written with the new lines and the new patch line; the index is
// rebuilt and the module reads (and is searched) with the new text. A module
// held elsewhere is left alone (result 1), and a correction that fails at any
// file step leaves the module with its old text under its own name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"

using namespace testmodules;

namespace {

// Verse texts of the fixtures: short, each with a tag and a letter outside
// ASCII that code page 1252 holds.
std::wstring ShortVerse(int verse) { return L"v" + std::to_wstring(verse) + L" <FI>caf\u00e9<Fi>"; }

// Lines stays at -1, so the generator writes all the verse lines the kind holds. CR LF is the
// default here, and a test that wants LF switches CrLf off afterwards.
TModuleLayout Layout(ModuleKind kind, TEncoding encoding, std::vector<std::wstring> info) {
  TModuleLayout layout;
  layout.Kind = kind;
  layout.Encoding = encoding;
  layout.CrLf = true;
  layout.Text = ShortVerse;
  layout.Info = std::move(info);
  return layout;
}

// The layout with the given verses' texts replaced.
TModuleLayout Corrected(TModuleLayout layout, const std::map<int, std::wstring>& texts,
                        std::vector<std::wstring> info) {
  // The old text function is copied out first because the new lambda takes its place in
  // layout.Text. Reaching back through the layout would make the lambda call itself.
  const auto old = layout.Text;
  layout.Text = [old, texts](int verse) {
    const auto it = texts.find(verse);
    // Only a verse missing from the map falls back to the old text. An empty string in the map is
    // a real correction that empties the line, as for verse 31101 below.
    return it == texts.end() ? old(verse) : it->second;
  };
  layout.Info = std::move(info);
  return layout;
}

// The mask is appended to the folder as it stands, so the folder must end in a separator. A set
// makes the comparison independent of the order in which the entries are found.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  TSearchRec rec;
  for (int rc = FindFirst(folder + "*", faAnyFile, rec); rc == 0; rc = FindNext(rec))
    if (rec.Name != "." && rec.Name != "..") names.insert(rec.Name);
  FindClose(rec);
  return names;
}

class CorrectionsTest : public ::testing::Test {
protected:
  // The hook is a global that outlives the test object. Clearing it here also covers a test that
  // returns early from a failed ASSERT, so injected failures can't reach the next test.
  void TearDown() override { CorrectionStepHook = nullptr; }

  // Writes the module and builds its index before the volume is created, so the volume starts on a
  // matching pair of files. The header is only an output the builder requires.
  std::unique_ptr<TVolume> Open(const std::string& name, const TModuleLayout& layout) {
    const std::string path = WriteModule(FDir.File(name), layout);
    TIndexHeader header;
    BuildModuleIndex(path, header);
    return std::make_unique<TVolume>(path, layout.Kind);
  }

  testsupport::TempDir FDir;
};

// The expected file is not spelled out. The generator writes the same layout with the corrections
// and infoAfter put in, and the result must equal it byte for byte, which also catches damage to
// lines that were not corrected.
TEST_F(CorrectionsTest, CorrectedModuleHoldsExactlyTheNewLinesAndPatchLine) {
  const struct {
    const char* what;
    const char* file;
    TModuleLayout layout;
    std::map<int, std::wstring> corrections;
    // Only the value of a line whose key is patch changes. "PATCH \t= 3 (beta)…" becomes "PATCH
    // \t=2b", keeping its case and blanks up to the equals sign, while "about=one (patch=0)" stays
    // as it is.
    std::vector<std::wstring> infoAfter; // the information lines expected
  } cases[] = {
      {"verse 1 of an 8-bit .ot", "a.ot", Layout(mkOldTestament, enAnsi, {L"charset=0", L"patch=1", L"lang=en"}),
       {{1, L"In the beginning, na\u00efve"}},
       {L"charset=0", L"patch=2b", L"lang=en"}},
      {"the last verse of a UTF-8 .nt", "b.nt",
       Layout(mkNewTestament, enUtf8, {L"short.title=B", L"about=one (patch=0)", L"PATCH \t= 3 (beta)\u2026", L"x=y"}),
       {{BibleVerses, L"Amen \u03b1\u03bc\u03b7\u03bd <FI>x<Fi>"}, {23146, L"first"}},
       {L"short.title=B", L"about=one (patch=0)", L"PATCH \t=2b", L"x=y"}},
      {"verses of a UTF-16 big-endian .ont", "c.ont", Layout(mkWholeBible, enUtf16BE, {L"lang=el", L"patch=5"}),
       {{2, L"\u1f08\u03bd \u03b1\u03c1\u03c7\u1fc7 \u4e2d"}, {31101, L""}},
       {L"lang=el", L"patch=2b"}},
      {"a UTF-16 little-endian module without a patch line", "d.nt", Layout(mkNewTestament, enUtf16LE, {L"a=b"}),
       {{23200, L"x"}},
       {L"", L"patch=2b", L"a=b"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto module = Open(c.file, c.layout);
    const std::string path = module->Path();
    TStringList corrections;
    // The text is handed over as UTF-8 whatever the module's encoding, with the verse number as
    // the object. In the 8-bit case ï therefore goes in as two bytes and must be stored as the
    // single byte EF.
    for (const auto& [verse, text] : c.corrections) corrections.AddObject(WideToUtf8(text), verse);
    ASSERT_EQ(0, module->ApplyCorrections(corrections, "2b"));

    // A missing patch line comes before the section as "\r\npatch=2b\r\n":
    // what the layout writes for an empty line and a patch line.
    EXPECT_EQ(ModuleBytes(Corrected(c.layout, c.corrections, c.infoAfter)), testsupport::ReadFileBytes(path));
    EXPECT_FALSE(IndexIsStale(path));
    EXPECT_EQ("2b", module->Patch());
    for (const auto& [verse, text] : c.corrections) {
      EXPECT_EQ(text, module->GetVerseW(verse, false)) << verse;
      EXPECT_EQ(WideToUtf8(text), module->GetVerse(verse, false, true, false)) << verse;
      // A correction of another length moves the lines after it, so a wrong offset in the rebuilt
      // index shows up in the neighbours. HasVerse drops numbers the module doesn't hold, such as
      // the one after the last verse.
      for (int other : {verse - 1, verse + 1, ModuleFirstVerse(c.layout.Kind)})
        if (module->HasVerse(other) && !c.corrections.count(other)) {
          EXPECT_EQ(ShortVerse(other), module->GetVerseW(other, false)) << other;
        }
    }
    // Nothing is left beside the module.
    EXPECT_EQ((std::set<std::string>{c.file, std::string(c.file) + ".idx"}), FilesIn(FDir.Path()));
    // The volume goes before its files are deleted. Both files must go, because the next case
    // expects to find only its own two in the folder.
    module.reset();
    DeleteFile(path);
    DeleteFile(path + ".idx");
  }
}

TEST_F(CorrectionsTest, LineEndsOfTheTextAndOf8BitModulesWithLineFeeds) {
  // A module with LF line ends: the corrected line ends in CR LF unless its
  // text ends in LF already; the other lines keep theirs.
  TModuleLayout layout = Layout(mkNewTestament, enAnsi, {L"patch=1"});
  layout.CrLf = false;
  auto module = Open("lf.nt", layout);
  const std::string before = testsupport::ReadFileBytes(module->Path());
  TStringList corrections;
  // The list mixes a text that brings its own LF, one without a line end, and a verse outside the
  // module. The last is skipped without turning the result into an error.
  corrections.AddObject("one\n", 23146);
  corrections.AddObject("two", 23147);
  corrections.AddObject("not held: an Old Testament verse", 5);
  ASSERT_EQ(0, module->ApplyCorrections(corrections, "7"));
  std::string expected = before;
  const std::string v1 = "v23146 <FI>caf\xE9<Fi>\n", v2 = "v23147 <FI>caf\xE9<Fi>\n";
  // An 8-bit module has no byte-order mark, so the first two verses must sit at byte 0. The
  // replacement below relies on that position.
  ASSERT_EQ(0u, expected.find(v1 + v2));
  expected.replace(0, v1.size() + v2.size(), "one\ntwo\r\n");
  // The file ends in "patch=1\n", so the second byte from the end is the patch digit. The patch
  // line keeps its single LF.
  expected.replace(expected.size() - 2, 1, "7");
  EXPECT_EQ(expected, testsupport::ReadFileBytes(module->Path()));
  EXPECT_EQ("one", module->GetVerse(23146, false, false, false));
  EXPECT_EQ("two", module->GetVerse(23147, false, false, false));
  // The first two lines shrink from 40 bytes to 9, so this verse is read correctly only if its
  // offset was moved too.
  EXPECT_EQ("v23148 <FI>caf\xE9<Fi>", module->GetVerse(23148, false, false, false));
}

TEST_F(CorrectionsTest, TheSearchFindsTheCorrectedText) {
  auto module = Open("s.nt", Layout(mkNewTestament, enAnsi, {L"charset=0", L"patch=1"}));
  auto wide = Open("w.nt", Layout(mkNewTestament, enUtf8, {L"patch=1"}));
  TStringList corrections;
  corrections.AddObject("the word zebulun", 23300);
  for (TVolume* m : {module.get(), wide.get()}) {
    SCOPED_TRACE(m->Id());
    const auto search = [&](const std::string& word) {
      // The count starts at 100, a value no check expects, so a search that left it unset would
      // fail.
      int verses = 100, hits = 0;
      TVsRefArray result;
      if (m->IsUnicode()) m->SearchWide(Utf8ToWide(word), verses, hits, result);
      else m->Search(word, verses, hits, result);
      return verses;
    };
    EXPECT_EQ(0, search("zebulun"));
    // Every verse of the fixture begins with its own number, so this word finds exactly one verse
    // before the correction and none once its text is replaced.
    EXPECT_EQ(1, search("v23300 "));
    ASSERT_EQ(0, m->ApplyCorrections(corrections, "2"));
    EXPECT_EQ(1, search("zebulun"));
    EXPECT_EQ(0, search("v23300 "));
  }
}

TEST_F(CorrectionsTest, ModuleHeldElsewhereIsLeftAlone) {
  auto module = Open("held.nt", Layout(mkNewTestament, enAnsi, {L"patch=1"}));
  const std::string path = module->Path();
  const std::string before = testsupport::ReadFileBytes(path);
  TStringList corrections;
  corrections.AddObject("new", 23146);
  for (const std::string& held : {path, path + ".idx"}) {
    SCOPED_TRACE(held);
    // The second handle only reads and denies nothing to others, yet it must be enough to count as
    // held. The loop tries the module and the index separately, since either one blocks the
    // correction.
    const TFileHandle other = FileOpen(held, fmOpenRead | fmShareDenyNone);
    ASSERT_NE(INVALID_FILE, other);
    EXPECT_EQ(1, module->ApplyCorrections(corrections, "2"));
    FileClose(other);
    EXPECT_EQ(before, testsupport::ReadFileBytes(path));
    // The same volume object must still read after the refusal, without being reopened.
    EXPECT_EQ("v23146 <FI>caf\xE9<Fi>", module->GetVerse(23146, false, false, false));
    EXPECT_EQ("1", module->Patch());
    EXPECT_EQ((std::set<std::string>{"held.nt", "held.nt.idx"}), FilesIn(FDir.Path()));
  }
  // Free again, it is corrected.
  EXPECT_EQ(0, module->ApplyCorrections(corrections, "2"));
  EXPECT_EQ("new", module->GetVerse(23146, false, false, false));
}

// A line feed inside a text would split the verse and shift the ones after it; one at the very end
// is accepted, as the line-end test shows. The valid correction listed first must not be written
// either.
TEST_F(CorrectionsTest, TextWithALineBreakInsideIsRefused) {
  auto module = Open("br.nt", Layout(mkNewTestament, enAnsi, {L"patch=1"}));
  const std::string before = testsupport::ReadFileBytes(module->Path());
  TStringList corrections;
  corrections.AddObject("fine", 23146);
  corrections.AddObject("two\nlines", 23150);
  EXPECT_THROW(module->ApplyCorrections(corrections, "2"), EInvalidOperation);
  EXPECT_EQ(before, testsupport::ReadFileBytes(module->Path()));
  EXPECT_EQ("v23150 <FI>caf\xE9<Fi>", module->GetVerse(23150, false, false, false));
}

// The step that fails and how many steps have run.
int gFailAt = 0;
int gSteps = 0;
// Cleared only before the counting run. Later runs append to it, so its first entries still name
// the steps of that run.
std::vector<std::string> gStepNames;

// The counter rises before the comparison, so steps count from 1 and a gFailAt of 0 never fails.
// Testing for equality makes just one step throw, and steps reported after it in the same run go
// through.
void FailingStep(const char* step) {
  ++gSteps;
  gStepNames.push_back(step);
  if (gSteps == gFailAt) throw EWriteError("Injected failure at \"%s\"", {std::string(step)});
}

// A first run on a copy counts the steps, then the correction is repeated with step 1 failing,
// step 2 failing, and so on to the last. The same volume serves all the attempts, so each failure
// must leave it usable for the next.
TEST_F(CorrectionsTest, FailureAtAnyFileStepLeavesTheOldModule) {
  for (TEncoding encoding : {enAnsi, enUtf16BE}) {
    SCOPED_TRACE(EncodingName(encoding));
    TModuleLayout layout = Layout(mkNewTestament, encoding, {L"patch=1"});
    // Lines long enough that the copy takes several chunks.
    layout.Text = [](int verse) { return ShortVerse(verse) + std::wstring(size_t(verse % 4) * 10, L'x'); };
    auto module = Open("f.nt", layout);
    const std::string path = module->Path();
    const std::string before = testsupport::ReadFileBytes(path);
    const std::string indexBefore = testsupport::ReadFileBytes(path + ".idx");
    const std::wstring oldText = module->GetVerseW(27000, false);
    TStringList corrections;
    corrections.AddObject("corrected", 27000);

    // A run with every step counted.
    CorrectionStepHook = FailingStep;
    gFailAt = 0;
    gSteps = 0;
    gStepNames.clear();
    {
      auto copy = Open("count.nt", layout);
      ASSERT_EQ(0, copy->ApplyCorrections(corrections, "2"));
    }
    // Saved because the loop below resets gSteps for each attempt.
    const int steps = gSteps;
    const std::set<std::string> kinds(gStepNames.begin(), gStepNames.end());
    EXPECT_EQ((std::set<std::string>{"create", "write", "flush", "rename", "index"}), kinds);
    // Several writes are needed so that some failures fall in the middle of the copy and not just
    // at its ends.
    EXPECT_GE(std::count(gStepNames.begin(), gStepNames.end(), std::string("write")), 6);
    DeleteFile(FDir.File("count.nt"));
    DeleteFile(FDir.File("count.nt.idx"));

    for (int k = 1; k <= steps; ++k) {
      SCOPED_TRACE(testing::Message() << "step " << k << " " << gStepNames[size_t(k - 1)]);
      gFailAt = k;
      gSteps = 0;
      EXPECT_THROW(module->ApplyCorrections(corrections, "2"), EWriteError);
      EXPECT_EQ(before, testsupport::ReadFileBytes(path));
      // Only the size is compared, as the index header also stores the module's time. Each line
      // takes 6 bytes in the table, so an equal size means the same number of lines.
      EXPECT_EQ(indexBefore.size(), testsupport::ReadFileBytes(path + ".idx").size());
      EXPECT_EQ(oldText, module->GetVerseW(27000, false));
      // 31102 % 4 is 2, so this verse ends in 20 x's. It lies after the corrected verse and would
      // be misread with shifted offsets.
      EXPECT_EQ(ShortVerse(31102) + std::wstring(size_t(31102 % 4) * 10, L'x'), module->GetVerseW(31102, false));
      EXPECT_EQ("1", module->Patch());
      EXPECT_EQ((std::set<std::string>{"f.nt", "f.nt.idx"}), FilesIn(FDir.Path()));
    }
    CorrectionStepHook = nullptr;
    // With the hook off, the same volume takes the correction, so the failed attempts left nothing
    // in its way.
    EXPECT_EQ(0, module->ApplyCorrections(corrections, "2"));
    EXPECT_EQ(L"corrected", module->GetVerseW(27000, false));
    module.reset();
    DeleteFile(path);
    DeleteFile(path + ".idx");
  }
}

} // namespace
