// The Bible view's navigation toolbar along its left edge: history, book,
// chapter and verse steps, zoom, footnotes, paragraph mode, print and the
// parallel selection, each bound to the view's action; the history and book
// buttons open drop-downs built when they open. Its images are drawn here.
#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Timers.h"
#include "platform/gui/Win.h"
#include "ui/bibleview/BibleView.h"
#include "ui/common/DrawnImages.h"
#include "ui/bibleview/HtmlViewEx.h"

namespace {

constexpr TColor BarMaskColor = 0xFF00FF;
constexpr TColor Ink = 0x6B4A2A;      // dark blue-grey arrows
constexpr TColor OldBook = 0x2E6FB0;  // brown book
constexpr TColor NewBook = 0x2A7A2A;  // green book

using TDraw = void (*)(TCanvas& c);

void Triangle(TCanvas& c, int x, bool left, int top = 4, int height = 8) {
  const int half = height / 2;
  TPoint p[3];
  if (left) {
    p[0] = {x, top + half};
    p[1] = {x + half, top};
    p[2] = {x + half, top + height};
  } else {
    p[0] = {x, top};
    p[1] = {x + half, top + half};
    p[2] = {x, top + height};
  }
  c.Polygon(p, 3);
}

void Arrow(TCanvas& c, bool left) {
  Triangle(c, left ? 2 : 8, left, 3, 10);
  c.FillRect(left ? TRect(7, 6, 14, 10) : TRect(2, 6, 9, 10));
}

void Book(TCanvas& c, TColor color) {
  c.Brush()->SetColor(color);
  c.Pen()->SetColor(color);
  c.Rectangle(3, 2, 13, 14);
  c.Brush()->SetColor(0xFFFFFF);
  c.Pen()->SetColor(0xFFFFFF);
  c.Rectangle(5, 4, 11, 5);
}

const TDraw Glyphs[] = {
    [](TCanvas& c) { Arrow(c, true); },                                        // 0 back
    [](TCanvas& c) { Arrow(c, false); },                                       // 1 forward
    [](TCanvas& c) { Triangle(c, 1, true); Triangle(c, 6, true); c.FillRect(TRect(12, 4, 14, 12)); }, // 2 previous book
    [](TCanvas& c) { Triangle(c, 3, true); Triangle(c, 8, true); },            // 3 previous chapter
    [](TCanvas& c) { TPoint p[3] = {{3, 11}, {8, 5}, {13, 11}}; c.Polygon(p, 3); }, // 4 previous verse (up)
    [](TCanvas& c) { TPoint p[3] = {{3, 5}, {8, 11}, {13, 5}}; c.Polygon(p, 3); },  // 5 next verse (down)
    [](TCanvas& c) { Triangle(c, 3, false); Triangle(c, 8, false); },          // 6 next chapter
    [](TCanvas& c) { c.FillRect(TRect(2, 4, 4, 12)); Triangle(c, 5, false); Triangle(c, 10, false); }, // 7 next book
    [](TCanvas& c) { c.FillRect(TRect(2, 7, 14, 9)); c.FillRect(TRect(7, 2, 9, 14)); },             // 8 zoom in
    [](TCanvas& c) { c.FillRect(TRect(2, 7, 14, 9)); },                        // 9 zoom out
    [](TCanvas& c) { for (int y : {3, 6, 9}) c.FillRect(TRect(2, y, 14, y + 1)); c.FillRect(TRect(8, 12, 14, 13)); }, // 10 footnotes
    [](TCanvas& c) { c.FillRect(TRect(6, 2, 8, 14)); c.FillRect(TRect(10, 2, 12, 14)); c.Ellipse(2, 2, 9, 9); }, // 11 paragraph
    [](TCanvas& c) { c.Rectangle(4, 2, 12, 6); c.Rectangle(2, 6, 14, 11); c.Rectangle(4, 10, 12, 14); }, // 12 print
    nullptr, nullptr, nullptr,
    [](TCanvas& c) { Book(c, OldBook); },                                      // 16 Old Testament book
    [](TCanvas& c) { Book(c, NewBook); },                                      // 17 New Testament book
    [](TCanvas& c) { c.Rectangle(2, 3, 7, 13); c.Rectangle(9, 3, 14, 13); },   // 18 parallel selection
    [](TCanvas& c) { c.Rectangle(2, 2, 10, 11); c.Rectangle(6, 5, 14, 14); },  // 19 special copy
};

TCbImageList* MakeImages(TComponent* owner) {
  auto* list = new TCbImageList(owner, 16, 16);
  list->SetName("imgList16x16");
  AddDrawnImages(*list, static_cast<int>(std::size(Glyphs)), BarMaskColor, [](TBitmap& bitmap, int i) {
    TCanvas& c = *bitmap.Canvas();
    c.Brush()->SetColor(BarMaskColor);
    c.FillRect(TRect(0, 0, 16, 16));
    c.Brush()->SetColor(Ink);
    c.Pen()->SetColor(Ink);
    if (Glyphs[i]) Glyphs[i](c);
  });
  return list;
}

} // namespace

// ---- TVerseStepButton -----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TVerseStepButton, TCustomControl) {}

TVerseStepButton::TVerseStepButton(TComponent* owner, TAction* action, TCustomImageList* images, int image)
    : TCustomControl(owner), FAction(action), FImages(images), FImage(image) {
  SetControlStyle(ControlStyle() | csCaptureMouse | csOpaque);
  SetBounds(0, 0, 22, 20);
  FTimer = new TTimer(this);
  FTimer->SetEnabled(false);
  FTimer->OnTimer = [this](TObject*) {
    // After the first pause the steps follow as fast as the timer runs.
    FTimer->SetInterval(RepeatInterval);
    if (!FDown || !FAction->Enabled()) {
      Release();
      return;
    }
    FAction->Execute();
  };
}

void TVerseStepButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !FAction->Enabled()) return;
  FDown = true;
  Invalidate();
  FAction->Execute();
  FTimer->SetInterval(RepeatDelay);
  FTimer->SetEnabled(true);
}

void TVerseStepButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button == mbLeft) Release();
}

void TVerseStepButton::Release() {
  FTimer->SetEnabled(false);
  if (!FDown) return;
  FDown = false;
  Invalidate();
}

void TVerseStepButton::HandleMessage(TMessage& msg) {
  // Whoever takes the mouse away ends the repeat.
  if (msg.Msg == WM_CAPTURECHANGED) Release();
  TCustomControl::HandleMessage(msg);
}

void TVerseStepButton::Paint() {
  TCanvas& c = *Canvas();
  const TRect r(0, 0, Width(), Height());
  c.Brush()->SetColor(Parent() ? Parent()->Color() : clBtnFace);
  c.FillRect(r);
  if (FDown) {
    c.Pen()->SetColor(clBtnShadow);
    c.Brush()->SetStyle(bsClear);
    c.Rectangle(r);
    c.Brush()->SetStyle(bsSolid);
  }
  if (FImages) {
    const int shift = FDown ? 1 : 0;
    FImages->Draw(c, (Width() - 16) / 2 + shift, (Height() - 16) / 2 + shift, FImage, FAction->Enabled());
  }
}

void TfmBibleView::CreateNavigationBar() {
  imgList16x16 = MakeImages(this);

  cbxdcLeft = new TCbxDock(this);
  cbxdcLeft->SetName("cbxdcLeft");
  cbxdcLeft->SetPosition(dpLeft);
  cbxdcLeft->SetAllowDrag(false);
  cbxdcLeft->SetColor(clWindow);
  cbxdcLeft->SetParent(this);

  tlbxBible = new TCbxToolbar(this);
  tlbxBible->SetName("tlbxBible");
  tlbxBible->SetColor(clWindow);
  tlbxBible->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbxBible->SetDragHandleStyle(dhNone);
  tlbxBible->SetShowHint(true);
  // A view too low for the bar hides its last buttons first (zoom, print),
  // not the history and the book, chapter and verse arrows at its head.
  tlbxBible->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxBible->Items()->SetSubMenuImages(imgList16x16);
  tlbxBible->BeginUpdate();
  auto add = [this](TCbCustomItem* item, const char* name, TAction* action, int image) {
    item->SetName(name);
    if (action) {
      action->SetImageIndex(image);
      item->SetAction(action);
    }
    item->SetImageIndex(image);
    tlbxBible->Items()->Add(item);
    return item;
  };
  // A button whose arrow opens a list built at that moment.
  auto dropDown = [this, add](const char* name, TAction* action, int image,
                              std::function<std::vector<TBibleMenuEntry>()> entries,
                              std::function<void(int)> open) {
    auto* item = new TCbxSubmenuItem(this);
    item->SetItemStyle(item->ItemStyle() | tsSplitButton);
    item->SetSubMenuImages(imgList16x16);
    item->OnPopup = [this, item, entries = std::move(entries), open = std::move(open)](TCbCustomItem*, bool) {
      item->Clear();
      for (const TBibleMenuEntry& e : entries()) {
        auto* entry = new TCbxItem(item);
        entry->SetCaptionW(EscapeAmpersands(e.Caption));
        entry->SetImageIndex(e.ImageIndex);
        const int target = e.Target;
        entry->OnClick = [open, target](TObject*) { open(target); };
        item->Add(entry);
      }
    };
    return add(item, name, action, image);
  };
  dropDown("cmdBibleHistoryBack", actBibleHistoryBack, 0, [this] { return HistoryMenu(true); },
           [this](int i) { OpenHistoryAt(i); });
  dropDown("cmdBibleHistoryNext", actBibleHistoryNext, 1, [this] { return HistoryMenu(false); },
           [this](int i) { OpenHistoryAt(i); });
  dropDown("cmdBiblePrevBook", actBiblePrevBook, 2, [this] { return BookMenu(true); },
           [this](int b) { SetBook(b); });
  add(new TCbxItem(this), "cmdBiblePrevChapter", actBiblePrevChapter, 3);
  // The verse steps repeat while the button is held.
  auto* verses = new TPanel(this);
  verses->SetName("pnlVerses");
  verses->SetBevelOuter(bvNone);
  verses->SetParentColor(true); // the toolbar's active or inactive colour
  verses->SetBounds(0, 0, 22, 40);
  cmdBiblePrevVerse = new TVerseStepButton(this, actBiblePrevVerse, imgList16x16, 4);
  cmdBiblePrevVerse->SetName("cmdBiblePrevVerse");
  cmdBiblePrevVerse->SetParent(verses);
  cmdBibleNextVerse = new TVerseStepButton(this, actBibleNextVerse, imgList16x16, 5);
  cmdBibleNextVerse->SetName("cmdBibleNextVerse");
  cmdBibleNextVerse->SetParent(verses);
  cmdBibleNextVerse->SetTop(20);
  actBiblePrevVerse->SetImageIndex(4);
  actBibleNextVerse->SetImageIndex(5);
  // The item first: a child the toolbar does not know yet gets an item of its own.
  auto* verseItem = new TCbControlItem(this, verses);
  verseItem->SetName("cbitemVerses");
  tlbxBible->Items()->Add(verseItem);
  verses->SetParent(tlbxBible);
  add(new TCbxItem(this), "cmdBibleNextChapter", actBibleNextChapter, 6);
  dropDown("cmdBibleNextBook", actBibleNextBook, 7, [this] { return BookMenu(false); },
           [this](int b) { SetBook(b); });
  tlbxBible->Items()->Add(new TCbxSeparatorItem(this));
  add(new TCbxItem(this), "cmdBibleZoomIn", actBibleZoomIn, 8);
  add(new TCbxItem(this), "cmdBibleZoomOut", actBibleZoomOut, 9);
  auto* footnotes = new TCbxSubmenuItem(this);
  footnotes->SetItemStyle(footnotes->ItemStyle() | tsSplitButton);
  add(footnotes, "cmdFootnotes", actEditFootnotes, 10);
  for (TAction* action : {actToggleFootnotes, actFootnotesBottom, actFootnotesRight}) {
    auto* item = new TCbxItem(footnotes);
    item->SetAction(action);
    footnotes->Add(item);
  }
  add(new TCbxItem(this), "cmdParagraphMode", actParagraphMode, 11);
  add(new TCbxItem(this), "cmdBiblePrint", actBiblePrintText, 12);
  add(new TCbxItem(this), "cmdParallelSelect", actParallelSelect, 18);
  tlbxBible->EndUpdate();
  tlbxBible->SetCurrentDock(cbxdcLeft);
  // A press on the navigation bar or a verse button makes the view the active one.
  const TMouseEvent activate = [this](TObject*, TMouseButton, TShiftState, int, int) { SetActive(true); };
  tlbxBible->OnMouseDown = activate;
  cmdBiblePrevVerse->OnMouseDown = activate;
  cmdBibleNextVerse->OnMouseDown = activate;
}
