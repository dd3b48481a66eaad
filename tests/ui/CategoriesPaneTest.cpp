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
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"
#include "tests/ui/MainWindowTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"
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
// stored, and the next start shows it.
TEST_F(CategoriesWindow, ATitleStillBeingTypedWhenTheWindowClosesIsKept) {
  TInputLock input;
  Start();
  ui::AddCategory(0, L"Draft", -1);
  Open();
  StartRename(Find("Draft"));
  TypeIntoLabel(L"Final");
  ASSERT_NE(LabelEdit(), nullptr);
  FForm->Close();
  PumpMessages();
  ASSERT_FALSE(FForm->Visible());
  OpenStore(); // closed with the window
  EXPECT_EQ(StoredTitles(0), std::vector<std::string>({"Final"}));
  Open();
  EXPECT_NE(Find("Final"), nullptr);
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
