// The categories pane's vertical toolbar, tlbxCategories on the dock
// cbxdckCategories left of the tree, with its eight commands, and the
// pictures of the bar and of the tree's nodes.
#include "commandbars/CbItem.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ExtCtrls.h"
#include "platform/gui/Graphics.h"
#include "platform/gui/Win.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/CategoriesPane.h"
#include "ui/DrawnImages.h"

namespace {

// The bar's pictures, one per command in the bar's order.
enum TCategoryImage { ciReload, ciAdd, ciAddBelow, ciDeleteCat, ciRenameCat, ciLink, ciUnlink, ciLinkAdd, ciCatCount };

// TColor holds blue in the high byte and red in the low one, so 0x0000B0 is a red. Written in the
// usual RRGGBB order, these values would come out with red and blue swapped.
constexpr TColor Green = 0x007800; // RGB(0, 120, 0)
constexpr TColor Red = 0x0000B0;   // RGB(176, 0, 0)
constexpr TColor Linked = 0xFF3737; // the blue linked categories are drawn in
constexpr TColor FolderFill = 0x50C8F0; // RGB(240, 200, 80)

// Two crossed bars, each 7 pixels long and 2 thick. FillRect leaves out the right and bottom
// edges, so a plus at (12, 12) covers 9 to 15 both ways; any centre further right or down would be
// cut off by the 16-pixel picture.
void Plus(TCanvas& c, int x, int y) {
  c.Brush()->SetColor(Green);
  c.FillRect(TRect(x - 3, y - 1, x + 4, y + 1));
  c.FillRect(TRect(x - 1, y - 3, x + 1, y + 4));
}

// A small folder: the category itself.
void Folder(TCanvas& c, int left, int top, int right, int bottom) {
  c.Brush()->SetColor(FolderFill);
  c.FillRect(TRect(left, top + 2, right, bottom));
  // The tab takes the left half of the two rows above the body: for a folder from 1 to 12 it runs
  // from 1 to 1 + 11 / 2 = 6.
  c.FillRect(TRect(left, top, left + (right - left) / 2, top + 2));
  // FrameRect draws with the brush, not the pen. The brush keeps the ink colour afterwards, so a
  // caller wanting another one must set it.
  c.Brush()->SetColor(DrawnImageInk);
  c.FrameRect(TRect(left, top + 2, right, bottom));
}

// One link of a chain, a ring 7 pixels wide and 5 high.
void ChainLink(TCanvas& c, int x, int y, TColor color) {
  c.Brush()->SetColor(color);
  c.FrameRect(TRect(x, y, x + 7, y + 5));
  // This second frame is 2 narrower and 2 taller, which rounds the corners. It reaches one row
  // above y, so y = 1 is the highest place that still fits.
  c.FrameRect(TRect(x + 1, y - 1, x + 6, y + 6));
}

// Expects what MakeDrawnImages prepares: a canvas filled with the mask colour, brush and pen set
// to ink. The cases that fill without choosing a colour first rely on it.
void DrawCategoryImage(TCanvas& c, int image) {
  switch (image) {
  case ciReload: { // a ring with an arrow head
    c.Pen()->SetWidth(2);
    c.Brush()->SetStyle(bsClear);
    c.Ellipse(2, 2, 14, 14);
    c.Brush()->SetStyle(bsSolid);
    // The mask colour turns transparent, so this rectangle cuts a gap into the finished ring. The
    // arrow head goes into that gap and has to be drawn after it.
    c.Brush()->SetColor(DrawnImageMask);
    c.FillRect(TRect(9, 0, 16, 6));
    c.Brush()->SetColor(DrawnImageInk);
    c.Pen()->SetWidth(1);
    TPoint head[3] = {{9, 1}, {14, 6}, {9, 7}};
    c.Polygon(head, 3);
    break;
  }
  case ciAdd:
    Folder(c, 1, 2, 12, 12);
    Plus(c, 12, 12);
    break;
  case ciAddBelow: // a folder hanging from a line, with a plus
    c.FillRect(TRect(2, 1, 4, 11));
    c.FillRect(TRect(2, 9, 6, 11));
    Folder(c, 6, 4, 15, 13);
    Plus(c, 12, 12);
    break;
  case ciDeleteCat:
    Folder(c, 1, 1, 12, 11);
    c.Brush()->SetColor(Red);
    // Two strokes of 2-pixel squares: at i = 7 they are at x = 7 and 13, at i = 10 they meet at
    // 10, at i = 13 they are at 13 and 7.
    for (int i = 7; i < 14; ++i) {
      c.FillRect(TRect(i, i, i + 2, i + 2));
      c.FillRect(TRect(20 - i, i, 22 - i, i + 2));
    }
    break;
  case ciRenameCat: // a text cursor beside a line of text
    c.FillRect(TRect(1, 7, 8, 9));
    c.FillRect(TRect(11, 2, 13, 14));
    c.FillRect(TRect(9, 2, 15, 3));
    c.FillRect(TRect(9, 13, 15, 14));
    break;
  case ciLink:
    ChainLink(c, 1, 8, Linked);
    ChainLink(c, 6, 4, Linked);
    break;
  case ciUnlink: // the links apart, a red stroke between
    ChainLink(c, 0, 9, Linked);
    ChainLink(c, 8, 2, Linked);
    c.Brush()->SetColor(Red);
    // Column and row add up to 15, so the stroke climbs from (4, 11) to (11, 4), between the two
    // links.
    for (int i = 4; i < 12; ++i) c.FillRect(TRect(i, 15 - i, i + 1, 16 - i));
    break;
  case ciLinkAdd:
    ChainLink(c, 0, 5, Linked);
    ChainLink(c, 5, 1, Linked);
    Plus(c, 12, 12);
    break;
  default:
    break;
  }
}

// Image 0 a category, 1 a category linked to a subject.
void DrawTreeImage(TBitmap& bitmap, int image) {
  // AddDrawnImages hands over a bare bitmap, so the mask background and the ink pen are set here.
  TCanvas& c = *bitmap.Canvas();
  c.Brush()->SetColor(DrawnImageMask);
  c.FillRect(TRect(0, 0, 16, 16));
  c.Pen()->SetColor(DrawnImageInk);
  Folder(c, 1, 2, 15, 14);
  if (image == 1) ChainLink(c, 6, 7, Linked);
}

} // namespace

// The dock becomes a child of pnlCat, which must exist by now. The form owns the dock, the bar and
// its items, while the pane owns the tree's pictures.
void TCategoriesPane::CreateToolbar() {
  TComponent* form = Owner();
  auto* tree = new TCbImageList(this, 16, 16);
  tree->SetName("imgLstTreeCat");
  AddDrawnImages(*tree, 2, DrawnImageMask, DrawTreeImage);
  imgLstTreeCat = tree;

  cbxdckCategories = new TCbxDock(form);
  cbxdckCategories->SetName("cbxdckCategories");
  cbxdckCategories->SetPosition(dpLeft);
  cbxdckCategories->SetAllowDrag(false);
  cbxdckCategories->SetParent(pnlCat);

  tlbxCategories = new TCbxToolbar(form);
  tlbxCategories->SetName("tlbxCategories");
  tlbxCategories->SetText("Categories");
  tlbxCategories->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbxCategories->SetDragHandleStyle(dhNone);
  tlbxCategories->SetShowHint(true);
  // Pictures are found by their number in TCategoryImage, so a new one needs an entry before
  // ciCatCount and a case in DrawCategoryImage.
  tlbxCategories->SetImages(MakeDrawnImages(tlbxCategories, "imgListCat", ciCatCount, DrawCategoryImage));
  tlbxCategories->BeginUpdate();
  // Makes one command, keeps it in the given member and appends it, so the order of the calls
  // below is the order on the bar. The click handler copies the member pointer, since it runs long
  // after this lambda is gone.
  const auto button = [this, form](TCbxItem*& item, const char* name, const char* caption, int image,
                                   void (TCategoriesPane::*click)(TObject*)) {
    item = new TCbxItem(form);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetHint(caption);
    item->SetImageIndex(image);
    item->OnClick = [this, click](TObject* sender) { (this->*click)(sender); };
    tlbxCategories->Items()->Add(item);
  };
  button(cmdLoadCat, "cmdLoadCat", "Reload categories", ciReload, &TCategoriesPane::cmdLoadCatClick);
  tlbxCategories->Items()->Add(new TCbxSeparatorItem(form));
  button(cmdAddCat, "cmdAddCat", "Add a category", ciAdd, &TCategoriesPane::cmdAddCatClick);
  button(cmdAddCatBelow, "cmdAddCatBelow", "Add a sub-category", ciAddBelow, &TCategoriesPane::cmdAddCatBelowClick);
  button(cmdDelCat, "cmdDelCat", "Delete the category", ciDeleteCat, &TCategoriesPane::cmdDelCatClick);
  button(cmdRenameCat, "cmdRenameCat", "Rename the category", ciRenameCat, &TCategoriesPane::cmdRenameCatClick);
  tlbxCategories->Items()->Add(new TCbxSeparatorItem(form));
  button(cmdLinkCat, "cmdLinkCat", "Link to the chosen subject", ciLink, &TCategoriesPane::cmdLinkCatClick);
  button(cmdUnlinkCat, "cmdUnlinkCat", "Unlink from its subject", ciUnlink, &TCategoriesPane::cmdUnlinkCatClick);
  button(cmdLinkCatAndAdd, "cmdLinkCatAndAdd", "Add a category linked to the chosen subject", ciLinkAdd,
         &TCategoriesPane::cmdLinkCatAndAddClick);
  tlbxCategories->EndUpdate();
  tlbxCategories->SetCurrentDock(cbxdckCategories);
}
