// Item viewers and views: measuring and painting one item, the viewer list
// of a view, selection, hot tracking, child pop-ups, timers, scrolling, the
// keyboard and accelerators, and the done action of the menu loop.
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <climits>
#include <optional>

#include "commandbars/CbAccessible.h"
#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/TextMeasure.h"
#include "platform/gui/ThemeServices.h"
#include "platform/rtl/Unicode.h"

// EndPressTracking sets X to INT32_MIN, a coordinate no mouse position takes, so a position
// compared with this one after a press counts as new.
TPoint ModalLastPos;
// While true, GetHintText adds the shortcut in parentheses to a hint that is not empty.
bool CbHintShortCuts = true;

namespace {
bool MessagePosSet = false;
TPoint MessagePosValue;
} // namespace

// The position the views take for the mouse: the one stored through SetCbMessagePos while there is
// one, otherwise that of the last message the thread fetched. Select uses it to decide whether the
// pointer is over the new selection.
TPoint CbMessagePos() {
  if (MessagePosSet) return MessagePosValue;
  DWORD pos = GetMessagePos();
  // LOWORD and HIWORD are unsigned, while screen coordinates can be negative on a monitor left of
  // or above the primary one. The cast restores the sign: 0xFFF6 becomes -10 and not 65526.
  return Point(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
}

// Null ends the override and goes back to the real message position. The point is copied, so the
// caller's variable need not outlive the call.
void SetCbMessagePos(const TPoint* p) {
  MessagePosSet = p != nullptr;
  if (p) MessagePosValue = *p;
}

namespace {

// The font passed in is only read. The result is a new GDI object that the caller has to delete,
// and it must not be selected in a DC at that time.
HFONT BoldCopy(HFONT font) {
  LOGFONTW lf{};
  GetObjectW(font, sizeof(lf), &lf);
  lf.lfWeight = FW_BOLD;
  return CreateFontIndirectW(&lf);
}

// A bold copy of the DC's font selected for a measurement, put back and
// freed however the measurement ends.
class TBoldSelection {
public:
  TBoldSelection(HDC dc, bool wanted) : FDC(dc) {
    // With nothing wanted FBold stays null, and the destructor then leaves the DC alone. Callers
    // can therefore declare the object unconditionally and pass the condition in.
    if (!wanted) return;
    FBold = BoldCopy(static_cast<HFONT>(GetCurrentObject(dc, OBJ_FONT)));
    FBefore = SelectObject(dc, FBold);
  }
  ~TBoldSelection() {
    if (!FBold) return;
    // The earlier font goes back first, because GDI does not delete a font that is still selected
    // into a DC.
    SelectObject(FDC, FBefore);
    DeleteObject(FBold);
  }
  TBoldSelection(const TBoldSelection&) = delete;
  TBoldSelection& operator=(const TBoldSelection&) = delete;

private:
  HDC FDC;
  HFONT FBold = nullptr;
  HGDIOBJ FBefore = nullptr;
};

} // namespace

// ---- Viewers ------------------------------------------------------------------------------

TCbItemViewer::TCbItemViewer(TCbView* view, TCbCustomItem* item, int groupLevel)
    : GroupDepth(groupLevel), FView(view), FItem(item) {
  CountLiveObject(1);
}

TCbItemViewer::~TCbItemViewer() {
  CancelDeferredActions(this);
  CbDetachViewerAccObject(this);
  CountLiveObject(-1);
}

// The view's own flag decides first; the item option can only add the toolbar size to an item in a
// pop-up, not take it away on a bar. IsToolbarStyle works the same way with its own option, so an
// item can have one without the other.
bool TCbItemViewer::IsToolbarSize() const {
  return FView->IsToolbar || (FItem->EffectiveOptions() & cboToolbarSize);
}
bool TCbItemViewer::IsToolbarStyle() const {
  return FView->IsToolbar || (FItem->EffectiveOptions() & cboToolbarStyle);
}
// The same-width option counts only together with the image above the caption and at toolbar size.
// ComputeLayout hands the answer to the layout as UniformWidth.
bool TCbItemViewer::UsesSameWidth() const {
  TCbItemOptions o = FItem->EffectiveOptions();
  return (o & cboImageAboveCaption) && (o & cboSameWidth) && IsToolbarSize();
}
// The caption holds the visible text and, after a tab, the shortcut text. "Open\tCtrl+O" gives
// "Open"; without a tab, find returns npos and substr returns the whole caption.
std::string TCbItemViewer::GetCaptionText() const {
  const std::string& c = FItem->Caption();
  return c.substr(0, c.find('\t'));
}
std::wstring TCbItemViewer::GetCaptionTextW() const {
  const std::wstring& c = FItem->CaptionW();
  return c.substr(0, c.find(L'\t'));
}
// The order of the tests matters. An image-above-caption item reports true even with an empty
// caption, so CalcSize still reserves a text line for it. Otherwise an empty caption is never
// shown, and at toolbar size an item with an image shows its caption only in the two display modes
// that ask for text.
bool TCbItemViewer::CaptionShown() const {
  if (FItem->EffectiveOptions() & cboImageAboveCaption) return true;
  if (GetCaptionTextW().empty()) return false;
  return !IsToolbarSize() || FItem->ImageIndex() < 0 || FItem->DisplayMode() == nbdmTextOnly ||
         FItem->DisplayMode() == nbdmImageAndText;
}
// x is relative to the viewer's left edge. A split button gives up a strip on its right for the
// arrow: at toolbar style and 80 wide, x from 0 to 68 is the button and 69 onwards the arrow. A
// plain submenu item has no button part, so a click anywhere opens it; an item without a submenu
// is button all over.
bool TCbItemViewer::IsPtInButtonPart(int x, int) const {
  if (FItem->ItemStyle() & tsSplitButton) {
    int w = IsToolbarStyle() ? 11 : CbMenuCheckSize().X;
    return x < BoundsRect.Width() - w;
  }
  return !(FItem->ItemStyle() & tsSubmenu);
}
// The item's own list wins. After that the search climbs from this view to its ancestors and asks,
// at each level, the shown item before the parent item, which differ when the parent item links to
// another item's children. Null means that no level supplies images.
TCustomImageList* TCbItemViewer::GetImageList() const {
  if (FItem->Images()) return FItem->Images();
  for (TCbView* v = FView; v; v = v->ParentView()) {
    if (v->ShownItem() && v->ShownItem()->SubMenuImages()) return v->ShownItem()->SubMenuImages();
    if (v->ParentItem() && v->ParentItem()->SubMenuImages()) return v->ParentItem()->SubMenuImages();
  }
  return nullptr;
}
// A negative index means no image. The mode that shows text only in menus still shows the image at
// toolbar style. The result says nothing about whether an image list exists, so callers test that
// as well.
bool TCbItemViewer::ShowsImage() const {
  if (FItem->ImageIndex() < 0) return false;
  TCbItemDisplayMode m = FItem->DisplayMode();
  return m == nbdmDefault || m == nbdmImageAndText || (m == nbdmTextOnlyInMenus && IsToolbarStyle());
}
bool TCbItemViewer::CaptionRotated() const {
  return FView->Orientation == axVertical && !(FItem->EffectiveOptions() & (cboNoRotation | cboImageAboveCaption));
}
int TCbItemViewer::GetIndex() const { return FView->IndexOf(this); }
void TCbItemViewer::Invalidate() { FView->InvalidateViewer(this); }

// Without a window handle the conversion to client coordinates is skipped and only the viewer's
// corner is subtracted.
TPoint TCbItemViewer::ScreenToViewer(TPoint screen) const {
  POINT p{screen.X, screen.Y};
  if (FView->Window() && FView->Window()->HandleAllocated()) ScreenToClient(FView->Window()->Handle(), &p);
  return Point(p.x - BoundsRect.Left, p.y - BoundsRect.Top);
}

// Measures with the font selected in dc, which ComputeLayout has put there. A toolbar button with
// a 40 x 13 caption beside a 16 x 16 image: both sizes start at 6, the caption makes them 52 x 19,
// the image adds 17 to the width and lifts the height to 22, so the result is 69 x 22. Paint takes
// the same amounts off again, so the two have to be changed together.
void TCbItemViewer::CalcSize(HDC dc, int& width, int& height) {
  bool toolbar = IsToolbarStyle();
  width = height = toolbar ? 6 : 0;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (!toolbar || CaptionShown()) {
    int tw = GetTextWidth(dc, GetCaptionTextW(), true);
    if (CaptionRotated()) {
      // Measured in the face DrawRotatedText draws it in.
      TTextFaceScope face(dc, GetCaptionTextW());
      HFONT rotated = CreateRotatedFont(dc);
      HGDIOBJ old = SelectObject(dc, rotated);
      TEXTMETRICW rtm{};
      GetTextMetricsW(dc, &rtm);
      // The text is measured again because the rotated font can have other widths. Its length then
      // goes into the height and its line height into the width.
      tw = GetTextWidth(dc, GetCaptionTextW(), true);
      width += rtm.tmHeight;
      height += tw + (toolbar ? 6 : 0);
      // The rotated font has to leave the DC before it can be deleted.
      SelectObject(dc, old);
      DeleteObject(rotated);
    } else {
      height += tm.tmHeight;
      width += tw + (toolbar ? 6 : 0);
    }
  }
  TCustomImageList* images = GetImageList();
  if (toolbar) {
    if (ShowsImage() && images) {
      // With the image above the caption, or a rotated caption, the image adds to the height and
      // the width only has to be large enough for it. In the other case the two roles are swapped.
      if (CaptionRotated() || (FItem->EffectiveOptions() & cboImageAboveCaption)) {
        height += images->Height();
        width = std::max(width, images->Width() + 7);
      } else {
        width += images->Width() + 1;
        height = std::max(height, images->Height() + 6);
      }
    }
    if (FItem->ItemStyle() & tsSubmenu) {
      // The 11 pixels of a split button are the strip that IsPtInButtonPart tests and Paint cuts
      // off. A plain drop-down arrow needs 8, added along the direction in which the bar runs.
      if (FItem->ItemStyle() & tsSplitButton) width += 11;
      else if (FItem->EffectiveOptions() & cboDropdownArrow) (FView->Orientation == axVertical ? height : width) += 8;
    }
    return;
  }
  // From here on a menu row. With a text height of 13, no external leading and 16 x 16 images, the
  // height is 17, raised to 19 by the image. The image column is 19 wide and a 60 wide caption
  // gives 60 + 19 + 6 + 19 = 104; the last 19 is the square on the right that holds the submenu
  // arrow.
  height += tm.tmExternalLeading + 4;
  int column = height;
  if (images) {
    height = std::max(height, images->Height() + 3);
    // The column grows in proportion with a row that is taller than the images need: 16 x 16
    // images in a row of 25 get a column of 19 * 25 / 19 = 25. Paint repeats this formula with the
    // row's real height.
    column = MulDiv(images->Width() + 3, height, images->Height() + 3);
  }
  width += column + 6;
  std::string sc = FItem->GetShortCutText();
  if (!sc.empty()) width += GetTextWidth(dc, sc, true) + height - 6;
  width += height;
}

// Only records the wish on the root view. The item itself runs from ExecuteDoneAction, after the
// modal loop has ended and the pop-ups are closed.
bool TCbItemViewer::DoExecute() {
  FView->SetDoneActionExecute(this);
  return true;
}

// DoExecute returning false in a derived viewer also stops the item from moving up in priority.
void TCbItemViewer::Execute(bool givePriority) {
  if (DoExecute() && givePriority) FView->GivePriority(this);
}

// Select calls this after FSelected has become this viewer, whereas Leaving is called while
// FSelected is still the old one. A handler of OnSelect sees the view's selection accordingly.
void TCbItemViewer::Entering(TCbItemViewer*) {
  if (FItem->OnSelect) FItem->OnSelect(FItem, this, true);
}
void TCbItemViewer::Leaving() {
  if (FItem->OnSelect) FItem->OnSelect(FItem, this, false);
}

void TCbItemViewer::HintShow(THintInfo& info) {
  info.CursorRect = BoundsRect;
  info.HintStr = GetHintText();
}

std::string TCbItemViewer::GetHintText() const {
  std::string result = GetShortHint(FItem->Hint());
  // A plain submenu whose caption is visible gets no automatic hint, as the hint would only repeat
  // the caption. A hint set on the item itself is still shown.
  bool plainSubmenu = (FItem->ItemStyle() & tsSubmenu) && !(FItem->ItemStyle() & tsSplitButton) && CaptionShown();
  if (result.empty() && !(FItem->EffectiveOptions() & cboNoAutoHint) && !plainSubmenu)
    result = StripAccelChars(StripTrailingPunctuation(GetCaptionText()));
  // The item's action may rewrite the text or refuse the hint. A refused hint is emptied here,
  // before the shortcut is added, so that no bare "(Ctrl+S)" appears.
  if (auto* a = dynamic_cast<TCustomAction*>(FItem->Action()))
    if (!a->DoHint(result)) result.clear();
  if (!result.empty() && CbHintShortCuts) {
    const std::string& caption = FItem->Caption();
    size_t tab = caption.find('\t');
    std::string shortcut;
    // Text after the tab takes precedence over the item's ShortCut value, and a tab at the very
    // end counts as no text. A caption "Save\tCtrl+S" without a hint of its own gives "Save
    // (Ctrl+S)".
    if (tab != std::string::npos && tab + 1 < caption.size()) shortcut = caption.substr(tab + 1);
    else if (FItem->ShortCut() != 0) shortcut = ShortCutToText(FItem->ShortCut());
    if (!shortcut.empty()) result += " (" + shortcut + ")";
  }
  return result;
}

// x and y are relative to the viewer. A press on the arrow or on a plain submenu opens the menu,
// and a press on a toolbar button starts press tracking, which MouseUp needs to run the item. A
// press on an ordinary menu row does nothing yet, since such rows run on release.
void TCbItemViewer::MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) {
  bool topLevel = !FView->ParentView() && !FView->IsPopup;
  if (!FItem->Enabled()) {
    // On the bar itself a click on a disabled item ends the loop; inside a pop-up it is ignored
    // and the menu stays open.
    if (topLevel) FView->EndLoop();
    return;
  }
  if (!IsPtInButtonPart(x, y)) {
    // Has to be read before OpenChildPopup, which makes this viewer the opened one. It tells a
    // second press on an open menu from the first one; MouseUp then closes the menu only in the
    // second case.
    bool wasOpen = FView->OpenedViewer() == this;
    FView->OpenChildPopup(false);
    if (FView->OpenedPopup() && wasOpen && topLevel) mouseDownOnMenu = true;
    // A double click on a submenu runs the first enabled default item of the menu just opened.
    // Items scrolled out of sight count too.
    if ((shift & ssDouble) && !(FItem->ItemStyle() & tsSplitButton) && FView->OpenedView()) {
      TCbView* child = FView->OpenedView();
      for (int i = 0; i < child->ViewerCount(); ++i) {
        TCbItemViewer* v = child->Viewers(i);
        TCbCustomItem* it = v->Item();
        if ((v->Shown || v->ScrolledOut) && it->Enabled() && it->Visible() && (it->ItemStyle() & tsSelectable) &&
            (it->EffectiveOptions() & cboDefault)) {
          v->Execute(true);
          break;
        }
      }
    }
    return;
  }
  if (IsToolbarStyle()) {
    // An open drop-down is closed before the press begins. The capture flag then pins the
    // selection to this button until EndPressTracking, and the redraw shows it pushed.
    FView->CancelDropDowns();
    FView->SetCaptureFlag();
    Invalidate();
  }
}

void TCbItemViewer::MouseUp(int x, int y, bool mouseWasDownOnMenu) {
  // Read before EndPressTracking, which clears the flag.
  bool captured = FView->MouseCaptured();
  FView->EndPressTracking();
  bool topLevel = !FView->ParentView() && !FView->IsPopup;
  if (FView->Selected() == this && FView->MouseOverSelection() && FItem->Enabled() &&
      !(FItem->ItemStyle() & tsClicksTransparent)) {
    // A release over the arrow leaves the menu open, so that one click opens it and it stays. Only
    // when the press had found the menu already open does the release close it.
    if ((FItem->ItemStyle() & tsSubmenu) && !IsPtInButtonPart(x, y)) {
      if (topLevel && mouseWasDownOnMenu) FView->EndLoop();
      return;
    }
    // A menu row runs on release wherever the press began, which allows press, drag and release in
    // one movement. A toolbar button also needs the press to have started on it.
    if (!IsToolbarStyle() || captured) Execute(true);
    return;
  }
  // Reached when the pointer has left the selection, or the item is disabled or lets clicks
  // through. In a pop-up nothing happens.
  if (topLevel) FView->EndLoop();
}

void TCbItemViewer::DrawItemCaption(HDC dc, TRect r, const std::wstring& caption, bool embossed, UINT format) {
  auto draw = [&](TRect at) {
    if (CaptionRotated()) DrawRotatedText(dc, caption, at, format);
    else DrawCaptionText(dc, caption, RECT{at.Left, at.Top, at.Right, at.Bottom}, format);
  };
  // Embossed text is drawn twice: the highlight copy one pixel to the right and down, then the
  // shadow copy over it. The other order would let the light copy cover the dark one.
  if (embossed) {
    COLORREF old = GetTextColor(dc);
    TRect r1 = r;
    r1.Offset(1, 1);
    SetTextColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
    draw(r1);
    SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
    draw(r);
    SetTextColor(dc, old);
    return;
  }
  draw(r);
}

namespace {

// A filled shape in one colour (pen and brush alike).
void FillPolygon(HDC dc, const POINT* pts, int n, COLORREF color) {
  // The stock DC brush and DC pen take their colour from the DC, so nothing is created or freed
  // here. Both colours and both objects are put back, because later drawing may use the same stock
  // objects.
  HGDIOBJ ob = SelectObject(dc, GetStockObject(DC_BRUSH)), op = SelectObject(dc, GetStockObject(DC_PEN));
  COLORREF oldBrush = SetDCBrushColor(dc, color), oldPen = SetDCPenColor(dc, color);
  Polygon(dc, pts, n);
  SetDCBrushColor(dc, oldBrush);
  SetDCPenColor(dc, oldPen);
  SelectObject(dc, ob);
  SelectObject(dc, op);
}

// The pattern of a checked button not under the mouse: a 2 x 2 dither of
// the face and highlight colours, aligned by the DC's brush origin.
void FillCheckedPattern(HDC dc, const TRect& r) {
  if (r.IsEmpty()) return;
  // Made once and kept for the life of the process. A caller must not delete it.
  static HBRUSH pattern = CreateHalftoneBrush(); // its colours come from the DC
  COLORREF oldText = SetTextColor(dc, GetSysColor(COLOR_BTNFACE));
  COLORREF oldBk = SetBkColor(dc, GetSysColor(COLOR_BTNHIGHLIGHT));
  RECT rc{r.Left, r.Top, r.Right, r.Bottom};
  FillRect(dc, &rc, pattern);
  SetTextColor(dc, oldText);
  SetBkColor(dc, oldBk);
}

// The system's submenu arrow (DrawFrameControl's black-on-white mask) as a
// region of its black pixels, made once per size: filling a region is far
// cheaper than blitting the mask through a raster operation on every paint.
HRGN MenuArrowRegion(int w, int h) {
  // The cache holds one size and owns the region. Asking for another size deletes the earlier
  // handle, so a caller must neither keep nor free the result.
  static HRGN region = nullptr;
  static int regionW = 0, regionH = 0;
  if (region && regionW == w && regionH == h) return region;
  if (region) DeleteObject(region);
  regionW = w;
  regionH = h;
  region = CreateRectRgn(0, 0, 0, 0);
  uint32_t* bits = nullptr;
  HBITMAP dib = CreateDib32(w, h, &bits);
  if (!dib) return region;
  HDC mdc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mdc, dib);
  PatBlt(mdc, 0, 0, w, h, WHITENESS);
  DrawClassicFrameControl(mdc, TRect{0, 0, w, h}, DFC_MENU, DFCS_MENUARROW);
  // GDI may still hold the drawing in its batch. Without the flush, the loop below could read
  // pixels that have not been drawn yet.
  GdiFlush();
  const uint32_t* px = bits;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w;) {
      // The top byte of each pixel is masked off, so only the colour decides. Black pixels are
      // gathered into runs: a row y with black at 3, 4 and 5 adds the rectangle (3, y, 6, y + 1),
      // whose right and bottom edges are exclusive.
      if ((px[y * w + x] & 0xFFFFFF) != 0) {
        ++x;
        continue;
      }
      int start = x;
      while (x < w && (px[y * w + x] & 0xFFFFFF) == 0) ++x;
      HRGN span = CreateRectRgn(start, y, x, y + 1);
      CombineRgn(region, region, span, RGN_OR);
      DeleteObject(span);
    }
  // The bitmap has to be out of the memory DC before both are deleted.
  SelectObject(mdc, old);
  DeleteDC(mdc);
  DeleteObject(dib);
  return region;
}

// Fills the region moved to (x, y) in color.
void FillRegionAt(HDC dc, HRGN region, int x, int y, COLORREF color) {
  COLORREF old = SetDCBrushColor(dc, color);
  // The region is the shared one from MenuArrowRegion, so it is moved back after the fill.
  // Otherwise each call would start from where the last one left it.
  OffsetRgn(region, x, y);
  FillRgn(dc, region, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  OffsetRgn(region, -x, -y);
  SetDCBrushColor(dc, old);
}

} // namespace

void TCbItemViewer::Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) {
  bool toolbar = IsToolbarStyle();
  // While customizing, a disabled item still gets the highlight of an enabled one when it is
  // selected.
  bool hot = selected && (FItem->Enabled() || FView->Customizing);
  bool checked = FItem->Checked();
  TCbItemStyleFlags style = FItem->ItemStyle();
  bool submenu = (style & tsSubmenu) != 0;
  bool split = submenu && (style & tsSplitButton);
  bool arrow = submenu && (split || (FItem->EffectiveOptions() & cboDropdownArrow));
  bool vertical = FView->Orientation == axVertical;
  bool captured = FView->MouseCaptured();
  TCustomImageList* images = GetImageList();
  bool image = ShowsImage() && images;
  bool below = CaptionRotated() || (FItem->EffectiveOptions() & cboImageAboveCaption);
  // The same proportion as in CalcSize, taken from the height the row really received.
  int column = images ? MulDiv(images->Width() + 3, r.Bottom, images->Height() + 3) : r.Bottom;
  int checkW = CbMenuCheckSize().X;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  if (toolbar) {
    TRect arrowPart;
    if (split) {
      // From here r is the button part alone, so frame, caption and image stay out of the arrow
      // strip. The arrow part takes 9 of the 11 pixels and leaves 2 free at the right edge.
      r.Right -= 11;
      arrowPart = Rect(r.Right, r.Top, r.Right + 9, r.Bottom);
    } else if (arrow) {
      // Only the place of the arrow is fixed here; its 8 pixels leave r further down. On a button
      // 60 wide the arrow part runs from 49 to 57.
      arrowPart = vertical ? Rect(0, r.Bottom - 11, r.Right, r.Bottom - 3) : Rect(r.Right - 11, 0, r.Right - 3, r.Bottom);
    }
    if (hot || checked) {
      TRect edge = r;
      // A split button is pushed in two ways. With the mouse captured the press is on the button
      // part, which sinks; pushed without capture means its menu is open, and then the arrow part
      // sinks instead.
      bool sunken = split ? (pushed && captured) || checked : pushed || checked;
      DrawClassicEdge(dc, edge, sunken ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      if (split && hot) {
        TRect ac = arrowPart;
        DrawClassicEdge(dc, ac, pushed && !captured ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
      }
    }
    if (arrow) {
      TRect a = arrowPart;
      if (pushed && !split) a.Offset(1, 1);
      int cx = (a.Left + a.Right) / 2, cy = (a.Top + a.Bottom) / 2;
      // The triangle points down on a horizontal bar. On a vertical one the points are replaced by
      // a triangle that points left, except for split buttons, which keep the first shape.
      POINT pts[3] = {{cx - 2, cy - 1}, {cx + 2, cy - 1}, {cx, cy + 1}};
      if (vertical && !split) {
        pts[0] = POINT{cx - 1, cy + 2};
        pts[1] = POINT{cx - 1, cy - 2};
        pts[2] = POINT{cx - 3, cy};
      }
      if (disabledShadow) {
        POINT moved[3];
        for (int i = 0; i < 3; ++i) moved[i] = POINT{pts[i].x + 1, pts[i].y + 1};
        FillPolygon(dc, moved, 3, GetSysColor(COLOR_BTNHIGHLIGHT));
        FillPolygon(dc, pts, 3, GetSysColor(COLOR_BTNSHADOW));
      } else {
        FillPolygon(dc, pts, 3, GetTextColor(dc));
      }
    }
    r.Inflate(-1, -1);
    if (checked && !hot) FillCheckedPattern(dc, r);
    r.Inflate(-1, -1);
    // The content moves by one pixel to follow the sunken frame, for a split button only when the
    // button part is the one pressed.
    if (checked || (selected && pushed && (!split || captured))) r.Offset(1, 1);
    if (arrow && !split) (vertical ? r.Bottom : r.Right) -= 8;
  } else if (selected) {
    // The highlight leaves out the image column when that holds an image or a check mark, which
    // get a frame of their own below, and the arrow cell of a hot split item. The fill uses the
    // brush DrawViewer selected for a selected menu row.
    TRect f = r;
    if (image || checked) f.Left = column + 1;
    if (hot && split) f.Right -= checkW;
    RECT rc{f.Left, f.Top, f.Right, f.Bottom};
    FillRect(dc, &rc, static_cast<HBRUSH>(GetCurrentObject(dc, OBJ_BRUSH)));
  }
  SetBkMode(dc, TRANSPARENT);
  TBoldSelection bold(dc, (FItem->EffectiveOptions() & cboDefault) != 0);
  // The underlines are hidden only if the system hides them, the view's style allows it and
  // ShowAccelUnderlines has not turned them on.
  UINT hide = (!AreMenuUnderlinesShown() && (FView->Style & trHiddenAccels) && !(FView->State & stAccelsShown))
                  ? DT_HIDEPREFIX
                  : 0;
  if (CaptionShown()) {
    TRect cr = r;
    if (toolbar) {
      // Moves the caption rectangle past the image by the image's size plus one, downwards or to
      // the right. This matches what CalcSize added.
      if (image) (below ? cr.Top : cr.Left) += (below ? images->Height() : images->Width()) + 1;
      DrawItemCaption(dc, cr, GetCaptionTextW(), disabledShadow, hide | DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    } else {
      cr.Left = column + 3;
      // When the row is exactly as high as the text needs, with the 4 spare pixels CalcSize adds,
      // the rectangle loses its last line. Text of 13 in a row of 17 is centred in 16. The
      // shortcut text below gets the same treatment, so both stand on one baseline.
      if (cr.Height() - (tm.tmHeight + tm.tmExternalLeading) == 4) --cr.Bottom;
      cr.Top += tm.tmExternalLeading;
      DrawItemCaption(dc, cr, GetCaptionTextW(), disabledShadow, hide | DT_VCENTER | DT_SINGLELINE);
    }
  }
  if (!toolbar) {
    std::string sc = FItem->GetShortCutText();
    if (!sc.empty()) {
      TRect sr = r;
      // Keeps a square as wide as the row is high free on the right for the submenu arrow, and
      // starts the text its own width to the left of that.
      sr.Left = r.Right - r.Height() - GetTextWidth(dc, sc, true);
      if (sr.Height() - (tm.tmHeight + tm.tmExternalLeading) == 4) --sr.Bottom;
      sr.Top += tm.tmExternalLeading;
      DrawItemCaption(dc, sr, AnsiToWide(sc), disabledShadow, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (submenu) {
      if (split) {
        if (hot) {
          TRect cell{r.Right - checkW, r.Top, r.Right, r.Bottom};
          DrawClassicEdge(dc, cell, BDR_SUNKENOUTER, BF_RECT | BF_MIDDLE);
        } else {
          TRect cell{r.Right - checkW - 1, r.Top, r.Right, r.Bottom};
          DrawClassicEdge(dc, cell, selected ? BDR_SUNKENOUTER : EDGE_ETCHED, BF_LEFT);
        }
      }
      int checkH = CbMenuCheckSize().Y;
      HRGN arrowShape = MenuArrowRegion(checkW, checkH);
      // The arrow is centred vertically in the row and flush with its right edge. The region has
      // its origin at (0, 0), so x and y are the offset to move it by.
      int x = r.Right - checkW, y = r.Top + (r.Height() - checkH) / 2;
      if (disabledShadow) {
        FillRegionAt(dc, arrowShape, x + 1, y + 1, GetSysColor(COLOR_BTNHIGHLIGHT));
        FillRegionAt(dc, arrowShape, x, y, GetSysColor(COLOR_BTNSHADOW));
      } else if (hot && split) {
        FillRegionAt(dc, arrowShape, x + 1, y + 1, GetSysColor(COLOR_BTNTEXT));
      } else {
        FillRegionAt(dc, arrowShape, x, y, GetTextColor(dc));
      }
    }
  }
  // At toolbar style a checked item without an image gets no check mark; its sunken frame and
  // pattern show the state. A menu row gets the mark drawn in the image's place.
  if (image || (!toolbar && checked)) {
    TRect cell = r;
    if (toolbar) {
      if (below) cell.Bottom = cell.Top + images->Height() + 2;
      else cell.Right = cell.Left + images->Width() + 2;
    } else {
      cell.Right = cell.Left + column;
    }
    if (!toolbar && (hot || checked)) {
      TRect edge = cell;
      DrawClassicEdge(dc, edge, checked ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT | BF_MIDDLE);
      if (checked && !selected) {
        TRect inner = cell;
        inner.Inflate(-1, -1);
        FillCheckedPattern(dc, inner);
      }
      // Moves the image or the mark by one pixel with the sunken frame, as for toolbar buttons.
      if (checked) cell.Offset(1, 1);
    }
    if (image) {
      int x = cell.Left + (cell.Width() - images->Width()) / 2;
      int y = cell.Top + (cell.Height() - images->Height()) / 2;
      // The library's own image lists get the enabled, selected and checked states and draw
      // accordingly. A plain image list knows only the flags, so a disabled image is blended
      // half-way there.
      if (auto* cb = dynamic_cast<TCbCustomImageList*>(images))
        cb->DrawState(dc, x, y, FItem->ImageIndex(), FItem->Enabled() || FView->Customizing, selected, checked);
      else
        images->DrawFlags(dc, x, y, FItem->ImageIndex(), FItem->Enabled() ? ILD_TRANSPARENT : ILD_TRANSPARENT | ILD_BLEND50);
    } else {
      // The two marks are lists of offsets from this point, the dark check first and the light
      // outline along its edge after it.
      int cx = (cell.Left + cell.Right) / 2 - 2, cy = (cell.Top + cell.Bottom) / 2 + 1;
      static const POINT dark[7] = {{-2, -2}, {0, 0}, {4, -4}, {4, -3}, {0, 1}, {-2, -1}, {-2, -2}};
      static const POINT light[5] = {{-3, -2}, {-3, -1}, {0, 2}, {5, -3}, {5, -5}};
      auto line = [&](const POINT* mark, int n, COLORREF color) {
        // Seven places are enough for the longer of the two marks; a longer one needs a larger
        // array.
        POINT pts[7];
        for (int i = 0; i < n; ++i) pts[i] = POINT{mark[i].x + cx, mark[i].y + cy};
        HPEN pen = CreatePen(PS_SOLID, 1, color);
        HGDIOBJ op = SelectObject(dc, pen);
        Polyline(dc, pts, n);
        SelectObject(dc, op);
        DeleteObject(pen);
      };
      line(dark, 7, GetSysColor(COLOR_BTNTEXT));
      line(light, 5, GetSysColor(COLOR_BTNHIGHLIGHT));
    }
  }
}

void TCbSeparatorItemViewer::CalcSize(HDC dc, int& width, int& height) {
  if (IsToolbarStyle()) {
    width = height = 6;
    return;
  }
  // In a menu only the height grows, by two thirds of a text line rounded up: 13 gives 28 / 3 = 9.
  // The caller's width stays as it was, so separators never widen a menu.
  int h = GetTextHeight(dc);
  height += (2 * h + 2) / 3;
}

void TCbSeparatorItemViewer::Paint(HDC dc, TRect r, bool, bool, bool) {
  auto* sep = dynamic_cast<TCbSeparatorItem*>(FItem);
  if (sep && sep->Blank()) return;
  bool menu = !IsToolbarStyle();
  bool across = menu || FView->Orientation == axVertical;
  // A separator at which a row breaks is drawn along the break and not between two neighbours, so
  // its direction turns round.
  if (WrapSeparator) across = !across;
  TRect rc = r;
  if (across) {
    // The etched line is two pixels thick, hence the start one pixel before the middle. As in the
    // base viewer, r is taken to start at (0, 0).
    rc.Top = r.Bottom / 2 - 1;
    int inset = menu ? 12 : (WrapSeparator ? (FView->Orientation == axFloating ? 1 : 4) : 0);
    rc.Left += inset;
    rc.Right -= inset;
    DrawClassicEdge(dc, rc, EDGE_ETCHED, BF_TOP);
  } else {
    rc.Left = r.Right / 2 - 1;
    if (WrapSeparator) {
      rc.Top += 4;
      rc.Bottom -= 4;
    }
    DrawClassicEdge(dc, rc, EDGE_ETCHED, BF_LEFT);
  }
}

// ---- Views ------------------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbView, TComponent) {}

// Listens to the parent item under the key this, then builds the viewers through ResolveShownItem.
// Virtual calls made from here reach TCbView's own versions, because a derived view is not
// constructed yet, so an override of GetChevronItem has no effect on this first build.
TCbView::TCbView(TComponent* owner, TCbView* parentView, TCbCustomItem* parentItem, TWinControl* window,
                 bool isToolbar, bool customizing, bool trackPriority)
    : TComponent(owner), IsToolbar(isToolbar), IsPopup(!isToolbar), Customizing(customizing),
      FParentView(parentView), FParentItem(parentItem), FWindow(window), FTrackPriority(trackPriority) {
  if (FParentItem) {
    FParentItem->AddChangeListener(this, [this](TCbCustomItem*, bool, TCbItemChangeKind action, int, TCbCustomItem*) {
      // If the parent item is also the shown item, the listener of the shown item already reports
      // the new images, and a second report would lay out twice.
      if (action == ickLinkSubitems) ResolveShownItem();
      else if (action == ickSubMenuImages && FParentItem != FShownItem) ImagesChanged();
    });
    // Makes the parent item's destruction reach Notification, where the pointer is cleared.
    FParentItem->FreeNotification(this);
  }
  ResolveShownItem();
}

TCbView::~TCbView() {
  // Set before anything is closed: the view of a closing pop-up hands the focus back to its parent
  // view, and this flag keeps it from doing so to a view that is itself going away.
  FDestroying = true;
  CloseSubmenus();
  if (FParentView && FParentView->IsToolbar) {
    FParentView->State |= stNoOpenAnimation;
    if (FParentView->FOpenedViewer) FParentView->InvalidateViewer(FParentView->FOpenedViewer);
  }
  // The view registers under three keys made from its own address: plain for the parent item, plus
  // 1 for the shown item and plus 2 for the link chain. Each has to be removed here, since the
  // listeners hold a pointer to this view.
  if (FShownItem) FShownItem->RemoveChangeListener(static_cast<const char*>(static_cast<void*>(this)) + 1);
  for (TCbCustomItem* link : FLinkChain) link->RemoveChangeListener(static_cast<const char*>(static_cast<void*>(this)) + 2);
  if (FParentItem) FParentItem->RemoveChangeListener(this);
  // The priority list refers to the same viewers without owning them. FViewers is the owner and
  // deletes them.
  FPriority.clear();
  for (TCbItemViewer* v : FViewers) delete v;
  FViewers.clear();
  // The focus goes back to the parent's selection (a closed submenu).
  if (FParentView && !FParentView->FDestroying) FParentView->RaiseFocusEvent();
}

void TCbView::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation != opRemove) return;
  if (component == FParentItem) {
    // The pointers to the dying item are cleared before ResolveShownItem runs, so that it does not
    // try to take a listener off an object that is being destroyed.
    FParentItem = nullptr;
    if (FShownItem == static_cast<void*>(component)) FShownItem = nullptr;
    ResolveShownItem();
    if (FParentView) FParentView->CloseSubmenus();
  }
  if (component == FOpenedPopup) {
    // The pop-up is being destroyed by someone else, so it is only forgotten here, not deleted.
    FOpenedPopup = nullptr;
    FOpenedView = nullptr;
    FOpenedViewer = nullptr;
  }
  if (component == ChevronSourceView) ChevronSourceView = nullptr;
}

// Follows the parent item's link to the item whose children are shown, listens to the items on the
// way and rebuilds the viewers if the result is another item. It may be called at any change of a
// link; with nothing changed it leaves the viewers alone.
void TCbView::ResolveShownItem() {
  TCbCustomItem* l = ResolveLinkedItem(FParentItem);
  // The items between the parent item and the shown one: a change of their
  // links (a freed end among them) changes what this view shows.
  std::vector<TCbCustomItem*> chain;
  // The limit of 25 ends the walk when links form a circle that does not pass through the shown
  // item.
  for (TCbCustomItem* c = FParentItem ? FParentItem->LinkSubitems() : nullptr; c && c != l && chain.size() < 25;
       c = c->LinkSubitems())
    chain.push_back(c);
  if (chain != FLinkChain) {
    const void* chainKey = static_cast<const char*>(static_cast<void*>(this)) + 2;
    for (TCbCustomItem* c : FLinkChain) c->RemoveChangeListener(chainKey);
    FLinkChain = chain;
    for (TCbCustomItem* c : FLinkChain)
      c->AddChangeListener(chainKey, [this](TCbCustomItem*, bool, TCbItemChangeKind action, int, TCbCustomItem*) {
        if (action == ickLinkSubitems) ResolveShownItem();
      });
  }
  if (l == FShownItem) return;
  // The open child pop-up belongs to an item of the old list, so it is closed before that list
  // goes.
  CloseSubmenus();
  // The shown item's listener has its own key: the parent item may be the
  // same object and is listened to separately.
  const void* key = static_cast<const char*>(static_cast<void*>(this)) + 1;
  if (FShownItem) FShownItem->RemoveChangeListener(key);
  FShownItem = l;
  if (l)
    l->AddChangeListener(key, [this](TCbCustomItem* a, bool r, TCbItemChangeKind k, int i, TCbCustomItem* it) {
      ItemChanged(a, r, k, i, it);
    });
  RebuildViewers();
  if (l) UpdateItemActions();
}

// Throws away every viewer and makes new ones, so a pointer to a viewer does not survive this
// call. The pop-ups are closed and the selection is cleared first, because both still work with
// the old viewers, which get their Leaving call here.
void TCbView::RebuildViewers() {
  CloseSubmenus();
  Select(nullptr);
  InvalidatePositions();
  FPriority.clear();
  for (TCbItemViewer* v : FViewers) delete v;
  FViewers.clear();
  if (FShownItem)
    for (int i = 0; i < FShownItem->Count(); ++i)
      AddItemViewers(ViewerCount(), FShownItem->Items(i), 0, true, false);
  // The chevron's viewer is added last and stays outside the priority list, so it is not weighed
  // against ordinary items. ItemChanged relies on this place when it inserts before it.
  if (TCbCustomItem* chevron = GetChevronItem()) AddItemViewers(ViewerCount(), chevron, 0, false, false);
}

// Returns how many viewers were inserted at index: one for the item plus those of an embedded
// group's members, which follow it one level deeper. While customizing, a group is shown as a
// single item. Beyond depth 10 nothing is added.
int TCbView::AddItemViewers(int index, TCbCustomItem* item, int groupDepth, bool addToPriority, bool top) {
  if (groupDepth > 10) return 0;
  TCbItemViewer* v = item->CreateViewer(this, groupDepth);
  FViewers.insert(FViewers.begin() + index, v);
  if (addToPriority && FTrackPriority) {
    // Each viewer goes to the front in turn, so a group G with members A and B ends up as B, A, G
    // at the head of the list.
    if (top) FPriority.insert(FPriority.begin(), v);
    else FPriority.push_back(v);
  }
  int n = 1;
  if (!Customizing && (item->ItemStyle() & tsEmbeddedGroup)) {
    // A group that links back to a level already being shown would repeat
    // that level inside itself, ten levels deep.
    TCbCustomItem* l = ResolveLinkedItem(item);
    if (l == FShownItem || std::find(FExpanding.begin(), FExpanding.end(), l) != FExpanding.end()) return n;
    FExpanding.push_back(l);
    try {
      for (int i = 0; i < l->Count(); ++i)
        n += AddItemViewers(index + n, l->Items(i), groupDepth + 1, addToPriority, top);
    } catch (...) {
      // The entry has to go on failure too, or the group would be taken for one being expanded and
      // stay closed in later builds.
      FExpanding.pop_back();
      throw;
    }
    FExpanding.pop_back();
  }
  return n;
}

// Clears each reference to the viewer before it is deleted. The selection is dropped without a
// Leaving call. The pop-up is closed while the viewer is still in the list, since CloseSubmenus
// looks it up there.
void TCbView::DeleteViewer(int index) {
  TCbItemViewer* v = FViewers[static_cast<size_t>(index)];
  if (FSelected == v) FSelected = nullptr;
  if (FOpenedViewer == v) CloseSubmenus();
  ListRemove(FPriority, v);
  FViewers.erase(FViewers.begin() + index);
  delete v;
}

// Keeps the viewer list in step with the items. Cases that end in break go on to a new layout at
// the bottom; those that return have done their own or need none. relayed is false when the shown
// item itself is the source of a link change.
void TCbView::ItemChanged(TCbCustomItem* ancestor, bool relayed, TCbItemChangeKind action, int index,
                          TCbCustomItem* item) {
  switch (action) {
  case ickInserted: {
    InvalidatePositions();
    int pos = ViewerCount();
    int depth = 0;
    if (ancestor == FShownItem) {
      // Before the viewer of the child that now follows it.
      int extraEnd = GetChevronItem() ? 1 : 0;
      // The default place is the end of the list but before the chevron. If the item has a
      // successor, its viewer goes before the successor's: with A, B, D shown and C inserted at
      // index 2, it takes the place of D. Only depth 0 is searched, as the same item may also
      // appear inside a group.
      pos = ViewerCount() - extraEnd;
      if (index + 1 < FShownItem->Count()) {
        TCbCustomItem* next = FShownItem->Items(index + 1);
        for (int i = 0; i < ViewerCount(); ++i)
          if (FViewers[static_cast<size_t>(i)]->Item() == next && FViewers[static_cast<size_t>(i)]->GroupDepth == 0) {
            pos = i;
            break;
          }
      }
    } else {
      // Inside an embedded group shown here: the range of members after a
      // viewer of the group that does not show the item yet (a group shown
      // twice gets it in each place in turn); none, and nothing is shown.
      auto at = [this](int i) { return FViewers[static_cast<size_t>(i)]; };
      bool found = false;
      for (int i = 0; i < ViewerCount() && !found; ++i) {
        if (at(i)->Item() != ancestor) continue;
        // The group's range is the run of deeper viewers behind it. For depths 0, 1, 1, 2, 0 and
        // the group at the first place, level is 1 and end is 4.
        int level = at(i)->GroupDepth + 1, end = i + 1;
        while (end < ViewerCount() && at(end)->GroupDepth >= level) ++end;
        bool holds = false;
        for (int k = i + 1; k < end && !holds; ++k) holds = at(k)->Item() == item && at(k)->GroupDepth == level;
        if (holds) continue;
        found = true;
        depth = level;
        pos = end;
        TCbCustomItem* parent = item->Parent();
        int n = parent ? parent->IndexOf(item) : -1;
        if (n >= 0 && n + 1 < parent->Count()) {
          TCbCustomItem* next = parent->Items(n + 1);
          for (int k = i + 1; k < end; ++k)
            if (at(k)->Item() == next && at(k)->GroupDepth == level) {
              pos = k;
              break;
            }
        }
      }
      if (!found) break;
    }
    // Items still being loaded go to the end of the priority list and so keep the order they are
    // loaded in. Only items added later can be put first.
    AddItemViewers(pos, item, depth, true, NewItemsFirstInPriority && !(item->ComponentState() & csLoading));
    break;
  }
  case ickDeleting:
    InvalidatePositions();
    // The index stays where it is after a deletion, because the next viewer moves into the gap.
    // The deeper viewers that follow belong to the deleted group and go with it. The search
    // continues, as one item can be shown in several places.
    for (int i = 0; i < ViewerCount();) {
      if (FViewers[static_cast<size_t>(i)]->Item() != item) {
        ++i;
        continue;
      }
      int depth = FViewers[static_cast<size_t>(i)]->GroupDepth;
      DeleteViewer(i);
      while (i < ViewerCount() && FViewers[static_cast<size_t>(i)]->GroupDepth > depth) DeleteViewer(i);
    }
    break;
  case ickLinkSubitems:
    if (!relayed) {
      // The shown item now links on itself.
      ResolveShownItem();
      return;
    }
    RebuildViewers();
    break;
  case ickBeginUpdate:
    BeginUpdate();
    return;
  case ickEndUpdate:
    EndUpdate();
    return;
  case ickChanged:
    for (TCbItemViewer* v : FViewers)
      if (v->Item() == item) InvalidateViewer(v);
    break;
  case ickChangedResize:
    InvalidatePositions();
    break;
  case ickRecreateViewers:
    InvalidatePositions();
    for (size_t i = 0; i < FViewers.size(); ++i)
      if (FViewers[i]->Item() == item) {
        // The new viewer takes over the old one's place in the list, the priority order and the
        // selection. A pop-up opened from the old viewer is closed while that viewer is still
        // listed, and the old one is deleted last.
        TCbItemViewer* old = FViewers[i];
        TCbItemViewer* n = item->CreateViewer(this, old->GroupDepth);
        for (auto& p : FPriority)
          if (p == old) p = n;
        if (FSelected == old) FSelected = n;
        if (FOpenedViewer == old) CloseSubmenus();
        FViewers[i] = n;
        delete old;
      }
    break;
  case ickSubMenuImages:
    ImagesChanged();
    return;
  default:
    return;
  }
  EnsureLayoutIfIdle();
}

// Open child pop-ups draw with the images their parents hand down.
void TCbView::ImagesChanged() {
  // The image size enters the measurements, so the layout is redone in this view and then in each
  // open pop-up below it.
  InvalidatePositions();
  EnsureLayoutIfIdle();
  if (FOpenedView) FOpenedView->ImagesChanged();
}

void TCbView::UpdateItemActions() {
  // Runs over a copy of the list: an action's update may change items, and the insertions into
  // FViewers that follow would invalidate the loop's iterators.
  for (TCbItemViewer* v : std::vector<TCbItemViewer*>(FViewers)) v->Item()->InitiateAction();
}

void TCbView::EndUpdate() {
  // Updates nest, and only the outermost end lays out. An end without a begin is ignored, so the
  // count does not go below zero.
  if (FUpdateCount > 0 && --FUpdateCount == 0) EnsureLayoutIfIdle();
}

void TCbView::EnsureLayout() {
  if (!FLayoutValid) UpdatePositions();
}

// Lays out now unless an update is running or the parent item or its owner is still loading. The
// layout then stays marked invalid, and the next call of EnsureLayout, at the latest for painting
// or hit testing, makes up for it.
void TCbView::EnsureLayoutIfIdle() {
  if (FUpdateCount != 0) return;
  if (FParentItem && ((FParentItem->ComponentState() & csLoading) ||
                      (FParentItem->Owner() && (FParentItem->Owner()->ComponentState() & csLoading))))
    return;
  EnsureLayout();
}

void TCbView::InvalidatePositions() {
  // Once the layout is invalid, further calls cost nothing and the window is not invalidated
  // again. This makes a long series of item changes cheap.
  if (!FLayoutValid) return;
  FLayoutValid = false;
  if (FWindow && FWindow->HandleAllocated()) InvalidateRect(FWindow->Handle(), nullptr, TRUE);
}

TRect TCbView::GetMargins(TCbViewAxis orientation) { return CbViewMargins(orientation); }

// May return null when there is neither a menu font nor a window. The drawing and measuring code
// then takes the stock GUI font.
TFont* TCbView::GetFont() { return CbMenuFont() ? CbMenuFont() : (FWindow ? FWindow->Font() : nullptr); }

// Measures the viewers, lets CbComputeLayout place them and, with canMoveControls, stores the
// result. Without it this is a trial for another orientation or limit: only the three output
// values are set, the viewers and controls stay as they are and the result is false. Otherwise the
// result tells whether a viewer's place or state changed.
bool TCbView::ComputeLayout(bool canMoveControls, TCbViewAxis orientation, int wrapLimit, int chevronLimit,
                            int chevronLength, TPoint& baseSize, TPoint& totalSize, int& wrappedLines) {
  TCbViewAxis savedOrientation = Orientation;
  // The viewers read the view's Orientation while measuring, for example to decide on a rotated
  // caption, so the one asked about is set for the time being. It is put back on both ways out.
  Orientation = orientation;
  // Items are measured on the thread's measuring context: a screen context
  // taken and given back for each layout was a call to the window server,
  // and a bar is laid out many times while its window is made.
  HDC dc = MeasureDC();
  TFont* font = GetFont();
  HGDIOBJ oldFont = SelectObject(dc, font ? font->Handle() : GetStockObject(DEFAULT_GUI_FONT));
  // One row for each viewer at the same index. The indices in Priority and the copying back at the
  // end depend on this, so nothing in between may change the length of FViewers.
  std::vector<TCbLayoutViewer> rows(FViewers.size());
  TCbLayoutParams params;
  params.UseMargins = true;
  params.Margins = GetMargins(orientation);
  TCbLayoutResult res;
  bool changed = false;
  try {
    TCbCustomItem* chevron = GetChevronItem();
    for (size_t i = 0; i < FViewers.size(); ++i) {
      TCbItemViewer* v = FViewers[i];
      TCbCustomItem* it = v->Item();
      TCbLayoutViewer& r = rows[i];
      r.Separator = (it->ItemStyle() & tsSeparator) != 0;
      r.Chevron = chevron && it == chevron;
      auto* ci = dynamic_cast<TCbControlItem*>(it);
      r.Control = ci != nullptr;
      if (ci) {
        TControl* c = ci->Control();
        // A control can only be in one window. It is placed only if it sits in this view's window,
        // and a chevron pop-up leaves controls out.
        r.Candidate = !ChevronSourceView && c && c->Parent() == FWindow && c->Visible();
      } else if ((it->ItemStyle() & tsEmbeddedGroup) && !Customizing) {
        // An expanded group takes no room itself; its members have viewers and rows of their own.
        r.Candidate = false;
      } else {
        r.Candidate = it->Visible();
      }
      if (r.Candidate && ChevronSourceView && !r.Separator) {
        // A chevron pop-up shows the items that are behind the chevron in its source view, whose
        // layout has to be valid first. The viewers are matched by index, so both views have to
        // list the same items in the same order. Separators are exempt from this test.
        ChevronSourceView->EnsureLayout();
        int j = static_cast<int>(i);
        r.Candidate = j < ChevronSourceView->ViewerCount() && ChevronSourceView->Viewers(j)->BehindChevron;
      }
      r.ToolbarSize = v->IsToolbarSize();
      r.Stretch = (it->ItemStyle() & tsStretch) != 0;
      // The chevron is not measured here; its length reaches the layout as ChevronLength.
      if (!r.Candidate || r.Chevron) continue;
      if (ci) {
        r.Size = Point(ci->Control()->Width(), ci->Control()->Height());
        continue;
      }
      TBoldSelection bold(dc, (it->EffectiveOptions() & cboDefault) != 0);
      // An item may need another kind of viewer than the one it has. The real layout replaces it
      // and updates the priority list and the selection; a trial measures a temporary viewer and
      // leaves the old one in place.
      if (it->ViewerNeedsRecreate(v)) {
        if (canMoveControls) {
          TCbItemViewer* n = it->CreateViewer(this, v->GroupDepth);
          for (auto& p : FPriority)
            if (p == v) p = n;
          if (FSelected == v) FSelected = n;
          FViewers[i] = n;
          delete v;
          v = n;
        } else {
          std::unique_ptr<TCbItemViewer> temp(it->CreateViewer(this, v->GroupDepth));
          int w = 0, h = 0;
          temp->CalcSize(dc, w, h);
          r.Size = Point(w, h);
          r.UniformWidth = temp->UsesSameWidth();
          continue;
        }
      }
      int w = 0, h = 0;
      v->CalcSize(dc, w, h);
      r.Size = Point(w, h);
      r.UniformWidth = v->UsesSameWidth();
    }
    params.Orientation = orientation;
    params.IsToolbar = IsToolbar;
    params.ChevronPopup = ChevronSourceView != nullptr;
    params.WrapLimit = wrapLimit;
    params.ChevronLimit = chevronLimit;
    params.ChevronLength = chevronLength;
    params.MaxPopupHeight = MaxPopupHeight;
    params.ScrollPos = ScrollPos;
    for (TCbItemViewer* p : FPriority) params.Priority.push_back(IndexOf(p));
    CbComputeLayout(params, rows, res);
  } catch (...) {
    // The measuring context is shared by the whole thread, so the font is put back even when a
    // measurement throws.
    Orientation = savedOrientation;
    SelectObject(dc, oldFont);
    throw;
  }
  Orientation = savedOrientation;
  SelectObject(dc, oldFont);
  baseSize = res.BaseSize;
  totalSize = res.TotalSize;
  wrappedLines = res.WrappedLines;
  if (!canMoveControls) return false;
  // The layout may have corrected the scroll position, so its value replaces the one passed in.
  ScrollPos = res.ScrollPos;
  UpArrowShown = res.UpArrowShown;
  DownArrowShown = res.DownArrowShown;
  for (size_t i = 0; i < FViewers.size(); ++i) {
    TCbItemViewer* v = FViewers[i];
    const TCbLayoutViewer& r = rows[i];
    if (auto* ci = dynamic_cast<TCbControlItem*>(v->Item()); ci && ci->Control()) {
      TControl* c = ci->Control();
      // A control without a place is moved just beyond the client area's bottom right corner and
      // not hidden. Hiding it would make Visible false, and the next layout would then no longer
      // consider it at all.
      if (r.Shown && c->BoundsRect() != r.R) c->SetBoundsRect(r.R);
      else if ((r.BehindChevron || r.ScrolledOut) && FWindow)
        c->SetBounds(FWindow->ClientWidth(), FWindow->ClientHeight(), c->Width(), c->Height());
    }
    if (r.Chevron && res.ChevronApplied) v->Item()->SetEnabled(res.ChevronEnabled);
    // Compared before the fields are overwritten. UpdatePositions repaints the window at once only
    // if this finds a difference.
    if (v->BoundsRect != r.R || v->Shown != r.Shown || v->WrapSeparator != r.BreakSep) changed = true;
    v->BoundsRect = r.R;
    v->Shown = r.Shown;
    v->BehindChevron = r.BehindChevron;
    v->ScrolledOut = r.ScrolledOut;
    v->WrapSeparator = r.BreakSep;
  }
  return changed;
}

TPoint TCbView::UpdatePositions() {
  TPoint size{0, 0};
  int lines = 1;
  bool changed = ComputeLayout(true, Orientation, WrapLimit, ChevronLimit, ChevronLength, BaseSize, size, lines);
  // Set before the window is resized and painted: both can come back through EnsureLayout, which
  // would otherwise start the layout again.
  FLayoutValid = true;
  if (!changed) {
    ResizeToContent(size.X, size.Y);
    return size;
  }
  HWND wnd = FWindow && FWindow->HandleAllocated() ? FWindow->Handle() : nullptr;
  // The old paint request is dropped, since the whole client area is painted below. The second
  // ValidateRect does the same for what the resizing added.
  if (wnd) ValidateRect(wnd, nullptr);
  ResizeToContent(size.X, size.Y);
  RECT cr{};
  if (wnd && IsWindowVisible(wnd) && GetClientRect(wnd, &cr) && cr.right > 0 && cr.bottom > 0) {
    // Painted at once through a bitmap: no flicker between the old and the
    // new places of the items.
    HDC dc = GetDC(wnd);
    try {
      TPaintBuffer buffer(dc, Rect(0, 0, cr.right, cr.bottom), TPaintBuffer::Black);
      // The window's own erase and paint handlers draw into the buffer through the DC passed in
      // wParam, so this way of painting shows the same as an ordinary one. An invisible or empty
      // window is left out.
      SendMessageW(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer.DC()), 0);
      SendMessageW(wnd, WM_PAINT, reinterpret_cast<WPARAM>(buffer.DC()), 0);
      buffer.Flush();
    } catch (...) {
      ReleaseDC(wnd, dc);
      throw;
    }
    ReleaseDC(wnd, dc);
    ValidateRect(wnd, nullptr);
  }
  return size;
}

// Returns the first viewer if the item is shown more than once. An item without a viewer raises an
// exception, so callers get no null.
TCbItemViewer* TCbView::Find(TCbCustomItem* item) const {
  for (TCbItemViewer* v : FViewers)
    if (v->Item() == item) return v;
  throw ECbItemError("An item viewer associated the specified item could not be found");
}

// Compares addresses only and does not touch the viewer. CloseSubmenus uses this to ask whether a
// viewer still belongs to the view. Null and unknown viewers give -1.
int TCbView::IndexOf(const TCbItemViewer* viewer) const {
  if (!viewer) return -1;
  for (size_t i = 0; i < FViewers.size(); ++i)
    if (FViewers[i] == viewer) return static_cast<int>(i);
  return -1;
}

// p is in client coordinates. Viewers that are scrolled out or behind the chevron are not hit.
TCbItemViewer* TCbView::ViewerFromPoint(TPoint p) {
  EnsureLayout();
  for (TCbItemViewer* v : FViewers)
    if (v->Shown && v->BoundsRect.Contains(p)) return v;
  return nullptr;
}

// The root view holds the done action and the capture window for the whole chain of pop-ups, so
// the loop functions go through here.
TCbView* TCbView::GetRootView() {
  TCbView* v = this;
  while (v->FParentView) v = v->FParentView;
  return v;
}

TCbView* TCbView::NearestToolbarView() {
  for (TCbView* v = this; v; v = v->FParentView)
    if (v->IsToolbar) return v;
  return nullptr;
}

void TCbView::InvalidateViewer(TCbItemViewer* viewer) {
  // With an invalid layout the whole window has been invalidated already and the rectangle may be
  // out of date. Items that host a control are left out because the control paints itself.
  if (!FLayoutValid || !FWindow || !FWindow->HandleAllocated() || !viewer->Shown || viewer->BoundsRect.IsEmpty() ||
      dynamic_cast<TCbControlItem*>(viewer->Item()))
    return;
  // Makes DrawViewer paint this item through a buffer that includes the background, once. That is
  // why the rectangle is invalidated without erasing.
  viewer->RepaintRequested = true;
  RECT r{viewer->BoundsRect.Left, viewer->BoundsRect.Top, viewer->BoundsRect.Right, viewer->BoundsRect.Bottom};
  InvalidateRect(FWindow->Handle(), &r, FALSE);
}

void TCbView::SetCaptureFlag() { FMouseCaptured = true; }

// Ends a press that MouseDown began. Without one it does nothing, so it can be called on every
// change of selection. The redraw takes the pushed look off the button.
void TCbView::EndPressTracking() {
  if (!FMouseCaptured) return;
  FMouseCaptured = false;
  ModalLastPos.X = INT32_MIN;
  if (FSelected) FSelected->Invalidate();
}

void TCbView::ArmTimer(TCbViewTimerKind id, UINT elapse) {
  // Only pop-up windows run these timers; on a toolbar the call has no effect. Each kind has a bit
  // in FRunningTimers, so the kinds must stay below 32.
  if (!dynamic_cast<TCbPopupWindow*>(FWindow) || !FWindow->HandleAllocated()) return;
  SetTimer(FWindow->Handle(), CbViewTimerBase + id, elapse, nullptr);
  FRunningTimers |= 1u << id;
}

void TCbView::DisarmTimer(TCbViewTimerKind id) {
  if (!(FRunningTimers & (1u << id))) return;
  // The bit is cleared even if the window handle is gone, because the timer went with the window.
  FRunningTimers &= ~(1u << id);
  if (FWindow && FWindow->HandleAllocated()) KillTimer(FWindow->Handle(), CbViewTimerBase + id);
}

void TCbView::DisarmAllTimers() {
  for (int i = tiOpen; i <= tiScrollDown; ++i) DisarmTimer(static_cast<TCbViewTimerKind>(i));
}

// The one place where the selection changes. In order, it straightens the parent's selection,
// deals with open pop-ups, ends a press, calls Leaving and Entering, raises the focus event and
// opens a submenu where due. With the same viewer as before, only the mouse-over state is
// refreshed.
void TCbView::Select(TCbItemViewer* value, bool viaMouse) {
  TCbItemViewer* old = FSelected;
  if (value != old) {
    // On the way into a submenu the mouse may have crossed other items of the parent. The parent's
    // selection returns to the item that opened this view, and its timers are stopped, so that
    // this pop-up is not closed or replaced by a pending timer.
    if (value && FParentView && FParentView->FOpenedViewer && FParentView->FSelected != FParentView->FOpenedViewer) {
      FParentView->Select(FParentView->FOpenedViewer, false);
      FParentView->DisarmTimer(tiClose);
      FParentView->DisarmTimer(tiOpen);
    }
    if (State & stInLoop) {
      // A toolbar and the keyboard close the old submenu at once. In a pop-up under the mouse it
      // is closed only after the menu delay, which leaves time to reach it diagonally. A delay
      // already running is not started again.
      if (IsToolbar || !viaMouse) {
        DisarmTimer(tiClose);
        if (value != FOpenedViewer) CloseSubmenus();
      } else if (FOpenedPopup && !(FRunningTimers & (1u << tiClose))) {
        ArmTimer(tiClose, static_cast<UINT>(std::max(GetMenuShowDelay(), 1)));
      }
    }
    // Comes before FSelected changes, because it redraws the viewer that was pressed.
    EndPressTracking();
    if (old) old->Leaving();
    FSelected = value;
    FSelectionByMouse = viaMouse;
  }
  bool over = false;
  if (value && FWindow && FWindow->HandleAllocated()) {
    TPoint mp = CbMessagePos();
    POINT sp{mp.X, mp.Y};
    // The view's window has to be the topmost one at that point; a window covering it means the
    // mouse is not over the selection. After a move by keyboard this is usually false.
    if (WindowFromPoint(sp) == FWindow->Handle()) {
      POINT cp = sp;
      ScreenToClient(FWindow->Handle(), &cp);
      over = ViewerFromPoint(Point(cp.x, cp.y)) == value;
      // During a press on a split button the arrow strip does not count, so the button comes up
      // when the mouse moves there.
      if (over && FMouseCaptured)
        over = value->IsPtInButtonPart(cp.x - value->BoundsRect.Left, cp.y - value->BoundsRect.Top);
    }
  }
  if (value == old) {
    if (over != FMouseOverSelection) {
      FMouseOverSelection = over;
      if (FMouseCaptured && value && (value->Item()->ItemStyle() & tsRedrawOnMouseOverChange)) value->Invalidate();
    }
    return;
  }
  FMouseOverSelection = over;
  if (old && (old->Item()->ItemStyle() & tsRedrawOnSelChange) && IndexOf(old) >= 0) old->Invalidate();
  if (value) {
    if (value->Item()->ItemStyle() & tsRedrawOnSelChange) value->Invalidate();
    value->Entering(old);
  }
  RaiseFocusEvent();
  if ((State & stInLoop) && value) {
    if (IsToolbar) {
      // A toolbar view that hangs below another view goes into menu mode as soon as the mouse
      // selects something in it, so its submenus open on passing over them.
      if (viaMouse && FParentView) State |= stMenuMode;
      // In menu mode, moving along the bar opens each menu in turn. Items that refuse to open
      // automatically are passed over by the keyboard but not by the mouse. Only the keyboard also
      // selects the first item of the menu.
      if ((State & stMenuMode) && (viaMouse || !(value->Item()->ItemStyle() & tsNoAutoOpen))) OpenChildPopup(!viaMouse);
    } else {
      DisarmTimer(tiOpen);
      if (viaMouse && (value->Item()->ItemStyle() & tsSubmenu))
        ArmTimer(tiOpen, static_cast<UINT>(std::max(GetMenuShowDelay(), 1)));
    }
  }
}

// p is a screen position, and null stands for no position. Inside the loop the old selection is
// the starting point and outside it none is, so leaving a toolbar clears the selection only when
// no loop runs.
void TCbView::TrackMouse(const TPoint* p, bool allowNewSelection) {
  EnsureLayout();
  TCbItemViewer* n = (State & stInLoop) ? FSelected : nullptr;
  bool wasIn = (State & stMouseInside) != 0;
  bool inWindow = false;
  POINT cp{0, 0};
  if (p && FWindow && FWindow->HandleAllocated()) {
    TControl* under = FindDragTarget(*p, true);
    if (under == FWindow) {
      inWindow = true;
      State |= stMouseInside;
      // In a pop-up, a place without an item clears the selection; a toolbar in the loop keeps it.
      if (IsPopup) n = nullptr;
      cp = POINT{p->X, p->Y};
      ScreenToClient(FWindow->Handle(), &cp);
      if (allowNewSelection || FSelected)
        if (TCbItemViewer* v = ViewerFromPoint(Point(cp.x, cp.y))) n = v;
    } else {
      State &= static_cast<TCbViewStatus>(~stMouseInside);
    }
  } else if (p) {
    State &= static_cast<TCbViewStatus>(~stMouseInside);
  }
  // A press holds the selection on its button. Select then only updates whether the mouse is over
  // it.
  if (FMouseCaptured) n = FSelected;
  // The mouse has just left the pop-up: the selection is dropped, except for an item whose submenu
  // is open, as the mouse is probably on its way there.
  if (IsPopup && n && wasIn && !FMouseCaptured && !(State & stMouseInside) &&
      !(FOpenedPopup && (n->Item()->ItemStyle() & tsSubmenu)))
    n = nullptr;
  Select(n, true);
  if (IsPopup && (State & stInLoop) && inWindow) {
    // Over a scroll arrow a timer repeats every 100 ms. It is armed only if it is not running,
    // because arming it anew on every mouse move would keep putting off the first step.
    if (UpArrowShown && cp.y < CbScrollArrowHeight) {
      DisarmTimer(tiScrollDown);
      if (!(FRunningTimers & (1u << tiScrollUp))) ArmTimer(tiScrollUp, 100);
    } else if (DownArrowShown && cp.y >= FWindow->ClientHeight() - CbScrollArrowHeight) {
      DisarmTimer(tiScrollUp);
      if (!(FRunningTimers & (1u << tiScrollDown))) ArmTimer(tiScrollDown, 100);
    } else {
      DisarmTimer(tiScrollUp);
      DisarmTimer(tiScrollDown);
    }
  }
}

// Opens the selected item's submenu and reports whether a pop-up is open afterwards. If it is open
// already it stays and the result is true. A disabled item or one without a submenu closes the
// earlier pop-up and gives false.
bool TCbView::OpenChildPopup(bool selectFirstItem) {
  DisarmTimer(tiClose);
  DisarmTimer(tiOpen);
  if (FSelected != FOpenedViewer || !FSelected) {
    CloseSubmenus();
    if (FSelected && FSelected->Item()->Enabled() && (FSelected->Item()->ItemStyle() & tsSubmenu))
      FSelected->Item()->CreatePopup(this, FSelected, !IsToolbar, selectFirstItem, Customizing, Point(0, 0),
                                     cbpaLeft);
  }
  return FOpenedPopup != nullptr;
}

// Closes the deepest pop-up first. The three pointers are cleared before the delete, since
// destroying the pop-up calls back into this view through Notification and the child view's
// destructor, which must not find it again.
void TCbView::CloseSubmenus() {
  if (FOpenedView) FOpenedView->CloseSubmenus();
  DisarmTimer(tiClose);
  TCbPopupWindow* popup = FOpenedPopup;
  FOpenedPopup = nullptr;
  FOpenedView = nullptr;
  TCbItemViewer* opened = FOpenedViewer;
  FOpenedViewer = nullptr;
  if (popup) {
    delete popup;
    // The viewer may have gone while the pop-up was being destroyed, so it is looked up before the
    // redraw.
    if (opened && IndexOf(opened) >= 0) InvalidateViewer(opened);
  }
}

void TCbView::CancelDropDowns() {
  // Leaves menu mode as well, so that moving along the bar no longer opens menus.
  if (IsToolbar) State &= static_cast<TCbViewStatus>(~stMenuMode);
  CloseSubmenus();
}

// Moves the viewer to the head of the priority list, so it is the last to go behind the chevron:
// from A, B, C, using C gives C, A, B.
void TCbView::GivePriority(TCbItemViewer* viewer) {
  if (ChevronSourceView) {
    int j = IndexOf(viewer);
    // A chevron pop-up keeps no order of its own but passes the call to the bar it belongs to,
    // again matching the viewers by index.
    if (j >= 0 && j < ChevronSourceView->ViewerCount()) ChevronSourceView->GivePriority(ChevronSourceView->Viewers(j));
    return;
  }
  if (!FPriority.empty()) {
    auto it = std::find(FPriority.begin(), FPriority.end(), viewer);
    if (it != FPriority.end()) {
      FPriority.erase(it);
      FPriority.insert(FPriority.begin(), viewer);
      // A new layout is needed only if the item was hidden behind the chevron or the layout is out
      // of date. Otherwise the new order takes effect the next time space runs short.
      if (!FLayoutValid || viewer->BehindChevron) UpdatePositions();
    }
  }
  // Using an item in a submenu also raises the item that opened it, level by level up to the bar.
  if (FParentView && FParentView->FOpenedViewer) FParentView->GivePriority(FParentView->FOpenedViewer);
}

TCbItemViewer* TCbView::TopPriorityViewer() {
  EnsureLayout();
  const std::vector<TCbItemViewer*>& order = FPriority.empty() ? FViewers : FPriority;
  for (TCbItemViewer* v : order)
    if (v->Shown && !(v->Item()->ItemStyle() & tsSeparator)) return v;
  return nullptr;
}

// Scrolls just far enough to bring the next hidden item fully clear of the arrow. With
// MaxPopupHeight 300 and an arrow height of, say, 10, a hidden item ending at 310 gives 310 + 10 -
// 300 = 20, so that it then ends at 290, where the arrow begins. Separators are no target, and
// without a hidden item nothing moves.
void TCbView::Scroll(bool down) {
  EnsureLayout();
  bool found = false;
  int best = down ? INT_MAX : INT_MIN;
  for (TCbItemViewer* v : FViewers) {
    if (!v->ScrolledOut || (v->Item()->ItemStyle() & tsSeparator)) continue;
    if (down && v->BoundsRect.Bottom > MaxPopupHeight - CbScrollArrowHeight) {
      best = std::min(best, v->BoundsRect.Bottom);
      found = true;
    } else if (!down && v->BoundsRect.Top < CbScrollArrowHeight) {
      best = std::max(best, v->BoundsRect.Top);
      found = true;
    }
  }
  if (!found) return;
  ScrollPos += down ? best + CbScrollArrowHeight - MaxPopupHeight : best - CbScrollArrowHeight;
  UpdatePositions();
}

// Does the same sum as Scroll for the selected item, whichever side it is hidden on. Keyboard
// moves need it because they also stop at items scrolled out of sight.
void TCbView::RevealSelection() {
  if (!FSelected || !FSelected->ScrolledOut) return;
  if (FSelected->BoundsRect.Top <= CbScrollArrowHeight - 1)
    ScrollPos -= CbScrollArrowHeight - FSelected->BoundsRect.Top;
  else if (FSelected->BoundsRect.Bottom > MaxPopupHeight - CbScrollArrowHeight)
    ScrollPos -= MaxPopupHeight - FSelected->BoundsRect.Bottom - CbScrollArrowHeight;
  UpdatePositions();
}

void TCbView::DrawViewers(HDC dc) {
  // Selecting a font costs tens of microseconds under Wine even when the
  // context already holds it: the view's font goes in once for all viewers,
  // and DrawViewer leaves it where it finds it.
  TFont* font = GetFont();
  HGDIOBJ oldFont = SelectObject(dc, font ? font->Handle() : GetStockObject(DEFAULT_GUI_FONT));
  // The selected item is normally drawn last, over its neighbours. stPaintInOrder switches this
  // off for one pass and is cleared afterwards.
  for (TCbItemViewer* v : FViewers)
    if (v != FSelected || (State & stPaintInOrder)) DrawViewer(v, dc, false);
  if (FSelected && !(State & stPaintInOrder)) DrawViewer(FSelected, dc, false);
  State &= static_cast<TCbViewStatus>(~stPaintInOrder);
  SelectObject(dc, oldFont);
}

// Prepares the DC for one viewer, with its origin at the viewer's corner and clipped to its
// rectangle, then calls Paint and puts everything back. The buffer is used when the caller asks
// for it or InvalidateViewer has requested a repaint.
void TCbView::DrawViewer(TCbItemViewer* viewer, HDC dc, bool offscreen) {
  EnsureLayout();
  if (viewer->RepaintRequested) {
    viewer->RepaintRequested = false;
    offscreen = true;
  }
  if (!viewer->Shown || viewer->BoundsRect.IsEmpty() || dynamic_cast<TCbControlItem*>(viewer->Item())) return;
  TRect b = viewer->BoundsRect;
  RECT bounds{b.Left, b.Top, b.Right, b.Bottom};
  if (!RectVisible(dc, &bounds)) return;
  TCbDCState saved(dc);
  IntersectClipRect(dc, b.Left, b.Top, b.Right, b.Bottom);
  HDC target = dc;
  std::optional<TPaintBuffer> buffer;
  if (offscreen) {
    // The buffer starts at the viewer's corner in the window's coordinates:
    // the window erases it there, and the viewer paints from its own origin.
    buffer.emplace(dc, b, TPaintBuffer::Black);
    if (FWindow && FWindow->HandleAllocated())
      SendMessageW(FWindow->Handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(buffer->DC()), 0);
    SetWindowOrgEx(buffer->DC(), 0, 0, nullptr);
    target = buffer->DC();
  } else {
    POINT org;
    GetWindowOrgEx(dc, &org);
    SetWindowOrgEx(dc, org.x - b.Left, org.y - b.Top, nullptr);
    // Ties the brush origin to whether the corner is odd or even, so the two by two pattern of a
    // checked button starts the same way in each viewer.
    SetBrushOrgEx(dc, b.Left & 1, b.Top & 1, nullptr);
  }
  bool selected = viewer == FSelected;
  // Pushed means either that the item's submenu is open or that the mouse holds it down and is
  // still over it. Paint tells the two apart by the capture flag.
  bool pushed = selected && (viewer == FOpenedViewer || (FMouseOverSelection && FMouseCaptured));
  bool toolbar = viewer->IsToolbarStyle();
  HBRUSH brush = nullptr;
  if (selected && !toolbar)
    brush = CreateSolidBrush(GetSysColor(AreFlatMenusEnabled() ? COLOR_MENUHILIGHT : COLOR_HIGHLIGHT));
  // Paint fills the highlight with whatever brush is selected. Viewers without a highlight get the
  // null brush, so the brush of an earlier one cannot show up.
  HGDIOBJ oldBrush = SelectObject(target, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
  TFont* font = GetFont();
  HGDIOBJ wantFont = font ? font->Handle() : GetStockObject(DEFAULT_GUI_FONT);
  HGDIOBJ oldFont = GetCurrentObject(target, OBJ_FONT) == wantFont ? nullptr : SelectObject(target, wantFont);
  bool shadow = false;
  COLORREF color;
  TCbCustomItem* it = viewer->Item();
  if (it->Enabled()) {
    color = GetSysColor(selected && !toolbar ? COLOR_HIGHLIGHTTEXT : toolbar ? COLOR_BTNTEXT : COLOR_MENUTEXT);
  } else {
    color = GetSysColor(COLOR_GRAYTEXT);
    COLORREF windowColor = FWindow ? ColorToRGB(FWindow->Color()) : GetSysColor(COLOR_MENU);
    // Disabled text is embossed on toolbars, on a window in the grey text colour, where plain grey
    // would vanish, and on an unselected row in a window of the button face colour.
    shadow = toolbar || windowColor == GetSysColor(COLOR_GRAYTEXT) ||
             (!selected && windowColor == GetSysColor(COLOR_BTNFACE));
  }
  SetTextColor(target, color);
  viewer->Paint(target, Rect(0, 0, b.Width(), b.Height()), selected, pushed, shadow);
  if (oldFont) SelectObject(target, oldFont);
  SelectObject(target, oldBrush);
  if (brush) DeleteObject(brush);
  if (buffer) {
    // The target DC's own origin and clipping come back before the buffer is copied, and the
    // buffer's origin returns to the viewer's corner, so both sides use window coordinates again.
    saved.Restore();
    SetWindowOrgEx(buffer->DC(), b.Left, b.Top, nullptr);
    buffer->Flush();
  }
}

// ---- Keyboard and loop support ---------------------------------------------------------------

void TCbView::EndLoop() {
  // Only sets the end if nothing has been decided yet. An item already chosen to run is therefore
  // not lost when a later step also ends the loop.
  TCbView* root = GetRootView();
  if (root->FDoneAction.Kind == dakNone) root->FDoneAction.Kind = dakEnd;
}

// Replaces any earlier decision, including a plain end. The record is reset first, so no fields of
// another kind of action remain in it.
void TCbView::SetDoneActionExecute(TCbItemViewer* viewer) {
  TCbDoneActionInfo& d = GetRootView()->FDoneAction;
  d = TCbDoneActionInfo{};
  d.Kind = dakExecute;
  d.Item = viewer->Item();
  d.Extra = viewer->View()->IsPopup ? 1 : 0;
}

void TCbView::SetDoneActionHelp(int helpContext) {
  TCbDoneActionInfo& d = GetRootView()->FDoneAction;
  d = TCbDoneActionInfo{};
  d.Kind = dakHelp;
  d.HelpContext = helpContext;
}

void TCbView::SetDoneActionSysKeyMenu(HWND wnd, char key) {
  TCbDoneActionInfo& d = GetRootView()->FDoneAction;
  d = TCbDoneActionInfo{};
  d.Kind = dakSysKeyMenu;
  d.Wnd = wnd;
  // Goes through an unsigned type because char may be signed: a key of 0xE9 is stored as 233 and
  // not as -23.
  d.Extra = static_cast<uint8_t>(key);
}

bool TCbView::LoopEnding() { return GetRootView()->FDoneAction.Kind != dakNone; }
HWND TCbView::LoopWindow() { return GetRootView()->FCaptureWnd; }

// Walks round the list once and returns the next viewer that can be selected, or null. A null
// current gives -1 as the start, so going forward begins at the first viewer and going back at the
// last; the Home and End keys use this.
TCbItemViewer* TCbView::StepToSelectable(TCbItemViewer* current, bool goForward) {
  EnsureLayout();
  int n = ViewerCount();
  if (n == 0) return nullptr;
  int start = IndexOf(current);
  int i = start;
  int first = -2;
  for (;;) {
    if (goForward) i = (i + 1 >= n) ? 0 : i + 1;
    else i = (i <= 0) ? n - 1 : i - 1;
    // first is the place the walk began at. With three viewers and the current one at 1, the walk
    // tests 2, 0 and 1 and stops on reaching 2 again, so the current viewer is returned if it is
    // the only candidate.
    if (i == first) return nullptr;
    if (first == -2) first = i;
    TCbItemViewer* v = FViewers[static_cast<size_t>(i)];
    if ((v->Shown || v->ScrolledOut) && v->Item()->Visible() && (v->Item()->ItemStyle() & tsSelectable)) return v;
  }
}

void TCbView::SelectStep(bool goForward) {
  Select(StepToSelectable(FSelected, goForward));
  RevealSelection();
}

// Looks first for a marked accelerator and then, unless requirePrimaryAccel is set, for the first
// letter of captions without one. Each round prefers enabled items to disabled ones. isOnly tells
// the caller whether the key is unambiguous.
TCbItemViewer* TCbView::FindAccelViewer(TCbItemViewer* start, char key, bool requirePrimaryAccel, bool& isOnly) {
  EnsureLayout();
  isOnly = false;
  int n = ViewerCount();
  if (n == 0) return nullptr;
  auto matches = [&](TCbItemViewer* v, bool primary, bool enabled) {
    TCbCustomItem* it = v->Item();
    if (!(v->Shown || v->ScrolledOut) || !(it->ItemStyle() & tsSelectable) || !it->Visible() ||
        it->Enabled() != enabled || !v->CaptionShown())
      return false;
    std::string caption = v->GetCaptionText();
    if (caption.empty()) return false;
    char accel = AccelCharOf(caption);
    if (primary) return accel != 0 && SameInputCharIgnoringCase(accel, key);
    return accel == 0 && key != ' ' && SameInputCharIgnoringCase(caption[0], key);
  };
  auto scan = [&](int from, bool primary, bool enabled) -> int {
    for (int k = 1; k <= n; ++k) {
      // Starts behind from and ends at from itself, so pressing the same key again moves on to the
      // next match. The double remainder keeps the index in range even for a negative sum; from =
      // -1 starts at 0.
      int i = ((from + k) % n + n) % n;
      if (matches(FViewers[static_cast<size_t>(i)], primary, enabled)) return i;
    }
    return -1;
  };
  int s = IndexOf(start);
  for (int pass = 0; pass < (requirePrimaryAccel ? 1 : 2); ++pass) {
    bool primary = pass == 0;
    for (int sub = 0; sub < 2; ++sub) {
      bool enabled = sub == 0;
      int found = scan(s, primary, enabled);
      if (found < 0) continue;
      // The second scan starts at the match and comes back to it only if no other viewer matches.
      // A disabled match always counts as the only one.
      isOnly = !enabled || scan(found, primary, enabled) == found;
      return FViewers[static_cast<size_t>(found)];
    }
  }
  return nullptr;
}

void TCbView::ExecuteSelection(bool givePriority) {
  if (FSelected && FSelected->Item()->Enabled()) {
    if (!(FSelected->Item()->ItemStyle() & tsSplitButton)) {
      // For an item that is not a split button, an open submenu is the whole effect. A split
      // button is executed instead, and without a submenu the item falls through to the test for
      // selectable items. A disabled or missing selection ends the loop.
      OpenChildPopup(true);
      if (FOpenedPopup) return;
    }
    if (FSelected->Item()->ItemStyle() & tsSelectable) {
      FSelected->Execute(givePriority);
      return;
    }
  }
  EndLoop();
}

// Searches from this view outwards and takes the first selected item with a help context, so a
// submenu's item comes before the one that opened it.
void TCbView::ShowHelpForSelection() {
  for (TCbView* v = this; v; v = v->FParentView)
    if (v->FSelected && v->FSelected->Item()->HelpContext() != 0) {
      SetDoneActionHelp(v->FSelected->Item()->HelpContext());
      return;
    }
}

// Sets key to 0 for a key it has handled. Other keys return unchanged, so the caller can go on to
// treat them, for instance as accelerators.
void TCbView::KeyDown(WORD& key, TShiftState) {
  TCbView* tb = NearestToolbarView();
  switch (key) {
  case VK_TAB:
    // GetKeyState is negative while the key is down, so Shift+Tab steps backwards.
    SelectStep(GetKeyState(VK_SHIFT) >= 0);
    break;
  case VK_RETURN:
    ExecuteSelection(true);
    break;
  case VK_ESCAPE:
    // A drop-down of a toolbar other than the menu bar leaves nothing to
    // show on the bar: the loop ends, and the keys go back where they were.
    if (!FParentView || (FParentView->IsToolbar && !FParentView->FParentView && !(FParentView->Style & trMenuBar)))
      EndLoop();
    else FParentView->CancelDropDowns();
    break;
  case VK_MENU:
  case VK_F10:
    EndLoop();
    break;
  case VK_HOME:
  case VK_END:
    Select(StepToSelectable(nullptr, key == VK_HOME));
    RevealSelection();
    break;
  case VK_LEFT:
    // On a vertical bar the arrow opens the menu sideways. On a horizontal one it moves along the
    // bar, also from a first-level menu, while in a deeper menu it closes one level. Below a
    // vertical bar it closes this menu and leaves menu mode.
    if (tb == this && Orientation == axVertical) {
      OpenChildPopup(true);
    } else if (tb && tb->Orientation != axVertical) {
      if (tb == this || tb == FParentView) tb->SelectStep(false);
      else if (FParentView) FParentView->CloseSubmenus();
    } else if (FParentView) {
      FParentView->CancelDropDowns();
    }
    break;
  case VK_RIGHT:
    if (tb == this && Orientation == axVertical) {
      OpenChildPopup(true);
    } else {
      // In a menu the submenu is tried first. If the selected item has none, the step goes to the
      // next item of the bar, which opens its menu if the bar is in menu mode.
      if (tb != this && OpenChildPopup(true)) break;
      if (tb && tb->Orientation != axVertical) tb->SelectStep(true);
    }
    break;
  case VK_UP:
  case VK_DOWN:
    // Up and Down open a horizontal bar's menu; in a menu or on a vertical bar they step through
    // the items.
    if (tb == this && Orientation != axVertical) OpenChildPopup(true);
    else SelectStep(key == VK_DOWN);
    break;
  case VK_F1:
    ShowHelpForSelection();
    break;
  default:
    return;
  }
  key = 0;
}

// Runs the modal loop and then carries out what it decided. The done action runs last, when the
// handler is gone, the pop-ups are closed and the selection is cleared, so the item's code finds
// no menu state left over. A call while the loop is running does nothing.
void TCbView::RunToolbarLoop(uint8_t options) {
  if (State & stInLoop) return;
  {
    TCbModalHandler handler(FWindow && FWindow->HandleAllocated() ? FWindow->Handle() : nullptr);
    // Drops the status flags of the last run, menu mode among them, and keeps only the shown
    // underlines.
    State = static_cast<TCbViewStatus>((State & stAccelsShown) | stInLoop);
    if (FSelected) RaiseFocusEvent();
    try {
      handler.Loop(this, options & 1, options & 2, options & 4, false);
    } catch (...) {
      // The same cleaning up as on the normal way out. Without it the view would still count as
      // being in the loop and refuse to start another one.
      State &= static_cast<TCbViewStatus>(~stInLoop);
      DisarmAllTimers();
      CloseSubmenus();
      throw;
    }
    State &= static_cast<TCbViewStatus>(~stInLoop);
    DisarmAllTimers();
    CloseSubmenus();
    POINT cp;
    GetCursorPos(&cp);
    TPoint p{cp.x, cp.y};
    // Called after stInLoop has been cleared, so the old selection is not held on to and the
    // record of whether the mouse is inside the window is brought up to date.
    TrackMouse(&p, true);
  }
  ShowAccelUnderlines(false);
  Select(nullptr);
  // Works on a copy, so the item's code cannot change the record being carried out if it starts
  // another loop.
  TCbDoneActionInfo done = FDoneAction;
  ExecuteDoneAction(done);
}

// Can be called on any view of the chain. The pop-ups are only hidden, the deepest first; they are
// destroyed by CloseSubmenus when the loop returns to RunToolbarLoop.
void TCbView::CancelLoop() {
  EndLoop();
  std::vector<TCbView*> chain;
  for (TCbView* v = GetRootView(); v; v = v->FOpenedView) chain.push_back(v);
  for (size_t i = chain.size(); i-- > 0;) {
    chain[i]->DisarmAllTimers();
    if (auto* pw = dynamic_cast<TCbPopupWindow*>(chain[i]->FWindow)) pw->SetPopupVisible(false);
  }
}

// Tells accessibility clients what has the focus now. Nothing is announced outside the loop, once
// it is ending, or for an invisible window. A view without a suitable selection passes the event
// to its parent view.
void TCbView::RaiseFocusEvent() {
  if (!(State & stInLoop) || !(GetRootView()->State & stInLoop) || LoopEnding()) return;
  if (!FWindow || !FWindow->HandleAllocated() || !IsWindowVisible(FWindow->Handle())) return;
  int n = CbCountsAsAccChild(FSelected) ? IndexOf(FSelected) : -1;
  if (n < 0 && FParentView) {
    FParentView->RaiseFocusEvent();
    return;
  }
  LONG child = 0;
  if (n >= 0) {
    // Child numbers start at 1 and count only viewers that are accessible children. If the viewers
    // at 0 and 2 count and the one at 1 does not, selecting 2 gives child 2. With no selection, 0
    // stands for the window itself.
    child = 1;
    for (int i = 0; i < n; ++i)
      if (CbCountsAsAccChild(FViewers[static_cast<size_t>(i)])) ++child;
  }
  RaiseAccEvent(EVENT_OBJECT_FOCUS, FWindow->Handle(), OBJID_CLIENT, child);
}

// Adds to the list without clearing it, and takes only controls with a window of their own.
void TCbView::GetHiddenControlList(std::vector<TControl*>& list) {
  for (TCbItemViewer* v : FViewers)
    if (v->BehindChevron)
      if (auto* ci = dynamic_cast<TCbControlItem*>(v->Item()))
        if (auto* wc = dynamic_cast<TWinControl*>(ci->Control())) list.push_back(wc);
}

void TCbView::SetTrackPriority(bool value) {
  if (value == FTrackPriority) return;
  FTrackPriority = value;
  // The priority list is filled only while viewers are being added, so switching it on or off
  // means building them again.
  RebuildViewers();
}

void TCbView::ShowAccelUnderlines(bool show) {
  // A request to hide counts only if the view's style allows hidden underlines, and even then they
  // stay when the system always shows them.
  if (!show && (Style & trHiddenAccels)) show = AreMenuUnderlinesShown();
  else show = true;
  bool now = (State & stAccelsShown) != 0;
  if (show == now) return;
  if (show) State |= stAccelsShown;
  else State &= static_cast<TCbViewStatus>(~stAccelsShown);
  // Only captions that contain an accelerator look different, so only those viewers are repainted.
  if (FWindow && FWindow->HandleAllocated() && IsWindowVisible(FWindow->Handle()))
    for (TCbItemViewer* v : FViewers)
      if (v->CaptionShown() && AccelCharOf(v->GetCaptionText())) InvalidateViewer(v);
}
