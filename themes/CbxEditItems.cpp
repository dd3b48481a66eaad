/*
 * Shows edit boxes, drop-down boxes and scrolling lists inside command bars and their pop-ups.
 * Items hold the settings, text and events, while viewers measure, paint and take input for one
 * place where an item is shown. A key or click on a list ends in SetItemIndex, which moves the
 * hover row of the list's viewers and raises OnChange; the combo box listens there and copies the
 * row's text to itself. Typing goes from the edit control through HandleEditChange, which may
 * complete the text before it raises OnChange. A list viewer needs CalcSize before Paint, and
 * Paint before mouse input, because each step stores the geometry that the next one reads.
 */
#include "themes/CbxEditItems.h"

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "platform/gui/Messages.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/Locale.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDraw.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"

// Compares only the first prefix.size() characters of s, without regard to case and by the user's
// locale: for the prefix "ab" and the text "ABc", "AB" is compared with "ab". The length test
// comes first because a shorter text can't hold the prefix.
bool CbxStartsText(const std::string& prefix, const std::string& s) {
  if (s.size() < prefix.size()) return false;
  return CompareStringLocale(GetUserDefaultLocaleId(), lcfIgnoreCase, std::string_view(s).substr(0, prefix.size()),
                             prefix) == 0;
}

bool CbxStartsText(const std::wstring& prefix, const std::wstring& s) {
  if (s.size() < prefix.size()) return false;
  return CompareStringLocaleW(GetUserDefaultLocaleId(), lcfIgnoreCase, std::wstring_view(s).substr(0, prefix.size()),
                              prefix) == 0;
}

// ---- Lists ---------------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxCustomList, TCbxCustomItem) {}
LEXARO_CLASS_IMPL(TCbxStringList, TCbxCustomList) {}

TCbxCustomList::TCbxCustomList(TComponent* owner) : TCbxCustomItem(owner) {}
TCbxCustomList::~TCbxCustomList() = default;

TCbItemViewer* TCbxCustomList::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbxCustomListViewer(view, this, groupLevel);
}

void TCbxCustomList::Notification(TComponent* component, TOperation operation) {
  TCbxCustomItem::Notification(component, operation);
  // A freed image list must be let go here, or the next paint would use a dangling pointer.
  if (operation == opRemove && component == Images()) SetImages(nullptr);
}

void TCbxCustomList::SetItemIndex(int v) {
  // Negative values all become -1, which stands for no row. The upper end isn't checked here, so
  // the viewer's constructor and the combo box's ListChanged test the index against the row count
  // themselves.
  if (v < 0) v = -1;
  FItemIndex = v;
  // The loop walks a copy, because SetHoverRow calls out to HoverChanged and repaints. Viewers add
  // and remove themselves in their constructor and destructor, and doing so during the loop would
  // otherwise invalidate its iterators.
  if (FViewers)
    for (TCbItemViewer* viewer : std::vector<TCbItemViewer*>(*FViewers))
      static_cast<TCbxCustomListViewer*>(viewer)->SetHoverRow(v);
  // Raised even if the index is the same as before, so a listener must make its own test for a
  // real change.
  if (OnChange) OnChange(this);
}

void TCbxCustomList::FireChange() {
  if (OnChange) OnChange(this);
}

// The result tells PaintRow whether to fill the row itself. It stays true unless a handler clears
// drawDefault, so a list without a handler gets the standard background.
bool TCbxCustomList::FireClearItem(TCanvas& canvas, const TRect& r, int index, int hoverIndex) {
  bool drawDefault = true;
  if (OnClearItem) OnClearItem(this, &canvas, r, index, hoverIndex, drawDefault);
  return drawDefault;
}

bool TCbxCustomList::FireDrawItem(TCanvas& canvas, const TRect& r, int index, int hoverIndex) {
  bool drawDefault = true;
  if (OnDrawItem) OnDrawItem(this, &canvas, r, index, hoverIndex, drawDefault);
  return drawDefault;
}

void TCbxCustomList::FireMeasureHeight(TCanvas& canvas, int& height) {
  if (OnMeasureHeight) OnMeasureHeight(this, &canvas, height);
}

void TCbxCustomList::FireMeasureWidth(TCanvas& canvas, int index, int& width) {
  if (OnMeasureWidth) OnMeasureWidth(this, &canvas, index, width);
}

// A row uses the image with its own number unless a handler picks another: row 3 asks for image 3.
int TCbxCustomList::RowImageIndex(int index) {
  int image = index;
  if (OnAdjustImageIndex) OnAdjustImageIndex(this, index, image);
  return image;
}

// Paints in two stages, background and then content, and an event handler can take over either
// one. A handler that takes over the content also replaces the image and the text.
void TCbxCustomList::PaintRow(TCanvas& canvas, TCbxCustomListViewer* viewer, const TRect& r, int index,
                              int hoverIndex) {
  const bool hover = index == hoverIndex;
  canvas.Brush()->SetColor(hover ? clHighlight : clWindow);
  if (FireClearItem(canvas, r, index, hoverIndex)) canvas.FillRect(r);
  // Set before FireDrawItem, so that a handler drawing its own text starts with the right colour
  // for a hovered or plain row.
  canvas.Font()->SetColor(hover ? clHighlightText : clWindowText);
  if (!FireDrawItem(canvas, r, index, hoverIndex)) return;
  TRect t{r.Left + 4, r.Top - 1, r.Right - 4, r.Bottom + 1};
  TCustomImageList* images = viewer->GetImageList();
  if (FShowImages && images) {
    // Centres the image in the row. For a row from 0 to 18, t runs from -1 to 19, and an image 16
    // high gets y = (18 - 16) / 2 = 1.
    int y = (t.Top + t.Bottom - images->Height()) / 2;
    if (Enabled())
      images->Draw(canvas, t.Left, y, RowImageIndex(index), true);
    else
      DrawStateImage(canvas, Bounds(t.Left, y, images->Width(), images->Height()), images, RowImageIndex(index), 1);
    t.Left += images->Width() + 4;
  }
  const std::wstring w = RowTextW(index);
  if (w.empty()) return;
  // A clear brush keeps the text from painting a box behind itself. It is set back to solid after
  // the text, since later fills on this canvas need a solid brush.
  canvas.Brush()->SetStyle(bsClear);
  RECT rr{t.Left, t.Top, t.Right, t.Bottom};
  TTextFaceScope face(canvas.Handle(), w);
  DrawTextW(canvas.Handle(), w.c_str(), static_cast<int>(w.size()), &rr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  canvas.Brush()->SetStyle(bsSolid);
}

// Fallback for lists that only supply ANSI text. TCbxStringList overrides it to return its wide
// strings without the round trip.
std::wstring TCbxCustomList::RowTextW(int index) { return AnsiToWide(RowText(index)); }

// An index outside the list gives an empty string instead of an error.
std::string TCbxStringList::RowText(int index) {
  return index >= 0 && index < FStrings.Count() ? FStrings.Strings(index) : std::string();
}

std::wstring TCbxStringList::RowTextW(int index) {
  return index >= 0 && index < FStrings.Count() ? FStrings.GetW(index) : std::wstring();
}

// ---- List viewer ---------------------------------------------------------------------------------

TCbxCustomListViewer::TCbxCustomListViewer(TCbView* view, TCbCustomItem* item, int groupLevel)
    : TCbxItemViewer(view, item, groupLevel) {
  TCbxCustomList* list = List();
  RowCount = list->RowTotal();
  // A list with a chosen row opens with that row hovered and in view. The VisibleRows worked out
  // here is provisional, needed only to place TopRow; CalcSize sets it again.
  int index = list->ItemIndex();
  if (index >= 0 && index < RowCount) {
    VisibleRows = std::min(RowCount, std::max(list->MaxVisibleItems(), 1));
    if (index < TopRow) TopRow = index;
    // Scrolls just far enough to make the chosen row the last visible one. With 8 visible rows,
    // TopRow 0 and index 12, TopRow becomes 12 - 8 + 1 = 5 and rows 5 to 12 show.
    if (index >= TopRow + VisibleRows) TopRow = index - VisibleRows + 1;
    HoverRow = index;
  }
  AddViewerToList(list->FViewers, this);
}

// Must leave the list's viewer set, or SetItemIndex would call a destroyed viewer.
TCbxCustomListViewer::~TCbxCustomListViewer() { RemoveViewerFromList(List()->FViewers, this); }

// Takes the taller of text and image, each with 2 pixels to spare, and then lets the
// OnMeasureHeight handler change the result. One height holds for all rows, which is what lets
// RowAtPoint find a row by division.
int TCbxCustomListViewer::MeasureRowHeight(TCanvas& canvas) {
  int h = canvas.TextHeight("Q") + 2;
  TCustomImageList* images = GetImageList();
  if (List()->ShowImages() && images) h = std::max(h, images->Height() + 2);
  List()->FireMeasureHeight(canvas, h);
  return h;
}

int TCbxCustomListViewer::MeasureRowWidth(TCanvas& canvas, int index) {
  const std::wstring text = List()->RowTextW(index);
  // The 8 pixels are the 4 that PaintRow leaves free at each side. The 4 added below are its gap
  // between image and text, left out for a row without text.
  int w = canvas.TextWidthW(text) + 8;
  TCustomImageList* images = GetImageList();
  if (List()->ShowImages() && images) w += images->Width() + (text.empty() ? 0 : 4);
  List()->FireMeasureWidth(canvas, index, w);
  return w;
}

// Works out the row geometry that painting, scrolling and hit testing read later. It measures the
// text of every row to find the widest, so its cost grows with the length of the list.
void TCbxCustomListViewer::CalcSize(HDC dc, int& width, int& height) {
  TCanvas& canvas = PrepareCanvas(dc, 0);
  TCanvasDetach detach(canvas);
  TCbxCustomList* list = List();
  RowCount = list->RowTotal();
  RowHeight = MeasureRowHeight(canvas);
  // An empty list still gets the height of one row, and a maximum of zero or less counts as 1.
  VisibleRows = RowCount <= 0 ? 1 : std::min(list->MaxVisibleItems() > 0 ? list->MaxVisibleItems() : 1, RowCount);
  height = VisibleRows * RowHeight;
  width = 0;
  for (int i = 0; i < RowCount; ++i) width = std::max(width, MeasureRowWidth(canvas, i));
  // Room for the scroll bar is kept only when some rows don't fit. A BarSpace of 0 also tells
  // Paint to draw no bar.
  BarSpace = VisibleRows < RowCount ? GetSystemMetrics(SM_CXVSCROLL) : 0;
  width += BarSpace;
  if (width < list->MinWidth()) width = list->MinWidth();
  // The maximum counts only if it is above the minimum. With a minimum of 64 and a maximum of 0, a
  // width of 300 stays 300.
  if (list->MaxWidth() > list->MinWidth() && width > list->MaxWidth()) width = list->MaxWidth();
  // The list may have shrunk since the last call, so TopRow is pulled back until the last page is
  // full: 10 rows with 8 visible allow a TopRow of 2 at most.
  TopRow = std::clamp(TopRow, 0, std::max(RowCount - VisibleRows, 0));
}

int TCbxCustomListViewer::RowAtPoint(int x, int y) const {
  // A point above the rows is outside the list, not on its first row.
  if (x < 0 || x > AreaWidth - BarSpace || y < 0 || RowHeight <= 0) return -1;
  // With rows 18 high and TopRow 5, y = 40 gives 40 / 18 = 2, so row 7. Integer division rounds
  // towards zero, so without the test above y = -5 would also give 0 and hit the first row.
  int row = y / RowHeight + TopRow;
  if (row < TopRow || row >= TopRow + VisibleRows || row >= RowCount) return -1;
  return row;
}

TRect TCbxCustomListViewer::RowRect(int row) const {
  int top = AreaRect.Top + (row - TopRow) * RowHeight;
  return {AreaRect.Left, top, AreaRect.Right - BarSpace, top + RowHeight};
}

// Draws from TopRow down and leaves both the bar's strip and row parts below the area alone. Paint
// and RepaintRows share it, so it relies on the stored AreaRect rather than on a rectangle passed
// in.
void TCbxCustomListViewer::PaintRows(HDC dc) {
  TCanvas& canvas = PrepareCanvas(dc, 0);
  TCanvasDetach detach(canvas);
  TRect clip = canvas.ClipRect();
  TRect r{AreaRect.Left, AreaRect.Top, AreaRect.Right - BarSpace, AreaRect.Top + RowHeight};
  int bottom = AreaRect.Top;
  // The RowHeight test matters because with a height of 0 the rectangle would never move down, and
  // the loop would run through the whole list.
  for (int row = TopRow; row < RowCount && RowHeight > 0; ++row) {
    if (r.Bottom > AreaRect.Top + AreaHeight) break;
    TRect visible;
    // Rows outside the clip region are skipped, which also spares their draw handlers, but r still
    // has to move on for them.
    if (IntersectRect(visible, r, clip)) List()->PaintRow(canvas, this, r, row, HoverRow);
    bottom = r.Bottom;
    r.Offset(0, RowHeight);
  }
  // Covers what is left below the last drawn row, so that no old pixels stay there when the rows
  // don't fill the area.
  if (bottom < AreaRect.Bottom) FillRectColor(dc, TRect{AreaRect.Left, bottom, AreaRect.Right - BarSpace, AreaRect.Bottom}, clWindow);
}

void TCbxCustomListViewer::Paint(HDC dc, TRect r, bool, bool, bool) {
  // Kept for the mouse methods and for repaints outside a paint cycle, which get no rectangle of
  // their own.
  AreaRect = r;
  AreaWidth = r.Width();
  AreaHeight = r.Height();
  PaintRows(dc);
  if (BarSpace <= 0) return;
  // The bar is made at the first paint that needs it, so the other methods must allow for Bar
  // being null.
  if (!Bar) {
    Bar = std::make_unique<TCbxScrollBar>();
    Bar->OnRepaint = [this] { RepaintBar(); };
    // Once a bar exists, ScrollTo leaves TopRow alone and relies on this notice to set it and
    // redraw the rows.
    Bar->OnPositionChange = [this] {
      TopRow = Bar->BarPosition;
      RepaintRows();
    };
    Bar->OnAutoScrollStep = [this](int& step, int& interval) { AutoScrollStepped(step, interval); };
  }
  Bar->PlaceBar({r.Right - BarSpace, r.Top, r.Right, r.Bottom});
  // Range, page size and position are given again at each paint, since the row count and TopRow
  // may have changed since the bar was made.
  Bar->ApplyRange(RowCount);
  Bar->BarPageSize = VisibleRows;
  Bar->ApplyPosition(TopRow);
  TCanvas canvas;
  canvas.SetHandle(dc);
  Bar->DrawBar(canvas);
  canvas.SetHandle(nullptr);
}

void TCbxCustomListViewer::RepaintBar() {
  TWinControl* window = View()->Window();
  if (!Bar || !window || !window->HandleAllocated()) return;
  HDC dc = GetDC(window->Handle());
  int saved = SaveDC(dc);
  // AreaRect and the bar's rectangle are relative to the item, while a window's context starts at
  // the window's corner, so the origin is moved to the item first. RestoreDC undoes this before
  // the context is released.
  SetViewportOrgEx(dc, BoundsRect.Left, BoundsRect.Top, nullptr);
  TCanvas canvas;
  canvas.SetHandle(dc);
  Bar->DrawBar(canvas);
  canvas.SetHandle(nullptr);
  RestoreDC(dc, saved);
  ReleaseDC(window->Handle(), dc);
}

// Draws the rows at once, outside a paint message. An AreaWidth of 0 means that Paint has not yet
// stored an area, so there is nothing to redraw.
void TCbxCustomListViewer::RepaintRows() {
  TWinControl* window = View()->Window();
  if (!window || !window->HandleAllocated() || AreaWidth <= 0) return;
  HDC dc = GetDC(window->Handle());
  int saved = SaveDC(dc);
  SetViewportOrgEx(dc, BoundsRect.Left, BoundsRect.Top, nullptr);
  IntersectClipRect(dc, AreaRect.Left, AreaRect.Top, AreaRect.Right, AreaRect.Bottom);
  // No paint cycle has prepared this context, so the view's font is selected by hand. RestoreDC
  // later puts the old one back.
  if (TFont* font = View()->GetFont()) SelectObject(dc, font->Handle());
  PaintRows(dc);
  RestoreDC(dc, saved);
  ReleaseDC(window->Handle(), dc);
}

void TCbxCustomListViewer::ScrollTo(int topRow) {
  topRow = std::clamp(topRow, 0, std::max(RowCount - VisibleRows, 0));
  if (Bar) {
    // The bar moves the rows through its position notice.
    Bar->ScrollTo(topRow);
    return;
  }
  if (topRow == TopRow) return;
  TopRow = topRow;
  RepaintRows();
}

// Scrolls as little as possible: a row above the page becomes the first visible one, a row below
// it the last. With TopRow 0 and 8 visible rows, row 10 gives TopRow 3, showing rows 3 to 10.
void TCbxCustomListViewer::ScrollRowIntoView(int row) {
  if (row < 0 || row >= RowCount) return;
  if (row < TopRow)
    ScrollTo(row);
  else if (row >= TopRow + VisibleRows)
    ScrollTo(row - VisibleRows + 1);
}

void TCbxCustomListViewer::SetHoverRow(int row) {
  if (HoverChanging || row == HoverRow) return;
  // Stored before HoverChanged is called, so that a nested call with the same row stops at the
  // test above.
  HoverRow = row;
  List()->HoverChanged(row);
  ScrollRowIntoView(row);
  RepaintRows();
}

void TCbxCustomListViewer::KeyDown(WORD& key, TShiftState) {
  int r = HoverRow;
  switch (key) {
  case VK_RETURN:
    List()->SetItemIndex(r);
    return; // left to the menu: it runs the item
  case VK_PRIOR:
    r -= VisibleRows;
    break;
  case VK_NEXT:
    r += VisibleRows;
    break;
  case VK_END:
    r = RowCount - 1;
    break;
  case VK_HOME:
    r = 0;
    break;
  case VK_UP:
    --r;
    break;
  case VK_DOWN:
    ++r;
    break;
  default:
    return;
  }
  // A zeroed key marks the stroke as used up, so the menu doesn't act on it as well.
  key = 0;
  // Clamping makes every move stop at the ends: Page Up from row 3 with 8 visible rows gives -5
  // and so row 0, and Down with no hover row goes from -1 to row 0. As this goes through
  // SetItemIndex, each of these keys also raises OnChange.
  List()->SetItemIndex(RowCount <= 0 ? -1 : std::clamp(r, 0, RowCount - 1));
}

void TCbxCustomListViewer::MouseWheel(int delta, int, int) {
  if (!Bar || VisibleRows >= RowCount) return;
  // One wheel notch is 120, but finer devices send smaller amounts, so the rest is kept between
  // calls. Three deltas of 50 add up to 150, which scrolls up one row and leaves 30. Positive
  // deltas move towards the first row.
  WheelRemainder += delta;
  while (std::abs(WheelRemainder) >= 120) {
    ScrollTo(TopRow + (WheelRemainder > 0 ? -1 : 1));
    WheelRemainder += WheelRemainder > 0 ? -120 : 120;
  }
}

void TCbxCustomListViewer::MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) {
  if (Bar && x > AreaWidth - BarSpace) {
    PressingBar = true;
    // The bar expects positions relative to itself. With AreaWidth 200 and BarSpace 17 the bar
    // begins at 183, so x = 190 is passed as 7.
    Bar->HandleMouseDown(false, x - (AreaWidth - BarSpace), y);
    mouseDownOnMenu = false;
  } else {
    Pressing = true;
    // Updates the hover row at once, so that a click without any mouse movement still picks the
    // row under the pointer.
    MouseMove(x, y);
  }
  TCbxItemViewer::MouseDown(shift, x, y, mouseDownOnMenu);
  View()->SetCaptureFlag();
}

void TCbxCustomListViewer::MouseMove(int x, int y) {
  if (PressingBar && Bar) {
    Bar->HandleMouseMove(x + BarSpace - AreaWidth, y);
    return;
  }
  // The button may have gone down before the pointer came to this list. Such a drag is treated as
  // a press that began here, so that releasing it chooses a row.
  if (!Pressing && (GetKeyState(VK_LBUTTON) < 0)) {
    View()->SetCaptureFlag();
    Pressing = true;
  }
  int row = RowAtPoint(x, y);
  if (Bar) {
    // Auto-scroll runs only during a press with the pointer above or below the rows.
    if (!Pressing || (y >= 0 && y < AreaHeight)) {
      Bar->StopAutoScroll();
    } else {
      // The distance outside the area sets the speed. At 5 pixels the list moves 1 row per
      // interval of 150, at 20 pixels 1 row per 100, at 40 pixels 2 rows and at 60 pixels 4 rows.
      // The first pixel below the area, y = AreaHeight, counts as 1.
      int d = y < 0 ? -y : y - AreaHeight + 1;
      int step = y < 0 ? -1 : 1;
      int interval = d < 10 ? 150 : 100;
      if (d >= 30 && d <= 50) step *= 2;
      if (d > 50) step *= 4;
      bool towardsHidden = step < 0 ? TopRow > 0 : TopRow + VisibleRows < RowCount;
      if (towardsHidden)
        Bar->StartAutoScroll(step, interval);
      else
        Bar->StopAutoScroll();
      AutoScrollHoverRow(row, step);
    }
  }
  // Without a press, moving off the rows keeps the last hover row. During a press -1 is taken over
  // too, so letting go while no row is hovered passes -1 to SetItemIndex.
  if ((Pressing || row != -1) && row != HoverRow) {
    HoverRow = row;
    RepaintRows();
    List()->HoverChanged(HoverRow);
  }
}

void TCbxCustomListViewer::MouseUp(int x, int y, bool mouseWasDownOnMenu) {
  if (Bar) Bar->StopAutoScroll();
  if (PressingBar) {
    TCbxItemViewer::MouseUp(x, y, mouseWasDownOnMenu);
    if (Bar) Bar->HandleMouseUp(false, x + BarSpace - AreaWidth, y);
    // A click on the bar keeps the pop-up open.
    if (TCbView* root = View()->GetRootView()) root->DoneAction().Kind = dakNone;
    PressingBar = false;
    return;
  }
  Pressing = false;
  // The choice is stored before the base class handles the release, so code run from there already
  // sees the new index. DoneAction is changed only after that call, so that the call can't
  // overwrite it.
  List()->SetItemIndex(HoverRow);
  TCbxItemViewer::MouseUp(x, y, mouseWasDownOnMenu);
  // A list choice closes its pop-up without the menu sound.
  if (TCbView* root = View()->GetRootView()) root->DoneAction().Extra = 0;
}

// ---- Edit items ----------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxEditItem, TCbEditItem) {}
LEXARO_CLASS_IMPL(TCbxCustomDropDownItem, TCbxEditItem) {}
LEXARO_CLASS_IMPL(TCbxComboBoxItem, TCbxCustomDropDownItem) {}

TCbxEditItem::TCbxEditItem(TComponent* owner) : TCbEditItem(owner) {
  // These settings style the text inside the box, and FFontSettings below styles the caption
  // beside it. A change to either goes through Change, because both affect the item's size.
  FEditorFontSettings = std::make_unique<TFontSettings>();
  FEditorFontSettings->OnChange = [this] { Change(true); };
  FFontSettings = std::make_unique<TFontSettings>();
  FFontSettings->OnChange = [this] { Change(true); };
}

TCbxEditItem::~TCbxEditItem() = default;

void TCbxEditItem::SetAlignment(TAlignment v) {
  FAlignment = v;
  Change(true);
}

void TCbxEditItem::SetPasswordChar(char v) {
  FPasswordChar = v;
  Change(true);
}

void TCbxEditItem::SetShowImage(bool v) {
  FShowImage = v;
  Change(true);
}

// On a vertical bar the item gets a plain viewer without an edit box, unless
// cboUseEditWhenVertical is set.
bool TCbxEditItem::WantsThemedViewer(TCbView* view) const {
  return (EditOptions() & cboUseEditWhenVertical) || view->Orientation != axVertical;
}

TCbItemViewer* TCbxEditItem::NewThemedViewer(TCbView* view, int groupLevel) {
  return new TCbxEditItemViewer(view, this, groupLevel);
}

TCbItemViewer* TCbxEditItem::CreateViewer(TCbView* view, int groupLevel) {
  if (WantsThemedViewer(view)) return NewThemedViewer(view, groupLevel);
  return new TCbxItemViewer(view, this, groupLevel);
}

// True when the viewer's kind no longer fits the view, for example after a bar with a box on it
// turns vertical. The cast also accepts the drop-down and combo box viewers, which derive from the
// edit viewer.
bool TCbxEditItem::ViewerNeedsRecreate(TCbItemViewer* viewer) {
  return WantsThemedViewer(viewer->View()) != (dynamic_cast<TCbxEditItemViewer*>(viewer) != nullptr);
}

TCbPopupWindow* TCbxEditItem::NewPopupWindow(TCbView* parentView, bool customizing) {
  return new TCbxPopupWindow(nullptr, parentView, this, customizing);
}

void TCbxEditItem::GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& p) {
  TCbEditItem::GetPopupPosition(parentView, popupWindow, p);
  auto* themed = dynamic_cast<TCbxPopupWindow*>(popupWindow);
  // Pop-ups that hold a list open without the menu sound; other kinds keep it.
  p.PlaySound = !(themed && themed->ViewType() == CBX_VT_LISTPOPUP);
}

LEXARO_CLASS_IMPL(TCbxEdit, TEdit) {}

void TCbxEdit::SetAlignment(TAlignment v) {
  if (v == FAlignment) return;
  FAlignment = v;
  // The alignment is part of the window style set in CreateParams, so a window that already exists
  // has to be made again to show it.
  if (HandleAllocated()) RecreateWnd();
}

void TCbxEdit::CreateParams(TCreateParams& params) {
  TEdit::CreateParams(params);
  // The old bits must go first. ES_LEFT is 0, so adding it can't cancel a right or centre bit that
  // is already set.
  params.Style &= ~static_cast<DWORD>(ES_LEFT | ES_RIGHT | ES_CENTER);
  params.Style |= FAlignment == taRightJustify ? ES_RIGHT : FAlignment == taCenter ? ES_CENTER : ES_LEFT;
}

TEdit* TCbxEditItemViewer::NewEditControl() { return new TCbInPlaceEdit<TCbxEdit>(this); }

// Prepares the edit control for a new editing session. The alignment comes first because setting
// it may recreate the window, and the selection made by SelectAll should belong to the final one.
void TCbxEditItem::DoBeginEdit(TCbEditItemViewer* viewer) {
  TEdit* edit = viewer->EditControl();
  if (auto* themed = dynamic_cast<TCbxEdit*>(edit)) themed->SetAlignment(FAlignment);
  if (edit) {
    edit->SetPasswordChar(FPasswordChar);
    edit->SelectAll();
    edit->SetReadOnly(FReadOnly);
    FEditorFontSettings->ApplyTo(edit->Font());
  }
  // No key is down yet as far as the count goes, so completion waits until the user types.
  FKeyCounter = 0;
  TCbEditItem::DoBeginEdit(viewer);
  auto* themed = dynamic_cast<TCbxEditItemViewer*>(viewer);
  if (edit && themed) {
    // Connected only now, so that the set-up above doesn't reach HandleEditChange. Both callbacks
    // hold plain pointers, so the control must not outlive the item or the viewer.
    edit->OnChange = [this, edit](TObject*) { HandleEditChange(edit); };
    edit->HookWindowProc([themed](TMessage& msg, const TWndMethod& next) {
      if (!themed->HandleEditMessage(msg)) next(msg);
    });
  }
}

void TCbxEditItem::FireEditChange(const std::wstring& text) {
  if (OnChange) OnChange(this, WideToAnsi(text));
}

void TCbxEditItem::HandleEditChange(TEdit* edit) {
  // Setting the completed text below changes the control again, which would call this method from
  // within itself; the guard ends such nested calls.
  if (FChangeGuard) return;
  FChangeGuard = true;
  try {
    std::wstring t = edit->TextW();
    std::wstring s = t;
    // Completion runs only while a counted key is down. Backspace and Delete aren't counted, since
    // otherwise the part just removed would be added back at once.
    if (!t.empty() && FKeyCounter > 0 && DoAutoComplete(s)) {
      edit->SetTextW(s);
      // Selects only the added part, so the next key replaces it. If "Lo" is completed to "Long",
      // the selection starts at 2 and has length 2.
      edit->SetSelStart(static_cast<int>(t.size()));
      edit->SetSelLength(static_cast<int>(s.size() - t.size()));
      t = s;
    }
    if (t != FLastEditText) {
      FireEditChange(t);
      FLastEditText = t;
    }
  } catch (...) {
    // A handler may throw. If the guard stayed set, all later changes to the text would be
    // ignored.
    FChangeGuard = false;
    throw;
  }
  FChangeGuard = false;
}

void TCbxEditItem::DoTextChanged(int reason) {
  // For reason 2, a text that HandleEditChange has already reported is not reported a second time.
  if (reason == 2 && TextW() == FLastEditText) return;
  FireEditChange(TextW());
}

bool TCbxEditItemViewer::DoExecute() {
  TCbxEditItem* item = EditItemOf();
  // Starts the session with no reported text; HandleEditChange fills this in during the base call.
  // If the item holds "a" and "ab" was typed and then dropped, the comparison afterwards finds
  // "ab" against "a" and reports "a". If "ab" was taken, both are equal and nothing more is
  // raised.
  item->FLastEditText.clear();
  bool result = TCbEditItemViewer::DoExecute();
  // An edit that ended without taking its text (Escape) tells OnChange the
  // text is back to what it was.
  if (item->FLastEditText != item->TextW()) item->FireEditChange(item->TextW());
  item->FLastEditText.clear();
  return result;
}

// Reads a theme metric for layout sums. A missing theme and a negative metric both count as 0, so
// callers can add the values without testing them.
int TCbxEditItemViewer::M(int id) {
  int v = CurrentTheme ? CurrentTheme->GetMetricInt(id) : 0;
  return v < 0 ? 0 : v;
}

// A toolbox pop-up lays out its edit boxes as a toolbar does, without the caption and image column
// of a menu.
bool TCbxEditItemViewer::IsToolbarStyle() const {
  return TCbEditItemViewer::IsToolbarStyle() || GetWinViewType(View()->Window()) == CBX_VT_TOOLBOXPOPUP;
}

bool TCbxEditItemViewer::IsToolbarSize() const {
  return TCbEditItemViewer::IsToolbarSize() || GetWinViewType(View()->Window()) == CBX_VT_TOOLBOXPOPUP;
}

// The space the image takes at the left inside the box, with 2 pixels between it and the text. It
// is 0 if no image is shown, so callers can add it in any case.
int TCbxEditItemViewer::LeftButtonWidth() const {
  TCustomImageList* images = GetImageList();
  return ShowsEditImage() && images ? images->Width() + 2 : 0;
}

void TCbxEditItemViewer::FillItemInfo(TCbxItemInfo& info, bool isHoverItem, bool isPushed) const {
  info = {};
  info.ViewType = GetWinViewType(View()->Window());
  info.ItemOptions = IsToolbarStyle() ? static_cast<uint32_t>(CBX_IO_TOOLBARSTYLE) : 0u;
  // While the bar is being customized, disabled items are drawn as enabled.
  info.Enabled = Item()->Enabled() || View()->Customizing;
  info.Pushed = isPushed;
  info.Checked = Item()->Checked();
  // 0 means not hovered, 1 hovered but disabled, and 2 hovered and enabled.
  info.HoverState = !isHoverItem ? 0 : info.Enabled ? 2 : 1;
  if (!IsToolbarStyle()) info.ImageColumnWidth = GetImageColumnWidth(this);
}

void TCbxEditItemViewer::FillEditFrameInfo(TCbxEditFrameInfo& editInfo, const TCbxItemInfo&) const {
  editInfo = {};
  editInfo.LeftButtonWidth = LeftButtonWidth();
  editInfo.RightButtonWidth = RightButtonWidth();
}

void TCbxEditItemViewer::SettingsFont(TFont& font, const TFontSettings* settings) const {
  // The view's font is the base and the item's settings go on top, so the order can't be swapped.
  if (TFont* viewFont = View()->GetFont()) font.Assign(*viewFont);
  settings->ApplyTo(&font);
}

// The height of font's lines (with the external leading), and the width of
// text (accelerator marks removed) in it.
static TPoint FontTextSize(HDC dc, TFont& font, const std::wstring& text) {
  // The old font has to be selected again before returning, because callers pass a local TFont
  // that is destroyed soon after.
  HGDIOBJ old = SelectObject(dc, font.Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  TPoint size{text.empty() ? 0 : GetTextWidth(dc, text, true), tm.tmHeight + tm.tmExternalLeading};
  SelectObject(dc, old);
  return size;
}

TPoint TCbxEditItemViewer::CaptionSize(HDC dc) const {
  const std::wstring& caption = EditItemOf()->EditCaptionW();
  if (caption.empty()) return {0, 0};
  TFont font;
  SettingsFont(font, EditItemOf()->FontSettings());
  return FontTextSize(dc, font, caption);
}

// The width of the caption part left of the box in a menu.
int TCbxEditItemViewer::CaptionPart(HDC dc) const {
  TPoint c = CaptionSize(dc);
  // These are the same steps by which Paint moves past the caption, so the two must change
  // together, or the edit control would no longer lie over the painted box. Without a caption the
  // margins go too.
  return c.X > 0 ? c.X + M(33) + M(34) + M(32) : 0;
}

void TCbxEditItemViewer::CalcSize(HDC dc, int& width, int& height) {
  if (!CurrentTheme) {
    TCbEditItemViewer::CalcSize(dc, width, height);
    return;
  }
  const int f = M(60);
  width = EditItemOf()->EditWidth();
  TPoint caption{0, 0};
  if (!IsToolbarStyle()) {
    caption = CaptionSize(dc);
    width += M(32) + GetImageColumnWidth(this) + CaptionPart(dc) + M(66);
  }
  TFont font;
  // The box height comes from the font of the edited text, measured with an empty string because
  // only the line height is needed.
  SettingsFont(font, EditItemOf()->EditorFontSettings());
  const int e = FontTextSize(dc, font, std::wstring()).Y;
  // With a line height of 16, metric 62 at 2 and metric 60 at 1, this gives 16 + 1 + 4 + 2 = 23. A
  // taller caption wins.
  height = std::max(e + 1 + 2 * M(62) + 2 * f, caption.Y);
  // The theme chooses whether heights are even or odd, and both branches only round up: 23 becomes
  // 24 for even, and 22 becomes 23 for odd.
  if (CurrentTheme->GetMetricBool(4))
    height += height & 1;
  else
    height |= 1;
}

void TCbxEditItemViewer::GetEditControlBounds(TRect& r) {
  if (!CurrentTheme) {
    TCbEditItemViewer::GetEditControlBounds(r);
    return;
  }
  r = BoundsRect;
  if (!IsToolbarStyle()) {
    // This method gets no context, so the caption is measured on the screen's.
    HDC dc = GetDC(nullptr);
    r.Left += CaptionPart(dc) + M(32) + GetImageColumnWidth(this);
    ReleaseDC(nullptr, dc);
    r.Right -= M(66);
  }
  // The inset is 3 pixels less on each side than the one Paint uses for the text, so the control
  // reaches slightly beyond the painted text area.
  int dx = M(60) + M(61) - 3, dy = M(60) + M(62) - 3;
  r = {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
  r.Left += LeftButtonWidth();
  r.Right -= RightButtonWidth();
}

void TCbxEditItemViewer::Paint(HDC dc, TRect client, bool selected, bool pushed, bool disabledShadow) {
  if (!CurrentTheme) {
    TCbEditItemViewer::Paint(dc, client, selected, pushed, disabledShadow);
    return;
  }
  TCbxItemInfo info;
  FillItemInfo(info, selected, pushed);
  TCbxEditFrameInfo frame;
  FillEditFrameInfo(frame, info);
  TCanvas canvas;
  canvas.SetHandle(dc);
  // Narrowed in stages: the menu frame, then the part right of the caption, then the inside of the
  // box, and at last the text area between image and button. Each drawing step needs the rectangle
  // as it stands at that point.
  TRect r = client;
  TCbxEditItem* item = EditItemOf();
  if (!IsToolbarStyle()) {
    int w = CaptionPart(dc);
    // Depending on the theme, the menu frame runs behind the whole box or ends with the caption
    // part.
    if (CurrentTheme->GetMetricBool(3))
      r.Right -= M(66);
    else
      r.Right = info.ImageColumnWidth + w;
    CurrentTheme->DrawMenuItemFrame(canvas, r, info);
    r.Left = client.Left + M(32) + info.ImageColumnWidth;
    r.Right = client.Right - M(66);
    if (!item->EditCaption().empty()) {
      r.Left += M(33);
      TFont font;
      SettingsFont(font, item->FontSettings());
      font.SetColor(CurrentTheme->GetItemFontColor(info));
      canvas.Font()->Assign(font);
      canvas.Brush()->SetStyle(bsClear);
      CurrentTheme->DrawCaptionText(canvas, r, info, item->EditCaptionW(), DT_SINGLELINE | DT_VCENTER, false);
      canvas.Brush()->SetStyle(bsSolid);
      r.Left += M(34) + CaptionSize(dc).X + M(32);
    }
  }
  CurrentTheme->DrawEditBoxFrame(canvas, r, info, frame);
  int dx = M(60) + M(61), dy = M(60) + M(62);
  r = {r.Left + dx, r.Top + dy, r.Right - dx, r.Bottom - dy};
  TCustomImageList* images = GetImageList();
  if (ShowsEditImage() && images) {
    int y = (r.Top + r.Bottom - images->Height() + 1) / 2;
    if (item->Enabled())
      images->Draw(canvas, r.Left, y, item->GetEditImageIndex(), true);
    else
      DrawStateImage(canvas, Bounds(r.Left, y, images->Width(), images->Height()), images, item->GetEditImageIndex(), 1);
  }
  r.Left += frame.LeftButtonWidth;
  r.Right -= frame.RightButtonWidth + 1;
  if (!item->TextW().empty()) {
    // A password shows one mask character for each character of the text. The cast through
    // unsigned char keeps mask characters above 127 from turning into a wrong, sign-extended wide
    // value.
    const std::wstring w = item->PasswordChar()
                               ? std::wstring(item->TextW().size(), static_cast<wchar_t>(static_cast<unsigned char>(
                                                                        item->PasswordChar())))
                               : item->TextW();
    TFont font;
    SettingsFont(font, item->EditorFontSettings());
    font.SetColor(item->Enabled() ? clWindowText : clGrayText);
    canvas.Font()->Assign(font);
    canvas.Brush()->SetStyle(bsClear);
    UINT align = item->Alignment() == taRightJustify ? DT_RIGHT : item->Alignment() == taCenter ? DT_CENTER : DT_LEFT;
    RECT rr{r.Left, r.Top, r.Right, r.Bottom};
    // Drawn on the context itself, which takes the colour from the context,
    // not from the canvas's font.
    COLORREF oldColor = SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(font.Color())));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    TTextFaceScope face(dc, w);
    DrawTextW(dc, w.c_str(), static_cast<int>(w.size()), &rr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
    SetBkMode(dc, oldMode);
    SetTextColor(dc, oldColor);
    canvas.Brush()->SetStyle(bsSolid);
  }
  canvas.SetHandle(nullptr);
}

// Keeps count of the text keys that are down, for the completion test in HandleEditChange. It
// returns false so that the edit control still receives the message.
bool TCbxEditItemViewer::HandleEditMessage(TMessage& msg) {
  if (msg.Msg != WM_KEYDOWN && msg.Msg != WM_KEYUP) return false;
  WPARAM k = msg.WParam;
  // Virtual key codes 48 to 90 take in the digits and letters, and 96 to 111 the numeric pad.
  // Backspace is 8 and Delete 46, so both fall outside.
  bool counted = k == VK_SPACE || (k >= 48 && k <= 90) || (k >= 96 && k <= 111) || (k >= 186 && k <= 245);
  if (counted) EditItemOf()->FKeyCounter += msg.Msg == WM_KEYDOWN ? 1 : -1;
  return false;
}

// ---- Drop-down items -------------------------------------------------------------------------------

TCbxCustomDropDownItem::TCbxCustomDropDownItem(TComponent* owner) : TCbxEditItem(owner) {
  SetItemStyle(static_cast<TCbItemStyleFlags>((ItemStyle() | tsSubmenu | tsSplitButton | tsSubitemsEditable)));
}

TCbItemViewer* TCbxCustomDropDownItem::NewThemedViewer(TCbView* view, int groupLevel) {
  return new TCbxDropDownItemViewer(view, this, groupLevel);
}

TCbPopupWindow* TCbxCustomDropDownItem::CreatePopup(TCbView* parentView, TCbItemViewer* parentViewer,
                                                    bool positionAsSubmenu, bool selectFirstItem, bool customizing,
                                                    TPoint popupPoint, uint8_t alignment) {
  // The first row is selected if either the caller or the item's own setting asks for it.
  return TCbxEditItem::CreatePopup(parentView, parentViewer, positionAsSubmenu,
                                   selectFirstItem || FSelectFirstOnPopup, customizing, popupPoint, alignment);
}

void TCbxDropDownItemViewer::FillEditFrameInfo(TCbxEditFrameInfo& editInfo, const TCbxItemInfo& info) const {
  TCbxEditItemViewer::FillEditFrameInfo(editInfo, info);
  editInfo.RightButton.ButtonType = 1;
  // The state is built from bits: 1 for disabled, 2 for hovered and enabled, 4 for pushed. An
  // enabled, hovered and pushed button gives 6.
  editInfo.RightButton.ButtonState =
      (info.Enabled ? 0u : 1u) | (info.HoverState == 2 ? 2u : 0u) | (info.Pushed ? 4u : 0u);
}

int TCbxDropDownItemViewer::RightButtonWidth() const {
  if (IsToolbarStyle()) {
    // A theme without a positive value for this metric gets a width of 13.
    int m = CurrentTheme ? CurrentTheme->GetMetricInt(65) : -1;
    return m > 0 ? m : 13;
  }
  return GetSystemMetrics(SM_CXMENUCHECK) + 2;
}

// Here x is relative to the item. With a width of 120 and a button of 13, x below 107 counts as
// the button part. In drop-down list mode no point does.
bool TCbxDropDownItemViewer::IsPtInButtonPart(int x, int y) const {
  auto* item = static_cast<TCbxCustomDropDownItem*>(Item());
  if (item->DropDownList()) return false;
  return x < BoundsRect.Width() - RightButtonWidth();
}

void TCbxDropDownItemViewer::GetCursor(TPoint p, HCURSOR& cursor) {
  if (static_cast<TCbxCustomDropDownItem*>(Item())->DropDownList()) return;
  TCbxEditItemViewer::GetCursor(p, cursor);
}

void TCbxDropDownItemViewer::KeyDown(WORD& key, TShiftState shift) {
  // A drop-down list has no text to edit, so keys aren't passed on to the edit viewer.
  if (static_cast<TCbxCustomDropDownItem*>(Item())->DropDownList()) return;
  TCbxEditItemViewer::KeyDown(key, shift);
}

// F4 opens the pop-up from within the edit control and is kept from it. Other messages go on to
// the base class, which counts the keys.
bool TCbxDropDownItemViewer::HandleEditMessage(TMessage& msg) {
  if (msg.Msg == WM_KEYDOWN && msg.WParam == VK_F4) {
    View()->OpenChildPopup(true);
    return true;
  }
  return TCbxEditItemViewer::HandleEditMessage(msg);
}

// ---- Combo box -------------------------------------------------------------------------------------

TCbxComboBoxItem::TCbxComboBoxItem(TComponent* owner) : TCbxCustomDropDownItem(owner) {
  // Takes back one of the styles that the drop-down constructor has just set.
  SetItemStyle(static_cast<TCbItemStyleFlags>(ItemStyle() & ~tsSubitemsEditable));
  // The list is created with this item as its owner, which frees it, so the destructor has nothing
  // to delete.
  FList = new TCbxStringList(this);
  FList->OnChange = [this](TObject*) {
    // The cached image depends on the list's index, so it is dropped before ListChanged can set
    // the text and cause a repaint.
    FImageIndexValid = false;
    ListChanged();
  };
  FList->OnClick = [this](TObject*) {
    FImageIndexValid = false;
    ListItemClicked();
  };
  FList->OnAdjustImageIndex = [this](TObject*, int index, int& image) {
    AdjustImageIndex(FList->RowText(index), index, image);
  };
  FList->SetMinWidth(64);
  // Items built in code are never loaded from a form: the list is the
  // item's only child from the start, so its pop-up is a list pop-up.
  Add(FList);
}

TCbxComboBoxItem::~TCbxComboBoxItem() = default;

TCbItemViewer* TCbxComboBoxItem::NewThemedViewer(TCbView* view, int groupLevel) {
  return new TCbxComboBoxItemViewer(view, this, groupLevel);
}

// Finds the first row that equals the text without regard to case, so "red" finds "Red". The
// result is -1 if there is none.
int TCbxComboBoxItem::IndexOfText() const {
  TWideStringList* strings = FList->Strings();
  for (int i = 0; i < strings->Count(); ++i)
    if (WideCompareText(strings->GetW(i), TextW()) == 0) return i;
  return -1;
}

void TCbxComboBoxItem::Loaded() {
  TCbxCustomDropDownItem::Loaded();
  int index = IndexOfText();
  // Selecting the row runs ListChanged, so a loaded text that differs from the row only in case
  // takes on the row's spelling.
  if (index >= 0) FList->SetItemIndex(index);
  // The constructor has already added the list, so it is added again only if loading left the item
  // without children.
  if (Count() == 0) Add(FList);
}

void TCbxComboBoxItem::DoPopup(TCbCustomItem* sender, bool fromLink) {
  TCbxCustomDropDownItem::DoPopup(sender, fromLink);
  // Brings the list in line with the text, which may have been typed. A text that isn't in the
  // list gives -1, which clears the highlight, while ListChanged ignores -1 and leaves the text
  // alone.
  FList->SetItemIndex(IndexOfText());
}

void TCbxComboBoxItem::ListChanged() {
  int index = FList->ItemIndex();
  // SetItemIndex reports unchanged rows as well, so the text is compared first and set only if it
  // differs.
  if (index >= 0 && index < FList->Strings()->Count() && FList->Strings()->GetW(index) != TextW())
    SetTextExW(FList->Strings()->GetW(index), 5);
}

void TCbxComboBoxItem::ListItemClicked() {
  if (OnItemClick) OnItemClick(this);
}

void TCbxComboBoxItem::AdjustImageIndex(const std::string& text, int index, int& imageIndex) {
  if (OnAdjustImageIndex) OnAdjustImageIndex(this, text, index, imageIndex);
}

// Picks the shortest row that starts with the text, and the first one among equals. With the rows
// "London" and "Long", "lo" becomes "Long": the result takes the row's spelling, including its
// case.
bool TCbxComboBoxItem::DoAutoComplete(std::wstring& text) {
  if (text.empty()) return false;
  TWideStringList* strings = FList->Strings();
  int found = -1;
  size_t foundSize = 0;
  for (int i = 0; i < strings->Count(); ++i) {
    const std::wstring s = strings->GetW(i);
    if (!CbxStartsText(text, s)) continue;
    if (found < 0 || s.size() < foundSize) found = i, foundSize = s.size();
    // A match of equal length can't be beaten, because CbxStartsText rejects rows shorter than the
    // text.
    if (s.size() == text.size()) break;
  }
  if (found < 0) return false;
  text = strings->GetW(found);
  return true;
}

// Uses the chosen row's number as the image, or the item's own image if no row is chosen, and then
// lets the handler change it. The result is cached, so repaints don't ask the handler again until
// the list or the typed text changes.
int TCbxComboBoxItem::GetEditImageIndex() {
  if (FImageIndexValid) return FCachedImageIndex;
  int value = ImageIndex();
  if (FList->ItemIndex() >= 0) value = FList->ItemIndex();
  // The index -1 tells the handler that the image is for the box and not for a row of the list.
  AdjustImageIndex(Text(), -1, value);
  FCachedImageIndex = value;
  FImageIndexValid = true;
  return value;
}

void TCbxComboBoxItem::HandleEditChange(TEdit* edit) {
  // Dropped before the base class raises OnChange, so that a repaint from a handler already works
  // out a new image.
  FImageIndexValid = false;
  TCbxCustomDropDownItem::HandleEditChange(edit);
}

// Up and Down step through the rows without opening the pop-up. Returning true keeps these keys
// from the edit control.
bool TCbxComboBoxItemViewer::HandleEditMessage(TMessage& msg) {
  if (msg.Msg == WM_KEYDOWN && (msg.WParam == VK_UP || msg.WParam == VK_DOWN)) {
    auto* item = static_cast<TCbxComboBoxItem*>(Item());
    int last = item->Strings()->Count() - 1;
    int index = item->ItemIndex() + (msg.WParam == VK_UP ? -1 : 1);
    // Down on the last of 5 rows gives min(5, 4) = 4 and stays there. In an empty list last is -1,
    // so no row is chosen.
    item->SetItemIndex(std::min(index, last));
    if (TEdit* edit = EditControl()) {
      // The edit control holds its own copy of the text during editing, so the new text has to be
      // put there too.
      edit->SetTextW(item->TextW());
      edit->SelectAll();
    }
    return true;
  }
  return TCbxDropDownItemViewer::HandleEditMessage(msg);
}
