/*
 * Tries the language manager and the core behind it on small .lng files written to a temporary
 * folder. Giving the manager a folder lists its languages and settles a current one, and reads are
 * then answered from that language's file. So a test writes its files first, sets the folder,
 * chooses a language and reads last. The tests use the fixture's manager and folder and one core
 * shared by all managers, so a test that takes the core down has to set it up again before it
 * ends.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/lang/LangManager.h"
#include "platform/rtl/Exceptions.h"
#include "tests/core/lang/LangTestSupport.h"

namespace {

using CoreLangTest = LangFixture;

// Gives the names in the manager's own listing order. A test that expects more than one name sorts
// them first.
std::vector<std::string> LocalLangNames(const TbsLangManager& m) {
  std::vector<std::string> names;
  for (int i = 0; i < m.GetLangCount(); ++i) names.push_back(m.GetLangName(i));
  return names;
}

TEST_F(CoreLangTest, LanguagesAreTheFolderFilesWithExtensionLng) {
  WriteLng("english", {"[_main_]", "name='English'"});
  WriteLng("Greek", {"[_main_]", "name='Greek'"});
  testsupport::WriteFileBytes(Dir.File("notes.txt"), "x");
  // A Windows search for *.lng can also match longer extensions through short file names, so this
  // file must be sorted out by its real extension. The folder made below has the right extension
  // but is no file.
  testsupport::WriteFileBytes(Dir.File("other.lngx"), "x");
  ASSERT_TRUE(CreateDirectoryA(Dir.File("folder.lng").c_str(), nullptr));

  Manager->SetLangsDir(DirWithoutBackslash());
  EXPECT_EQ(Manager->LangsDir(), Dir.Path()); // a trailing backslash is added
  std::vector<std::string> names = LocalLangNames(*Manager);
  std::sort(names.begin(), names.end());
  // Sorting goes by byte, which puts the capital G before the small e.
  EXPECT_EQ(names, (std::vector<std::string>{"Greek", "english"}));
  // No language of the new folder was current: the first listed is taken.
  EXPECT_EQ(Manager->CurrentLang(), Manager->GetLangName(0));
  // Two languages have the indexes 0 and 1, so 2 is the first one past the end.
  EXPECT_THROW(Manager->GetLangName(2), EListError);
}

// A language file named in letters the system's code page lacks (Greek on
// a Western system) is listed by the system with stand-ins that name no
// file: it is left out, so it can be neither chosen nor taken at a start,
// and the languages beside it stay.
TEST_F(CoreLangTest, AFileNamedOutsideTheCodePageIsNoLanguage) {
  WriteLng("english", {"[Messages]", "rc_hello='Hello'"});
  const std::wstring greek = L"\x03B5\x03BB\x03BB\x03B7\x03BD\x03B9\x03BA\x03AC"; // ellinika
  BOOL lost = FALSE;
  char ansi[64] = {};
  WideCharToMultiByte(CP_ACP, 0, greek.c_str(), -1, ansi, sizeof ansi, nullptr, &lost);
  if (!lost) GTEST_SKIP() << "the system's code page holds Greek letters";
  wchar_t folder[MAX_PATH] = {};
  MultiByteToWideChar(CP_ACP, 0, Dir.Path().c_str(), -1, folder, MAX_PATH);
  const std::wstring path = folder + greek + L".lng";
  // Made through the wide call, because the name cannot be written in the system's code page and
  // the byte-string helpers could not create it.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const char text[] = "[Messages]\r\nrc_hello='Geia'\r\n";
  DWORD written = 0;
  // One less than the array size leaves out the closing zero byte.
  WriteFile(file, text, sizeof text - 1, &written, nullptr);
  CloseHandle(file);

  Manager->SetLangsDir(Dir.Path());
  EXPECT_EQ(LocalLangNames(*Manager), std::vector<std::string>{"english"});
  EXPECT_EQ(Manager->CurrentLang(), "english");
  Manager->SetCurrentLang(ansi); // the name the system would give it
  EXPECT_EQ(Manager->CurrentLang(), "english");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "..."), "Hello");
}

TEST_F(CoreLangTest, CurrentLangIsAcceptedOnlyForAListedLanguage) {
  WriteLng("english", {"[Messages]", "rc_hello='Hello'"});
  WriteLng("greek", {"[Messages]", "rc_hello='Geia'"});
  Manager->SetLangsDir(Dir.Path());
  int translations = 0;
  Manager->AfterAllTranslate = [&](TObject*) { ++translations; };

  Manager->SetCurrentLang("english");
  Manager->SetCurrentLang("GREEK"); // listed without regard to case
  // The name is kept as the caller wrote it, not as the file is spelled.
  EXPECT_EQ(Manager->CurrentLang(), "GREEK");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "..."), "Geia");
  // Clears what the switches above counted, so that the zero further down speaks only for the
  // refused name and the repeated one.
  translations = 0;

  Manager->SetCurrentLang("french"); // no such file: nothing changes
  EXPECT_EQ(Manager->CurrentLang(), "GREEK");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "..."), "Geia");
  Manager->SetCurrentLang("GREEK"); // the same name: nothing to do
  EXPECT_EQ(translations, 0);

  Manager->SetCurrentLang(""); // no language: every read gives its default as it is
  EXPECT_EQ(translations, 1);
  EXPECT_EQ(Manager->CurrentLang(), "");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "x"), "x");
  // With no language the default comes back with its quotes. Under a current language the same
  // kind of default would be unquoted, as the next but one test shows.
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "'q'"), "'q'");
}

// A listed language whose file went away is current without a file.
TEST_F(CoreLangTest, ListedLanguageWithoutFileReadsDefaults) {
  WriteLng("english", {"[Messages]", "rc_hello='Hello'"});
  WriteLng("gone", {"[Messages]", "rc_hello='Gone'"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  // Deleted after the scan, so the name is still in the list and can be chosen.
  ASSERT_TRUE(DeleteFileA(Dir.File("gone.lng").c_str()));
  Manager->SetCurrentLang("gone");
  EXPECT_EQ(Manager->CurrentLang(), "gone");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "..."), "...");
}

TEST_F(CoreLangTest, ReadStringUnquotesValuesAndDefaults) {
  WriteLng("english", {"# a comment line", "[Messages]", "rc_plain='Plain text'", "rc_amp=Show'&Bible text'",
                       "rc_lines='Line 1'#13#10'Line 2'", "rc_empty=''", "rc_quote=''''", "rc_one=x",
                       "rc_open='broken", "no equals sign here"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  // A key that is present wins over the default even when its value reads as empty: rc_open with
  // its open quote gives "", not "...". A single bare character also reads as empty, in the file
  // as in a default, while longer bare text such as dflt passes through. A doubled quote inside a
  // literal gives one, and #13#10 between two literals becomes a line break.
  struct TCase {
    const char* Section;
    const char* Key;
    const char* Default;
    std::string Expected;
  } cases[] = {
      {"Messages", "rc_plain", "...", "Plain text"},
      {"MESSAGES", "RC_PLAIN", "...", "Plain text"}, // names without regard to case
      {"Messages", "rc_amp", "...", "Show&Bible text"},
      {"Messages", "rc_lines", "...", "Line 1\r\nLine 2"},
      {"Messages", "rc_empty", "...", ""},
      {"Messages", "rc_quote", "...", "'"},
      {"Messages", "rc_one", "...", ""},
      {"Messages", "rc_open", "...", ""},
      {"Messages", "rc_missing", "...", "..."},
      {"Messages", "rc_missing", "x", ""}, // the default is unquoted too
      {"Messages", "rc_missing", "'It''s'", "It's"},
      {"Nowhere", "rc_plain", "dflt", "dflt"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Manager->ReadString(c.Section, c.Key, c.Default), c.Expected) << c.Section << "/" << c.Key;
}

TEST_F(CoreLangTest, FolderInOtherLetterCaseIsNotRescanned) {
  WriteLng("english", {"[Messages]", "rc_hello='Hello'"});
  Manager->SetLangsDir(Dir.Path());
  EXPECT_EQ(Manager->GetLangCount(), 1);
  // Written after the scan, so the count tells whether the folder was read again: 1 means it was
  // not, 2 that it was.
  WriteLng("greek", {});

  std::string upper = Dir.Path();
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // letters beyond ASCII in a path can have.
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return (char)toupper((unsigned char)c); });
  Manager->SetLangsDir(upper);
  EXPECT_EQ(Manager->GetLangCount(), 1);
  EXPECT_EQ(Manager->LangsDir(), Dir.Path());

  // A different spelling of the same folder reads it again and keeps the
  // current language.
  Manager->SetLangsDir(Dir.Path() + "..");
  Manager->SetLangsDir(Dir.Path());
  EXPECT_EQ(Manager->GetLangCount(), 2);
  EXPECT_EQ(Manager->CurrentLang(), "english");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "..."), "Hello");
}

// After a rescan the former language's file must not keep answering when
// that language is not in the new folder.
TEST_F(CoreLangTest, RescanWithoutTheFormerLanguageDropsItsFile) {
  WriteLng("english", {"[Messages]", "rc_hello='Hello'"});
  Manager->SetLangsDir(Dir.Path());
  ASSERT_EQ(Manager->CurrentLang(), "english");
  testsupport::TempDir empty;
  Manager->SetLangsDir(empty.Path());
  EXPECT_EQ(Manager->GetLangCount(), 0);
  EXPECT_EQ(Manager->CurrentLang(), "");
  EXPECT_EQ(Manager->ReadString("Messages", "rc_hello", "..."), "...");
}

TEST_F(CoreLangTest, ChangingEventsSeeOldAndNewValueAndCanCancel) {
  WriteLng("english", {});
  WriteLng("greek", {});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");

  std::vector<std::string> seen;
  bool cancel = true;
  // Both handlers run before the change and stop it by setting the last argument. They refer to
  // the local seen and cancel, so they are valid only while this test body runs.
  Manager->CurrentLangChanging = [&](TObject* sender, const std::string& oldValue, const std::string& newValue,
                                     bool& c) {
    EXPECT_EQ(sender, Manager.get());
    seen.push_back(oldValue + ">" + newValue);
    c = cancel;
  };
  Manager->LangsDirChanging = [&](TObject*, const std::string& oldValue, const std::string& newValue, bool& c) {
    seen.push_back(oldValue + ">" + newValue);
    c = cancel;
  };
  Manager->SetCurrentLang("greek");
  EXPECT_EQ(Manager->CurrentLang(), "english");
  testsupport::TempDir other;
  Manager->SetLangsDir(other.Path());
  EXPECT_EQ(Manager->LangsDir(), Dir.Path());
  cancel = false;
  Manager->SetCurrentLang("greek");
  EXPECT_EQ(Manager->CurrentLang(), "greek");
  // Refused attempts are recorded too. The third entry equals the first because the refused change
  // had left english as the old value.
  EXPECT_EQ(seen, (std::vector<std::string>{"english>greek", Dir.Path() + ">" + other.Path(), "english>greek"}));
}

TEST_F(CoreLangTest, ManagersRegisterWithTheCore) {
  // Compared with the count at the start, since other managers may already be registered. Creating
  // a manager adds it and leaving the block takes it out.
  int before = GetCoreLang()->ManagerCount();
  {
    TbsLangManager second;
    EXPECT_EQ(GetCoreLang()->ManagerCount(), before + 1);
  }
  EXPECT_EQ(GetCoreLang()->ManagerCount(), before);
}

TEST_F(CoreLangTest, SecondCoreIsRefusedAndAMissingCoreIsReported) {
  try {
    TbsCoreLang second;
    FAIL() << "a second core was made";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Core Multi Lang is single instance class. Please use GetCoreLang class function to "
                           "obtain an instance.");
  }
  EXPECT_NE(GetCoreLang(), nullptr); // the refused one did not replace it

  // Takes the core away while the fixture's manager is still alive. Its calls must then raise a
  // clear message.
  core::lang::FinalizeUnit();
  EXPECT_EQ(GetCoreLang(), nullptr);
  auto message = [](auto call) {
    try {
      call();
    } catch (const Exception& e) {
      return e.Message();
    }
    // Both returns have to give the same type for the lambda to compile, hence a std::string and
    // not a bare literal.
    return std::string("no exception");
  };
  EXPECT_EQ(message([&] { Manager->GetLangCount(); }), "Core lang is not assigned.");
  EXPECT_EQ(message([&] { Manager->CurrentLang(); }), "Core lang is not assigned.");
  EXPECT_EQ(message([&] { Manager->ReadString("a", "b", "c"); }), "Core lang is not assigned.");
  // Reading calls and setting calls word the message differently, and the setters' text has no
  // full stop. Both are compared exactly.
  EXPECT_EQ(message([&] { Manager->SetCurrentLang("x"); }), "Core multi lang is not assigned");
  EXPECT_EQ(message([&] { Manager->SetLangsDir("x"); }), "Core multi lang is not assigned");
  // Sets the core up again for the fixture's end and the tests that follow.
  core::lang::InitializeUnit();
  EXPECT_NE(GetCoreLang(), nullptr);
}

TEST_F(CoreLangTest, ResourceStringHookAnswersOnlyWhenSwitchedOn) {
  // The number at the front of the key is the id. Blanks around it and the name behind it are
  // passed over, and a bare number such as 66 works as well.
  WriteLng("english", {"[ResourceStrings]", " 65 _SInvalidInteger='''%s'' is no number'", "66='Other'"});
  Manager->SetLangsDir(Dir.Path());
  Manager->SetCurrentLang("english");
  Manager->SetTranslateResourceStrings(true);
  std::string value;
  EXPECT_TRUE(GetCoreLang()->FindResourceString(65, value));
  EXPECT_EQ(value, "'%s' is no number");
  EXPECT_TRUE(GetCoreLang()->FindResourceString(66, value));
  EXPECT_EQ(value, "Other");
  // 6 is only the beginning of 65 and 66, so ids must match as whole numbers.
  EXPECT_FALSE(GetCoreLang()->FindResourceString(6, value));
  Manager->SetTranslateResourceStrings(false);
  EXPECT_FALSE(Manager->TranslateResourceStrings());
  // The file and its key are still there; the switch alone stops the answer.
  EXPECT_FALSE(GetCoreLang()->FindResourceString(65, value));
}

} // namespace
