// Fixtures of the page tests: the engine's globals with the built-in English
// language, a notes store held in memory, and modules written for a test
// or copied from tests/data.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/modules/ModuleKind.h"
#include "core/pages/NotesStore.h"
#include "tests/TestSupport.h"

class TVolume;

namespace pagestest {

class TFakeNotesStore : public INotesStore {
public:
  std::set<int> Notes;
  std::map<int, std::string> Footnotes;
  struct TSubject {
    std::string Title; // UTF-8
    int32_t Id;
    char Type;
  };
  std::vector<TSubject> Subjects; // listed in title order (byte order)
  std::vector<std::string> SetNames; // every set name asked for

  int ListVerseNoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName) override;
  void GetFootnote(int verse, const std::string& setName, std::string& text) override;
  void ListSubjects(std::vector<std::wstring>* titles, std::vector<int32_t>* ids, char type,
                    const std::string& setName) override;
};

enum TFixtureEncoding { feAnsi, feUtf8, feUtf16 };

// A module file of the given kind whose verse v reads verseText(v), followed
// by the information lines; the index is built beside it. Text is given as
// 8-bit bytes for feAnsi and as UTF-8 otherwise.
std::unique_ptr<TVolume> MakeModule(const std::string& folder, const std::string& fileName, ModuleKind kind,
                                    TFixtureEncoding encoding, const std::string& (*verseText)(int),
                                    const std::string& infoLines);
// "Verse <v>." for every verse.
const std::string& NumberedVerse(int verse);

// The module of tests/data copied to the folder with its index built; null
// (the running test failed with the file's name) when it is not there.
std::unique_ptr<TVolume> RealModule(const std::string& folder, const std::string& fileName);

// Globals started in a fresh program folder (so the built-in English
// language file supplies messages and book names) and the fake store installed.
class PagesTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  // Config lines written before the globals start.
  virtual std::string ConfigText() const { return std::string(); }

  testsupport::TempDir FDir;
  TFakeNotesStore FStore;
};

// Compares text with tests/core/pages/golden/<name> byte for byte. With
// LEXARO_WRITE_GOLDEN set in the environment it writes the file instead.
void ExpectGolden(const std::string& name, const std::string& text);

// Number of times needle occurs in text.
int Occurrences(const std::string& text, const std::string& needle);

} // namespace pagestest
