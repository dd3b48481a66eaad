#include <gtest/gtest.h>

#include <cctype>

#include "core/lang/CoreLang.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Types.h"
#include "core/settings/Versification.h"
#include "html/HtStyles.h"
#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Buttons.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/ui/NotesStoreHelpers.h"
#include "tests/ui/PrintTesting.h"
#include "tests/ui/ScreenPicture.h"
#include "themes/RegisterUnits.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Printers.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/Volume.h"
#include "core/pages/Links.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/html/GlyphCheck.h"
#include "themes/CbxPopups.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/VerseTooltip.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesEditor.h"
#include "ui/notes/NotesPane.h"
#include "ui/notes/VerseNoteStore.h"

namespace {
// Greek with its accents and breathings, and accented Latin, as a user types
// them (UTF-8 here, one character at a time into the window below).
const std::string GreekAndLatin =
    "\xE1\xBC\x90\xCE\xBD \xE1\xBC\x80\xCF\x81\xCF\x87\xE1\xBF\x87 \xE1\xBC\xA6\xCE\xBD \xE1\xBD\x81 "
    "\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 \xE2\x80\x94 cr\xC3\xA9\xC3\xA9, na\xC3\xAFve, \xC3\x9F\xC3\xB8\xC3\xA5";

class NotesEditorWindow : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    core::lang::EnsureCoreLang();
    themes::RegisterUnits(FUnits);
    FUnits.InitializeAll();
    FSavedBox = Application->OnMessageBox;
    Application->OnMessageBox = [this](const std::wstring& text, const std::wstring&, UINT) {
      Boxes.push_back(WideToUtf8(text));
      return Answer;
    };
  }
  void TearDown() override {
    delete Editor;
    delete FForm;
    Application->OnMessageBox = FSavedBox;
    uitest::FreeNotesStore();
    uitest::ReleaseHold(FHold);
    FUnits.FinalizeAll();
    FinalizeGlobals();
    core::lang::FinalizeUnit();
    TGuiTest::TearDown();
  }
  void Start() {
    testsupport::WriteFileBytes(FProgram.File("config.ini"),
                                "[general]\r\ncheck.for.updates=0\r\ntheme=none\r\npos.Left=0\r\npos.Top=0\r\n"
                                "pos.Width=900\r\npos.Height=640\r\n");
    InitGlobals(FProgram.Path());
    uitest::OpenNotesStore(FProgram.File("user.edb"));
    NewForm();
  }
  // The main window and the editor as the program makes them at start-up.
  void NewForm() {
    delete Editor;
    delete FForm;
    FForm = new TMainReaderForm(nullptr);
    Pane = FForm->NotesPane;
    Editor = new TfrmEditNotes(nullptr);
    Pane->Editor = Editor;
    Editor->OnEditorClosed = [this](int code, int data) { Pane->NotesEditorClosed(code, data); };
    Boxes.clear();
  }
  // The program is ended and started again on the same store.
  void Restart() {
    delete Editor;
    Editor = nullptr;
    delete FForm;
    FForm = nullptr;
    uitest::FreeNotesStore();
    uitest::OpenNotesStore(FProgram.File("user.edb"));
    NewForm();
  }
  void MakeReadOnly() {
    uitest::FreeNotesStore();
    FHold = uitest::HoldForWriting(FProgram.File("user.edb"));
    uitest::OpenNotesStore(FProgram.File("user.edb"));
    ASSERT_TRUE(uitest::NotesStoreIsReadOnly());
  }
  // The notes pane's Edit on a verse.
  void EditVerse(int verse) {
    Pane->ShowNotesPage(verse, true);
    Pane->actNotesEditExecute(nullptr);
    ASSERT_TRUE(Editor->Visible());
  }
  // Typed at the end of the memo, character by character, as the keyboard
  // delivers it.
  void Type(const std::string& text) {
    HWND memo = Memo();
    SendMessageW(memo, EM_SETSEL, static_cast<WPARAM>(-1), -1);
    // Enter reaches a rich edit as its key, not as a character.
    for (wchar_t ch : Utf8ToWide(text))
      SendMessageW(memo, ch == L'\r' ? WM_KEYDOWN : WM_CHAR, ch == L'\r' ? VK_RETURN : ch, 0);
  }
  // The memo's window, found as the system sees it (a rich edit child).
  HWND Memo() const {
    HWND memo = nullptr;
    EnumChildWindows(
        Editor->Handle(),
        [](HWND w, LPARAM lp) -> BOOL {
          wchar_t name[64] = {};
          if (GetClassNameW(w, name, 64) && std::wstring(name).find(L"RichEdit") == 0) {
            *reinterpret_cast<HWND*>(lp) = w;
            return FALSE;
          }
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&memo));
    EXPECT_NE(memo, nullptr);
    return memo;
  }
  void Key(WORD key, TShiftState shift = 0) {
    WORD k = key;
    Editor->FormKeyDown(Editor, k, shift);
  }
  static std::string StoredNote(int verse) {
    uint8_t format = 0;
    return ui::VerseNote(verse, format);
  }

  TUnitRegistry FUnits;
  testsupport::TempDir FProgram;
  TMainReaderForm* FForm = nullptr;
  TNotesPane* Pane = nullptr;
  TfrmEditNotes* Editor = nullptr;
  intptr_t FHold = -1;
  std::function<int(const std::wstring&, const std::wstring&, UINT)> FSavedBox;
  std::vector<std::string> Boxes;
  int Answer = IDYES;
};

const std::string Changed = "Notes changed. Save changes?";

TEST_F(NotesEditorWindow, ANoteWrittenAndSavedComesBackExactlyAfterARestart) {
  Start();
  // Made at start-up, the window waits hidden until a note is opened.
  Editor->HandleNeeded();
  PumpMessages();
  EXPECT_FALSE(IsWindowVisible(Editor->Handle()));
  EditVerse(5);
  EXPECT_EQ(Editor->NoteText(), "");
  EXPECT_EQ(Editor->Caption(), LangMessage("rc_edit_notes_caption_prefix") + " " +
                                   GlobalUtils::FormatVerseRef(5, 1, 0));
  EXPECT_EQ(Editor->OpenCode(), 1);
  // The note reaches the store while the window is still on screen: whoever
  // sees it gone may end the program at once.
  std::vector<bool> shownWhenHanded;
  Editor->OnEditorClosed = [this, &shownWhenHanded](int code, int data) {
    shownWhenHanded.push_back(IsWindowVisible(Editor->Handle()) != FALSE);
    Pane->NotesEditorClosed(code, data);
  };
  Type(GreekAndLatin);
  EXPECT_TRUE(Editor->NoteModified());
  Key(VK_F2);
  EXPECT_FALSE(Editor->Visible());
  EXPECT_FALSE(IsWindowVisible(Editor->Handle()));
  EXPECT_EQ(shownWhenHanded, std::vector<bool>{true}) << "handed over once, before the window went";
  EXPECT_TRUE(Boxes.empty());
  EXPECT_EQ(StoredNote(5), GreekAndLatin);

  Restart();
  EditVerse(5);
  EXPECT_EQ(Editor->NoteText(), GreekAndLatin);
  EXPECT_FALSE(Editor->NoteModified());
  // Lines survive too: a second line added and saved with Ctrl+S.
  Type("\r2nd line");
  Key('S', ssCtrl);
  EXPECT_FALSE(Editor->Visible());
  Restart();
  EditVerse(5);
  EXPECT_EQ(Editor->NoteText(), GreekAndLatin + "\r\n2nd line");
}

TEST_F(NotesEditorWindow, AFailedSaveKeepsTheTextInTheEditorAndShowsTheError) {
  Start();
  ui::SetVerseNote(7, "stored");
  MakeReadOnly();
  EditVerse(7);
  Type(" " + GreekAndLatin);
  Editor->cmdSaveClick(Editor->cmdSave);
  // The error is shown and the window is back with the typed text.
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0], Changed);
  EXPECT_TRUE(Editor->Visible());
  EXPECT_EQ(Editor->NoteText(), "stored " + GreekAndLatin);
  EXPECT_EQ(StoredNote(7), "stored");
  // The text is still the user's unsaved text: closing asks, and Cancel
  // keeps it.
  EXPECT_TRUE(Editor->NoteModified());
  Answer = IDCANCEL;
  Editor->cmdCloseClick(Editor->cmdClose);
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1], Changed);
  EXPECT_TRUE(Editor->Visible());
  EXPECT_EQ(Editor->NoteText(), "stored " + GreekAndLatin);
}

TEST_F(NotesEditorWindow, ProgrammaticEditsKeepTheModifiedFlag) {
  Start();
  ui::SetVerseNote(9, "nine");
  struct Case {
    const char* name;
    std::function<void(TfrmEditNotes*)> edit;
    bool modified;
  };
  const std::vector<Case> cases = {
      {"opened only", [](TfrmEditNotes*) {}, false},
      {"text set by an opener", [](TfrmEditNotes* e) { e->SetNoteText("other"); }, false},
      {"pasted from the pane", [](TfrmEditNotes* e) { e->InsertText(" pasted"); }, true},
      {"pasted after the caret moved",
       [this](TfrmEditNotes* e) {
         SendMessageW(Memo(), EM_SETSEL, 0, 0);
         e->InsertText("\xCE\xB1 ");
       },
       true},
      {"a verse link put in by From",
       [](TfrmEditNotes* e) {
         e->LinkServices = [] {
           TNoteLinkServices services;
           services.Choose = [](TVolume*, bool, int, TNoteLinkChoice& choice) {
             choice.Verse = 3;
             return true;
           };
           return services;
         };
         e->cmdInsertEditLinkFromClick(e->cmdInsertEditLinkFrom);
         EXPECT_NE(e->NoteText().find("<a href=v:3>"), std::string::npos) << e->NoteText();
       },
       true},
  };
  for (const Case& c : cases) {
    EditVerse(9);
    c.edit(Editor);
    EXPECT_EQ(Editor->NoteModified(), c.modified) << c.name;
    // Closing without Save: a modified note asks (No drops it), an
    // unmodified one closes quietly; nothing is stored either way.
    Boxes.clear();
    Answer = IDNO;
    Editor->Close();
    EXPECT_FALSE(Editor->Visible()) << c.name;
    EXPECT_EQ(Boxes.size(), c.modified ? 1u : 0u) << c.name;
    EXPECT_EQ(StoredNote(9), "nine") << c.name;
  }
  // Yes in the question saves what was pasted.
  EditVerse(9);
  SendMessageW(Memo(), EM_SETSEL, static_cast<WPARAM>(-1), -1);
  Editor->InsertText(" and more");
  Answer = IDYES;
  Editor->Close();
  EXPECT_EQ(StoredNote(9), "nine and more");
}

// F3 and F4 in a note of several lines, typed and moved in with the keys:
// the link goes where the caret or the selection is, an existing link on a
// later line is the one edited, and the caret stands after what was done
// (a letter typed next follows the link).
TEST_F(NotesEditorWindow, VerseLinksGoWhereTheCaretIsInANoteOfSeveralLines) {
  Start();
  const auto ref = [](int from, int to) { return GlobalUtils::FormatVerseRef(from, bnLong, to); };
  int chosen = 0;
  Editor->LinkServices = [&chosen] {
    TNoteLinkServices services;
    services.Choose = [&chosen](TVolume*, bool, int, TNoteLinkChoice& choice) {
      choice.Verse = chosen;
      choice.Default = true;
      return true;
    };
    return services;
  };
  // A key as the keyboard queues it for the text, with Shift held or not.
  const auto press = [this](WORD key, bool shift = false) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    const HWND memo = Memo();
    PostMessageW(memo, WM_KEYDOWN, key, 1);
    PostMessageW(memo, WM_KEYUP, key, static_cast<LPARAM>(0xC0000001u));
    PumpMessages();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  };
  const auto typeKeys = [&](const std::string& text) {
    for (char ch : text) press(ch == ' ' ? WORD(VK_SPACE) : WORD(std::toupper(static_cast<unsigned char>(ch))));
  };
  struct Step {
    enum { Keys, Enter, Home, Left, ShiftLeft, F3, F4 } kind;
    std::string text; // Keys: the letters; Left/ShiftLeft: as many presses as characters
  };
  struct Case {
    const char* name;
    std::string stored; // the note the editor opens on
    std::vector<Step> steps;
    int verse;
    std::string expected; // after the steps and "z" typed
  };
  const std::string john = "<a href=v:26137>" + ref(26137, 0) + "</a>";
  const std::string matt = "<a href=v:23147>" + ref(23147, 0) + "</a>";
  const std::vector<Case> cases = {
      {"one break above the caret", "",
       {{Step::Keys, "line one"}, {Step::Enter, ""}, {Step::Keys, "line two see "}, {Step::F3, ""}}, 26137,
       "line one\r\nline two see " + john + "z"},
      {"three breaks above the caret", "one\r\ntwo\r\nthird xyz",
       {{Step::Enter, ""}, {Step::Keys, "fourth uvw"}, {Step::F3, ""}}, 23147,
       "one\r\ntwo\r\nthird xyz\r\nfourth uvw" + matt + "z"},
      {"a selection on the fourth line becomes the link's text", "one\r\ntwo\r\nthird xyz\r\nfourth uvw",
       {{Step::ShiftLeft, "uvw"}, {Step::F3, ""}}, 23147,
       "one\r\ntwo\r\nthird xyz\r\nfourth <a href=v:23147>uvw</a>z"},
      {"the caret at the start of a line", "hello\r\nab", {{Step::Home, ""}, {Step::F3, ""}}, 23147,
       "hello\r\n" + matt + "zab"},
      {"From in a link on the third line", "one\r\ntwo\r\nsee " + john + " end",
       {{Step::Left, " end</a>" + ref(26137, 0).substr(3)}, {Step::F3, ""}}, 23147,
       "one\r\ntwo\r\nsee " + matt + "z end"},
      {"Unto in a link's closing tag on the third line", "one\r\ntwo\r\nsee " + matt + " end",
       {{Step::Left, " enda>"}, {Step::F4, ""}}, 23149,
       "one\r\ntwo\r\nsee <a href=v:23147-23149>" + ref(23147, 23149) + "</a>z end"},
  };
  int verse = 40;
  for (const Case& c : cases) {
    ++verse;
    if (!c.stored.empty()) ui::SetVerseNote(verse, c.stored);
    EditVerse(verse);
    SetFocus(Memo());
    // The caret at the end, as Ctrl+End leaves it.
    SendMessageW(Memo(), EM_SETSEL, static_cast<WPARAM>(-1), -1);
    chosen = c.verse;
    for (const Step& step : c.steps) switch (step.kind) {
      case Step::Keys: typeKeys(step.text); break;
      case Step::Enter: press(VK_RETURN); break;
      case Step::Home: press(VK_HOME); break;
      case Step::Left:
      case Step::ShiftLeft:
        for (size_t k = 0; k < step.text.size(); ++k) press(VK_LEFT, step.kind == Step::ShiftLeft);
        break;
      case Step::F3: press(VK_F3); break;
      case Step::F4: press(VK_F4); break;
      }
    typeKeys("z");
    EXPECT_EQ(Editor->NoteText(), c.expected) << c.name;
    Answer = IDNO;
    Editor->Close();
  }
}

TEST_F(NotesEditorWindow, KeysSaveCloseOrLeaveTheNoteAlone) {
  Start();
  struct Case {
    const char* name;
    WORD key;
    TShiftState shift;
    bool inMemo;
    bool saved;
    bool visible;
  };
  const Case cases[] = {
      {"F2", VK_F2, 0, false, true, false},
      {"Ctrl+S", 'S', ssCtrl, false, true, false},
      {"Ctrl+Shift+S", 'S', ssCtrl | ssShift, false, false, true},
      {"S alone", 'S', 0, false, false, true},
      {"Esc in the memo, answered No", VK_ESCAPE, 0, true, false, false},
  };
  int verse = 20;
  for (const Case& c : cases) {
    EditVerse(++verse);
    Type("typed");
    Answer = IDNO;
    WORD key = c.key;
    if (c.inMemo)
      Editor->memCommentsKeyDown(nullptr, key, c.shift);
    else
      Editor->FormKeyDown(Editor, key, c.shift);
    EXPECT_EQ(Editor->Visible(), c.visible) << c.name;
    EXPECT_EQ(StoredNote(verse), c.saved ? "typed" : "") << c.name;
    if (Editor->Visible()) Editor->Hide();
  }
}

TEST_F(NotesEditorWindow, ThePreviewFollowsTypingOnlyWhileChecked) {
  Start();
  EditVerse(3);
  Type("first");
  Key(VK_F5);
  EXPECT_TRUE(Editor->SyncChecked());
  EXPECT_NE(Editor->html->DocumentSource().find("first"), std::string::npos);
  Type(" second");
  EXPECT_NE(Editor->html->DocumentSource().find("first second"), std::string::npos);
  Key(VK_F5);
  EXPECT_FALSE(Editor->SyncChecked());
  Type(" third");
  EXPECT_EQ(Editor->html->DocumentSource().find("third"), std::string::npos);
  std::unique_ptr<TBitmap> picture = ScreenPictureOf(Editor);
  SaveTestArtifact(*picture, "note-editor");
}

// Pointed Hebrew (Genesis 1:1's first word) after the Greek and Latin.
const std::string Hebrew = "\xD7\x91\xD6\xB0\xD6\xBC\xD7\xA8\xD6\xB5\xD7\x90\xD7\xA9\xD6\xB4\xD7\x81\xD7\x99\xD7\xAA";

// The preview and the pane show the note's letters as typed, each in a font
// that has a glyph for it.
TEST_F(NotesEditorWindow, ThePreviewAndThePaneShowGreekHebrewAndAccentsAsTyped) {
  Start();
  FForm->Show();
  EditVerse(3);
  const std::string note = GreekAndLatin + " " + Hebrew;
  Type(note);
  Key(VK_F5);
  ASSERT_TRUE(Editor->SyncChecked());
  const std::wstring shown = Editor->html->DocumentText();
  EXPECT_NE(shown.find(Utf8ToWide(note)), std::wstring::npos) << "preview shows: " << WideToUtf8(shown);
  EXPECT_EQ(glyphcheck::MissingGlyphs(Editor->html->Document()), "");
  // The memo's own font has a glyph for every letter typed.
  {
    auto* memo = dynamic_cast<TControl*>(Editor->FindComponent("memComments"));
    ASSERT_NE(memo, nullptr);
    const std::string face = memo->Font()->Name();
    HDC dc = GetDC(Memo());
    HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, AnsiToWide(face).c_str());
    HGDIOBJ old = SelectObject(dc, font);
    const std::wstring typed = Utf8ToWide(note);
    std::vector<WORD> glyphs(typed.size());
    GetGlyphIndicesW(dc, typed.c_str(), static_cast<int>(typed.size()), glyphs.data(), GGI_MARK_NONEXISTING_GLYPHS);
    for (size_t k = 0; k < typed.size(); ++k)
      EXPECT_NE(glyphs[k], 0xFFFF) << "U+" << std::hex << unsigned(typed[k]) << " in the memo's " << face;
    SelectObject(dc, old);
    DeleteObject(font);
    ReleaseDC(Memo(), dc);
  }
  std::unique_ptr<TBitmap> picture = ScreenPictureOf(Editor);
  SaveTestArtifact(*picture, "note-preview-greek-hebrew");
  Key(VK_F2);
  ASSERT_EQ(StoredNote(3), note);

  Pane->ShowNotesPage(3, true);
  PumpMessages();
  const std::wstring inPane = Pane->htmlNotes->DocumentText();
  EXPECT_NE(inPane.find(Utf8ToWide(note)), std::wstring::npos) << "pane shows: " << WideToUtf8(inPane);
  EXPECT_EQ(glyphcheck::MissingGlyphs(Pane->htmlNotes->Document()), "");
  picture = PaintControlToBitmap(Pane->htmlNotes->PaintPanel());
  SaveTestArtifact(*picture, "notes-pane-greek-hebrew");
}

// The links of a shown document, in order (a link drawn in several runs once).
std::vector<std::string> LinksOf(THtmlView* html) {
  std::vector<std::string> links;
  for (const TFontObj* run : html->Document().LinkRuns)
    if (links.empty() || links.back() != run->LinkTarget.URL) links.push_back(run->LinkTarget.URL);
  return links;
}

// A note in text format shows every character typed, what stands between
// a "<" and a ">" too, beside the verse link the editor put in: in the
// preview and on the notes page alike.
TEST_F(NotesEditorWindow, ATextNoteShowsAsTypedBesideTheEditorsVerseLink) {
  Start();
  FForm->Show();
  const int verse = GlobalUtils::VerseIndex(43, 3, 34);
  const int linked = GlobalUtils::VerseIndex(43, 3, 16);
  const std::string typed = "If a<b and c>d then x. Also 3 < 4 holds. See ";
  EditVerse(verse);
  Type(typed);
  Editor->LinkServices = [linked] {
    TNoteLinkServices services;
    services.Choose = [linked](TVolume*, bool, int, TNoteLinkChoice& choice) {
      choice.Verse = linked;
      return true;
    };
    return services;
  };
  Key(VK_F3);
  const std::string link = "<a href=v:" + std::to_string(linked) + ">";
  ASSERT_NE(Editor->NoteText().find(typed + link), std::string::npos) << Editor->NoteText();
  Key(VK_F5);
  ASSERT_TRUE(Editor->SyncChecked());
  const std::wstring shown = Utf8ToWide(typed + GlobalUtils::FormatVerseRef(linked, bnLong, 0));
  const std::vector<std::string> links = {"v:" + std::to_string(linked)};
  std::wstring text = Editor->html->DocumentText();
  EXPECT_NE(text.find(shown), std::wstring::npos) << "preview shows: " << WideToUtf8(text);
  EXPECT_EQ(LinksOf(Editor->html), links);
  Key(VK_F2);
  uint8_t format = 0;
  ASSERT_EQ(ui::VerseNote(verse, format), Editor->NoteText());
  EXPECT_EQ(format, 3) << "told apart as text";

  Pane->ShowNotesPage(verse, true);
  PumpMessages();
  text = Pane->htmlNotes->DocumentText();
  EXPECT_NE(text.find(shown), std::wstring::npos) << "pane shows: " << WideToUtf8(text);
  std::vector<std::string> inPane = LinksOf(Pane->htmlNotes);
  std::erase_if(inPane, [](const std::string& url) { return url.rfind("cmd:", 0) == 0; }); // the format links
  EXPECT_EQ(inPane, links);
}

TEST(NotePreview, PlainTextKeepsItsLinesHtmlIsTakenAsItStands) {
  const struct {
    const char* text;
    uint8_t format; // as stored when the editor opened
    const char* preview;
  } cases[] = {
      {"", 0, ""},
      {"one\r\ntwo\r\n", 0, "one<br>two<br>"},
      {"<p>one</p>\r\ntwo", 0, "<p>one</p>\r\ntwo"},
      // A tag that does not make a document HTML leaves the text plain,
      // shown as typed with its tags.
      {"<b>one</b>\r\ntwo", 0, "&lt;b&gt;one&lt;/b&gt;<br>two"},
      // The page will show the saved note by the reader's own choice of
      // text or HTML; a format the store told from the text is told anew.
      {"<p>one</p>\r\ntwo", 1, "&lt;p&gt;one&lt;/p&gt;<br>two"},
      {"<b>one</b>\r\ntwo", 2, "<b>one</b>\r\ntwo"},
      {"<p>one</p>\r\ntwo", 3, "<p>one</p>\r\ntwo"},
      {"<b>one</b>\r\ntwo", 4, "&lt;b&gt;one&lt;/b&gt;<br>two"},
  };
  for (const auto& c : cases) EXPECT_EQ(NotePreviewHtml(c.text, c.format), c.preview) << c.text << " " << int(c.format);
}

// The link commands over a memo, with the selection dialog answering as
// the table says.
TEST(NoteLinks, FromAndUntoEditTheLinkAroundTheCaretOrInsertOne) {
  testsupport::TempDir program;
  core::lang::EnsureCoreLang();
  InitGlobals(program.Path());
  const auto ref = [](int from, int to) { return Utf8ToWide(GlobalUtils::FormatVerseRef(from, bnLong, to)); };
  const auto size = [](const std::wstring& s) { return static_cast<int>(s.size()); };
  const std::wstring linkTo1 = L"see <a href=v:1>" + ref(1, 0) + L"</a> here";
  const std::wstring ownText = L"see <a href=v:1-3>the start</a> here";
  const std::wstring range = L"x <a href=v:2-5>" + ref(2, 5) + L"</a> y";
  const std::wstring tail = L"a <a href=v:1-5>" + ref(1, 5) + L"</a> tail text here";
  struct Case {
    const char* name;
    std::wstring text;
    int selStart, selLength;
    bool unto;
    int answer; // the chosen verse; 0: Cancel
    int preselected;
    std::wstring result;
    int resultSelStart, resultSelLength;
  };
  const int inLink = size(L"see <a href=v:1>") + 2;
  const std::vector<Case> cases = {
      {"From in a link's text: the reference text follows the verse", linkTo1, inLink, 0, false, 2, 1,
       L"see <a href=v:2>" + ref(2, 0) + L"</a> here", size(L"see <a href=v:2></a>") + size(ref(2, 0)), 0},
      {"From on the user's own link text keeps it", ownText, inLink + 2, 0, false, 2, 1,
       L"see <a href=v:2-3>the start</a> here", size(L"see <a href=v:2-3>"), size(L"the start")},
      {"Unto in the closing tag moves the end", range, size(range) - size(L"a> y"), 0, true, 4, 5,
       L"x <a href=v:2-4>" + ref(2, 4) + L"</a> y", size(L"x <a href=v:2-4></a>") + size(ref(2, 4)), 0},
      {"Unto before the start verse links the start verse alone", range, size(L"x <a href=v:2-5>") + 2, 0, true, 1,
       5, L"x <a href=v:2>" + ref(2, 0) + L"</a> y", size(L"x <a href=v:2></a>") + size(ref(2, 0)), 0},
      {"Unto a little past the link still finds it", tail, size(tail) - size(L"il text here"), 0, true, 3, 5,
       L"a <a href=v:1-3>" + ref(1, 3) + L"</a> tail text here", size(L"a <a href=v:1-3></a>") + size(ref(1, 3)),
       0},
      {"From with a selection and no link makes the words the link text", L"read this now", 5, 4, false, 5, 0,
       L"read <a href=v:5>this</a> now", size(L"read <a href=v:5>this</a>"), 0},
      {"From with no selection writes the verse's reference", L"ab", 1, 0, false, 5, 0,
       L"a<a href=v:5>" + ref(5, 0) + L"</a>b", size(L"a<a href=v:5></a>") + size(ref(5, 0)), 0},
      {"a tag that is not a link: insert at the caret", L"<b>bold</b>", 5, 0, false, 5, 0,
       L"<b>bo<a href=v:5>" + ref(5, 0) + L"</a>ld</b>", size(L"<b>bo<a href=v:5></a>") + size(ref(5, 0)), 0},
      {"Cancel changes nothing", L"read this now", 5, 4, false, 0, 0, L"read this now", 5, 4},
  };
  for (const Case& c : cases) {
    TNoteMemoState memo{c.text, c.selStart, c.selLength};
    int preselected = -1;
    TNoteLinkServices services;
    services.Choose = [&](TVolume*, bool defaultChecked, int preselect, TNoteLinkChoice& choice) {
      EXPECT_TRUE(defaultChecked) << c.name;
      preselected = preselect;
      choice.Verse = c.answer;
      choice.Default = true;
      return c.answer > 0;
    };
    EXPECT_EQ(EditOrInsertNoteLink(memo, c.unto, services), c.answer > 0) << c.name;
    EXPECT_EQ(preselected, c.preselected) << c.name;
    EXPECT_EQ(WideToUtf8(memo.Text), WideToUtf8(c.result)) << c.name;
    if (c.answer > 0) {
      EXPECT_EQ(memo.SelStart, c.resultSelStart) << c.name;
      EXPECT_EQ(memo.SelLength, c.resultSelLength) << c.name;
    }
  }
  FinalizeGlobals();
  core::lang::FinalizeUnit();
}
} // namespace

namespace {

// F2 in a Bible view (its footnote command) opens the editor on the verse's
// footnote; saving writes the footnote, never the verse note, and turns
// hidden footnotes on; a refused save keeps the text in the editor.
TEST_F(NotesEditorWindow, AFootnoteIsWrittenApartFromTheVerseNoteAndAFailedSaveKeepsIt) {
  Start();
  TfmBibleView* view = FForm->ActiveView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->OnEditFootNotes);
  ui::SetVerseNote(12, "verse note");
  view->SetFootNotesState(0);
  view->OnEditFootNotes(12);
  ASSERT_TRUE(Editor->Visible());
  EXPECT_EQ(Editor->OpenCode(), 2);
  EXPECT_EQ(Editor->Caption(), "Footnotes on " + GlobalUtils::FormatVerseRef(12, 1, 0));
  EXPECT_EQ(Editor->NoteText(), "");
  // While it is open, a second footnote command only says so.
  view->OnEditFootNotes(13);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], LangMessage("rc_msg_notes_finish_edit"));
  EXPECT_EQ(Editor->Caption(), "Footnotes on " + GlobalUtils::FormatVerseRef(12, 1, 0));
  Type(GreekAndLatin);
  Key(VK_F2);
  EXPECT_FALSE(Editor->Visible());
  EXPECT_EQ(ui::Footnote(12), GreekAndLatin);
  EXPECT_EQ(StoredNote(12), "verse note");
  EXPECT_EQ(ui::Footnote(13), "");
  EXPECT_NE(view->FootNotesState(), 0);

  // Opened again after a restart; then the store turns read-only.
  Restart();
  view = FForm->ActiveView();
  view->OnEditFootNotes(12);
  EXPECT_EQ(Editor->NoteText(), GreekAndLatin);
  Editor->Close();
  MakeReadOnly();
  Boxes.clear();
  view->OnEditFootNotes(12);
  ASSERT_TRUE(Editor->Visible());
  Type(" +");
  Editor->cmdSaveClick(Editor->cmdSave);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Boxes[0], Changed);
  EXPECT_TRUE(Editor->Visible());
  EXPECT_EQ(Editor->OpenCode(), 2);
  EXPECT_EQ(Editor->NoteText(), GreekAndLatin + " +");
  EXPECT_TRUE(Editor->NoteModified());
  EXPECT_EQ(ui::Footnote(12), GreekAndLatin);
}

// A Hebrew point typed where no Hebrew letter stands before it (the start
// of the text, after Latin words) is refused: the system's text shaping
// under Wine reads past its tables for it and ends the program. Points on
// letters are typed as usual.
TEST_F(NotesEditorWindow, AHebrewPointWithNoLetterBeforeItIsRefusedAndTheNoteStays) {
  Start();
  EditVerse(3);
  Editor->Show();
  PumpMessages();
  struct Case {
    const wchar_t* typed;
    const wchar_t* kept;
  } cases[] = {
      {L"\u05B0\u05BC\u05D1", L"\u05D1"},
      {L"Unsaved \u05B0\u05BC\u05D1\u05B0\u05BC", L"Unsaved \u05D1\u05B0\u05BC"},
      {L"Unsaved a\u05B0\u05BC", L"Unsaved a"},
      {L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA \u05D1\u05B8\u05BC\u05E8\u05B8\u05D0",
       L"\u05D1\u05B0\u05BC\u05E8\u05B5\u05D0\u05E9\u05B4\u05C1\u05D9\u05EA \u05D1\u05B8\u05BC\u05E8\u05B8\u05D0"},
  };
  for (const Case& c : cases)
    for (int round = 0; round < 5; ++round) {
      SendMessageW(Memo(), EM_SETSEL, 0, -1);
      SendMessageW(Memo(), WM_KEYDOWN, VK_DELETE, 0);
      for (const wchar_t* p = c.typed; *p; ++p) {
        SendMessageW(Memo(), WM_CHAR, *p, 0);
        PumpMessages();
      }
      EXPECT_EQ(Editor->NoteText(), WideToUtf8(c.kept)) << WideToUtf8(c.typed);
    }
  // Moved in from a page whose selection began between a letter and its
  // points: refused whole, with a beep, the note as it was.
  SendMessageW(Memo(), EM_SETSEL, 0, -1);
  SendMessageW(Memo(), WM_KEYDOWN, VK_DELETE, 0);
  Type("Moved: ");
  Editor->InsertText(WideToUtf8(L"\u05B0\u05BC\u05E8\u05B5\u05D0 \u05D1\u05B8"));
  PumpMessages();
  EXPECT_EQ(Editor->NoteText(), "Moved: ");
  EXPECT_TRUE(Editor->NoteModified());
  // Pasted with Ctrl+V: the same.
  Clipboard().Open();
  Clipboard().Clear();
  Clipboard().SetTextW(L"\u05B0\u05BC\u05E8\u05B5\u05D0");
  Clipboard().Close();
  SendMessageW(Memo(), EM_SETSEL, 0, -1);
  SendMessageW(Memo(), WM_KEYDOWN, VK_DELETE, 0);
  Type("Pasted: ");
  BYTE keys[256] = {};
  GetKeyboardState(keys);
  keys[VK_CONTROL] = 0x80;
  SetKeyboardState(keys);
  SendMessageW(Memo(), WM_KEYDOWN, 'V', 1);
  keys[VK_CONTROL] = 0;
  SetKeyboardState(keys);
  PumpMessages();
  EXPECT_EQ(Editor->NoteText(), "Pasted: ");
  Answer = IDNO;
  Editor->Close();
  // A stored note that holds such a point opens without it in the window,
  // but the editor gives the note back exactly, even after a change made
  // elsewhere in it.
  const std::string stored = WideToUtf8(L"Stored \u05B0\u05BC\u05D1\u05B0");
  ui::SetVerseNote(6, stored);
  EditVerse(6);
  Editor->Show();
  PumpMessages();
  EXPECT_EQ(Editor->NoteText(), stored);
  EXPECT_FALSE(Editor->NoteModified());
  Type(" more");
  PumpMessages();
  EXPECT_EQ(Editor->NoteText(), stored + " more");
  Answer = IDYES;
  Editor->Close();
  EXPECT_EQ(StoredNote(6), stored + " more");
}

// A stored note may hold a point with no letter before it (written before
// the edits refused such points): the window shows the note without it and
// the editor gives it back. F3 puts the verse link at the caret of the text
// shown, and takes nothing of the note away.
TEST_F(NotesEditorWindow, AVerseLinkGoesInAtTheCaretOfANoteThatHoldsBackAPoint) {
  Start();
  Editor->LinkServices = [] {
    TNoteLinkServices services;
    services.Choose = [](TVolume*, bool, int, TNoteLinkChoice& choice) {
      choice.Verse = 26097; // John 2:1
      return true;
    };
    return services;
  };
  const std::wstring link = L"<a href=v:26097>John 2:1</a>";
  const struct {
    const wchar_t* stored;
    int caret; // in the text the window shows
    std::wstring expected;
  } cases[] = {
      // The window shows " one two".
      {L"\u05B0 one two", 4, L"\u05B0 one" + link + L" two"},
      // ... "Stored \u05D1\u05B0".
      {L"Stored \u05B0\u05BC\u05D1\u05B0", 9, L"Stored \u05B0\u05BC\u05D1\u05B0" + link},
      // ... " see <a href=v:23147>Matthew 1:2</a> end": the link is edited.
      {L"\u05B0 see <a href=v:23147>Matthew 1:2</a> end", 25, L"\u05B0 see " + link + L" end"},
  };
  int verse = 60;
  for (const auto& c : cases) {
    ui::SetVerseNote(++verse, WideToUtf8(c.stored));
    EditVerse(verse);
    SendMessageW(Memo(), EM_SETSEL, WPARAM(c.caret), LPARAM(c.caret));
    Key(VK_F3);
    PumpMessages();
    EXPECT_EQ(Editor->NoteText(), WideToUtf8(c.expected)) << WideToUtf8(c.stored);
    EXPECT_TRUE(Editor->NoteModified());
    Answer = IDNO;
    Editor->Close();
  }
}

// Closing the program, or the end of the Windows session, while a note or
// a footnote is being written asks about it once, as the editor's own close
// does: Yes stores it, No drops it, Cancel keeps the program and the editor
// open with the text. The session's question may reach either window first.
TEST_F(NotesEditorWindow, ClosingTheProgramOrEndingTheSessionAsksAboutTheTextBeingWritten) {
  Start();
  FForm->HandleNeeded();
  Editor->HandleNeeded();
  const auto endSession = [](HWND window) {
    return SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF) != 0;
  };
  struct Way {
    const char* name;
    std::function<bool()> close; // true: the program may end
  };
  const Way ways[] = {
      {"the main window closed", [this] { return FForm->CloseQuery(); }},
      {"the session's end asked of the main window", [&] { return endSession(FForm->Handle()); }},
      {"the session's end asked of the editor, then the main window",
       [&] { return endSession(Editor->Handle()) && endSession(FForm->Handle()); }},
  };
  struct Answered {
    int answer;
    bool closes, stored;
  };
  const Answered answers[] = {{IDYES, true, true}, {IDNO, true, false}, {IDCANCEL, false, false}};
  int verse = 40;
  for (const Way& way : ways)
    for (bool footnote : {false, true})
      for (const Answered& a : answers) {
        const std::string name = std::string(way.name) + (footnote ? ", footnote" : ", note") + ", answer " +
                                 std::to_string(a.answer);
        ++verse;
        if (footnote) FForm->ActiveView()->OnEditFootNotes(verse);
        else EditVerse(verse);
        ASSERT_TRUE(Editor->Visible()) << name;
        Type("unsaved " + GreekAndLatin);
        Boxes.clear();
        Answer = a.answer;
        EXPECT_EQ(way.close(), a.closes) << name;
        EXPECT_EQ(Boxes, std::vector<std::string>{Changed}) << name;
        EXPECT_EQ(footnote ? ui::Footnote(verse) : StoredNote(verse), a.stored ? "unsaved " + GreekAndLatin : "")
            << name;
        EXPECT_EQ(Editor->Visible(), !a.closes) << name;
        if (!a.closes) {
          EXPECT_EQ(Editor->NoteText(), "unsaved " + GreekAndLatin) << name;
          EXPECT_TRUE(Editor->NoteModified()) << name;
          Answer = IDNO;
          Editor->Close();
        }
      }
  // An editor open on text not changed closes without a question.
  EditVerse(++verse);
  Boxes.clear();
  EXPECT_TRUE(FForm->CloseQuery());
  EXPECT_TRUE(Boxes.empty());
  EXPECT_FALSE(Editor->Visible());
  // A store that refuses the note: the error is told, and the program stays
  // open with the text in the editor.
  MakeReadOnly();
  EditVerse(++verse);
  Type("kept");
  Boxes.clear();
  Answer = IDYES;
  EXPECT_FALSE(FForm->CloseQuery());
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[0], Changed);
  EXPECT_TRUE(Editor->Visible());
  EXPECT_EQ(Editor->NoteText(), "kept");
  EXPECT_TRUE(Editor->NoteModified());
}

} // namespace

namespace {

// The pane's menu is the program's themed pop-up.
TCbCustomItem* MenuItemStarting(TPopupMenu* shown, const std::string& caption) {
  auto* menu = dynamic_cast<TCbxPopupMenu*>(shown);
  if (!menu) ADD_FAILURE() << "a plain menu";
  for (int i = 0; menu && i < menu->Items()->Count(); ++i)
    if (menu->Items()->Items(i)->Caption().rfind(caption, 0) == 0) return menu->Items()->Items(i);
  return nullptr;
}

// The pane's own commands: its menu (copy, paste into the open editor,
// select all), Ctrl with the wheel zooming, printing the page.
TEST_F(NotesEditorWindow, ThePanesMenuPastesTheSelectionIntoTheEditorAndCtrlWheelZooms) {
  Start();
  ui::SetVerseNote(3, GreekAndLatin);
  ui::SetVerseNote(4, "four");
  FForm->Show();
  EditVerse(4);
  Pane->ShowNotesPage(3, true);
  PumpMessages();
  std::vector<TPopupMenu*> shown;
  Pane->PopupMenu = [&shown](TPopupMenu* menu, TPoint) { shown.push_back(menu); };
  // Nothing selected: only "Select all" can be chosen. A right-button
  // release over the page opens the menu.
  SendMessageW(Pane->htmlNotes->PaintPanel()->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(10, 10));
  SendMessageW(Pane->htmlNotes->PaintPanel()->Handle(), WM_RBUTTONUP, 0, MAKELPARAM(10, 10));
  ASSERT_EQ(shown.size(), 1u);
  TPopupMenu* menu = shown[0];
  // With the Bible tree's pictures, as the program's other menus have theirs.
  ASSERT_NE(dynamic_cast<TCbxPopupMenu*>(menu), nullptr);
  EXPECT_EQ(dynamic_cast<TCbxPopupMenu*>(menu)->Images(), FForm->BibleTree->imgListBTree);
  EXPECT_NE(FForm->BibleTree->imgListBTree, nullptr);
  EXPECT_FALSE(MenuItemStarting(menu, LangMessage("rc_main_mnu_copy_selection"))->Enabled());
  EXPECT_FALSE(MenuItemStarting(menu, LangMessage("rc_main_mnu_moveto_notes_select"))->Enabled());
  MenuItemStarting(menu, LangMessage("rc_mnu_search_select_all"))->Click();
  menu = Pane->BuildNotesMenu();
  TCbCustomItem* paste = MenuItemStarting(menu, LangMessage("rc_main_mnu_moveto_notes_select"));
  ASSERT_TRUE(paste->Enabled());
  SendMessageW(Memo(), EM_SETSEL, static_cast<WPARAM>(-1), -1);
  paste->Click();
  EXPECT_NE(Editor->NoteText().find("four"), std::string::npos);
  EXPECT_NE(Editor->NoteText().find(GreekAndLatin), std::string::npos) << Editor->NoteText();
  EXPECT_TRUE(Editor->NoteModified());
  Editor->Hide();
  EXPECT_FALSE(MenuItemStarting(Pane->BuildNotesMenu(), LangMessage("rc_main_mnu_moveto_notes_select"))->Enabled());

  // Ctrl with the wheel zooms, within 6..24; the wheel alone does not.
  struct TWheel {
    TShiftState Shift;
    int Delta;
    int Size; // the font size after it
  };
  Pane->htmlNotes->SetDefFontSize(23);
  const TWheel wheels[] = {{0, 120, 23}, {ssCtrl, 120, 24}, {ssCtrl, 120, 24}, {ssCtrl, -120, 23}, {0, -120, 23}};
  for (const TWheel& w : wheels) {
    bool handled = false;
    Pane->htmlNotes->OnMouseWheel(Pane->htmlNotes, w.Shift, w.Delta, TPoint(0, 0), handled);
    EXPECT_EQ(handled, (w.Shift & ssCtrl) != 0);
    EXPECT_EQ(static_cast<int>(Pane->htmlNotes->DefFontSize()), w.Size);
  }

  TPrintedPages printed;
  Pane->actNotesPrint->Execute();
  EXPECT_EQ(printed.Offered, 1);
  EXPECT_EQ(printed.Sink.PageCount(), 1);
  FForm->Hide();
}

} // namespace

namespace {

// The mouse on a link of the preview shows the verses it names in the tip:
// a verse link in its own module (else the default one), another reference
// in the default module or, with Alt or Ctrl down, the current one.
TEST_F(NotesEditorWindow, TheMouseOnALinkOfThePreviewShowsItsVersesInTheTip) {
  Start();
  const auto module = [this](const char* file, const wchar_t* word) {
    testmodules::TModuleLayout layout;
    layout.Text = [word](int verse) { return std::wstring(word) + L" number " + std::to_wstring(verse); };
    const std::string path = testmodules::WriteModule(FProgram.File(file), layout);
    TIndexHeader header;
    BuildModuleIndex(path, header);
    return std::make_unique<TVolume>(path, mkWholeBible);
  };
  const auto alpha = module("alpha.ont", L"Alpha");
  const auto beta = module("beta.ont", L"Beta");
  Editor->DefaultModule = [&] { return alpha.get(); };
  Editor->CurrentModule = [&] { return beta.get(); };
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  tip->CursorPos = [] { return TPoint{10, 10}; };
  const std::string invalid = LangMessage("rc_hmsg_invalid_verse_link");
  struct TCase {
    std::string Link;
    bool AltOrCtrl;
    std::string Tip; // a text the tip holds; empty: the tip is hidden
  };
  const TCase cases[] = {
      {PageLinks::Verse(5, 0), false, "Alpha number 5"},
      {PageLinks::Verse(5, 0), true, "Alpha number 5"}, // a verse link keeps its module
      {GlobalUtils::FormatVerseRef(3, 1, 0), false, "Alpha number 3"},
      {GlobalUtils::FormatVerseRef(3, 1, 0), true, "Beta number 3"},
      {"v:0", false, invalid},
      {"", false, ""},
  };
  for (const TCase& c : cases) {
    Editor->htmlHotSpotCovered(c.Link, c.AltOrCtrl);
    if (c.Tip.empty()) EXPECT_EQ(tip->TipText(), "") << c.Link;
    else EXPECT_NE(tip->TipText().find(c.Tip), std::string::npos) << c.Link << " " << c.AltOrCtrl << ": " << tip->TipText();
  }
  // Text that names no verse leaves the tip as it was.
  Editor->htmlHotSpotCovered(PageLinks::Verse(7, 0), false);
  Editor->htmlHotSpotCovered("no reference here", false);
  EXPECT_NE(tip->TipText().find("Alpha number 7"), std::string::npos);
  SetToolTipForm(nullptr);
  delete tip;
}

} // namespace

namespace {

// Three Bible views, two on the chapter of the verse being noted and one
// elsewhere, each counting the pages its viewer parses.
class NoteMarksInViews : public NotesEditorWindow {
protected:
  void TearDown() override {
    delete Editor;
    Editor = nullptr;
    delete FForm;
    FForm = nullptr;
    FreeVolumeManager();
    NotesEditorWindow::TearDown();
  }
  void StartWithViews(const testmodules::TModuleLayout& layout = {}) {
    testsupport::WriteFileBytes(FProgram.File("config.ini"),
                                "[general]\r\ncheck.for.updates=0\r\ntheme=none\r\npos.Left=0\r\npos.Top=0\r\n"
                                "pos.Width=900\r\npos.Height=640\r\n");
    InitGlobals(FProgram.Path());
    uitest::OpenNotesStore(FProgram.File("user.edb"));
    testmodules::WriteModule(FProgram.File("gen.ont"), layout);
    CreateVolumeManager();
    NewForm();
    TVolume* module = VolumeManager->Volumes().at(0);
    FForm->MainView->ShowModuleVerse(1, module);
    FForm->actNewBibleView->Execute();
    FForm->actNewBibleView->Execute();
    ASSERT_EQ(FForm->Views().size(), 3u);
    FForm->Views()[2]->ShowModuleVerse(Exodus, module);
    FForm->SetActiveView(FForm->Views()[2]);
    for (size_t i = 0; i < 3; ++i)
      FForm->Views()[i]->html->OnParseBegin = [this, i](TObject*, std::string& text) {
        ++Parsed[i];
        Page[i] = text;
      };
  }
  // Which views parsed a page since the last call.
  std::vector<int> Reloaded() {
    std::vector<int> views;
    for (int i = 0; i < 3; ++i)
      if (Parsed[i] > 0) views.push_back(i);
    Parsed[0] = Parsed[1] = Parsed[2] = 0;
    return views;
  }
  // How many verses a view's page marks as noted (the cell closing each
  // noted verse's row), against the store's own answer for the chapter.
  int PageMarks(int view) const {
    const std::string cell = "<td bgcolor=#990000>";
    int count = 0;
    for (size_t at = Page[view].find(cell); at != std::string::npos; at = Page[view].find(cell, at + 1)) ++count;
    return count;
  }
  static int NotesIn(int first, int last) {
    int count = 0;
    for (int v = first; v <= last; ++v) count += StoredNote(v).empty() ? 0 : 1;
    return count;
  }
  void SaveInEditor(int verse, const std::string& typed) {
    EditVerse(verse);
    Reloaded();
    Type(typed);
    Editor->cmdSaveClick(Editor->cmdSave);
    ASSERT_FALSE(Editor->Visible());
  }

  static constexpr int Exodus = 1534;
  int Parsed[3] = {};
  std::string Page[3];
};

// Saving a note shows it in the pane; the Bible pages are parsed again only
// where the verse's mark came or went: every view that shows its chapter
// (not only the active one), none for a note merely edited, none elsewhere.
TEST_F(NoteMarksInViews, OnlyViewsShowingTheVersesChapterReloadAndOnlyWhenItsMarkChanges) {
  StartWithViews();
  ASSERT_FALSE(HasFailure());
  const int genesis5 = 5;
  SaveInEditor(genesis5, "first words");
  EXPECT_EQ(Reloaded(), (std::vector<int>{0, 1}));
  EXPECT_EQ(NotesIn(1, 31), 1);
  EXPECT_EQ(PageMarks(0), 1);
  EXPECT_EQ(PageMarks(1), 1);
  EXPECT_NE(Pane->htmlNotes->DocumentSource().find("first words"), std::string::npos);

  // An edit keeps the mark: the pane alone shows the new text.
  SaveInEditor(genesis5, " and more");
  EXPECT_EQ(Reloaded(), std::vector<int>{});
  EXPECT_EQ(StoredNote(genesis5), "first words and more");
  EXPECT_NE(Pane->htmlNotes->DocumentSource().find("first words and more"), std::string::npos);

  // A note on the third view's chapter, and a view that does not mark notes.
  FForm->Views()[1]->SetHighlightVersesWithNotes(false);
  SaveInEditor(Exodus + 2, "in Exodus");
  EXPECT_EQ(Reloaded(), std::vector<int>{2});
  EXPECT_EQ(PageMarks(2), NotesIn(Exodus, Exodus + 21));
  EXPECT_EQ(PageMarks(2), 1);
  SaveInEditor(genesis5 + 1, "second");
  EXPECT_EQ(Reloaded(), std::vector<int>{0});
  EXPECT_EQ(PageMarks(0), NotesIn(1, 31));
  EXPECT_EQ(PageMarks(0), 2);

  // Deleted from the pane: the mark goes.
  Answer = IDYES;
  Pane->ShowNotesPage(Exodus + 2, true);
  Reloaded();
  Pane->actNotesDeleteExecute(nullptr);
  EXPECT_EQ(StoredNote(Exodus + 2), "");
  EXPECT_EQ(Reloaded(), std::vector<int>{2});
  EXPECT_EQ(PageMarks(2), 0);
}

// A footnote in Greek and pointed Hebrew shows on the Bible page (a module
// of the system code page) as typed, under the verse and in a column of its
// own, each letter drawn from a font that has it.
TEST_F(NoteMarksInViews, AFootnoteInAnyScriptShowsOnThePageAsTyped) {
  testmodules::TModuleLayout shortVerses;
  shortVerses.Text = [](int verse) { return L"Verse " + std::to_wstring(verse) + L"."; };
  StartWithViews(shortVerses);
  ASSERT_FALSE(HasFailure());
  TfmBibleView* view = FForm->MainView;
  FForm->SetActiveView(view);
  FForm->SetWidth(1600); // room for the note in the picture
  FForm->Show();
  const std::string note = GreekAndLatin + " " + Hebrew;
  view->SetFootNotesState(0);
  view->OnEditFootNotes(12);
  ASSERT_TRUE(Editor->Visible());
  Type(note);
  Key(VK_F2);
  ASSERT_EQ(ui::Footnote(12), note);
  for (int state : {1, 2}) {
    SCOPED_TRACE(state);
    view->SetFootNotesState(state);
    view->ShowVerseIndex(12);
    PumpMessages();
    const std::wstring page = view->html->DocumentText();
    EXPECT_NE(page.find(Utf8ToWide(note)), std::wstring::npos) << "the page shows: " << WideToUtf8(page);
    EXPECT_EQ(glyphcheck::MissingGlyphs(view->html->Document()), "");
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(view->html->PaintPanel());
    SaveTestArtifact(*picture, state == 1 ? "footnote-greek-hebrew-below" : "footnote-greek-hebrew-beside");
  }
}

} // namespace
