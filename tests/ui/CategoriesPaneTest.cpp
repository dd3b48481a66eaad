// The categories pane as its user meets it: its vertical toolbar clicked with
// the mouse makes, renames, links, unlinks and deletes categories in the
// notes store; a rename typed into the label is stored, Esc takes it back
// and leaves no label editable, and a title still being typed when the main
// window closes is kept; linked categories show their own picture; a store
// that fails while a subject is deleted is told.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "core/settings/Globals.h"
#include "controls/XcRollOut.h"
#include "controls/XcTreeView.h"
#include "platform/gui/Drag.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ui/MainWindowTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"
#include "themes/CbxStatusBar.h"
#include "ui/notes/CategoriesPane.h"
#include "ui/notes/CategoryStore.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesPane.h"
#include "ui/notes/SubjectStore.h"

#include <commctrl.h>

namespace {

class CategoriesWindow : public MainWindowFixture {
protected:
  void Start() {
    StartProgram("theme=none\r\npos.Left=0\r\npos.Top=0\r\npos.Width=900\r\npos.Height=640\r\n");
    OpenStore();
  }
  // A main window with the categories pane open and shown, its titles typed
  // from Typed (none left: Cancel).
  void Open(int notesHeight = 330) {
    NewForm();
    Cats = FForm->CategoriesPane;
    Cats->InputQuery = [this](const std::string&, const std::string&, std::wstring& value) {
      if (Typed.empty()) return false;
      value = AnsiToWide(Typed.front());
      Typed.erase(Typed.begin());
      return true;
    };
    // 330: tall enough for the whole column of buttons.
    FForm->NotesPane->dckpnlNotes->SetDockedHeight(notesHeight);
    Cats->ApplyState(170);
    FForm->Show();
    SetForegroundWindow(FForm->Handle());
    PumpMessages();
  }
  // A press and release of the left button over the button on the bar.
  void Click(TCbxItem* button) {
    TCbxToolbar* bar = Cats->tlbxCategories;
    TCbItemViewer* viewer = bar->View()->Find(button);
    ASSERT_NE(viewer, nullptr) << button->Name();
    ASSERT_TRUE(viewer->Shown) << button->Name() << " is not on the bar";
    const TPoint centre{(viewer->BoundsRect.Left + viewer->BoundsRect.Right) / 2,
                        (viewer->BoundsRect.Top + viewer->BoundsRect.Bottom) / 2};
    const TPoint screen = bar->ClientToScreen(centre);
    SetCursorPos(screen.X, screen.Y);
    PostClick(bar, centre);
    PumpMessages();
  }
  TTreeNode* Find(const std::string& caption) {
    TTreeNodes* nodes = Cats->tvCat->Items();
    for (int i = 0; i < nodes->Count(); ++i)
      if (nodes->Item(i)->Text() == caption) return nodes->Item(i);
    return nullptr;
  }
  std::vector<std::string> StoredTitles(int parentId) {
    std::vector<std::string> titles;
    for (const ui::TCategoryRow& row : ui::CategoryChildren(parentId)) titles.push_back(WideToAnsi(row.Title));
    return titles;
  }
  HWND LabelEdit() { return reinterpret_cast<HWND>(SendMessageW(Cats->tvCat->Handle(), TVM_GETEDITCONTROL, 0, 0)); }
  // Keys typed into the label being edited; "\r" ends it, "\x1b" cancels it.
  void TypeIntoLabel(const std::wstring& text) {
    HWND edit = LabelEdit();
    ASSERT_NE(edit, nullptr) << "no label is being edited";
    for (wchar_t c : text) {
      if (c == L'\r' || c == 0x1b) {
        const WPARAM key = c == L'\r' ? VK_RETURN : VK_ESCAPE;
        PostMessageW(edit, WM_KEYDOWN, key, 1);
        PostMessageW(edit, WM_KEYUP, key, 0xC0000001);
      } else {
        PostMessageW(edit, WM_CHAR, c, 1);
      }
    }
    PumpMessages();
  }
  void StartRename(TTreeNode* node) {
    Cats->tvCat->SetSelected(node);
    Click(Cats->cmdRenameCat);
    ASSERT_TRUE(PumpUntil([&] { return LabelEdit() != nullptr; })) << "the rename did not start";
  }
  // The pixels of one colour in the picture left of a node's label.
  TRect PictureColor(TTreeNode* node, TColor color) {
    std::unique_ptr<TBitmap> tree = PaintControlToBitmap(Cats->tvCat);
    const TRect label = node->DisplayRect(true);
    return ColorBox(*tree, TRect{std::max(0, label.Left - 19), label.Top, label.Left - 1, label.Bottom}, color);
  }

  TCategoriesPane* Cats = nullptr;
  std::vector<std::string> Typed;
};

constexpr TColor LinkedBlue = 0xFF3737;

TEST_F(CategoriesWindow, TheToolbarMakesLinksUnlinksReloadsAndDeletesCategories) {
  TInputLock input;
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  Open();
  // A vertical bar left of the tree, every button with a picture of its own.
  TCbxToolbar* bar = Cats->tlbxCategories;
  ASSERT_EQ(bar->Parent(), Cats->cbxdckCategories);
  ASSERT_EQ(Cats->cbxdckCategories->Parent(), Cats->pnlCat);
  EXPECT_LE(Cats->cbxdckCategories->Left() + Cats->cbxdckCategories->Width(), Cats->tvCat->Left());
  EXPECT_EQ(bar->View()->Orientation, axVertical);
  std::vector<std::vector<TColor>> pictures;
  for (TCbxItem* button : {Cats->cmdLoadCat, Cats->cmdAddCat, Cats->cmdAddCatBelow, Cats->cmdDelCat, Cats->cmdRenameCat,
                           Cats->cmdLinkCat, Cats->cmdUnlinkCat, Cats->cmdLinkCatAndAdd}) {
    SCOPED_TRACE(button->Name());
    ASSERT_TRUE(bar->View()->Find(button)->Shown);
    ASSERT_GE(button->ImageIndex(), 0);
    const std::vector<TColor> pixels = testsupport::ImageListPixels(*bar->Images(), button->ImageIndex());
    for (const auto& other : pictures) EXPECT_NE(pixels, other) << "two buttons show the same picture";
    pictures.push_back(pixels);
  }

  // Add asks for a title (a blank one again); the category is stored.
  Typed = {"  ", "Virtues"};
  Click(Cats->cmdAddCat);
  ASSERT_NE(Find("Virtues"), nullptr);
  EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Virtues"}));
  // Add below wants a category first; then the new one goes under it.
  Cats->tvCat->SetSelected(nullptr);
  Typed = {"Love"};
  Click(Cats->cmdAddCatBelow);
  EXPECT_EQ(Boxes, std::vector<std::string>({LangMessage("rc_msg_cat_choose_cat_subcat")}));
  Cats->tvCat->SetSelected(Find("Virtues"));
  Click(Cats->cmdAddCatBelow);
  ASSERT_NE(Find("Love"), nullptr);
  EXPECT_EQ(Find("Love")->Parent(), Find("Virtues"));
  const int virtues = TCategoriesPane::Info(Find("Virtues"))->Id;
  EXPECT_EQ(StoredTitles(virtues), std::vector<std::string>({"Love"}));

  // Linked to the subject chosen in the notes pane: the subject in the
  // caption, the linked picture; unlinked again: neither.
  FForm->NotesPane->tabSubWChange(1);
  FForm->NotesPane->SelectSubject(grace, 'G');
  Cats->tvCat->SetSelected(Find("Love"));
  Click(Cats->cmdLinkCat);
  TTreeNode* love = Find("Love (Grace)");
  ASSERT_NE(love, nullptr);
  EXPECT_EQ(love->ImageIndex(), 1);
  EXPECT_EQ(ui::CategoryChildren(virtues).at(0).SubjectId, grace);
  EXPECT_FALSE(PictureColor(love, LinkedBlue).IsEmpty()) << "no link in the picture of a linked category";
  EXPECT_TRUE(PictureColor(Find("Virtues"), LinkedBlue).IsEmpty());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(FForm->NotesPane->pnlNotes);
  SaveTestArtifact(*picture, "categories-toolbar");
  Click(Cats->cmdUnlinkCat);
  ASSERT_NE(Find("Love"), nullptr);
  EXPECT_EQ(Find("Love")->ImageIndex(), 0);
  EXPECT_EQ(ui::CategoryChildren(virtues).at(0).SubjectId, -1);
  EXPECT_TRUE(PictureColor(Find("Love"), LinkedBlue).IsEmpty());
  // Link and add: a category titled like the subject, linked, under Virtues.
  Cats->tvCat->SetSelected(Find("Virtues"));
  Click(Cats->cmdLinkCatAndAdd);
  ASSERT_NE(Find("Grace"), nullptr);
  EXPECT_EQ(Find("Grace")->Parent(), Find("Virtues"));
  EXPECT_EQ(TCategoriesPane::Info(Find("Grace"))->SubjectId, grace);

  // Reload reads what the store holds, collapsed.
  ui::AddCategory(0, L"Added elsewhere", -1);
  Click(Cats->cmdLoadCat);
  EXPECT_NE(Find("Added elsewhere"), nullptr);
  ASSERT_NE(Find("Virtues"), nullptr);
  EXPECT_FALSE(Find("Virtues")->Expanded());

  // Delete asks, No keeps it; Yes deletes it with everything below.
  Cats->tvCat->SetSelected(Find("Virtues"));
  Boxes.clear();
  Answer = IDNO;
  Click(Cats->cmdDelCat);
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_NE(Find("Virtues"), nullptr);
  Answer = IDYES;
  Click(Cats->cmdDelCat);
  EXPECT_EQ(Find("Virtues"), nullptr);
  EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Added elsewhere"}));
  EXPECT_TRUE(StoredTitles(virtues).empty());
}

// In a notes pane too low for the column the first commands stay on the
// bar and the last go behind the chevron, in the bar's order.
TEST_F(CategoriesWindow, InALowPaneTheLastCommandsGoBehindTheChevron) {
  Start();
  Open(120);
  TCbxToolbar* bar = Cats->tlbxCategories;
  ASSERT_LT(Cats->cbxdckCategories->Height(), 8 * 22) << "the pane is not low";
  std::vector<bool> shown;
  for (TCbxItem* button : {Cats->cmdLoadCat, Cats->cmdAddCat, Cats->cmdAddCatBelow, Cats->cmdDelCat, Cats->cmdRenameCat,
                           Cats->cmdLinkCat, Cats->cmdUnlinkCat, Cats->cmdLinkCatAndAdd})
    shown.push_back(bar->View()->Find(button)->Shown);
  ASSERT_TRUE(shown.front()) << "the first command is behind the chevron";
  EXPECT_FALSE(shown.back()) << "the last command is on the bar";
  // Shown ones first, then hidden ones: never a gap.
  EXPECT_TRUE(std::is_partitioned(shown.begin(), shown.end(), [](bool b) { return b; }));
}

// The strip's hint comes from the language file: another language's once
// it is chosen, the English one's when English is chosen back.
TEST_F(CategoriesWindow, TheStripsHintIsTheChosenLanguageFilesText) {
  testsupport::WriteFileBytes(FProgram.File("kat.lng"),
                              "[_main_]\r\nname='Kat'\r\n[Messages]\r\nrc_cat_hint='Kategorien: das Inhaltsverzeichnis'\r\n");
  testsupport::WriteFileBytes(FProgram.File("english.lng"),
                              testsupport::ReadFileBytes(testsupport::SourcePath("resources/english.lng")));
  Start();
  Open();
  const auto choose = [this](const std::string& language) {
    for (TLanguageMenuItem* item : FForm->LanguageItems())
      if (item->Language == language) return item->OnClick(item), true;
    return false;
  };
  ASSERT_TRUE(choose("kat"));
  EXPECT_EQ("Kategorien: das Inhaltsverzeichnis", Cats->rolCat->Hint());
  ASSERT_TRUE(choose("english"));
  EXPECT_EQ("Categories: your subject notes arranged like a table of contents", Cats->rolCat->Hint());
}

// Rename shows the bare title to edit; Enter stores what was typed and the
// subject comes back into the caption; Esc puts the caption back as it was,
// and afterwards no label can be edited without the rename command.
TEST_F(CategoriesWindow, ARenameTypedIntoTheLabelIsStoredAndEscTakesItBack) {
  TInputLock input;
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  ui::AddCategory(0, L"Virtues", grace);
  Open();
  ASSERT_NE(Find("Virtues (Grace)"), nullptr);

  StartRename(Find("Virtues (Grace)"));
  EXPECT_EQ(Cats->tvCat->Selected()->Text(), "Virtues") << "the bare title is edited";
  TypeIntoLabel(L"\x1b");
  ASSERT_TRUE(PumpUntil([&] { return LabelEdit() == nullptr; }));
  EXPECT_NE(Find("Virtues (Grace)"), nullptr) << "Esc left the caption " << Cats->tvCat->Selected()->Text();
  EXPECT_EQ(Cats->tvCat->Tag(), 0);
  // Editing by any other way than the command is refused.
  for (TTreeNode* node = Cats->tvCat->Items()->GetFirstNode(); node; node = node->GetNextSibling()) {
    node->EditText();
    PumpMessages();
    EXPECT_EQ(LabelEdit(), nullptr) << node->Text() << " became editable";
    if (LabelEdit()) TypeIntoLabel(L"\x1b");
  }

  StartRename(Find("Virtues (Grace)"));
  TypeIntoLabel(L"Charity\r");
  ASSERT_TRUE(PumpUntil([&] { return LabelEdit() == nullptr; }));
  EXPECT_NE(Find("Charity (Grace)"), nullptr);
  EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Charity"}));
  // An empty title is refused and the label keeps the title.
  StartRename(Find("Charity (Grace)"));
  Boxes.clear();
  TypeIntoLabel(L"   \r");
  ASSERT_TRUE(PumpUntil([&] { return LabelEdit() == nullptr; }));
  EXPECT_EQ(Boxes, std::vector<std::string>({LangMessage("rc_msg_no_title_for_cat")}));
  EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Charity"}));
  EXPECT_NE(Find("Charity"), nullptr);
}

// The window closed while a new title is still being typed: the title is
// stored, and the next start shows it. Docked; or in the notes panel
// floating in its own frame while the main view is hidden: that frame keeps
// the keyboard, and the label its edit, as the main window hides.
TEST_F(CategoriesWindow, ATitleStillBeingTypedWhenTheWindowClosesIsKept) {
  TInputLock input;
  for (const bool floating : {false, true}) {
    const char* how = floating ? "floating, the main view hidden" : "docked";
    Start();
    for (const ui::TCategoryRow& row : ui::CategoryChildren(0)) ui::DeleteCategory(row.Id);
    ui::AddCategory(0, L"Draft", -1);
    Open();
    if (floating) {
      TCbxDockablePanel* notes = FForm->NotesPane->dckpnlNotes;
      FForm->pnlBibleMain->SetVisible(false);
      notes->SetFloating(true);
      PumpMessages();
      ASSERT_FALSE(FForm->pnlBibleMain->Visible());
      ASSERT_TRUE(notes->IsFloating());
      ASSERT_NE(notes->FloatFrame(), nullptr);
      SetForegroundWindow(notes->FloatFrame()->Handle());
      PumpMessages();
    }
    StartRename(Find("Draft"));
    TypeIntoLabel(L"Final");
    ASSERT_NE(LabelEdit(), nullptr) << how;
    FForm->Close();
    PumpMessages();
    ASSERT_FALSE(FForm->Visible()) << how;
    OpenStore(); // closed with the window
    EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Final"})) << how;
    Open();
    EXPECT_NE(Find("Final"), nullptr) << how;
    delete FForm;
    FForm = nullptr;
  }
}

// Moving through the tree with the arrow keys only selects; a click on a
// linked category shows its subject in the notes pane.
TEST_F(CategoriesWindow, ArrowKeysOnlySelectAndAClickShowsTheLinkedSubject) {
  TInputLock input;
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  const int hope = ui::AddSubject(L"Hope", 'G');
  ui::AddCategory(0, L"Alpha", grace);
  ui::AddCategory(0, L"Beta", hope);
  Open();
  TNotesPane* notes = FForm->NotesPane;
  TXcTreeView* tree = Cats->tvCat;
  ASSERT_EQ(0, notes->Mode());
  tree->SetFocus();
  const auto key = [&](WPARAM vk) {
    PostMessageW(tree->Handle(), WM_KEYDOWN, vk, 1);
    PostMessageW(tree->Handle(), WM_KEYUP, vk, 0xC0000001);
    PumpMessages();
  };
  tree->SetSelected(Find("Alpha (Grace)"));
  key(VK_DOWN);
  ASSERT_EQ(Find("Beta (Hope)"), tree->Selected());
  key(VK_UP);
  ASSERT_EQ(Find("Alpha (Grace)"), tree->Selected());
  EXPECT_EQ(0, notes->Mode()) << "a move by the keys showed a subject";
  // A click on the other category's label.
  const TRect label = Find("Beta (Hope)")->DisplayRect(true);
  const TPoint at{(label.Left + label.Right) / 2, (label.Top + label.Bottom) / 2};
  PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(at.X, at.Y));
  PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(at.X, at.Y));
  PumpMessages();
  EXPECT_EQ(Find("Beta (Hope)"), tree->Selected());
  ASSERT_EQ(1, notes->Mode());
  ASSERT_GE(notes->SubjectIndex(), 0);
  EXPECT_EQ(hope, notes->SubjectIds().at(static_cast<size_t>(notes->SubjectIndex())));
}

// A category dragged with the mouse: over another category's label the drag
// is taken (the program's own cursor, the plain drag cursor with Ctrl); right
// of a label, below the last one, over itself, over its own sub-category and
// outside the tree it is refused; the drop makes it a sub-category.
TEST_F(CategoriesWindow, ADraggedCategoryIsTakenOnlyOverAnotherCategorysLabel) {
  TInputLock input;
  Start();
  const int alpha = ui::AddCategory(0, L"Alpha", -1);
  ui::AddCategory(alpha, L"Inner", -1);
  const int beta = ui::AddCategory(0, L"Beta", -1);
  Open();
  TXcTreeView* tree = Cats->tvCat;
  Find("Alpha")->Expand(false);
  ASSERT_NE(Find("Inner"), nullptr);
  tree->SetSelected(Find("Alpha"));
  const auto labelAt = [&](const char* caption) {
    const TRect r = Find(caption)->DisplayRect(true);
    return tree->ClientToScreen(TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
  };
  const auto ctrl = [](bool down) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = down ? 0x80 : 0;
    SetKeyboardState(keys);
  };
  // The mouse moved there with the button down, as the drag manager sees it.
  const auto moveTo = [&](TPoint screen) {
    SetCursorPos(screen.X, screen.Y);
    const TPoint client = tree->ScreenToClient(screen);
    PostMessageW(tree->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.X, client.Y));
    PumpMessages();
    return CurrentDragCursor();
  };
  const TRect betaLabel = Find("Beta")->DisplayRect(true);
  const TRect last = Find("Beta")->DisplayRect(false);
  const TPoint toolbar = Cats->tlbxCategories->ClientToScreen(TPoint{5, 5});
  const struct {
    const char* where;
    TPoint at;
    bool ctrl;
    TCursor cursor;
  } cases[] = {
      {"another category's label", labelAt("Beta"), false, TCursor(55)},
      {"the same with Ctrl", labelAt("Beta"), true, crDrag},
      {"right of its label",
       tree->ClientToScreen(TPoint{betaLabel.Right + 30, (betaLabel.Top + betaLabel.Bottom) / 2}), false, crNoDrop},
      {"below the last category", tree->ClientToScreen(TPoint{betaLabel.Left + 2, last.Bottom + 8}), false, crNoDrop},
      {"the dragged category", labelAt("Alpha"), false, crNoDrop},
      {"its own sub-category", labelAt("Inner"), false, crNoDrop},
      {"outside the tree", toolbar, false, crNoDrop},
  };
  ASSERT_LT(last.Bottom + 8, tree->ClientHeight());
  ASSERT_LT(betaLabel.Right + 30, tree->ClientWidth());
  SetCursorPos(labelAt("Alpha").X, labelAt("Alpha").Y);
  tree->BeginDrag(true);
  ASSERT_TRUE(DragActive());
  for (const auto& c : cases) {
    ctrl(c.ctrl);
    EXPECT_EQ(c.cursor, moveTo(c.at)) << c.where;
    ctrl(false);
  }
  // Dropped on Beta: Alpha (with what is below it) goes under Beta.
  moveTo(labelAt("Beta"));
  const TPoint drop = tree->ScreenToClient(labelAt("Beta"));
  PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(drop.X, drop.Y));
  PumpMessages();
  EXPECT_FALSE(DragActive());
  EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Beta"}));
  EXPECT_EQ(StoredTitles(beta), std::vector<std::string>({"Alpha"}));
}

// The roll-out's strip carries "Categories" along it, collapsed and open,
// in the inactive caption colour, and no dotted frame when it has the focus.
TEST_F(CategoriesWindow, TheRollOutsStripShowsItsCaptionAndNoFocusFrame) {
  Start();
  Open();
  TXcRollOut* roll = Cats->rolCat;
  ASSERT_EQ(plLeft, roll->Placement());
  const TColor ink = ColorToRGB(clInactiveCaption), face = ColorToRGB(clBtnFace);
  ASSERT_NE(ink, face);
  for (const bool collapsed : {true, false}) {
    Cats->ApplyState(collapsed ? 0 : 170);
    PumpMessages();
    ASSERT_EQ(collapsed, roll->Collapsed());
    roll->SetFocus();
    PumpMessages();
    ASSERT_TRUE(roll->Focused());
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(roll);
    SaveTestArtifact(*picture, collapsed ? "categories-rollout-collapsed" : "categories-rollout-open");
    const int b = roll->BevelWidth();
    const TRect strip{b, b, std::min(roll->Width(), roll->ButtonHeight() + b), roll->Height() - b};
    // The caption runs down the strip: taller than wide.
    const TRect caption = ColorBox(*picture, strip, ink);
    EXPECT_GT(testsupport::CountPixels(*picture, strip, ink), 20) << (collapsed ? "collapsed" : "open");
    EXPECT_GT(caption.Height(), 2 * caption.Width()) << caption.Width() << "x" << caption.Height();
    // Where a focus frame would run, above the caption, only the button's face.
    const TRect focusLine{b + 2, b + 2, strip.Right - 2, b + 3};
    EXPECT_EQ(focusLine.Width(), testsupport::CountPixels(*picture, focusLine, face))
        << (collapsed ? "collapsed" : "open");
  }
}

// The mouse on the collapsed strip, or on the open pane's tree (which has
// no hint of its own): the status line explains the pane, in words.
TEST_F(CategoriesWindow, TheStatusLineExplainsThePaneOverItsStripAndItsTree) {
  Start();
  Open();
  for (const bool collapsed : {true, false}) {
    SCOPED_TRACE(collapsed ? "collapsed" : "open");
    Cats->ApplyState(collapsed ? 0 : 170);
    PumpMessages();
    ASSERT_EQ(collapsed, Cats->rolCat->Collapsed());
    TControl* under = collapsed ? static_cast<TControl*>(Cats->rolCat) : Cats->tvCat;
    PostMouseMove(FForm->stBar, TPoint(2, 2)); // away first: the line is asked again
    PumpMessages();
    PostMouseMove(under, TPoint(under->Width() / 2, std::min(under->Height() / 2, 40)));
    std::string status;
    const bool explained = PumpUntil([&] {
      status = FForm->stBar->Panels()->Items(0)->Caption();
      return status.find("ategories") != std::string::npos;
    }, 1000);
    EXPECT_TRUE(explained) << "the status line said \"" << status << "\"";
    EXPECT_NE(status.find("subject notes"), std::string::npos) << status;
  }
}

// The unlink after a subject's delete fails in the store: the user is told
// (once), and the category stays as the store keeps it.
TEST_F(CategoriesWindow, AStoreThatCannotUnlinkADeletedSubjectsCategoriesSaysSo) {
  Start();
  const int grace = ui::AddSubject(L"Grace", 'G');
  ui::AddCategory(0, L"Virtues", grace);
  ui::AddCategory(0, L"Mercy", grace);
  Open();
  ASSERT_NE(Find("Virtues (Grace)"), nullptr);
  ui::DeleteSubject(grace);
  OpenStore(true); // another program now holds the store: every write fails
  Boxes.clear();
  Cats->SubjectDeleted(grace);
  EXPECT_EQ(Boxes, std::vector<std::string>({LangMessage("rc_msg_cat_failRO")}));
  ASSERT_NE(Find("Virtues"), nullptr);
  EXPECT_EQ(TCategoriesPane::Info(Find("Virtues"))->SubjectId, grace) << "shown unlinked while the store keeps the link";
}

} // namespace
