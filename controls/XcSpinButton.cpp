/*
 * Paints and drives a two-part spin button whose pictures are shared by buttons of the same size,
 * style and glyph use. A reference-counted manager keeps the picture sets sorted; Paint borrows a
 * set through WantButtons and returns it when its key no longer fits. A set holds six finished
 * pictures, and Draw picks one from the pressed, disabled and hot state. Clicks fire at the press
 * and then from a repeat timer, not at the release. SpinButtonPartAt tells press, drag and hover
 * alike which part a point belongs to.
 */
#include "controls/XcSpinButton.h"

#include <vssym32.h>

#include <algorithm>
#include <cmath>

#include "controls/XcThemePainting.h"
#include "controls/XcUtils.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/ThemeServices.h"

namespace {

// Negative asks the system for the real button, 0 reports it released, and a positive value
// reports it held.
int LeftButtonOverride = -1;
// Created by the first Acquire and cleared by the last ReleaseUser, so it is null while no button
// exists.
TSpinButtonBitmapsManager* GManager = nullptr;

constexpr TColor GlyphMask = clFuchsia;

// The built-in arrow glyphs: a black triangle on the mask colour, the small
// ones for the diagonal look, the taller "pole" ones for the classic halves.
enum TGlyphKind { gkUp, gkDown, gkUpPole, gkDownPole };

// Small glyphs have 3 rows and are 5 pixels wide, pole glyphs have 4 rows and are 7 wide. The mask
// colour around the triangle becomes transparent, so the button face shows through.
std::unique_ptr<TBitmap> BuiltInGlyph(TGlyphKind kind) {
  const bool pole = kind == gkUpPole || kind == gkDownPole;
  const bool up = kind == gkUp || kind == gkUpPole;
  const int rows = pole ? 4 : 3;
  const int width = rows * 2 - 1;
  auto bmp = std::make_unique<TBitmap>(width, rows);
  TCanvas* c = bmp->Canvas();
  c->Brush()->SetColor(GlyphMask);
  c->FillRect({0, 0, width, rows});
  c->Brush()->SetColor(clBlack);
  for (int r = 0; r < rows; ++r) {
    // Row r from the tip holds 2r + 1 pixels.
    int y = up ? r : rows - 1 - r;
    // For 3 rows, row 0 covers x = 2 alone and row 2 covers 0 to 4. A down arrow uses the same
    // rows with y counted from the bottom.
    c->FillRect({rows - 1 - r, y, rows + r, y + 1});
  }
  bmp->SetTransparentColor(GlyphMask);
  bmp->SetTransparent(true);
  return bmp;
}

// Drawn on first use and then kept for the rest of the program. The cache owns the bitmap, so
// callers must not delete it. The enum value is the array index, which ties the array size to
// TGlyphKind.
TBitmap* Glyph(TGlyphKind kind) {
  static std::unique_ptr<TBitmap> glyphs[4];
  if (!glyphs[kind]) glyphs[kind] = BuiltInGlyph(kind);
  return glyphs[kind].get();
}

// The disabled look on the glyph's own background colour, which stays
// transparent (the bottom-left pixel may belong to the shape).
std::unique_ptr<TBitmap> DisabledCopy(TBitmap& glyph, TColor mask) {
  auto bmp = CreateDisabledGlyphEx(glyph, mask, mask, true, clBtnShadow, clBtnHighlight);
  bmp->SetTransparentColor(mask);
  bmp->SetTransparent(true);
  return bmp;
}

// Same caching as in Glyph, with the greyed copy derived from the normal picture.
TBitmap* DisabledGlyph(TGlyphKind kind) {
  static std::unique_ptr<TBitmap> glyphs[4];
  if (!glyphs[kind]) glyphs[kind] = DisabledCopy(*Glyph(kind), GlyphMask);
  return glyphs[kind].get();
}

// Halves go away from zero: 2.5 becomes 3 and -0.5 becomes -1.
int HalfRound(double v) { return static_cast<int>(std::lround(v)); }

// Where a glyph's corner goes on the diagonal look: the quarter points.
TPoint UpGlyphPoint(int width, int height, const TBitmap& glyph, bool topDown) {
  // A pressed upper part moves its glyph one more pixel right and down. On a 20 by 20 button the 5
  // by 3 arrow goes to 3 + 1 = 4 and 4 + 1 = 5, or to 5 and 6 when pressed.
  int d = topDown ? 2 : 1;
  return {HalfRound(width / 4.0 - glyph.Width() / 2.0) + d, HalfRound(height / 4.0 - glyph.Height() / 2.0) + d};
}
TPoint DownGlyphPoint(int width, int height, const TBitmap& glyph) {
  // The mirrored case at three quarters: on the same 20 by 20 button the arrow goes to 13 - 1 = 12
  // and 14 - 1 = 13.
  return {HalfRound(3 * width / 4.0 - glyph.Width() / 2.0) - 1, HalfRound(3 * height / 4.0 - glyph.Height() / 2.0) - 1};
}

// A glyph larger than its area gets a start outside it, and the clip keeps it from spilling into
// the other part. SaveDC and RestoreDC take the clip away again.
void DrawCentred(TCanvas* canvas, const TRect& r, TBitmap* glyph) {
  HDC dc = canvas->Handle();
  int saved = SaveDC(dc);
  IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  canvas->Draw(r.Left + (r.Width() - glyph->Width()) / 2, r.Top + (r.Height() - glyph->Height()) / 2, glyph);
  RestoreDC(dc, saved);
}

void Line(TCanvas* canvas, TColor color, int x1, int y1, int x2, int y2) {
  canvas->Pen()->SetColor(color);
  canvas->MoveTo(x1, y1);
  canvas->LineTo(x2, y2);
}

// A null result doubles as the sign for the unthemed look.
HTHEME ThemeOf(TThemedElement element) { return XcThemesEnabled() ? ThemeServices()->Theme(element) : nullptr; }

} // namespace

bool XcLeftButtonHeld() {
  if (LeftButtonOverride >= 0) return LeftButtonOverride != 0;
  // GetAsyncKeyState reports physical buttons, so with swapped buttons the logical left one is the
  // physical right one. The top bit marks a key that is down, which makes the result negative.
  int key = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return GetAsyncKeyState(key) < 0;
}

void SetXcLeftButtonOverride(int held) { LeftButtonOverride = held; }

TSpinButtonState SpinButtonPartAt(int width, int height, TSpinButtonStyle style, int x, int y) {
  // Points outside belong to neither part. The test also ensures a width of at least 1 before the
  // division below.
  if (x < 0 || y < 0 || x >= width || y >= height) return sbNotDown;
  // Classic splits at half height: of 20 rows, row 10 is still top and row 11 is bottom. Otherwise
  // the border runs from bottom left to top right: at 20 by 20, (5, 5) is top because 5 is not
  // above 15, and (15, 10) is bottom because 10 is above 5. A point exactly on the diagonal counts
  // as top.
  bool bottom = style == sbsClassic ? y > height / 2
                                    : static_cast<double>(y) > height - static_cast<double>(height) / width * x;
  return bottom ? sbBottomDown : sbTopDown;
}

// ---- Image sets ------------------------------------------------------------------------

TSpinButtonBitmaps::TSpinButtonBitmaps(TSpinButtonBitmapsManager* manager, int width, int height,
                                       TSpinButtonStyle style, bool customGlyphs)
    : FManager(manager), FHeight(height), FWidth(width), FStyle(style), FCustomGlyphs(customGlyphs) {}

// The set leaves the manager's list before it is deleted, so that Find cannot come across a dead
// pointer. This needs a living manager, which is why a button gives up its set before its manager.
void TSpinButtonBitmaps::Release() {
  if (--FRefCount > 0) return;
  FManager->Remove(this);
  delete this;
}

// Orders by width, then height, style and glyph use. The result is negative when this set sorts
// before the given key. Find depends on that sign, and Paint uses zero as the test that a set
// still fits.
int TSpinButtonBitmaps::Compare(int width, int height, TSpinButtonStyle style, bool customGlyphs) const {
  auto cmp = [](int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); };
  if (int c = cmp(FWidth, width)) return c;
  if (int c = cmp(FHeight, height)) return c;
  if (int c = cmp(FStyle, style)) return c;
  return cmp(FCustomGlyphs, customGlyphs);
}

void TSpinButtonBitmaps::Draw(TCanvas* canvas, int x, int y, TSpinButtonState state, bool disabled, bool topHot,
                              bool bottomHot) {
  // A theme switched on or off since the pictures were drawn needs them again.
  if (FResetOnDraw || FThemed != (ThemeOf(teButton) != nullptr)) DrawAllBitmaps();
  TBitmap* bmp;
  // The order of the tests sets the priority: disabled beats pressed, and pressed beats hot. Hot
  // pictures count only with a theme.
  if (disabled) bmp = FDisabledBitmap.get();
  else if (state == sbTopDown) bmp = FTopDownBitmap.get();
  else if (state == sbBottomDown) bmp = FBottomDownBitmap.get();
  else if (FThemed && topHot) bmp = FTopHotBitmap.get();
  else if (FThemed && bottomHot) bmp = FBottomHotBitmap.get();
  else bmp = FNotDownBitmap.get();
  canvas->Draw(x, y, bmp);
}

// Renders all six pictures anew in the current look. FThemed records which look that was, so that
// Draw can notice a switch.
void TSpinButtonBitmaps::DrawAllBitmaps() {
  FResetOnDraw = false;
  FThemed = ThemeOf(teButton) != nullptr;
  auto make = [&] { return std::make_unique<TBitmap>(FWidth, FHeight); };
  FTopDownBitmap = make();
  FBottomDownBitmap = make();
  FNotDownBitmap = make();
  FDisabledBitmap = make();
  FTopHotBitmap = make();
  FBottomHotBitmap = make();
  if (!FThemed) {
    auto draw = [&](TBitmap& b, TSpinButtonState s, bool disabled) {
      b.Canvas()->Brush()->SetColor(clBtnFace);
      b.Canvas()->FillRect({0, 0, FWidth, FHeight});
      if (FStyle == sbsClassic) DrawClassic(b, s, disabled);
      else DrawDiagonal(b, s, disabled);
    };
    draw(*FTopDownBitmap, sbTopDown, false);
    draw(*FBottomDownBitmap, sbBottomDown, false);
    draw(*FNotDownBitmap, sbNotDown, false);
    draw(*FDisabledBitmap, sbNotDown, true);
    // Without a theme the hot pictures equal the resting one. Draw does not pick them then, but
    // they still hold a valid image.
    draw(*FTopHotBitmap, sbNotDown, false);
    draw(*FBottomHotBitmap, sbNotDown, false);
    return;
  }
  constexpr int normal = 1, hot = 2, pressed = 3, disabled = 4; // the same numbers for spin and push-button states
  if (FStyle == sbsClassic) {
    DrawThemedClassic(*FTopDownBitmap, pressed, normal);
    DrawThemedClassic(*FBottomDownBitmap, normal, pressed);
    DrawThemedClassic(*FNotDownBitmap, normal, normal);
    DrawThemedClassic(*FDisabledBitmap, disabled, disabled);
    DrawThemedClassic(*FTopHotBitmap, hot, normal);
    DrawThemedClassic(*FBottomHotBitmap, normal, hot);
    return;
  }
  std::unique_ptr<TBitmap> faces[4];
  TBitmap* facePtrs[4];
  for (int i = 0; i < 4; ++i) {
    faces[i] = make();
    faces[i]->Canvas()->Brush()->SetColor(clBtnFace);
    // The face colour goes underneath, so pixels the theme part leaves unpainted still have a
    // defined colour.
    faces[i]->Canvas()->FillRect({0, 0, FWidth, FHeight});
    ThemeServices()->DrawElement(faces[i]->Canvas()->Handle(),
                                 TThemeServices::GetElementDetails(teButton, BP_PUSHBUTTON, i + 1),
                                 {0, 0, FWidth, FHeight});
    facePtrs[i] = faces[i].get();
  }
  DrawThemedDiagonal(*FTopDownBitmap, facePtrs, pressed, normal);
  DrawThemedDiagonal(*FBottomDownBitmap, facePtrs, normal, pressed);
  DrawThemedDiagonal(*FNotDownBitmap, facePtrs, normal, normal);
  DrawThemedDiagonal(*FDisabledBitmap, facePtrs, disabled, disabled);
  DrawThemedDiagonal(*FTopHotBitmap, facePtrs, hot, normal);
  DrawThemedDiagonal(*FBottomHotBitmap, facePtrs, normal, hot);
}

void TSpinButtonBitmaps::DrawClassic(TBitmap& bitmap, TSpinButtonState state, bool disabled) {
  TCanvas* c = bitmap.Canvas();
  HDC dc = c->Handle();
  const int half = FHeight / 2;
  // A raised top half reaches one row into the bottom half, which is drawn afterwards and covers
  // that row. With a height of 20 the top ends at 11 when raised and at 10 when pressed, while the
  // bottom starts at 10.
  TRect top{0, 0, FWidth, half + (state == sbTopDown ? 0 : 1)};
  TRect bottom{0, half, FWidth, FHeight};
  RECT t{top.Left, top.Top, top.Right, top.Bottom}, b{bottom.Left, bottom.Top, bottom.Right, bottom.Bottom};
  DrawEdge(dc, &t, state == sbTopDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST);
  DrawEdge(dc, &b, state == sbBottomDown ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_SOFT | BF_ADJUST);
  // Only the edges are drawn for a button with its own glyphs, as these belong to one button and
  // the picture is shared. Paint puts them on top.
  if (FCustomGlyphs) return;
  TRect upArea{0, 0, FWidth, half};
  TRect downArea{0, half, FWidth, FHeight};
  if (state == sbTopDown) {
    // Paint makes the same shift for custom glyphs, so the two places have to change together.
    downArea.Top += 1;
    downArea.Bottom += 1;
  }
  DrawCentred(c, upArea, disabled ? DisabledGlyph(gkUpPole) : Glyph(gkUpPole));
  DrawCentred(c, downArea, disabled ? DisabledGlyph(gkDownPole) : Glyph(gkDownPole));
}

void TSpinButtonBitmaps::DrawDiagonal(TBitmap& bitmap, TSpinButtonState state, bool disabled) {
  TCanvas* c = bitmap.Canvas();
  HDC dc = c->Handle();
  RECT r{0, 0, FWidth, FHeight};
  // The upper part owns the top and left edges, the lower part the bottom and right ones. Pressing
  // a part sinks its own pair.
  DrawEdge(dc, &r, state == sbTopDown ? EDGE_SUNKEN : EDGE_RAISED, BF_TOPLEFT | BF_SOFT);
  DrawEdge(dc, &r, state == sbBottomDown ? EDGE_SUNKEN : EDGE_RAISED, BF_BOTTOMRIGHT | BF_SOFT);
  const int left = 1, top = 1, right = FWidth - 1, bottom = FHeight - 1;
  // Three neighbouring lines form the ridge between the parts, with colours that follow the
  // pressed part. At 20 by 20 they run from (1, 17) to (18, 0), from (18, 1) to (1, 18) and from
  // (2, 18) to (19, 1); LineTo leaves out the end pixel.
  Line(c, state == sbTopDown ? clBtnFace : clBtnShadow, left, bottom - 2, right - 1, top - 1);
  Line(c, state == sbTopDown ? clBtnHighlight : (state == sbBottomDown ? clBtnShadow : cl3DDkShadow), right - 1, top,
       left, bottom - 1);
  Line(c, state == sbBottomDown ? clWindowFrame : clBtnHighlight, left + 1, bottom - 1, right, top);
  if (FCustomGlyphs) return;
  TBitmap* up = disabled ? DisabledGlyph(gkUp) : Glyph(gkUp);
  TBitmap* down = disabled ? DisabledGlyph(gkDown) : Glyph(gkDown);
  TPoint pu = UpGlyphPoint(FWidth, FHeight, *up, state == sbTopDown);
  TPoint pd = DownGlyphPoint(FWidth, FHeight, *down);
  c->Draw(pu.X, pu.Y, up);
  c->Draw(pd.X, pd.Y, down);
}

void TSpinButtonBitmaps::DrawThemedClassic(TBitmap& bitmap, int topState, int bottomState) {
  TCanvas* c = bitmap.Canvas();
  c->Brush()->SetColor(clBtnFace);
  c->FillRect({0, 0, FWidth, FHeight});
  HDC dc = c->Handle();
  const int half = FHeight / 2;
  TRect top{0, 0, FWidth, half}, bottom{0, half, FWidth, FHeight};
  // The theme's spin parts are drawn without built-in or custom glyphs on top, and Paint returns
  // early for this look accordingly.
  ThemeServices()->DrawElement(dc, TThemeServices::GetElementDetails(teSpin, SPNP_UP, topState), top, &top);
  ThemeServices()->DrawElement(dc, TThemeServices::GetElementDetails(teSpin, SPNP_DOWN, bottomState), bottom, &bottom);
}

void TSpinButtonBitmaps::DrawThemedDiagonal(TBitmap& bitmap, TBitmap* const faces[4], int topFace, int bottomFace) {
  TCanvas* c = bitmap.Canvas();
  HDC dc = c->Handle();
  // The top part's face first fills the whole picture, then the bottom part's face replaces the
  // lower triangle through the clip region.
  c->Draw(0, 0, faces[topFace - 1]);
  // The triangle below the diagonal shows the bottom part's face.
  POINT tri[3] = {{FWidth, 0}, {FWidth, FHeight}, {0, FHeight}};
  HRGN rgn = CreatePolygonRgn(tri, 3, WINDING);
  int saved = SaveDC(dc);
  SelectClipRgn(dc, rgn);
  c->Draw(0, 0, faces[bottomFace - 1]);
  RestoreDC(dc, saved);
  // SelectClipRgn works with a copy, so the region remains ours to delete.
  DeleteObject(rgn);
  auto colour = [&](int property, TColor fallback) {
    TColor col = ThemeServices()->ColorOf(TThemeServices::GetElementDetails(teButton, BP_PUSHBUTTON, 1), property);
    // A theme need not define each of these colours; clNone then gives way to the system colour.
    return col == clNone ? fallback : col;
  };
  const int left = 1, top = 1, right = FWidth - 1, bottom = FHeight - 1;
  Line(c, colour(TMT_EDGELIGHTCOLOR, clBtnHighlight), left, bottom - 2, right - 1, top - 1);
  Line(c, colour(TMT_BORDERCOLORHINT, clBtnShadow), right - 1, top, left, bottom - 1);
  Line(c, colour(TMT_EDGESHADOWCOLOR, cl3DDkShadow), left + 1, bottom - 1, right, top);
  if (FCustomGlyphs) return;
  bool disabled = topFace == 4;
  TBitmap* up = disabled ? DisabledGlyph(gkUp) : Glyph(gkUp);
  TBitmap* down = disabled ? DisabledGlyph(gkDown) : Glyph(gkDown);
  // Themed glyphs stay put when pressed. Paint follows the same rule for custom ones by testing
  // XcThemesEnabled.
  TPoint pu = UpGlyphPoint(FWidth, FHeight, *up, false);
  TPoint pd = DownGlyphPoint(FWidth, FHeight, *down);
  c->Draw(pu.X, pu.Y, up);
  c->Draw(pd.X, pd.Y, down);
}

// ---- Manager ------------------------------------------------------------------------------

TSpinButtonBitmapsManager* TSpinButtonBitmapsManager::Acquire() {
  if (!GManager) GManager = new TSpinButtonBitmapsManager;
  ++GManager->FClientCount;
  return GManager;
}

TSpinButtonBitmapsManager* TSpinButtonBitmapsManager::Current() { return GManager; }

void TSpinButtonBitmapsManager::ReleaseUser() {
  if (--FClientCount > 0) return;
  // The global is cleared before the delete, so Current does not hand out a dead manager.
  if (GManager == this) GManager = nullptr;
  delete this;
}

TSpinButtonBitmapsManager::~TSpinButtonBitmapsManager() {
  // Sets still referenced belong to no button any more; free them with the list.
  std::vector<TSpinButtonBitmaps*> list;
  list.swap(FList);
  for (TSpinButtonBitmaps* b : list) delete b;
}

// Binary search over FList, which must stay sorted by Compare. On a miss, index is where the key
// belongs. Looking for width 18 among 16, 20 and 24, the search meets 20 first and goes left, then
// meets 16 and goes right, ending at index 1.
bool TSpinButtonBitmapsManager::Find(int width, int height, TSpinButtonStyle style, bool customGlyphs,
                                     size_t& index) const {
  size_t lo = 0, hi = FList.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = FList[mid]->Compare(width, height, style, customGlyphs);
    if (c == 0) {
      index = mid;
      return true;
    }
    // A negative result means the set at mid sorts before the key, so the search goes on to its
    // right.
    if (c < 0) lo = mid + 1;
    else hi = mid;
  }
  index = lo;
  return false;
}

// The returned set carries a reference for the caller, who must give it back with Release.
// Inserting at the index from Find keeps the list sorted.
TSpinButtonBitmaps* TSpinButtonBitmapsManager::WantButtons(int width, int height, TSpinButtonStyle style,
                                                           bool customGlyphs) {
  size_t index;
  if (!Find(width, height, style, customGlyphs, index))
    FList.insert(FList.begin() + static_cast<std::ptrdiff_t>(index),
                 new TSpinButtonBitmaps(this, width, height, style, customGlyphs));
  FList[index]->AddReference();
  return FList[index];
}

// Takes the set off the list without deleting it; Release does that.
void TSpinButtonBitmapsManager::Remove(TSpinButtonBitmaps* bitmaps) {
  auto it = std::find(FList.begin(), FList.end(), bitmaps);
  if (it != FList.end()) FList.erase(it);
}

// ---- The button ---------------------------------------------------------------------------

TXcSpinButton::TXcSpinButton(TComponent* owner)
    : TXcGraphicControl(owner), FManager(TSpinButtonBitmapsManager::Acquire()) {
  SetBounds(0, 0, 20, 20);
}

TXcSpinButton::~TXcSpinButton() {
  // The set goes first, since its Release calls into the manager, which ReleaseUser may delete.
  ReleaseButtonBitmaps();
  FManager->ReleaseUser();
}

// Clearing the pointer makes the next Paint ask for a set, and makes a second call harmless.
void TXcSpinButton::ReleaseButtonBitmaps() {
  if (FButtonBitmaps) FButtonBitmaps->Release();
  FButtonBitmaps = nullptr;
}

void TXcSpinButton::SetButtonStyle(TSpinButtonStyle v) {
  if (v == FButtonStyle) return;
  FButtonStyle = v;
  GlyphChanged();
}

void TXcSpinButton::SetUpGlyph(const TBitmap* v) {
  // A null or empty bitmap removes the custom glyph. Otherwise the picture is assigned into a
  // bitmap the button owns, so the caller's pointer is not kept.
  if (v && !v->Empty()) {
    if (!FUpGlyph) FUpGlyph = std::make_unique<TBitmap>();
    FUpGlyph->Assign(*v);
  } else {
    FUpGlyph.reset();
  }
  GlyphChanged();
}

void TXcSpinButton::SetDownGlyph(const TBitmap* v) {
  if (v && !v->Empty()) {
    if (!FDownGlyph) FDownGlyph = std::make_unique<TBitmap>();
    FDownGlyph->Assign(*v);
  } else {
    FDownGlyph.reset();
  }
  GlyphChanged();
}

void TXcSpinButton::GlyphChanged() {
  if (FUpGlyph) FUpGlyph->SetTransparent(true);
  if (FDownGlyph) FDownGlyph->SetTransparent(true);
  // The set may be shared with other buttons, so it is let go rather than altered. Paint then
  // requests one that matches the new style and glyph use.
  ReleaseButtonBitmaps();
  Invalidate();
}

void TXcSpinButton::SetFocusControl(TWinControl* v) {
  if (v == FFocusControl) return;
  FFocusControl = v;
  // The control may be destroyed before the button; Notification then clears the pointer.
  if (v) v->FreeNotification(this);
}

void TXcSpinButton::Notification(TComponent* component, TOperation operation) {
  TXcGraphicControl::Notification(component, operation);
  if (operation == opRemove && component == FFocusControl) FFocusControl = nullptr;
}

void TXcSpinButton::HandleMessage(TMessage& msg) {
  // The cached pictures have the system colours painted in, so a new colour scheme outdates them.
  if (msg.Msg == CM_SYSCOLORCHANGE && FButtonBitmaps) FButtonBitmaps->Reset();
  TXcGraphicControl::HandleMessage(msg);
}

void TXcSpinButton::SetDown(TSpinButtonState v) {
  if (v == FDown) return;
  FDown = v;
  Invalidate();
}

void TXcSpinButton::TopClick() {
  if (OnTopClick) OnTopClick(this);
}

void TXcSpinButton::BottomClick() {
  if (OnBottomClick) OnBottomClick(this);
}

void TXcSpinButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
  TXcGraphicControl::MouseDown(button, shift, x, y);
  if (button != mbLeft || !Enabled()) return;
  // Focus moves only to a control that is a tab stop, can take it and does not have it yet.
  if (FFocusControl && FFocusControl->TabStop() && FFocusControl->CanFocus() && !FFocusControl->Focused())
    FFocusControl->SetFocus();
  if (FDown == sbNotDown) {
    FLastDown = SpinButtonPartAt(Width(), Height(), FButtonStyle, x, y);
    // A press from code may carry a point outside the button. It counts as a press on the top
    // part.
    if (FLastDown == sbNotDown) FLastDown = sbTopDown;
    // The part is shown as pressed before the click handler runs.
    SetDown(FLastDown);
    if (FLastDown == sbBottomDown) BottomClick();
    else TopClick();
    // A press made by code, without the button held, leaves nothing pressed.
    if (!XcLeftButtonHeld()) SetDown(sbNotDown);
    if (!FRepeatTimer) {
      FRepeatTimer = new TTimer(this);
      FRepeatTimer->OnTimer = [this](TObject* sender) { TimerExpired(sender); };
    }
    // Switching off and on restarts the count, so a second press gets the full 400 ms as well.
    // TimerExpired then shortens the interval to 100 ms, which puts the repeats at about 400, 500
    // and 600 ms after the press.
    FRepeatTimer->SetEnabled(false);
    FRepeatTimer->SetInterval(400);
    FRepeatTimer->SetEnabled(true);
  }
  FDragging = true;
}

void TXcSpinButton::TimerExpired(TObject*) {
  FRepeatTimer->SetInterval(100);
  // Sliding off the pressed part pauses the repeat without stopping the timer, so sliding back
  // resumes it at the short interval.
  if (FDown == sbNotDown || !(ControlState() & csLButtonDown)) return;
  try {
    if (FDown == sbBottomDown) BottomClick();
    else TopClick();
  } catch (...) {
    // Stops the timer when a click handler throws; otherwise the same failure would come back
    // every 100 ms.
    FRepeatTimer->SetEnabled(false);
    throw;
  }
}

void TXcSpinButton::MouseMove(TShiftState shift, int x, int y) {
  TXcGraphicControl::MouseMove(shift, x, y);
  TSpinButtonState part = SpinButtonPartAt(Width(), Height(), FButtonStyle, x, y);
  if (FDragging) {
    // During a drag only the part first pressed can look pressed. Over the other part or outside
    // the button, nothing does.
    SetDown(part != sbNotDown && part == FLastDown ? FLastDown : sbNotDown);
    return;
  }
  // Hover is followed only after MouseEntered has made a part hot. A move outside the button
  // clears both flags.
  if (FTopHot || FBottomHot) SetHot(part == sbTopDown, part == sbBottomDown);
}

void TXcSpinButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
  TXcGraphicControl::MouseUp(button, shift, x, y);
  // Without a preceding left press there is nothing to end. The click has already happened in
  // MouseDown, so none is raised here.
  if (!FDragging) return;
  FDragging = false;
  // A running repeat would wake the program every 100 ms for nothing.
  if (FRepeatTimer) FRepeatTimer->SetEnabled(false);
  if (x >= 0 && y >= 0 && x < Width() && y < Height()) {
    FDown = sbNotDown;
    FLastDown = sbNotDown;
    Repaint();
  } else {
    SetDown(sbNotDown);
  }
}

void TXcSpinButton::SetHot(bool top, bool bottom) {
  if (top == FTopHot && bottom == FBottomHot) return;
  FTopHot = top;
  FBottomHot = bottom;
  // The unthemed look has no hot picture of its own, so a redraw would change nothing. The flags
  // are kept regardless, because MouseMove reads them.
  if (XcThemesEnabled()) Invalidate();
}

void TXcSpinButton::MouseEntered(TControl* control) {
  TXcGraphicControl::MouseEntered(control);
  if (control || (ComponentState() & csDesigning) || FTopHot || FBottomHot) return;
  TPoint p = ScreenToClient(Mouse->CursorPos());
  TSpinButtonState part = SpinButtonPartAt(Width(), Height(), FButtonStyle, p.X, p.Y);
  // Entering always makes one part hot, even when the pointer already moved past the edge.
  SetHot(part != sbBottomDown, part == sbBottomDown);
}

void TXcSpinButton::MouseExited(TControl* control) {
  TXcGraphicControl::MouseExited(control);
  if (control) return;
  SetHot(false, false);
}

void TXcSpinButton::Paint() {
  const bool custom = FUpGlyph || FDownGlyph;
  // Size, style or glyph use may have changed since the last paint, and the set is then exchanged
  // for a fitting one. A button without width or height gets none and paints nothing.
  if (FButtonBitmaps && FButtonBitmaps->Compare(Width(), Height(), FButtonStyle, custom) != 0) ReleaseButtonBitmaps();
  if (!FButtonBitmaps && Width() > 0 && Height() > 0)
    FButtonBitmaps = FManager->WantButtons(Width(), Height(), FButtonStyle, custom);
  if (!FButtonBitmaps) return;
  // In the designer a disabled button keeps its normal look.
  const bool disabled = !Enabled() && !(ComponentState() & csDesigning);
  // Disabling the button in the middle of a drag ends the drag, so later moves do not press it
  // again.
  if (disabled) FDragging = false;
  TCanvas* c = Canvas();
  FButtonBitmaps->Draw(c, 0, 0, FDown, disabled, FTopHot, FBottomHot);
  // One custom glyph is enough to leave both built-in arrows out of the shared picture, so a part
  // without its own glyph shows none. The themed classic look keeps the theme's arrows and ignores
  // custom glyphs.
  if (!custom || (XcThemesEnabled() && FButtonStyle == sbsClassic)) return;
  auto drawGlyph = [&](TBitmap* glyph, bool upPart) {
    if (!glyph) return;
    std::unique_ptr<TBitmap> dis;
    TBitmap* g = glyph;
    if (disabled) {
      // The greyed copy lives for this one paint, and the lambda's unique_ptr frees it after
      // drawing.
      dis = DisabledCopy(*glyph, glyph->TransparentColor());
      g = dis.get();
    }
    if (FButtonStyle == sbsClassic) {
      const int half = Height() / 2;
      TRect area = upPart ? TRect{0, 0, Width(), half} : TRect{0, half, Width(), Height()};
      if (!upPart && FDown == sbTopDown) {
        area.Top += 1;
        area.Bottom += 1;
      }
      DrawCentred(c, area, g);
    } else {
      TPoint p = upPart ? UpGlyphPoint(Width(), Height(), *g, FDown == sbTopDown && !XcThemesEnabled())
                        : DownGlyphPoint(Width(), Height(), *g);
      c->Draw(p.X, p.Y, g);
    }
  };
  drawGlyph(FUpGlyph.get(), true);
  drawGlyph(FDownGlyph.get(), false);
}
