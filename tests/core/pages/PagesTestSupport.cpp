/*
 * Builds the surroundings a page test runs in and checks the text a page gives. MakeModule and
 * RealModule write a module file, build its index and only then open it as a TVolume. The fixture
 * starts the globals and lends its in-memory store to the pages through the global
 * PagesNotesStore, then takes it back before the globals end. The store logs the set name of each
 * request, so a test can see which set was read.
 */
#include "tests/core/pages/PagesTestSupport.h"

#include <algorithm>
#include <cstdlib>

#include "core/lang/CoreLang.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"

namespace pagestest {

int TFakeNotesStore::ListVerseNoteVerses(int fromVerse, int toVerse, std::vector<int>& list,
                                         const std::string& setName) {
  SetNames.push_back(setName);
  int added = 0;
  // Both ends count, and verses go after whatever the list already holds. With Notes {3, 5, 9} and
  // the range 4 to 9, lower_bound starts at 5, so 5 and 9 are added and 2 is returned.
  for (auto it = Notes.lower_bound(fromVerse); it != Notes.end() && *it <= toVerse; ++it, ++added) list.push_back(*it);
  return added;
}

void TFakeNotesStore::GetFootnote(int verse, const std::string& setName, std::string& text) {
  SetNames.push_back(setName);
  auto it = Footnotes.find(verse);
  text = it == Footnotes.end() ? std::string() : it->second;
}

void TFakeNotesStore::ListSubjects(std::vector<std::wstring>* titles, std::vector<int32_t>* ids, char type,
                                   const std::string& setName) {
  SetNames.push_back(setName);
  std::vector<TSubject> sorted;
  for (const TSubject& s : Subjects)
    if (s.Type == type) sorted.push_back(s);
  std::stable_sort(sorted.begin(), sorted.end(), [](const TSubject& a, const TSubject& b) { return a.Title < b.Title; });
  for (const TSubject& s : sorted) {
    if (titles) titles->push_back(Utf8ToWide(s.Title));
    if (ids) ids->push_back(s.Id);
  }
}

const std::string& NumberedVerse(int verse) {
  // The returned reference needs storage that outlives the call. Each call overwrites the same
  // string, so use or copy the result before calling again.
  static std::string text;
  text = "Verse " + std::to_string(verse) + ".";
  return text;
}

std::unique_ptr<TVolume> MakeModule(const std::string& folder, const std::string& fileName, ModuleKind kind,
                                    TFixtureEncoding encoding, const std::string& (*verseText)(int),
                                    const std::string& infoLines) {
  std::string text;
  for (int v = ModuleFirstVerse(kind); v <= ModuleLastVerse(kind); ++v) text += verseText(v) + "\r\n";
  text += infoLines;
  std::string bytes;
  if (encoding == feAnsi) {
    bytes = text;
  } else if (encoding == feUtf8) {
    bytes = "\xEF\xBB\xBF" + text;
  } else {
    std::wstring wide = Utf8ToWide(text);
    bytes = "\xFF\xFE";
    // Low byte first, as the mark FF FE announces: "V" (U+0056) becomes 56 00.
    for (wchar_t c : wide) {
      bytes += static_cast<char>(c & 0xFF);
      bytes += static_cast<char>((c >> 8) & 0xFF);
    }
  }
  std::string path = folder + fileName;
  testsupport::WriteFileBytes(path, bytes);
  TIndexHeader header;
  BuildModuleIndex(path, header);
  return std::make_unique<TVolume>(path, kind);
}

std::unique_ptr<TVolume> RealModule(const std::string& folder, const std::string& fileName) {
  std::string source = testsupport::TestDataPath("modules/" + fileName);
  if (source.empty()) return nullptr;
  std::string path = folder + fileName;
  testsupport::WriteFileBytes(path, testsupport::ReadFileBytes(source));
  ModuleKind kind;
  if (!ModuleKindOfFile(fileName, kind)) return nullptr;
  TIndexHeader header;
  BuildModuleIndex(path, header);
  return std::make_unique<TVolume>(path, kind);
}

void PagesTest::SetUp() {
  std::string config = ConfigText();
  if (!config.empty()) testsupport::WriteFileBytes(FDir.File("config.ini"), config);
  core::lang::EnsureCoreLang();
  InitGlobals(FDir.Path());
  PagesNotesStore = &FStore;
}

void PagesTest::TearDown() {
  PagesNotesStore = nullptr;
  FinalizeGlobals();
  // No language file may outlive the folder it came from.
  if (TbsCoreLang* core = TbsCoreLang::GetCoreLang()) core->ChangeLanguage("");
}

void ExpectGolden(const std::string& name, const std::string& text) {
  std::string path = testsupport::SourcePath("tests/core/pages/golden/" + name);
  // Setting the variable to anything, even 0, turns writing on, and the comparison is skipped.
  if (std::getenv("LEXARO_WRITE_GOLDEN")) {
    testsupport::WriteFileBytes(path, text);
    return;
  }
  std::string expected;
  try {
    expected = testsupport::ReadFileBytes(path);
  } catch (const std::exception&) {
    FAIL() << "no golden file " << path;
  }
  if (expected == text) return;
  size_t at = 0;
  while (at < expected.size() && at < text.size() && expected[at] == text[at]) ++at;
  // Start up to 80 bytes before the difference; at is unsigned, so a plain at - 80 would wrap near
  // the start. With at = 200 the excerpt covers bytes 120 to 279.
  size_t from = at > 80 ? at - 80 : 0;
  ADD_FAILURE() << name << " differs at byte " << at << " (sizes " << expected.size() << " and " << text.size()
                << ")\nexpected: ..." << expected.substr(from, 160) << "\nactual:   ..." << text.substr(from, 160);
}

int Occurrences(const std::string& text, const std::string& needle) {
  int n = 0;
  // Matches do not overlap: "aa" occurs twice in "aaaa". The needle must not be empty, or p would
  // never advance.
  for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + needle.size())) ++n;
  return n;
}

} // namespace pagestest
