// The notes pane: the links of its pages read as the dispatcher reads them,
// the pane following the verse with its history of 30 pages, notes written
// through the editor kept in the store (and, when the store refuses them,
// kept in the editor with the error shown), deleting, and the links run
// (the format links by a click where the page shows them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>

#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "html/HtLayout.h"
#include "html/HtView.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/TabControls.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/ScreenCopy.h"
#include "tests/ScriptSamples.h"
#include "tests/TestSupport.h"
#include "tests/ui/MainWindowTesting.h"
#include "tests/core/modules/ModuleGenerator.h"
#include "tests/ui/NotesStoreHelpers.h"
#include "commandbars/CbItem.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxStatusBar.h"
#include "themes/RegisterUnits.h"
#include "platform/gui/TreeView.h"
#include "controls/XcRollOut.h"
#include "controls/XcTreeView.h"
#include "ui/navigation/BibleTree.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/notes/CategoriesPane.h"
#include "ui/notes/CategoryStore.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/VerseTooltip.h"
#include "ui/mainwindow/MainForm.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "ui/notes/NotesPane.h"
#include "ui/notes/SubjectStore.h"
#include "ui/notes/VerseNoteStore.h"

namespace {

TEST(NotesLinks, LinksReadAsTheDispatcherReadsThem) {
  using K = TNotesLink;
  struct Case {
    const char* link;
    K::TKind kind;
    const char* command;
    int number;
  } cases[] = {
      {"#top", K::lkAnchor, "", 0},
      {"v:kjv:23", K::lkVerse, "", 0},
      {"John 3:16", K::lkReference, "", 0},
      {"Cmd:viewCh:3", K::lkReference, "", 0}, // the prefix is compared as written
      {"cmd:cmdEditNotes", K::lkCommand, "cmdEditNotes", 0},
      {"cmd:CMDEDITNOTES", K::lkCommand, "cmdEditNotes", 0}, // names without regard to case
      {"cmd:formatHtml", K::lkCommand, "formatHtml", 0},
      {"cmd:viewNote:17", K::lkCommand, "viewNote", 17},
      {"cmd:VIEWNOTE:31102", K::lkCommand, "viewNote", 31102},
      {"cmd:viewCh:1189", K::lkCommand, "viewCh", 1189},
      {"cmd:viewSubj:5", K::lkCommand, "viewSubj", 5},
      {"cmd:addSubBk:66", K::lkCommand, "addSubBk", 66},
      {"cmd:viewNote", K::lkNone, "", 0},   // no number: ignored
      {"cmd:viewNote:", K::lkNone, "", 0},
      {"cmd:viewNote:abc", K::lkNone, "", 0}, // typed by the user into a note
      {"cmd:viewNote:12x", K::lkNone, "", 0},
      {"cmd:viewNote:99999999999999", K::lkNone, "", 0},
      {"cmd:cmdEditNotesX", K::lkNone, "", 0},
      {"cmd:", K::lkNone, "", 0},
      {"", K::lkNone, "", 0},
  };
  for (const Case& c : cases) {
    const TNotesLink parsed = ParseNotesLink(c.link);
    EXPECT_EQ(parsed.Kind, c.kind) << c.link;
    EXPECT_EQ(parsed.Command, c.command) << c.link;
    EXPECT_EQ(parsed.Number, c.number) << c.link;
  }
}

// The editor as a test drives it: it shows what it is given and hands back
// what the "user" typed.
class FakeEditor : public INoteEditor {
public:
  bool Visible = false;
  bool Saved = false;
  bool Modified = false;
  std::string Text;
  std::wstring Caption;
  int Code = 0, Data = 0, Opened = 0;
  uint8_t Format = 0;
  bool EditorVisible() override { return Visible; }
  void OpenEditor(const std::string& text, uint8_t format, const std::wstring& caption, int code, int data,
                  bool modified) override {
    Format = format;
    Data = data;
    Visible = true;
    Text = text;
    Caption = caption;
    Code = code;
    Modified = modified;
    ++Opened;
  }
  std::string EditorText() override { return Text; }
  bool EditorSaved() override { return Saved; }
  // The user types text and presses Save (or closes without saving).
  void Close(TNotesPane& pane, const std::string& text, bool save) {
    Text = text;
    Saved = save;
    Visible = false;
    pane.NotesEditorClosed(Code, Data);
  }
};

class NotesPaneWindow : public MainWindowFixture {
protected:
  void Start(bool withModule = false) {
    StartProgram("theme=none\r\npos.Left=0\r\npos.Top=0\r\npos.Width=900\r\npos.Height=640\r\n");
    if (withModule) {
      testmodules::TModuleLayout layout;
      testmodules::WriteModule(FProgram.File("gen.ont"), layout);
      CreateVolumeManager();
    }
    OpenStore();
    NewForm();
  }
  void NewForm() {
    MainWindowFixture::NewForm();
    Pane = FForm->NotesPane;
    Pane->Editor = &Editor;
  }
  // Another program holds the store: this one opens it read only.
  void MakeReadOnly() { OpenStore(true); }
  static std::string StoredNote(int verse) {
    uint8_t format = 0;
    return ui::VerseNote(verse, format);
  }
  std::string Page() const { return Pane->htmlNotes->DocumentSource(); }

  TNotesPane* Pane = nullptr;
  FakeEditor Editor;
};

TEST_F(NotesPaneWindow, APaneAtTheBottomShowsTheVersesNoteOrAnAddLink) {
  Start();
  ASSERT_EQ(Pane->dckpnlNotes->Parent(), FForm->mdckBottom);
  // Docked above the status bar, which stays the window's bottom line.
  FForm->Show();
  PumpMessages();
  EXPECT_GT(FForm->mdckBottom->Height(), 40);
  EXPECT_LE(FForm->mdckBottom->Top() + FForm->mdckBottom->Height(), FForm->stBar->Top());
  EXPECT_EQ(FForm->stBar->Top() + FForm->stBar->Height(), FForm->ClientHeight());
  ui::SetVerseNote(3, "In the beginning: light.");
  Pane->ShowNotesPage(3, false);
  EXPECT_EQ(Pane->NotesVerse(), 3);
  EXPECT_NE(Page().find("In the beginning: light."), std::string::npos) << Page();
  Pane->ShowNotesPage(4, false);
  EXPECT_EQ(Pane->CurrentNoteText(), "");
  EXPECT_NE(Page().find("cmd:cmdEditNotes"), std::string::npos) << Page();
  // Outside the Bible nothing changes.
  for (int verse : {0, -5, 31103}) {
    Pane->ShowNotesPage(verse, true);
    EXPECT_EQ(Pane->NotesVerse(), 4);
  }
}

TEST_F(NotesPaneWindow, TheHistoryKeepsThirtyPagesAndAppendsNewPagesAtItsEnd) {
  Start();
  for (int verse = 1; verse <= 40; ++verse) ui::SetVerseNote(verse, "note " + std::to_string(verse));
  for (int verse = 1; verse <= 31; ++verse) Pane->ShowNotesPage(verse, false);
  ASSERT_EQ(Pane->History().size(), 30u); // the first page dropped
  EXPECT_EQ(Pane->History().front().Id, 2);
  EXPECT_EQ(Pane->History().back().Id, 31);
  EXPECT_EQ(Pane->History().back().Caption, AnsiToWide(GlobalUtils::FormatVerseRef(31, 1, 0)));
  Pane->ShowNotesPage(31, false); // the same verse again: nothing
  Pane->ShowNotesPage(31, true);  // the same page: not appended again
  EXPECT_EQ(Pane->History().size(), 30u);
  Pane->ShowNotesPage(500, false); // no note there: not a page of the history
  EXPECT_EQ(Pane->History().size(), 30u);

  EXPECT_TRUE(Pane->actNotesHistoryBack->Enabled());
  EXPECT_FALSE(Pane->actNotesHistoryNext->Enabled());
  Pane->actNotesHistoryBack->Execute();
  Pane->actNotesHistoryBack->Execute();
  EXPECT_EQ(Pane->NotesVerse(), 29);
  EXPECT_NE(Page().find("note 29"), std::string::npos);
  EXPECT_TRUE(Pane->actNotesHistoryNext->Enabled());
  Pane->ShowNotesPage(35, false); // a new page goes after every entry
  ASSERT_EQ(Pane->History().size(), 30u);
  EXPECT_EQ(Pane->History().back().Id, 35);
  EXPECT_EQ(Pane->History()[28].Id, 31); // the pages ahead stay, before it
  Pane->actNotesHistoryBack->Execute();
  EXPECT_EQ(Pane->NotesVerse(), 31);
}

TEST_F(NotesPaneWindow, ANoteWrittenInTheEditorIsStoredShownAndThereAfterARestart) {
  Start();
  const std::string text = "Greek \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 and caf\xC3\xA9 cr\xC3\xA8me";
  Pane->ShowNotesPage(1534, false);
  Pane->actNotesEdit->Execute();
  ASSERT_TRUE(Editor.Visible);
  EXPECT_EQ(Editor.Code, 1);
  EXPECT_EQ(Editor.Text, "");
  EXPECT_NE(Editor.Caption.find(AnsiToWide(GlobalUtils::FormatVerseRef(1534, 1, 0))), std::wstring::npos);
  // A second edit while the editor is open only says so.
  Pane->actNotesEdit->Execute();
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_notes_finish_edit")});
  EXPECT_EQ(Editor.Opened, 1);
  // Closing without Save stores nothing.
  Editor.Close(*Pane, "not this", false);
  EXPECT_EQ(StoredNote(1534), "");
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, text, true);
  EXPECT_EQ(StoredNote(1534), text);
  EXPECT_EQ(Pane->CurrentNoteText(), text);
  EXPECT_NE(Page().find("caf"), std::string::npos);

  // The store keeps it: a new window (and a store opened again) shows it.
  uitest::FreeNotesStore();
  uitest::OpenNotesStore(FProgram.File("user.edb"));
  NewForm();
  Pane->ShowNotesPage(1534, false);
  EXPECT_EQ(Pane->CurrentNoteText(), text);

  // A blank text removes the note.
  Pane->actNotesEdit->Execute();
  EXPECT_EQ(Editor.Text, text);
  Editor.Close(*Pane, "", true);
  EXPECT_EQ(StoredNote(1534), "");
  EXPECT_NE(Page().find("cmd:cmdEditNotes"), std::string::npos);
}

TEST_F(NotesPaneWindow, ANoteTheStoreRefusesStaysInTheEditorWithTheErrorShown) {
  Start();
  ui::SetVerseNote(10, "old");
  MakeReadOnly();
  NewForm();
  Pane->ShowNotesPage(10, false);
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "new words, not to be lost", true);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0], LangMessage("rc_msg_notes_save_failRO"));
  // Back in the editor, marked as changed, for the user to save later or copy.
  EXPECT_TRUE(Editor.Visible);
  EXPECT_TRUE(Editor.Modified);
  EXPECT_EQ(Editor.Text, "new words, not to be lost");
  EXPECT_EQ(Editor.Code, 1);
  EXPECT_EQ(StoredNote(10), "old");
  EXPECT_NE(Page().find("old"), std::string::npos);

  // Deleting is refused the same way and keeps the note.
  Editor.Visible = false;
  Boxes.clear();
  Pane->actNotesDelete->Execute();
  EXPECT_EQ(Boxes.size(), 2u); // the question, then the refusal
  EXPECT_EQ(Boxes.back(), LangMessage("rc_msg_notes_delete_failRO"));
  EXPECT_EQ(StoredNote(10), "old");
}

// The Bible tree marks the books that hold notes: on the screen, a book
// gets its mark as soon as the editor saves its first note, and loses it as
// soon as its last note is deleted, with nothing else done to the tree.
TEST_F(NotesPaneWindow, TheBibleTreesMarksFollowANoteSavedOrDeletedAtOnce) {
  Start(true);
  TBibleTree* tree = FForm->BibleTree->bTree;
  if (!tree->Items()->GetFirstNode()) tree->Rebuild(2, true);
  FForm->Show();
  SetWindowPos(FForm->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  TTreeNode* exodus = tree->Items()->GetFirstNode()->GetNextSibling();
  ASSERT_NE(exodus, nullptr);
  tree->SetSelected(tree->Items()->GetFirstNode());
  exodus->MakeVisible();
  const TRect label = exodus->DisplayRect(true);
  const int exodus1_6 = GlobalUtils::ChapterFirstVerse(BookStartChapters[2]) + 5;
  // Exodus's label on the screen in the Old Testament's mark colour, once
  // the window has shown what it was asked to paint.
  const auto marked = [&] {
    PumpUntil([] { return false; }, 300);
    std::unique_ptr<TBitmap> screen = ScreenCopyOf(tree);
    return !ColorBox(*screen, label, RGB(0, 102, 0)).IsEmpty();
  };
  ASSERT_FALSE(marked()) << "no note yet";
  Pane->ShowNotesPage(exodus1_6, false);
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "Exodus note", true);
  ASSERT_EQ(StoredNote(exodus1_6), "Exodus note");
  EXPECT_TRUE(marked()) << "the note just saved";
  Answer = IDYES;
  Pane->actNotesDelete->Execute();
  ASSERT_EQ(StoredNote(exodus1_6), "");
  EXPECT_FALSE(marked()) << "its only note deleted";
  // A footnote counts when the tree marks footnotes.
  FForm->BibleTree->cmdTreeHighlightFootNotes->SetChecked(true);
  FForm->BibleTree->cmdTreeHighlightVerseNotes->SetChecked(false);
  tree->Invalidate();
  ASSERT_FALSE(marked());
  Pane->EditFootnote(exodus1_6);
  Editor.Close(*Pane, "Exodus footnote", true);
  EXPECT_TRUE(marked()) << "the footnote just saved";
  SetWindowPos(FForm->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  FForm->Hide();
}

TEST_F(NotesPaneWindow, DeletingAsksFirst) {
  Start();
  ui::SetVerseNote(12, "twelve");
  Pane->ShowNotesPage(12, false);
  Answer = IDNO;
  Pane->actNotesDelete->Execute();
  EXPECT_EQ(StoredNote(12), "twelve");
  Answer = IDYES;
  Pane->actNotesDelete->Execute();
  EXPECT_EQ(StoredNote(12), "");
  EXPECT_EQ(Pane->CurrentNoteText(), "");
  Boxes.clear();
  Pane->actNotesDelete->Execute(); // nothing left to delete: no question
  EXPECT_TRUE(Boxes.empty());
}

TEST_F(NotesPaneWindow, LinksMoveTheViewAndTheNotes) {
  Start(true);
  ui::SetVerseNote(1000, "a thousand");
  NewForm(); // the noted verses are listed when the window is made
  TfmBibleView* view = FForm->ActiveView();
  Pane->HotSpotClick("cmd:viewNote:1000", false, false);
  EXPECT_EQ(Pane->NotesVerse(), 1000);
  EXPECT_EQ(view->CurrentRef().Verse, 1000);
  ASSERT_GE(Pane->cmbAllNotes->ItemIndex(), 0);
  EXPECT_EQ(Pane->cmbAllNotes->Strings()->ObjectInt(Pane->cmbAllNotes->ItemIndex()), 1000);
  EXPECT_FALSE(Editor.Visible);
  Pane->HotSpotClick("cmd:viewNote:1000", true, true); // Ctrl-click also edits
  EXPECT_TRUE(Editor.Visible);
  Editor.Visible = false;
  // A verse without a note (a link to a note deleted since): nothing new,
  // not even with Ctrl.
  for (bool ctrl : {false, true}) {
    Pane->HotSpotClick("cmd:viewNote:2000", ctrl, ctrl);
    EXPECT_EQ(Pane->NotesVerse(), 1000) << ctrl;
    EXPECT_EQ(view->CurrentRef().Verse, 1000) << ctrl;
    EXPECT_EQ(Pane->cmbAllNotes->ItemIndex(), -1) << ctrl;
    EXPECT_FALSE(Editor.Visible) << ctrl;
  }

  const struct {
    const char* link;
    int verse; // where the view goes; 0: it stays
  } cases[] = {
      {"cmd:viewCh:2", 32},   // Genesis 2 begins at verse 32
      {"cmd:viewCh:0", 0},    // no such chapter
      {"cmd:viewCh:1190", 0},
      {"v:gen:1534", 1534},   // the module of the link (found without case)
      {"v:none:33", 33},      // no such module: the default one
      {"v:gen:0", 0},
      {"cmd:viewNote:abc", 0},
      {"#anchor", 0},
  };
  for (const auto& c : cases) {
    view->ShowVerseIndex(5);
    Pane->HotSpotClick(c.link, false, false);
    EXPECT_EQ(view->CurrentRef().Verse, c.verse ? c.verse : 5) << c.link;
  }
  // A plain reference in a note.
  view->ShowVerseIndex(5);
  Pane->HotSpotClick(GlobalUtils::FormatVerseRef(1534, 1, 0), false, true);
  EXPECT_EQ(view->CurrentRef().Verse, 1534);

  // The pane follows the verse the view shows.
  view->ShowVerseIndex(1000);
  EXPECT_EQ(Pane->NotesVerse(), 1000);
  FForm->Show();
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(FForm);
  SaveTestArtifact(*picture, "main-window-notes-pane");
}

// The links of the page as the screen shows them, left to right from
// column fromX: the boxes of the columns inked in the link colour
// (underlines run on under a link's blanks, so a gap of more than a few
// columns ends one).
std::vector<TRect> LinksFrom(THtmlView* html, int fromX) {
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(html->PaintPanel());
  const TColor ink = html->DefHotSpotColor();
  std::vector<TRect> links;
  int gap = 0;
  for (int x = fromX; x < picture->Width(); ++x) {
    int top = -1, bottom = -1;
    for (int y = 0; y < picture->Height(); ++y)
      if (BitmapPixel(*picture, x, y) == ink) {
        if (top < 0) top = y;
        bottom = y + 1;
      }
    if (top < 0) {
      ++gap;
      continue;
    }
    if (links.empty() || gap > 3) links.push_back(TRect{x, top, x + 1, bottom});
    TRect& link = links.back();
    link.Right = x + 1;
    link.Top = std::min(link.Top, top);
    link.Bottom = std::max(link.Bottom, bottom);
    gap = 0;
  }
  return links;
}

TEST_F(NotesPaneWindow, AClickOnAFormatLinkSetsTheNotesFormatAndOpensNoEditor) {
  Start();
  // A verse link alone is not told apart as HTML: the note shows as text
  // until the reader asks for HTML.
  const std::string note = "<a href=v:2>Genesis 1:2</a>";
  ui::SetVerseNote(3, note);
  FForm->Show();
  Pane->ShowNotesPage(3, true);
  PumpMessages();
  const struct {
    int link;             // which link of the heading is clicked, from the left
    uint8_t format;       // the format stored afterwards (0 is told apart again: 3, text)
    const char* offered;  // the format links the page offers then
  } cases[] = {
      {0, 2, "formatText formatAuto"}, // [Format as html]
      {0, 1, "formatHtml formatAuto"}, // [Format as text]
      {1, 3, "formatHtml"},            // [Auto detect]
  };
  for (const auto& c : cases) {
    const std::vector<TRect> links = LinksFrom(Pane->htmlNotes, Pane->htmlNotes->PaintPanel()->Width() / 2);
    ASSERT_GT(links.size(), static_cast<size_t>(c.link)) << Page();
    const TRect& r = links[static_cast<size_t>(c.link)];
    PostClick(Pane->htmlNotes->PaintPanel(), TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
    uint8_t format = 0;
    EXPECT_TRUE(PumpUntil([&] { return ui::VerseNote(3, format), format == c.format; })) << c.offered;
    std::string offered;
    for (const char* link : {"formatText", "formatHtml", "formatAuto"})
      if (Page().find(std::string("cmd:") + link + ">") != std::string::npos)
        offered += std::string(offered.empty() ? "" : " ") + link;
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(Editor.Opened, 0) << c.offered;
    EXPECT_EQ(StoredNote(3), note);
  }
}

// Resting on a verse link of a note shows the verses in the tooltip: a
// "v:" link's own module or the default one, a reference typed as a link
// in the default module, Alt or Ctrl the current module; a link that names
// no verse says so, another link shows nothing, and leaving hides the tip.
TEST_F(NotesPaneWindow, RestingOnAVerseLinkShowsItsVersesInTheTip) {
  StartProgram("theme=none\r\npos.Left=0\r\npos.Top=0\r\npos.Width=900\r\npos.Height=640\r\n");
  testmodules::TModuleLayout first, second;
  first.Text = [](int v) { return L"first text " + std::to_wstring(v) + L" ends"; };
  second.Text = [](int v) { return L"second text " + std::to_wstring(v) + L" ends"; };
  testmodules::WriteModule(FProgram.File("a.ont"), first);
  testmodules::WriteModule(FProgram.File("b.ont"), second);
  CreateVolumeManager();
  OpenStore();
  NewForm();
  ASSERT_EQ(VolumeManager->Volumes().size(), 2u);
  TVolume* a = VolumeManager->Volumes()[0];
  TVolume* b = VolumeManager->Volumes()[1];
  auto* tip = new TToolTipForm(nullptr);
  SetToolTipForm(tip);
  FForm->SetDefaultVolume(a);
  TVsRef ref;
  ref.Verse = 1;
  FForm->ViewChanged(FForm->ActiveView(), ref, b, vtSingle); // b is the current module
  ASSERT_EQ(FForm->CurrentVolume(), b);
  const struct {
    std::string link;
    bool altOrCtrl;
    const char* shown; // in the tip; null: the text of a link to no verse
  } cases[] = {
      {"v:5", false, "first text 5 ends"},
      {"v:" + b->Id() + ":7", false, "second text 7 ends"},
      {"v:5", true, "second text 5 ends"},
      {"Genesis 1:9", false, "first text 9 ends"},
      {"Genesis 1:9", true, "second text 9 ends"},
      {"v:abc", false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link + (c.altOrCtrl ? " with Ctrl" : ""));
    Pane->HotSpotCovered("", false);
    ASSERT_EQ(tip->TipText(), "");
    Pane->HotSpotCovered(c.link, c.altOrCtrl);
    if (c.shown) EXPECT_NE(tip->TipText().find(c.shown), std::string::npos) << tip->TipText();
    else EXPECT_EQ(tip->TipText(), LangMessage("rc_hmsg_invalid_verse_link"));
  }
  // The tip over a link to no verse, as the reader sees it: a red line that
  // says the link is invalid, and under it, not red, where to correct it.
  {
    Pane->HotSpotCovered("v:abc", false);
    const std::wstring said = tip->html->DocumentText();
    const size_t invalid = said.find(L"The link you have defined is invalid.");
    const size_t correct = said.find(L"You can correct it from the edit-notes window");
    EXPECT_NE(invalid, std::wstring::npos) << WideToUtf8(said);
    EXPECT_NE(correct, std::wstring::npos) << WideToUtf8(said);
    EXPECT_LT(invalid, correct) << WideToUtf8(said);
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(tip->html);
    SaveTestArtifact(*picture, "notes-tip-invalid-link");
    // The red ink, and the other ink (neither red nor the tip's ground).
    const TColor ground = BitmapPixel(*picture, 0, 0);
    const TRect red = ColorBox(*picture, TRect{0, 0, picture->Width(), picture->Height()}, clRed);
    TRect other{picture->Width(), picture->Height(), 0, 0};
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x) {
        const TColor c = BitmapPixel(*picture, x, y);
        if (c == ground || c == clRed) continue;
        other = TRect{std::min(other.Left, x), std::min(other.Top, y), std::max(other.Right, x + 1),
                      std::max(other.Bottom, y + 1)};
      }
    ASSERT_FALSE(red.IsEmpty()) << "no red in the tip";
    ASSERT_FALSE(other.IsEmpty()) << "nothing but red in the tip";
    EXPECT_LE(red.Bottom, other.Top) << "the red line is not above the other";
  }
  // Other links show nothing.
  Pane->HotSpotCovered("", false);
  Pane->HotSpotCovered("cmd:formatText", false);
  EXPECT_EQ(tip->TipText(), "");

  // Through the mouse, on a note written as HTML; leaving the link hides the tip.
  ui::SetVerseNote(3, "<p><a href=v:5>Genesis 1:5</a></p>");
  ui::SetVerseNoteFormat(3, 2);
  FForm->Show();
  Pane->ShowNotesPage(3, true);
  PumpMessages();
  const std::vector<TRect> links = LinksFrom(Pane->htmlNotes, 0);
  ASSERT_FALSE(links.empty()) << Page();
  const TRect& r = links[0];
  PostMouseMove(Pane->htmlNotes->PaintPanel(), TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
  EXPECT_TRUE(PumpUntil([&] { return tip->TipText().find("first text 5 ends") != std::string::npos; }))
      << tip->TipText();
  PostMouseMove(Pane->htmlNotes->PaintPanel(), TPoint(r.Right + 200, r.Bottom + 40));
  EXPECT_TRUE(PumpUntil([&] { return tip->TipText().empty(); })) << tip->TipText();
  SetToolTipForm(nullptr);
  delete tip;
}

// A Ctrl-click is Ctrl held at the press: a link to a noted verse then also
// opens the editor, even when Ctrl was let go before the release; a press
// without Ctrl only shows the note.
TEST_F(NotesPaneWindow, ACtrlClickIsCtrlHeldAtThePress) {
  Start();
  ui::SetVerseNote(3, "the third");
  ui::SetVerseNote(4, "<p><a href=cmd:viewNote:3>the note of verse 3</a></p>");
  ui::SetVerseNoteFormat(4, 2);
  NewForm(); // lists the noted verses
  FForm->Show();
  for (const WPARAM keys : {WPARAM(0), WPARAM(MK_CONTROL)}) {
    SCOPED_TRACE(keys ? "Ctrl at the press" : "no key");
    Pane->ShowNotesPage(4, true);
    PumpMessages();
    Editor.Opened = 0;
    const std::vector<TRect> links = LinksFrom(Pane->htmlNotes, 0);
    ASSERT_FALSE(links.empty()) << Page();
    const LPARAM at = MAKELPARAM((links[0].Left + links[0].Right) / 2, (links[0].Top + links[0].Bottom) / 2);
    HWND panel = Pane->htmlNotes->PaintPanel()->Handle();
    PostMessageW(panel, WM_LBUTTONDOWN, MK_LBUTTON | keys, at);
    PostMessageW(panel, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(PumpUntil([&] { return Pane->NotesVerse() == 3; })) << Page();
    PumpMessages();
    EXPECT_EQ(Editor.Opened, keys ? 1 : 0);
  }
}

// ---- Subjects ------------------------------------------------------------------------------

// The answers a user types into the input boxes, in turn; none left is Cancel.
struct ScriptedInput {
  std::vector<std::wstring> Answers;
  std::vector<std::wstring> Asked; // the text each box started with
  bool operator()(const std::string&, const std::string&, std::wstring& value) {
    Asked.push_back(value);
    if (Answers.empty()) return false;
    value = Answers.front();
    Answers.erase(Answers.begin());
    return true;
  }
};

TEST_F(NotesPaneWindow, SubjectsAreCreatedEditedRenamedAndDeletedInTheStore) {
  Start();
  auto input = std::make_shared<ScriptedInput>();
  Pane->InputQuery = [input](const std::string& c, const std::string& p, std::wstring& v) { return (*input)(c, p, v); };
  Pane->tabSubWChange(1);
  EXPECT_EQ(Pane->Mode(), 1);
  EXPECT_NE(Page().find("cmd:cmdSubNew"), std::string::npos) << Page(); // the index page
  // A blank title asks again without a word; a title in the list asks again with one.
  input->Answers = {L"  ", L"Grace"};
  Pane->HotSpotClick("cmd:cmdSubNew", false, false);
  EXPECT_TRUE(Boxes.empty());
  input->Answers = {L"Grace", L"Faith"};
  Pane->actSubNew->Execute();
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_new_subject_exists")});
  EXPECT_EQ(input->Asked.back(), L""); // every box starts empty
  EXPECT_EQ(Pane->SubjectItems(), (std::vector<std::wstring>{L"Faith", L"Grace"}));
  ASSERT_EQ(Pane->SubjectIndex(), 0);
  EXPECT_NE(Page().find("Faith"), std::string::npos);
  input->Answers.clear();
  Pane->actSubNew->Execute(); // Cancel
  EXPECT_EQ(Pane->SubjectItems().size(), 2u);

  // Notes on the subject through the editor.
  const int faith = Pane->SubjectIds()[0];
  Pane->actSubEdit->Execute();
  ASSERT_TRUE(Editor.Visible);
  EXPECT_EQ(Editor.Code, 103);
  const std::string text = "\xCF\x80\xCE\xAF\xCF\x83\xCF\x84\xCE\xB9\xCF\x82, na\xC3\xAFve";
  // While its notes are open it can be neither renamed nor deleted.
  Boxes.clear();
  Pane->actSubRename->Execute();
  Pane->actSubDelete->Execute();
  EXPECT_EQ(Boxes, (std::vector<std::string>{LangMessage("rc_msg_no_rename_subject_now"),
                                             LangMessage("rc_msg_no_delete_subject_now")}));
  Editor.Close(*Pane, text, true);
  uint8_t format = 0;
  EXPECT_EQ(ui::SubjectComments(faith, format), text);
  EXPECT_NE(Page().find("na"), std::string::npos);

  // Renaming to a blank title asks again without a word, from the title
  // there is, as a new subject's blank title does; the store keeps it.
  Boxes.clear();
  input->Answers = {L"", L"   "};
  Pane->actSubRename->Execute(); // Cancel at the third box
  EXPECT_TRUE(Boxes.empty()) << Boxes.front();
  EXPECT_EQ(std::vector<std::wstring>(input->Asked.end() - 3, input->Asked.end()),
            (std::vector<std::wstring>{L"Faith", L"Faith", L"Faith"}));
  EXPECT_EQ(Pane->SubjectItems()[0], L"Faith");
  EXPECT_EQ(ui::ListSubjects('G').at(0).Title, L"Faith");

  // Renaming: its own title and another subject's count as taken.
  Boxes.clear();
  input->Answers = {L"Faith", L"Grace", L"Hope"};
  Pane->actSubRename->Execute();
  EXPECT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(input->Asked[input->Asked.size() - 3], L"Faith"); // starts with the current title
  EXPECT_EQ(Pane->SubjectItems()[0], L"Hope");
  std::vector<std::wstring> stored;
  for (const ui::TSubjectRow& row : ui::ListSubjects('G')) stored.push_back(row.Title);
  EXPECT_EQ(stored, (std::vector<std::wstring>{L"Grace", L"Hope"}));

  // Deleting asks first, No being the safe answer.
  Answer = IDNO;
  Pane->actSubDelete->Execute();
  EXPECT_EQ(ui::ListSubjects('G').size(), 2u);
  Answer = IDYES;
  Pane->actSubDelete->Execute();
  EXPECT_EQ(ui::ListSubjects('G').size(), 1u);
  EXPECT_EQ(Pane->SubjectItems(), std::vector<std::wstring>{L"Grace"});
}

TEST_F(NotesPaneWindow, ChapterNotesAreTitledByTheirNumberAndListedByTheirReference) {
  Start();
  Pane->tabSubWChange(2);
  Pane->HotSpotClick("cmd:addSubCh:1", false, false);
  const std::vector<ui::TSubjectRow> rows = ui::ListSubjects('C');
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Title, L"         1"); // nine blanks and the number
  EXPECT_EQ(Pane->SubjectItems(), std::vector<std::wstring>{AnsiToWide(GlobalUtils::FormatChapterRef(1))});
  EXPECT_TRUE(Editor.Visible); // opened on the new notes
  EXPECT_EQ(Editor.Code, 203);
  Editor.Close(*Pane, "The creation.", true);
  Pane->HotSpotClick("cmd:addSubCh:1190", false, false); // no such chapter
  EXPECT_EQ(ui::ListSubjects('C').size(), 1u);
  // A chapter without notes selects nothing: the tab's last subject shows.
  Pane->HotSpotClick("cmd:viewSubCh:5", false, false);
  EXPECT_NE(Page().find("The creation."), std::string::npos) << Page();
  Pane->tabSubWChange(3);
  Pane->HotSpotClick("cmd:addSubBk:66", false, false);
  EXPECT_EQ(ui::ListSubjects('B').at(0).Title, L"        66");
  EXPECT_EQ(Editor.Code, 303);
}

// The display position of the first whole number n on the page after the
// text after (a book's name): -1 when there is none.
int NumberAfterText(THtmlView* html, const std::wstring& after, int n) {
  const std::wstring digits = std::to_wstring(n);
  bool seen = false;
  for (const TSection* s : html->Layout().Sections()) {
    const std::wstring& buff = s->Buff;
    size_t from = 0;
    if (!seen) {
      from = buff.find(after);
      if (from == std::wstring::npos) continue;
      seen = true;
      from += after.size();
    }
    for (size_t i = from; i < buff.size(); ++i) {
      if (!iswdigit(buff[i]) || (i > 0 && iswdigit(buff[i - 1]))) continue;
      size_t end = i;
      while (end < buff.size() && iswdigit(buff[end])) ++end;
      if (buff.compare(i, end - i, digits) == 0) return html->Layout().BoxOf(s)->FirstPos + static_cast<int>(i);
    }
  }
  return -1;
}

// The words of a text (blanks, no-break spaces and line ends between them).
std::vector<std::wstring> Words(const std::wstring& text) {
  std::vector<std::wstring> words;
  std::wstring word;
  for (wchar_t c : text + L" ") {
    if (c == L' ' || c == 0xA0 || c == L'\r' || c == L'\n' || c == L'\t') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

// "Add notes on a chapter" and "Add notes on a book" as the reader sees them:
// every book by its full name, each above its chapters; a click on a chapter
// of a later book makes that chapter's notes. The indexes of chapters and
// books with notes name their books too.
TEST_F(NotesPaneWindow, TheChoosersAndIndexesOfChaptersAndBooksNameEveryBook) {
  Start();
  FForm->Show();
  PumpMessages();
  const auto name = [](int book) { return Utf8ToWide(Books[book].Names[bnLong].Name); };
  for (int book = 1; book <= BibleBooks; ++book) ASSERT_FALSE(name(book).empty()) << book;

  Pane->tabSubWChange(3);
  Pane->actSubNew->Execute();
  PumpMessages();
  std::wstring text = Pane->htmlNotes->DocumentText();
  size_t at = 0;
  for (int book = 1; book <= BibleBooks; ++book) {
    const size_t found = text.find(name(book), at);
    ASSERT_NE(found, std::wstring::npos) << "book " << book << " missing after place " << at << ": " << WideToUtf8(text);
    at = found + name(book).size();
  }

  Pane->tabSubWChange(2);
  Pane->actSubNew->Execute();
  PumpMessages();
  text = Pane->htmlNotes->DocumentText();
  ASSERT_EQ(text.find(L"Choose the chapter to write notes on:"), 0u) << WideToUtf8(text);
  at = 0;
  for (int book = 1; book <= BibleBooks; ++book) {
    const size_t found = text.find(name(book), at);
    ASSERT_NE(found, std::wstring::npos) << "book " << book << " missing: " << WideToUtf8(text);
    const size_t start = found + name(book).size();
    const size_t next = book < BibleBooks ? text.find(name(book + 1), start) : text.size();
    ASSERT_NE(next, std::wstring::npos) << "book " << book + 1 << " missing";
    std::vector<std::wstring> chapters;
    for (int n = 1; n <= Books[book].ChapterCount; ++n) chapters.push_back(std::to_wstring(n));
    EXPECT_EQ(Words(text.substr(start, next - start)), chapters) << WideToUtf8(name(book));
    at = start;
  }

  // A click on "23" under Psalms, as the mouse gives it.
  const int pos = NumberAfterText(Pane->htmlNotes, name(19), 23);
  ASSERT_GE(pos, 0);
  int x = 0, y = 0;
  ASSERT_TRUE(Pane->htmlNotes->DisplayPosToPoint(pos, x, y));
  Pane->htmlNotes->SetDocumentPosition(std::max(0, y - 20)); // scrolled into sight
  PumpMessages();
  const TPoint clickAt(x + 2, y + 4 - Pane->htmlNotes->Document().ViewTop);
  ASSERT_GT(clickAt.Y, 0);
  ASSERT_LT(clickAt.Y, Pane->htmlNotes->PaintPanel()->Height());
  PostClick(Pane->htmlNotes->PaintPanel(), clickAt);
  ASSERT_TRUE(PumpUntil([&] { return !ui::ListSubjects('C').empty(); }));
  const int psalm23 = GlobalUtils::ChapterIndex(19, 23);
  const std::vector<ui::TSubjectRow> rows = ui::ListSubjects('C');
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(std::stoi(rows[0].Title), psalm23);
  EXPECT_NE(Editor.Caption.find(AnsiToWide(GlobalUtils::FormatChapterRef(psalm23))), std::wstring::npos)
      << WideToUtf8(Editor.Caption);
  Editor.Close(*Pane, "The Lord is my shepherd.", true);
  ui::AddSubject(L"        19", 'B');

  // The indexes: "Psalms : 23" and "Psalms".
  for (int tab : {2, 3}) {
    Pane->tabSubWChange(tab);
    Pane->actSubIndex->Execute();
    PumpMessages();
    text = Pane->htmlNotes->DocumentText();
    const size_t found = text.find(name(19));
    ASSERT_NE(found, std::wstring::npos) << tab << ": " << WideToUtf8(text);
    if (tab == 2) { // the book's name, ":" and its chapters with notes
      std::vector<std::wstring> after = Words(text.substr(found + name(19).size()));
      std::erase(after, L":");
      ASSERT_FALSE(after.empty()) << WideToUtf8(text);
      EXPECT_EQ(after[0], L"23") << WideToUtf8(text);
    }
  }
}

// Names typed in Greek and Hebrew: kept by the store, and whole in the
// subject index, the subject's page, the editor's caption and the
// categories' tree after the program closed and opened again.
TEST_F(NotesPaneWindow, SubjectsAndCategoriesNamedInGreekAndHebrewComeBackWhole) {
  Start();
  const std::wstring greek = scriptsamples::John1v1.substr(0, 10);   // "In the beginning was"
  const std::wstring hebrew = scriptsamples::Genesis1v1.substr(0, 11); // "In the beginning"
  auto input = std::make_shared<ScriptedInput>();
  Pane->InputQuery = [input](const std::string& c, const std::string& p, std::wstring& v) { return (*input)(c, p, v); };
  Pane->tabSubWChange(1);
  input->Answers = {greek};
  Pane->actSubNew->Execute();
  input->Answers = {hebrew};
  Pane->actSubNew->Execute();
  TCategoriesPane* cats = FForm->CategoriesPane;
  cats->InputQuery = [input](const std::string& c, const std::string& p, std::wstring& v) { return (*input)(c, p, v); };
  input->Answers = {hebrew};
  cats->cmdAddCatClick(nullptr);
  ASSERT_NE(cats->tvCat->Items()->GetFirstNode(), nullptr);
  EXPECT_EQ(Boxes, std::vector<std::string>{});

  OpenStore();
  NewForm();
  Pane->tabSubWChange(1);
  ASSERT_EQ(Pane->SubjectItems(), (std::vector<std::wstring>{hebrew, greek}));
  EXPECT_NE(Page().find(WideToUtf8(greek)), std::string::npos) << Page(); // the index of subjects
  Pane->SelectSubject(Pane->SubjectIds()[1], 'G');
  EXPECT_NE(Page().find(WideToUtf8(greek)), std::string::npos) << Page(); // its own page
  Pane->actSubEdit->Execute();
  EXPECT_NE(Editor.Caption.find(greek), std::wstring::npos);

  // The tree's item as the system's tree view holds it.
  const HWND tree = FForm->CategoriesPane->tvCat->Handle();
  TTreeNode* node = FForm->CategoriesPane->tvCat->Items()->GetFirstNode();
  ASSERT_NE(node, nullptr);
  wchar_t text[64] = {};
  TVITEMW item{};
  item.mask = TVIF_TEXT;
  item.hItem = node->ItemId();
  item.pszText = text;
  item.cchTextMax = 64;
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)));
  EXPECT_EQ(std::wstring(text), hebrew);
}

TEST_F(NotesPaneWindow, SubjectWritesTheStoreRefusesAreToldAndTheTextKept) {
  Start();
  const int id = ui::AddSubject(L"Grace", 'G');
  MakeReadOnly();
  NewForm();
  auto input = std::make_shared<ScriptedInput>();
  Pane->InputQuery = [input](const std::string& c, const std::string& p, std::wstring& v) { return (*input)(c, p, v); };
  Pane->tabSubWChange(1);
  input->Answers = {L"Hope"};
  Pane->actSubNew->Execute();
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_new_subject_failRO")});
  EXPECT_EQ(Pane->SubjectItems(), std::vector<std::wstring>{L"Grace"}); // nothing offered that was not kept

  Boxes.clear();
  Pane->SelectSubject(id, 'G');
  Pane->actSubEdit->Execute();
  Editor.Close(*Pane, "words to keep", true);
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_notes_save_failRO")});
  EXPECT_TRUE(Editor.Visible);
  EXPECT_TRUE(Editor.Modified);
  EXPECT_EQ(Editor.Text, "words to keep");
  EXPECT_EQ(Editor.Code, 103);

  Editor.Visible = false;
  Boxes.clear();
  Pane->actSubDelete->Execute(); // the question, then the refusal
  ASSERT_EQ(Boxes.size(), 2u);
  EXPECT_EQ(Boxes[1], LangMessage("rc_msg_generic_failRO"));
  EXPECT_EQ(Pane->SubjectItems(), std::vector<std::wstring>{L"Grace"});

  Boxes.clear();
  Pane->tabSubWChange(2);
  Pane->HotSpotClick("cmd:addSubCh:3", false, false);
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_generic_failRO")});
  EXPECT_TRUE(ui::ListSubjects('C').empty());
}

TEST_F(NotesPaneWindow, TheNotesTabAndItsSubjectComeBackAtTheNextStartAndF2EditsThem) {
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  ui::AddSubject(L"Abba", 'G');
  FForm->Show();
  EXPECT_EQ(Pane->Mode(), 0);
  Pane->tabSubWChange(1);
  Pane->SelectSubject(grace, 'G');
  bool canClose = false;
  FForm->FormCloseQuery(FForm, canClose);
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "notes.which", -1), 1);
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "notes.sid", -1), grace);

  NewForm();
  FForm->Show();
  EXPECT_EQ(Pane->Mode(), 1);
  EXPECT_EQ(Pane->tabSubW->TabIndex(), 1);
  EXPECT_EQ(Pane->ShownSubjectId(), grace);
  EXPECT_NE(Page().find("Grace"), std::string::npos);
  // F2 in the pane edits the notes of the subject on screen.
  Pane->htmlNotes->SetFocus();
  PumpMessages();
  ASSERT_TRUE(FForm->KeyContext().NotesFocused);
  WORD key = VK_F2;
  FForm->FormKeyDown(FForm, key, 0);
  EXPECT_TRUE(Editor.Visible);
  EXPECT_EQ(Editor.Code, 103);
  EXPECT_EQ(Editor.Data, grace);
  EXPECT_TRUE(FForm->IsNotesEditorVisible());
}

// While another tab is up the pane keeps to the verse being read: the
// "Verses" page coming back shows it, and its edit command opens the
// editor on it. A verse list's page moves no note.
TEST_F(NotesPaneWindow, TheVersesPageComingBackShowsTheVerseReadMeanwhile) {
  Start(true);
  ui::AddSubject(L"Grace", 'G');
  FForm->Show();
  PumpMessages();
  const auto readAt = [this](int verse, TViewType type) {
    TVsRef ref;
    ref.Verse = static_cast<int16_t>(verse);
    FForm->ViewChanged(FForm->ActiveView(), ref, nullptr, type);
  };
  readAt(100, vtSingle);
  ASSERT_EQ(Pane->NotesVerse(), 100);
  for (int tab : {1, 2, 3}) {
    Pane->tabSubWChange(tab);
    const int verse = 200 + tab;
    readAt(verse, vtSingle);
    readAt(5000, vtVerseList);
    Pane->tabSubWChange(0);
    const std::string ref = GlobalUtils::FormatVerseRef(verse, 1, 0);
    EXPECT_EQ(Pane->NotesVerse(), verse) << tab;
    EXPECT_NE(Page().find(ref), std::string::npos) << tab << ": " << Page();
    Pane->actNotesEditExecute(nullptr);
    ASSERT_TRUE(Editor.Visible) << tab;
    EXPECT_EQ(Editor.Caption, AnsiToWide(LangMessage("rc_edit_notes_caption_prefix") + " " + ref)) << tab;
    Editor.Close(*Pane, "", false);
  }
  // Started again with "Subjects" up: "Verses" shows the verse read at the
  // close, at which the view opens again.
  Pane->tabSubWChange(1);
  FForm->MainView->ShowVerseIndex(40);
  PumpMessages();
  const int read = FForm->MainView->CurrentRef().Verse;
  ASSERT_EQ(read, 40);
  bool canClose = false;
  FForm->FormCloseQuery(FForm, canClose);
  ASSERT_TRUE(canClose);
  NewForm();
  FForm->Show();
  PumpMessages();
  ASSERT_EQ(Pane->Mode(), 1);
  ASSERT_EQ(FForm->MainView->CurrentRef().Verse, read);
  Pane->tabSubWChange(0);
  EXPECT_EQ(Pane->NotesVerse(), read);
}

TEST_F(NotesPaneWindow, ZoomStaysWithinSixToTwentyFourAndIsKept) {
  Start();
  ui::SetVerseNote(2, "zoomed");
  Pane->ShowNotesPage(2, false);
  struct Step {
    int from;
    bool in;
    int to;
  } steps[] = {{10, true, 11}, {23, true, 24}, {24, true, 24}, {25, true, 25}, {7, false, 6}, {6, false, 6}};
  for (const Step& s : steps) {
    Pane->htmlNotes->SetDefFontSize(s.from);
    (s.in ? Pane->actNotesZoomIn : Pane->actNotesZoomOut)->Execute();
    EXPECT_EQ(static_cast<int>(Pane->htmlNotes->DefFontSize()), s.to) << s.from;
  }
  EXPECT_NE(Page().find("zoomed"), std::string::npos); // the page is still the note
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "notes.font.size", 0), 6);
  NewForm();
  EXPECT_EQ(static_cast<int>(Pane->htmlNotes->DefFontSize()), 6);
}

// ---- Categories --------------------------------------------------------------------------

TEST(CategoryCaptions, TheSubjectJoinsTheTitleOnlyWhenItDiffers) {
  struct Case {
    const char* title;
    const char* subject;
    const char* caption;
  } cases[] = {
      {"Grace", "Grace", "Grace"},         {"grace", "GRACE", "grace"}, // without regard to case
      {"Virtues", "Grace", "Virtues (Grace)"}, {"Creation", "Genesis 1", "Creation (Genesis 1)"},
      {"Alone", "", "Alone"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CategoryCaptionText(AnsiToWide(c.title), AnsiToWide(c.subject)), AnsiToWide(c.caption)) << c.title;
}

TEST_F(NotesPaneWindow, CategoriesAreNestedLinkedFollowTheirSubjectsAndAreKept) {
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  ui::AddSubject(L"         1", 'C');
  NewForm();
  TCategoriesPane* cats = FForm->CategoriesPane;
  ASSERT_EQ(cats->rolCat->Parent(), Pane->pnlNotes);
  auto input = std::make_shared<ScriptedInput>();
  cats->InputQuery = [input](const std::string& c, const std::string& p, std::wstring& v) { return (*input)(c, p, v); };
  TTreeNodes* nodes = cats->tvCat->Items();
  const auto find = [&](const std::string& caption) -> TTreeNode* {
    for (int i = 0; i < nodes->Count(); ++i)
      if (nodes->Item(i)->Text() == caption) return nodes->Item(i);
    return nullptr;
  };

  input->Answers = {L"   ", L"Virtues"}; // a blank title asks again
  cats->cmdAddCatClick(nullptr);
  ASSERT_NE(find("Virtues"), nullptr);
  cats->tvCat->SetSelected(nullptr);
  cats->cmdAddCatBelowClick(nullptr);
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_cat_choose_cat_subcat")});
  cats->tvCat->SetSelected(find("Virtues"));
  input->Answers = {L"Love"};
  cats->cmdAddCatBelowClick(nullptr);
  ASSERT_NE(find("Love"), nullptr);
  EXPECT_EQ(find("Love")->Parent(), find("Virtues"));

  // Linked to the subject chosen in the notes pane.
  Pane->tabSubWChange(1);
  Pane->SelectSubject(grace, 'G');
  cats->tvCat->SetSelected(find("Love"));
  cats->cmdLinkCatClick(nullptr);
  ASSERT_NE(find("Love (Grace)"), nullptr);
  cats->tvCat->SetSelected(find("Virtues"));
  cats->cmdLinkCatAndAddClick(nullptr); // a child titled like the subject, linked to it
  ASSERT_NE(find("Grace"), nullptr);
  EXPECT_EQ(TCategoriesPane::Info(find("Grace"))->SubjectId, grace);
  Pane->tabSubWChange(2);
  Pane->SetSubjectIndex(0);
  cats->tvCat->SetSelected(find("Virtues"));
  cats->cmdLinkCatClick(nullptr);
  ASSERT_NE(find("Virtues (" + GlobalUtils::FormatChapterRef(1) + ")"), nullptr);

  // Reloading collapses the tree and loads a level at a time.
  cats->cmdLoadCatClick(nullptr);
  TTreeNode* top = nodes->GetFirstNode();
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->GetNextSibling(), nullptr);
  ASSERT_NE(top->GetFirstChild(), nullptr);
  EXPECT_EQ(top->GetFirstChild()->Data(), nullptr); // the placeholder
  top->Expand(false);
  EXPECT_NE(find("Love (Grace)"), nullptr);
  EXPECT_NE(find("Grace"), nullptr);

  // A click on a linked category shows its subject (selecting it alone does not).
  cats->tvCat->SetSelected(find("Love (Grace)"));
  EXPECT_NE(Pane->Mode(), 1);
  cats->tvCat->Click();
  EXPECT_EQ(Pane->Mode(), 1);
  EXPECT_EQ(Pane->ShownSubjectId(), grace);
  cats->ApplyState(150);
  FForm->Show();
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Pane->pnlNotes);
  SaveTestArtifact(*picture, "notes-pane-categories");
  // Linked categories are drawn in blue, the others in the window's text colour.
  const TRect linkedRow = find("Love (Grace)")->DisplayRect(true);
  const TPoint origin = cats->tvCat->ClientToScreen(TPoint{0, 0});
  const TPoint paneOrigin = Pane->pnlNotes->ClientToScreen(TPoint{0, 0});
  const TRect inPicture{linkedRow.Left + origin.X - paneOrigin.X, linkedRow.Top + origin.Y - paneOrigin.Y,
                        linkedRow.Right + origin.X - paneOrigin.X, linkedRow.Bottom + origin.Y - paneOrigin.Y};
  EXPECT_FALSE(ColorBox(*picture, inPicture, TColor(0xFF3737)).IsEmpty());

  // The subject renamed: the category of its name follows, the other shows it.
  auto subjectInput = std::make_shared<ScriptedInput>();
  subjectInput->Answers = {L"Mercy"};
  Pane->InputQuery = [subjectInput](const std::string& c, const std::string& p, std::wstring& v) {
    return (*subjectInput)(c, p, v);
  };
  Pane->actSubRename->Execute();
  EXPECT_NE(find("Mercy"), nullptr);
  EXPECT_NE(find("Love (Mercy)"), nullptr);
  EXPECT_EQ(ui::CategoryTitle(TCategoriesPane::Info(find("Mercy"))->Id), L"Mercy");
  // Deleted: the categories stay, unlinked.
  Answer = IDYES;
  Pane->actSubDelete->Execute();
  EXPECT_NE(find("Love"), nullptr);
  EXPECT_EQ(TCategoriesPane::Info(find("Love"))->SubjectId, -1);
  EXPECT_EQ(ui::CategoryChildren(TCategoriesPane::Info(find("Virtues (" + GlobalUtils::FormatChapterRef(1) + ")"))->Id)
                .at(0).SubjectId,
            -1);

  // Deleting a category deletes its subtree in the store.
  cats->tvCat->SetSelected(nodes->GetFirstNode());
  cats->cmdDelCatClick(nullptr);
  EXPECT_EQ(nodes->GetFirstNode(), nullptr);
  EXPECT_TRUE(ui::CategoryChildren(0).empty());
}

TEST_F(NotesPaneWindow, CategoriesOfAReadOnlyStoreAreNotChanged) {
  Start();
  ui::AddCategory(0, L"Kept", -1);
  MakeReadOnly();
  NewForm();
  TCategoriesPane* cats = FForm->CategoriesPane;
  auto input = std::make_shared<ScriptedInput>();
  input->Answers = {L"New"};
  cats->InputQuery = [input](const std::string& c, const std::string& p, std::wstring& v) { return (*input)(c, p, v); };
  cats->tvCat->SetSelected(cats->tvCat->Items()->GetFirstNode());
  cats->cmdAddCatClick(nullptr);
  cats->cmdDelCatClick(nullptr);
  cats->cmdRenameCatClick(nullptr);
  EXPECT_EQ(Boxes, std::vector<std::string>(3, LangMessage("rc_msg_cat_failRO")));
  EXPECT_TRUE(input->Asked.empty()); // refused before asking
  ASSERT_EQ(ui::CategoryChildren(0).size(), 1u);
  EXPECT_EQ(ui::CategoryChildren(0)[0].Title, L"Kept");
}

TEST_F(NotesPaneWindow, TheCategoriesRollOutKeepsItsStateAndWidth) {
  Start();
  TCategoriesPane* cats = FForm->CategoriesPane;
  EXPECT_EQ(cats->State(), 0); // collapsed by default
  EXPECT_FALSE(cats->pnlCat->Visible());
  cats->ApplyState(150);
  EXPECT_EQ(cats->State(), 150);
  EXPECT_TRUE(cats->pnlCat->Visible());
  FForm->Show();
  bool canClose = false;
  FForm->FormCloseQuery(FForm, canClose);
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "categories.state", -1), 150);
  NewForm();
  EXPECT_EQ(FForm->CategoriesPane->State(), 150);
  FForm->CategoriesPane->ApplyState(0);
  EXPECT_EQ(FForm->CategoriesPane->State(), 0);
}

// At a side the notes panel is tall and narrow: the roll-out lies over the
// viewer, its state a height; back at the bottom it stands left again with
// the width it had there. Each move also lifts the panel's old limits.
TEST_F(NotesPaneWindow, TheCategoriesRollOutLiesOnTopWhileTheNotesPanelIsAtASide) {
  Start();
  TCategoriesPane* cats = FForm->CategoriesPane;
  TCbxDockablePanel* panel = Pane->dckpnlNotes;
  FForm->Show();
  PumpMessages();
  cats->ApplyState(150);
  ASSERT_EQ(cats->State(), 150);
  const auto expectOnTop = [&](int height, const char* step) {
    EXPECT_EQ(cats->rolCat->Placement(), plTop) << step;
    EXPECT_EQ(cats->rolCat->Align(), alTop) << step;
    EXPECT_EQ(cats->splCat->Align(), alTop) << step;
    EXPECT_EQ(cats->rolCat->Height(), height) << step;
    EXPECT_EQ(cats->State(), height) << step;
    // Roll-out, splitter, viewer from top to bottom, each as wide as the panel.
    EXPECT_EQ(cats->splCat->Top(), cats->rolCat->Top() + cats->rolCat->Height()) << step;
    EXPECT_EQ(Pane->htmlNotes->Top(), cats->splCat->Top() + cats->splCat->Height()) << step;
    EXPECT_EQ(cats->rolCat->Width(), Pane->pnlNotes->ClientWidth()) << step;
    EXPECT_EQ(Pane->htmlNotes->Left(), 0) << step;
  };
  const auto expectLeft = [&](int width, const char* step) {
    EXPECT_EQ(cats->rolCat->Placement(), plLeft) << step;
    EXPECT_EQ(cats->rolCat->Align(), alLeft) << step;
    EXPECT_EQ(cats->rolCat->Width(), width) << step;
    EXPECT_EQ(cats->State(), width) << step;
    EXPECT_EQ(cats->splCat->Left(), cats->rolCat->Left() + width) << step;
    EXPECT_EQ(Pane->htmlNotes->Left(), cats->splCat->Left() + cats->splCat->Width()) << step;
  };
  // Nothing remembered for the top yet: half the panel less 25.
  panel->SetParent(FForm->mdckRight);
  PumpMessages();
  ASSERT_EQ(panel->Parent(), FForm->mdckRight);
  expectOnTop((panel->Height() - 50) / 2, "right, first time");
  cats->ApplyState(140);
  expectOnTop(140, "right, sized");
  EXPECT_EQ(FForm->PaneSettings().CategoriesState, 140);

  panel->SetMaxClientWidth(50);
  panel->SetParent(FForm->mdckBottom);
  PumpMessages();
  expectLeft(150, "bottom again");
  EXPECT_EQ(panel->MaxClientWidth(), 0);

  // The height kept for a side comes back at the other side, but never
  // leaves the viewer less than 120 pixels, nor the roll-out less than half.
  panel->SetParent(FForm->mdckLeft);
  PumpMessages();
  const int tall = panel->Height();
  expectOnTop(std::max(std::min(140, tall - 120), (tall - 50) / 2), "left");
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(panel);
  SaveTestArtifact(*picture, "notes-pane-categories-on-top");

  // Collapsed it stays collapsed wherever the panel goes; its state is 0.
  cats->ApplyState(0);
  panel->SetParent(FForm->mdckBottom);
  PumpMessages();
  EXPECT_EQ(cats->rolCat->Placement(), plLeft);
  EXPECT_TRUE(cats->rolCat->Collapsed());
  EXPECT_EQ(cats->State(), 0);
  EXPECT_FALSE(cats->splCat->Visible());
  EXPECT_EQ(cats->rolCat->Width(), 18);
}

// The roll-out's height at a side is stored and comes back after a restart.
TEST_F(NotesPaneWindow, TheRollOutsHeightAtASideIsKeptAfterARestart) {
  Start();
  FForm->Show();
  Pane->dckpnlNotes->SetParent(FForm->mdckRight);
  PumpMessages();
  FForm->CategoriesPane->ApplyState(130);
  bool canClose = false;
  FForm->FormCloseQuery(FForm, canClose);
  EXPECT_EQ(ConfigIni()->ReadInteger("general", "categories.state", -1), 130);
  NewForm();
  FForm->Show();
  PumpMessages();
  ASSERT_EQ(Pane->dckpnlNotes->Parent(), FForm->mdckRight);
  EXPECT_EQ(FForm->CategoriesPane->rolCat->Placement(), plTop);
  EXPECT_EQ(FForm->CategoriesPane->rolCat->Height(), 130);
  EXPECT_EQ(FForm->CategoriesPane->State(), 130);
}

TEST_F(NotesPaneWindow, CtrlAAndCtrlCInThePaneCopyTheWholeNoteWithItsGreek) {
  Start();
  const std::string note = "\xCE\xB5\xCE\xBD \xE1\xBC\x80\xCF\x81\xCF\x87\xE1\xBF\x87 caf\xC3\xA9";
  ui::SetVerseNote(7, note);
  FForm->Show();
  Pane->ShowNotesPage(7, true);
  Pane->htmlNotes->SetFocus();
  PumpMessages();
  ASSERT_TRUE(FForm->KeyContext().NotesFocused);
  for (WORD key : {WORD('A'), WORD('C')}) {
    WORD k = key;
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
    FForm->FormKeyDown(FForm, k, ssCtrl);
    keys[VK_CONTROL] = 0;
    SetKeyboardState(keys);
  }
  std::wstring copied;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    copied = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  EXPECT_NE(copied.find(Utf8ToWide(note)), std::wstring::npos) << WideToUtf8(copied);
}

} // namespace

namespace {

// The titles below a category as the store holds them, sorted.
std::vector<std::string> StoredChildren(int parentId) {
  std::vector<std::string> titles;
  for (const ui::TCategoryRow& row : ui::CategoryChildren(parentId)) titles.push_back(WideToAnsi(row.Title));
  std::sort(titles.begin(), titles.end());
  return titles;
}
std::vector<std::string> NodeChildren(TTreeNode* parent, TTreeNodes* nodes) {
  std::vector<std::string> titles;
  for (TTreeNode* n = parent ? parent->GetFirstChild() : nodes->GetFirstNode(); n; n = n->GetNextSibling())
    titles.push_back(n->Text());
  return titles;
}

// Dragging a category onto another puts it below that one; with Ctrl beside
// it (a top-level one makes it top-level); never onto itself or below
// itself; the store follows at once, and a read-only store is refused.
TEST_F(NotesPaneWindow, ACategoryDroppedOnAnotherMovesBelowItOrWithCtrlBesideIt) {
  Start();
  const int a = ui::AddCategory(0, L"A", -1);
  ui::AddCategory(a, L"C", -1);
  const int b = ui::AddCategory(0, L"B", -1);
  const int d = ui::AddCategory(0, L"D", -1);
  ui::AddCategory(d, L"E", -1);
  NewForm();
  TCategoriesPane* cats = FForm->CategoriesPane;
  TTreeNodes* nodes = cats->tvCat->Items();
  const auto top = [&](const std::string& title) -> TTreeNode* {
    for (TTreeNode* n = nodes->GetFirstNode(); n; n = n->GetNextSibling())
      if (n->Text() == title) return n;
    return nullptr;
  };
  ASSERT_EQ(NodeChildren(nullptr, nodes), std::vector<std::string>({"A", "B", "D"}));
  top("A")->Expand(false);
  TTreeNode* c = top("A")->GetFirstChild();
  ASSERT_EQ(c->Text(), "C");

  // Over itself or its own child: refused; over another: taken.
  cats->tvCat->SetSelected(top("A"));
  EXPECT_FALSE(cats->AcceptsCategoryDrop(top("A")));
  EXPECT_FALSE(cats->AcceptsCategoryDrop(c));
  EXPECT_TRUE(cats->AcceptsCategoryDrop(top("B")));
  cats->DropCategory(c, false);
  EXPECT_EQ(StoredChildren(a), std::vector<std::string>({"C"}));

  // B below D: D's own children are loaded first and kept.
  cats->tvCat->SetSelected(top("B"));
  cats->DropCategory(top("D"), false);
  EXPECT_EQ(StoredChildren(0), std::vector<std::string>({"A", "D"}));
  EXPECT_EQ(StoredChildren(d), std::vector<std::string>({"B", "E"}));
  EXPECT_EQ(NodeChildren(top("D"), nodes), std::vector<std::string>({"B", "E"}));
  // C beside B (Ctrl): below D too; then beside the top-level A: top-level.
  cats->tvCat->SetSelected(c);
  cats->DropCategory(top("D")->GetFirstChild(), true);
  EXPECT_EQ(StoredChildren(d), std::vector<std::string>({"B", "C", "E"}));
  EXPECT_EQ(NodeChildren(top("D"), nodes), std::vector<std::string>({"B", "C", "E"}));
  EXPECT_TRUE(StoredChildren(a).empty());
  cats->tvCat->SetSelected(c);
  cats->DropCategory(top("A"), true);
  EXPECT_EQ(StoredChildren(0), std::vector<std::string>({"A", "C", "D"}));
  EXPECT_EQ(NodeChildren(nullptr, nodes), std::vector<std::string>({"A", "C", "D"}));
  EXPECT_TRUE(Boxes.empty());
  // The tree read anew from the store is the same.
  cats->cmdLoadCatClick(nullptr);
  EXPECT_EQ(NodeChildren(nullptr, nodes), std::vector<std::string>({"A", "C", "D"}));
  top("D")->Expand(false);
  EXPECT_EQ(NodeChildren(top("D"), nodes), std::vector<std::string>({"B", "E"}));

  MakeReadOnly();
  cats->tvCat->SetSelected(top("C"));
  cats->DropCategory(top("A"), false);
  EXPECT_EQ(Boxes, std::vector<std::string>{LangMessage("rc_msg_cat_failRO")});
  EXPECT_EQ(StoredChildren(0), std::vector<std::string>({"A", "C", "D"}));
  EXPECT_EQ(NodeChildren(nullptr, nodes), std::vector<std::string>({"A", "C", "D"}));
  (void)b;
}

// ---- The bars -----------------------------------------------------------------------------

std::vector<std::string> ComboItems(TCbxComboBoxItem* combo) {
  std::vector<std::string> items;
  for (int i = 0; i < combo->Strings()->Count(); ++i) items.push_back(combo->Strings()->Strings(i));
  return items;
}

TEST_F(NotesPaneWindow, TheNotedVersesBoxListsEveryNoteInVerseOrderAndFollowsSavesAndDeletes) {
  Start();
  // Written out of order, straight into the store, before the window is made.
  for (int verse : {31102, 3, 1534}) ui::SetVerseNote(verse, "note " + std::to_string(verse));
  NewForm();
  TCbxComboBoxItem* box = Pane->cmbAllNotes;
  EXPECT_EQ(ComboItems(box), (std::vector<std::string>{"Genesis 1:3", "Exodus 1:1", "Revelation 22:21"}));
  EXPECT_EQ(box->Strings()->ObjectInt(1), 1534);

  // The page shown selects its verse's item; a verse without a note empties the box.
  Pane->ShowNotesPage(31102, false);
  EXPECT_EQ(box->ItemIndex(), 2);
  EXPECT_EQ(box->Text(), "Revelation 22:21");
  Pane->ShowNotesPage(5, false);
  EXPECT_EQ(box->ItemIndex(), -1);
  EXPECT_EQ(box->Text(), "");

  // Saving a note for a verse that had none puts it in verse order (Genesis 34:19);
  // a blank note and a delete take their verse out; a note changed stays once.
  Pane->ShowNotesPage(1000, false);
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "new", true);
  EXPECT_EQ(ComboItems(box),
            (std::vector<std::string>{"Genesis 1:3", "Genesis 34:19", "Exodus 1:1", "Revelation 22:21"}));
  EXPECT_EQ(box->Text(), "Genesis 34:19");
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "changed", true);
  EXPECT_EQ(box->Strings()->Count(), 4);
  Pane->ShowNotesPage(3, false);
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "  \r\n ", true);
  Pane->ShowNotesPage(1534, false);
  Answer = IDYES;
  Pane->actNotesDelete->Execute();
  EXPECT_EQ(ComboItems(box), (std::vector<std::string>{"Genesis 34:19", "Revelation 22:21"}));
  Pane->ShowNotesPage(4, false); // no note: a blank save changes nothing
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "", true);
  EXPECT_EQ(box->Strings()->Count(), 2);
  // What the box lists is what the store holds.
  std::vector<int> stored;
  for (int verse = 1; verse <= 31102; ++verse)
    if (!StoredNote(verse).empty()) stored.push_back(verse);
  EXPECT_EQ(stored, (std::vector<int>{1000, 31102}));

  // A refused save leaves the box as it was.
  MakeReadOnly();
  NewForm();
  box = Pane->cmbAllNotes;
  Pane->ShowNotesPage(20, false);
  Pane->actNotesEdit->Execute();
  Editor.Close(*Pane, "not stored", true);
  EXPECT_EQ(ComboItems(box), (std::vector<std::string>{"Genesis 34:19", "Revelation 22:21"}));
}

TEST_F(NotesPaneWindow, ChoosingOrTypingANotedVerseShowsItsNoteAndMovesTheView) {
  Start(true);
  for (int verse : {3, 1000}) ui::SetVerseNote(verse, "note " + std::to_string(verse));
  NewForm();
  TfmBibleView* view = FForm->ActiveView();
  TCbxComboBoxItem* box = Pane->cmbAllNotes;
  struct Case {
    const char* typed; // text in the box's edit, nothing selected
    int verse;         // where the pane and the view go; 0: they stay
    const char* text;  // the box's text afterwards
  } cases[] = {
      {"Genesis 34:19", 1000, "Genesis 34:19"},
      {"genesis 1:3", 3, "Genesis 1:3"}, // the items are found without case
      {"Genesis 1:4", 0, ""},            // no such item: the text goes
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    Pane->ShowNotesPage(7, false);
    view->ShowVerseIndex(7);
    box->SetItemIndex(-1);
    box->SetText(c.typed);
    Pane->cmbAllNotesItemClick(box);
    EXPECT_EQ(Pane->NotesVerse(), c.verse ? c.verse : 7) << c.typed;
    EXPECT_EQ(view->CurrentRef().Verse, c.verse ? c.verse : 7) << c.typed;
    EXPECT_EQ(box->Text(), c.text) << c.typed;
  }
  // Enter in the box: a known text opens its note, any text is accepted.
  for (const Case& c : cases) {
    Pane->ShowNotesPage(7, false);
    std::string typed = c.typed;
    bool accept = false;
    Pane->cmbAllNotesAcceptText(box, typed, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Pane->NotesVerse(), c.verse ? c.verse : 7) << c.typed;
  }
  // A row chosen from the drop-down.
  Pane->ShowNotesPage(7, false);
  box->SetItemIndex(1);
  Pane->cmbAllNotesItemClick(box);
  EXPECT_EQ(Pane->NotesVerse(), 1000);
  EXPECT_NE(Page().find("note 1000"), std::string::npos);
}

TEST_F(NotesPaneWindow, OneBarShowsForTheTabAndTheSubjectBoxListsTheTabsSubjects) {
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  const int abba = ui::AddSubject(L"Abba", 'G');
  ui::AddSubject(L"         2", 'C');
  FForm->Show();
  PumpMessages();
  struct Case {
    int tab;
    std::vector<std::string> items;
  } cases[] = {
      {1, {"Abba", "Grace"}}, {2, {"Genesis 2"}}, {3, {}}, {0, {}},
  };
  for (const Case& c : cases) {
    Pane->tabSubWChange(c.tab);
    EXPECT_EQ(Pane->tlbxNotes->Visible(), c.tab == 0) << c.tab;
    EXPECT_EQ(Pane->tlbxSubjects->Visible(), c.tab != 0) << c.tab;
    EXPECT_EQ(ComboItems(Pane->cmbAllSubjects), c.items) << c.tab;
    EXPECT_EQ(Pane->cmbAllSubjects->ItemIndex(), -1) << c.tab;
    EXPECT_EQ(Pane->cmbAllSubjects->Text(), "") << c.tab;
  }
  // Both bars sit above the page, inside the pane.
  Pane->tabSubWChange(1);
  PumpMessages();
  EXPECT_GT(Pane->tlbxSubjects->Height(), 10);
  EXPECT_LE(Pane->cbxdcNotes->Top() + Pane->cbxdcNotes->Height(), Pane->htmlNotes->Top());

  // A subject chosen from the box is shown; one typed is found as written.
  TCbxComboBoxItem* box = Pane->cmbAllSubjects;
  box->SetItemIndex(1);
  Pane->cmbAllSubjectsItemClick(box);
  EXPECT_EQ(Pane->ShownSubjectId(), grace);
  EXPECT_EQ(box->Text(), "Grace");
  std::wstring typed = L"Abba";
  bool accept = false;
  Pane->cmbAllSubjectsAcceptText(box, typed, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(Pane->ShownSubjectId(), abba);
  EXPECT_EQ(box->ItemIndex(), 0);
  typed = L"Nobody";
  Pane->cmbAllSubjectsAcceptText(box, typed, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(Pane->ShownSubjectId(), abba);

  // A link selects in the box; a rename changes the item's text.
  Pane->HotSpotClick("cmd:viewSubj:" + std::to_string(grace), false, false);
  EXPECT_EQ(box->Text(), "Grace");
  Pane->InputQuery = [](const std::string&, const std::string&, std::wstring& value) {
    value = L"Mercy";
    return true;
  };
  Pane->actSubRename->Execute();
  EXPECT_EQ(ComboItems(box), (std::vector<std::string>{"Abba", "Mercy"}));
  EXPECT_EQ(box->Text(), "Mercy");
  // Renaming is a command of the "Subjects" tab only.
  Pane->tabSubWChange(2);
  EXPECT_FALSE(Pane->actSubRename->Enabled());

  Pane->tabSubWChange(0);
  ui::SetVerseNote(1, "In the beginning");
  Pane->FillAllNotes();
  Pane->ShowNotesPage(1, true);
  PumpMessages();
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Pane->dckpnlNotes);
  SaveTestArtifact(*picture, "notes-pane-verses-bar");
  Pane->tabSubWChange(1);
  PumpMessages();
  picture = PaintControlToBitmap(Pane->dckpnlNotes);
  SaveTestArtifact(*picture, "notes-pane-subjects-bar");
}

// A narrow pane hides the notes bar's last buttons (zoom, print) first and
// keeps the way back and forward.
TEST_F(NotesPaneWindow, ANarrowPaneHidesTheNotesBarsLastButtonsFirst) {
  Start();
  FForm->SetBounds(0, 0, 330, 640);
  FForm->Show();
  ExpectTheLastButtonsGoBehindTheChevron(*Pane->tlbxNotes, 2);
  SaveTestArtifact(*PaintControlToBitmap(Pane->tlbxNotes), "notes-bar-narrow");
  FForm->Hide();
}

TEST_F(NotesPaneWindow, SubjectsNamedInAnyScriptShowWholeInTheSubjectBoxAndTheHistory) {
  Start();
  // Two Greek names and a Hebrew one: the system's code page writes all
  // three as question marks, the first two alike.
  const std::wstring logos = L"\u03BB\u03CC\u03B3\u03BF\u03C2", pneuma = L"\u03C0\u03BD\u03B5\u1FE6\u03BC\u03B1";
  const std::wstring elohim = L"\u05D0\u05B1\u05DC\u05B9\u05D4\u05B4\u05D9\u05DD";
  const int logosId = ui::AddSubject(logos, 'G');
  const int pneumaId = ui::AddSubject(pneuma, 'G');
  const int elohimId = ui::AddSubject(elohim, 'G');
  FForm->Show();
  PumpMessages();
  Pane->tabSubWChange(1);
  TCbxComboBoxItem* box = Pane->cmbAllSubjects;
  std::vector<std::wstring> rows;
  for (int i = 0; i < box->Strings()->Count(); ++i) rows.push_back(box->Strings()->GetW(i));
  std::vector<std::wstring> expected = Pane->SubjectItems();
  EXPECT_EQ(rows, expected) << "the box lists the names as the pane keeps them";
  struct Case {
    int Id;
    const std::wstring* Name;
  } cases[] = {{logosId, &logos}, {pneumaId, &pneuma}, {elohimId, &elohim}};
  for (const Case& c : cases) {
    // Chosen in the box, and typed into it: each finds its own subject.
    Pane->SelectSubject(c.Id, 'G');
    EXPECT_EQ(box->TextW(), *c.Name) << "the box shows the subject shown";
    Pane->SelectSubject(c.Id == logosId ? pneumaId : logosId, 'G');
    std::wstring typed = *c.Name;
    bool accept = false;
    Pane->cmbAllSubjectsAcceptText(box, typed, accept);
    EXPECT_TRUE(accept);
    EXPECT_EQ(Pane->ShownSubjectId(), c.Id) << "typed " << WideToAnsi(*c.Name);
  }
  // The history's menu names each page whole.
  Pane->cmdNotesHistoryBackPopup(Pane->cmdSubHistoryBack);
  std::vector<std::wstring> menu;
  for (int i = 0; i < Pane->cmdSubHistoryBack->Count(); ++i)
    menu.push_back(Pane->cmdSubHistoryBack->Items(i)->CaptionW());
  std::vector<std::wstring> history;
  for (const TNotesHistoryRow& row : Pane->HistoryRows(true)) history.push_back(row.Caption);
  ASSERT_FALSE(history.empty());
  EXPECT_EQ(menu, history);
  EXPECT_NE(history.front().find(logos), std::wstring::npos);
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(Pane->dckpnlNotes);
  SaveTestArtifact(*picture, "notes-pane-greek-subject");
}

TEST_F(NotesPaneWindow, TheHistoryButtonsListThePagesBehindAndAheadAndOpenTheOneChosen) {
  Start();
  for (int verse = 2; verse <= 5; ++verse) ui::SetVerseNote(verse, "note " + std::to_string(verse));
  const int grace = ui::AddSubject(L"Grace", 'G');
  for (int verse = 2; verse <= 5; ++verse) Pane->ShowNotesPage(verse, false);
  Pane->tabSubWChange(1);
  Pane->SelectSubject(grace, 'G');
  ASSERT_EQ(Pane->History().size(), 5u);
  Pane->actNotesHistoryBack->Execute();
  Pane->actNotesHistoryBack->Execute();
  ASSERT_EQ(Pane->HistoryPosition(), 2);
  EXPECT_EQ(Pane->NotesVerse(), 4);
  EXPECT_EQ(Pane->Mode(), 0);
  const auto captions = [](const std::vector<TNotesHistoryRow>& rows) {
    std::vector<std::string> out;
    for (const TNotesHistoryRow& row : rows) out.push_back(WideToAnsi(row.Caption) + "@" + std::to_string(row.Entry));
    return out;
  };
  EXPECT_EQ(captions(Pane->HistoryRows(true)),
            (std::vector<std::string>{"Genesis 1:3 (verses)@1", "Genesis 1:2 (verses)@0"}));
  EXPECT_EQ(captions(Pane->HistoryRows(false)),
            (std::vector<std::string>{"Genesis 1:5 (verses)@3", "Grace (subject)@4"}));
  // The buttons follow the actions.
  EXPECT_TRUE(Pane->cmdNotesHistoryBack->Enabled());
  EXPECT_TRUE(Pane->cmdNotesHistoryNext->Enabled());

  // The forward button's list, made as it opens; its second row opens the subject.
  TCbCustomItem* next = Pane->cmdNotesHistoryNext;
  next->DoPopup(next, false);
  ASSERT_EQ(next->Count(), 2);
  EXPECT_EQ(next->Items(1)->Caption(), "Grace (subject)");
  next->Items(1)->Click();
  EXPECT_EQ(Pane->HistoryPosition(), 4);
  EXPECT_EQ(Pane->Mode(), 1);
  EXPECT_EQ(Pane->ShownSubjectId(), grace);
  EXPECT_TRUE(Pane->tlbxSubjects->Visible());
  EXPECT_FALSE(Pane->actNotesHistoryNext->Enabled());
  // The subjects bar's back button lists the same pages; its last row opens the first page.
  TCbCustomItem* back = Pane->cmdSubHistoryBack;
  back->DoPopup(back, false);
  ASSERT_EQ(back->Count(), 4);
  back->Items(3)->Click();
  EXPECT_EQ(Pane->HistoryPosition(), 0);
  EXPECT_EQ(Pane->Mode(), 0);
  EXPECT_EQ(Pane->NotesVerse(), 2);
  EXPECT_FALSE(Pane->actNotesHistoryBack->Enabled());
  EXPECT_EQ(Pane->History().size(), 5u); // opening pages of the history adds none
  back->DoPopup(back, false);
  EXPECT_EQ(back->Count(), 0);
}

// In the main window, as its user meets it: the view moved from noted verse
// to noted verse, then clicks on the notes bar's Back and Forward buttons
// take the pane back a page and ahead again, the view staying where it was
// read, and the forward button's drop-down lists the page left.
TEST_F(NotesPaneWindow, ClicksOnTheNotesBarsBackAndForwardMoveThePaneWhileTheViewStays) {
  Start(true);
  for (int verse : {2, 3, 4}) ui::SetVerseNote(verse, "note " + std::to_string(verse));
  FForm->Show();
  PumpMessages();
  for (int verse : {2, 3, 4}) {
    FForm->MainView->ShowVerseIndex(verse);
    PumpMessages();
  }
  ASSERT_EQ(Pane->NotesVerse(), 4);
  ASSERT_EQ(Pane->History().size(), 3u);
  TCbxToolbar* bar = Pane->tlbxNotes;
  bar->View()->EnsureLayout();
  const auto click = [&](TCbCustomItem* button) {
    TCbItemViewer* viewer = bar->View()->Find(button);
    ASSERT_NE(viewer, nullptr);
    const TRect& r = viewer->BoundsRect;
    // The button's own part, at its left quarter: clear of its arrow.
    const LPARAM at = MAKELPARAM(r.Left + (r.Right - r.Left) / 4, (r.Top + r.Bottom) / 2);
    PostMessageW(bar->Handle(), WM_MOUSEMOVE, 0, at);
    PostMessageW(bar->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(bar->Handle(), WM_LBUTTONUP, 0, at);
    PumpMessages();
  };
  click(Pane->cmdNotesHistoryBack);
  EXPECT_EQ(Pane->NotesVerse(), 3);
  EXPECT_EQ(Pane->HistoryPosition(), 1);
  EXPECT_NE(Page().find("note 3"), std::string::npos) << Page();
  EXPECT_EQ(FForm->MainView->CurrentRef().Verse, 4); // the view is not moved
  EXPECT_TRUE(Pane->actNotesHistoryNext->Enabled());
  TCbCustomItem* next = Pane->cmdNotesHistoryNext;
  next->DoPopup(next, false);
  ASSERT_EQ(next->Count(), 1);
  EXPECT_EQ(next->Items(0)->Caption(), GlobalUtils::FormatVerseRef(4, 1, 0) + " (verses)");
  click(Pane->cmdNotesHistoryNext);
  EXPECT_EQ(Pane->NotesVerse(), 4);
  EXPECT_FALSE(Pane->actNotesHistoryNext->Enabled());
  EXPECT_EQ(Pane->History().size(), 3u); // the pages reopened are not added again
  FForm->Hide();
}

} // namespace
