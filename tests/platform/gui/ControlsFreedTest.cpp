/*
 * Passes a builder to ExpectFreedWithItsParentGivesBackAll, which does the measuring. The builder
 * fills a panel with controls, leaves them in the middle of their work and returns the panel.
 * Everything inside has the panel as its owner, so freeing the panel frees it all.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/ListView.h"
#include "platform/gui/MaskEdit.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TreeView.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/StageForm.h"

namespace {

class ControlsFreedTest : public TGuiTest {};

} // namespace

// Trees, lists and mask edits, with image lists, custom draw and in-place editing under
// way, freed with their parent: GDI objects and the thread's windows (the
// USER objects they make) come back to where they were.
TEST_F(ControlsFreedTest, TreesAndListsFreedWithTheirParentGiveBackWhatTheyTook) {
  auto build = [&] {
    auto* panel = new TPanel(Form);
    panel->SetParent(Form);
    panel->SetBounds(0, 0, 400, 300);
    // Owned by the panel and shared by the tree and the list view.
    auto* images = new TImageList(panel);
    TBitmap strip(32, 16);
    strip.Canvas()->Brush()->SetColor(clRed);
    strip.Canvas()->FillRect(TRect(0, 0, 32, 16));
    images->Add(strip);
    auto* tree = new TTreeView(panel);
    tree->SetParent(panel);
    tree->SetBounds(0, 0, 190, 290);
    tree->SetImages(images);
    tree->OnCustomDrawItem = [](TCustomTreeView* t, TTreeNode*, TCustomDrawState, bool&) {
      t->Canvas()->Font()->SetStyle(fsBold);
    };
    for (int i = 0; i < 20; ++i) {
      TTreeNode* n = tree->Items()->Add(nullptr, "Book " + std::to_string(i));
      n->SetImageIndex(i % 2);
      tree->Items()->AddChild(n, "1");
    }
    tree->Items()->GetFirstNode()->Expand(false);
    // The edit is never ended here, so it is still open when the panel is returned.
    tree->Items()->GetFirstNode()->EditText();
    auto* list = new TListView(panel);
    list->SetParent(panel);
    list->SetBounds(200, 0, 190, 290);
    list->SetViewStyle(vsReport);
    // In this mode the list stores no captions but asks OnData for them, so the large count below
    // needs no item for each row.
    list->SetOwnerData(true);
    list->SetSmallImages(images);
    list->Columns()->Add()->SetCaption("Verse");
    list->OnData = [](TObject*, TListItem* item) { item->SetCaption(std::to_string(item->Index())); };
    list->OnCustomDrawItem = [](TCustomListView* l, TListItem*, TCustomDrawState, bool&) {
      l->Canvas()->Font()->SetColor(clRed);
    };
    list->Items()->SetCount(31102);
    auto* edit = new TMaskEdit(panel);
    edit->SetParent(panel);
    edit->SetBounds(0, 292, 100, 8);
    edit->SetEditMask("000-0000;1;_");
    // The custom-draw handlers run during painting, so this is what brings their font changes into
    // play.
    PaintControlToBitmap(panel);
    return panel;
  };
  ExpectFreedWithItsParentGivesBackAll(build);
}
