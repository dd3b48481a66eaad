/*
 * Checks the text that Utils::CopyVersesAsText puts on the clipboard for a range of verses: tags
 * removed, an optional heading with verse numbers, and the line ends. In-memory modules supply the
 * verses as 8-bit or wide text. The heading takes the book name from the global Books table, so
 * the fixture replaces that name and SystemCharset for the test and restores both afterwards.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "core/text/VerseSource.h"
#include "core/ui_services/UiServices.h"
#include "platform/gui/Clipboard.h"

namespace {

class TFakeModule : public IVerseSource {
public:
  TFakeModule(bool unicode, uint8_t charset) : FUnicode(unicode), FCharset(charset) {}
  bool IsUnicode() const override { return FUnicode; }
  uint8_t Charset() const override { return FCharset; }
  // at() throws for a verse the test did not set up, so a read outside the wanted range cannot
  // pass as empty text.
  std::wstring VerseTextW(int verse) override { return Wide.at(verse); }
  std::string VerseText(int verse) override { return Ansi.at(verse); }
  std::map<int, std::wstring> Wide;
  std::map<int, std::string> Ansi;

private:
  bool FUnicode;
  uint8_t FCharset;
};

class TCopyFakeViewer : public IClipboardViewer {
public:
  void DisableWatching() override { Calls += "D"; }
  void EnableWatching() override { Calls += "E"; }
  std::string Calls;
};

class CopyVersesAsText : public testing::Test {
protected:
  void SetUp() override {
    FSavedName = Books[1].DisplayName;
    FSavedCharset = SystemCharset;
    Books[1].DisplayName = "Genesis";
    // With 0 as the system's charset the English module matches it and the Greek one (161) does
    // not. That decides the heading's line end below: "\r\n" for English, "\n" for Greek.
    SystemCharset = 0;
    frmClipboardViewer = &Viewer;
  }
  void TearDown() override {
    frmClipboardViewer = nullptr;
    Books[1].DisplayName = FSavedName;
    SystemCharset = FSavedCharset;
  }
  TCopyFakeViewer Viewer;

private:
  std::string FSavedName;
  uint8_t FSavedCharset = 0;
};

TEST_F(CopyVersesAsText, EightBitModules) {
  TFakeModule greek(false, 161), english(false, 0);
  greek.Ansi = {{1, "\xc5\xed <FI>\xe1\xf1\xf7\xfe<Fi>"}, {2, "\xca\xe1\xe9"}};
  english.Ansi = {{1, "In the <CM>beginning"}, {2, "And the earth"}};
  // A Last of 0 copies First alone: 2, 0 gives just verse 2. Verse numbers appear together with
  // the heading.
  const struct {
    TFakeModule* Module;
    int First, Last;
    bool Heading;
    const char* Ansi;
    const wchar_t* Unicode;
  } cases[] = {
      // Another charset with a heading: Unicode, so that both scripts show.
      {&greek, 1, 2, true, "Genesis 1\n1. \xc5\xed \xe1\xf1\xf7\xfe\r\n2. \xca\xe1\xe9\r\n",
       L"Genesis 1\n1. \u0395\u03bd \u03b1\u03c1\u03c7\u03ce\r\n2. \u039a\u03b1\u03b9\r\n"},
      {&greek, 2, 0, false, "\xca\xe1\xe9\r\n", L"\u039a\u03b1\u03b9\r\n"},
      {&english, 1, 2, true, "Genesis 1\r\n1. In the beginning\r\n2. And the earth\r\n",
       L"Genesis 1\r\n1. In the beginning\r\n2. And the earth\r\n"},
      {&english, 1, 1, false, "In the beginning\r\n", L"In the beginning\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ansi);
    Viewer.Calls.clear();
    Utils::CopyVersesAsText(c.First, c.Last, c.Heading, *c.Module);
    EXPECT_EQ(Clipboard().GetText(), c.Ansi);
    EXPECT_EQ(Clipboard().GetTextW(), c.Unicode);
    EXPECT_EQ(Viewer.Calls, "DE");
  }
}

TEST_F(CopyVersesAsText, UnicodeModule) {
  TFakeModule module(true, 161);
  // The tags vanish without a substitute: <CL> leaves no extra line break.
  module.Wide = {{1, L"\u0395\u03bd <FI>\U0001F600<Fi>"}, {2, L"\u039a\u03b1\u03b9<CL>"}};
  Utils::CopyVersesAsText(1, 2, true, module);
  EXPECT_EQ(Clipboard().GetTextW(), L"Genesis 1\n1. \u0395\u03bd \U0001F600\n2. \u039a\u03b1\u03b9\n");
  EXPECT_EQ(Viewer.Calls, "DE");
  Utils::CopyVersesAsText(2, 0, false, module);
  EXPECT_EQ(Clipboard().GetTextW(), L"\u039a\u03b1\u03b9\n");
  // The 8-bit form follows the module's charset, 161, so the three Greek letters become the bytes
  // CA E1 E9.
  EXPECT_EQ(Clipboard().GetText(), "\xca\xe1\xe9\n");
}

} // namespace
