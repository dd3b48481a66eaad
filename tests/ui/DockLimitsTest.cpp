// The panels docked at the main window's edges: how far each may grow, as
// the window and the docks beside it change size; the window's least size;
// a panel that leaves the window's docks losing its limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/GuiTesting.h"
#include "tests/ui/MainWindowTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxStatusBar.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesPane.h"

namespace {

class DockLimits : public MainWindowFixture {
protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    StartProgram("theme=none\r\npos.Left=40\r\npos.Top=30\r\npos.Width=900\r\npos.Height=600\r\n");
    OpenStore();
    NewForm();
  }
  void Resize(int width, int height) {
    FForm->SetBounds(FForm->Left(), FForm->Top(), width, height);
    PumpMessages();
  }
  // The room the window's middle keeps, measured on the window as it stands.
  int WidthLimitBeside(TControl* otherDock) const {
    return FForm->Width() - (otherDock->Visible() ? otherDock->Width() : 0) - 80;
  }
  int HeightLimitBeside(TControl* otherDock) const {
    int taken = FForm->dckTop->Height() + FForm->stBar->Height();
    if (otherDock->Visible()) taken += otherDock->Height();
    return FForm->Height() - taken - 80;
  }
};

// The panels' widths follow the window and the other side's dock, whichever
// of them changed last; a hidden panel is not touched.
TEST_F(DockLimits, SidePanelsKeepRoomForTheOtherSideAndTheMiddle) {
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* left = DockedPanel("dckPnlLeftTest", form->mdckLeft, 150);
  TCbxDockablePanel* hidden = DockedPanel("dckPnlHiddenTest", form->mdckLeft, 150);
  hidden->SetVisible(false);
  form->Show();
  PumpMessages();
  struct Row {
    const char* what;
    int width, height;
    int rightPanel; // its docked width; 0: no panel on the right
  } rows[] = {
      {"left alone", 900, 600, 0},
      {"a right panel", 900, 600, 200},
      {"the window narrower", 640, 600, 200},
      {"only taller", 640, 700, 200},
      {"the right panel wider", 640, 700, 260},
      {"wider again", 1000, 700, 260},
      {"the right panel gone", 1000, 700, 0},
  };
  TCbxDockablePanel* right = nullptr;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.rightPanel && !right) right = DockedPanel("dckPnlRightTest", form->mdckRight, row.rightPanel);
    if (row.rightPanel && right) right->SetDockedWidth(row.rightPanel);
    if (!row.rightPanel && right) {
      delete right;
      right = nullptr;
    }
    Resize(row.width, row.height);
    ASSERT_EQ(form->Width(), row.width);
    ASSERT_EQ(left->Parent(), form->mdckLeft);
    EXPECT_EQ(left->MaxClientWidth(), WidthLimitBeside(form->mdckRight));
    EXPECT_EQ(left->MaxClientHeight(), 0) << "a side panel's height is the window's";
    EXPECT_EQ(hidden->MaxClientWidth(), 0);
    if (right) {
      EXPECT_EQ(right->MaxClientWidth(), WidthLimitBeside(form->mdckLeft));
    }
    const int rightWidth = form->mdckRight->Visible() ? form->mdckRight->Width() : 0;
    EXPECT_EQ(form->Constraints()->MinWidth(), form->mdckLeft->Width() + rightWidth + 80);
  }
}

// Dragged as far as it goes, a left panel stops where the Bible area keeps
// 80 pixels beside the right dock; the window cannot be made narrower than
// its docks and that room.
TEST_F(DockLimits, ADraggedPanelStopsAtItsLimitAndTheWindowAtItsLeastSize) {
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* left = DockedPanel("dckPnlLeftTest", form->mdckLeft, 150);
  DockedPanel("dckPnlRightTest", form->mdckRight, 180);
  form->Show();
  Resize(800, 600);
  TPoint nc;
  left->GetNCSize(nc);
  for (int wanted : {300, 5000}) {
    int size = wanted;
    ASSERT_TRUE(left->DockedResizeStep(false, size));
    const int most = form->Width() - form->mdckRight->Width() - 80 + nc.X;
    EXPECT_EQ(size, std::min(wanted, most)) << wanted;
  }
  Resize(200, 600);
  EXPECT_EQ(form->Width(), form->mdckLeft->Width() + form->mdckRight->Width() + 80);
  EXPECT_GT(form->Width(), 200);
}

// Heights: a panel in the top dock and the notes pane in the bottom one
// keep room for each other, the toolbars, the status bar and the middle.
TEST_F(DockLimits, TopAndBottomPanelsKeepRoomForEachOtherAndTheBars) {
  TMainReaderForm* form = FForm;
  TCbxDockablePanel* notes = form->NotesPane->dckpnlNotes;
  ASSERT_EQ(notes->Parent(), form->mdckBottom);
  TCbxDockablePanel* top = DockedPanel("dckPnlTopTest", form->mdckTop, 90);
  form->Show();
  struct Row {
    int width, height, topPanel;
  } rows[] = {{900, 600, 90}, {900, 480, 90}, {700, 480, 90}, {700, 480, 140}, {760, 720, 60}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.width << "x" << row.height << " top " << row.topPanel);
    top->SetDockedHeight(row.topPanel);
    Resize(row.width, row.height);
    ASSERT_EQ(form->Height(), row.height);
    EXPECT_EQ(top->MaxClientHeight(), HeightLimitBeside(form->mdckBottom));
    EXPECT_EQ(notes->MaxClientHeight(), HeightLimitBeside(form->mdckTop));
    EXPECT_EQ(top->MaxClientWidth(), 0);
    EXPECT_EQ(form->Constraints()->MinHeight(), form->mdckTop->Height() + form->mdckBottom->Height() +
                                                    form->dckTop->Height() + form->stBar->Height() + 80);
  }
}

// The Bible tree, the search pane and the extra views lose their limits when
// they float, and take those of the dock they come back to.
TEST_F(DockLimits, APanelThatFloatsHasNoLimitAndDockedAgainHasItsDocksLimit) {
  TMainReaderForm* form = FForm;
  form->Show();
  Resize(900, 600);
  TfmBibleView* view = form->CreateBibleViewDock("", false);
  ASSERT_NE(view, nullptr);
  auto* viewPanel = dynamic_cast<TCbxDockablePanel*>(view->Parent());
  ASSERT_NE(viewPanel, nullptr);
  TCbxDockablePanel* tree = form->BibleTree->dckPnlBibleTree;
  tree->SetVisible(true);
  tree->SetParent(form->mdckLeft);
  PumpMessages();
  ASSERT_EQ(tree->Parent(), form->mdckLeft);
  ASSERT_GT(tree->MaxClientWidth(), 0);

  for (TCbxDockablePanel* panel : {tree, viewPanel}) {
    SCOPED_TRACE(panel->Name());
    panel->SetFloating(true);
    PumpMessages();
    ASSERT_TRUE(panel->IsFloating());
    EXPECT_EQ(panel->MaxClientWidth(), 0);
    EXPECT_EQ(panel->MaxClientHeight(), 0);
    // Back at the right edge: limited by the left dock at once.
    panel->SetParent(form->mdckRight);
    ASSERT_EQ(panel->Parent(), form->mdckRight);
    EXPECT_EQ(panel->MaxClientWidth(), WidthLimitBeside(form->mdckLeft));
    // And into the bottom dock: its width is free, its height limited.
    panel->SetParent(form->mdckBottom);
    ASSERT_EQ(panel->Parent(), form->mdckBottom);
    EXPECT_EQ(panel->MaxClientWidth(), 0);
    EXPECT_EQ(panel->MaxClientHeight(), HeightLimitBeside(form->mdckTop));
  }
}

} // namespace
