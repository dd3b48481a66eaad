/*
 * Builds black strips of falling alpha along the right and lower sides of one rectangle, or of the
 * outline two rectangles make together, and keeps them just behind a window. TShadows cuts the
 * outline into at most six strips, each a window whose picture comes from RenderAlpha. A Style 1
 * strip hands that picture to the system; a Style 2 strip copies the screen before it shows and
 * blends the picture over the copy on erase. Visible Style 2 strips stand in the shared list
 * Watched, and a paint hook starts a timer that refreshes their copies.
 */
#include "themes/CbxShadows.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "commandbars/CbCommon.h"
#include "platform/gui/Application.h"
#include "platform/gui/Properties.h"
#include "platform/gui/SystemApi.h"
#include "themes/CbxDraw.h"

namespace {

enum { V1, H1, V2, H2, V3, H3 };

// dx and dy are distances from the darkest pixel. The larger counts twice, so along one axis e is
// d * 256 / m, the slope of the straight strips, and both meet without a step. With m = 4, (1, 0)
// gives 191 and (1, 1) gives 159; (3, 3) gives e = 288, which is cut off to alpha 0.
int CornerAlpha(int dx, int dy, int m) {
  int e = ((std::max(dx, dy) + dx + dy) * 128) / m;
  return e > 254 ? 0 : 255 - e;
}

uint32_t Px(int alpha) { return static_cast<uint32_t>(alpha) << 24; }

// Corner blocks of w x h pixels written into a strip of the given stride.
enum TCorner { ckStart, ckEnd, ckTop };
// m is the side of the full square corner. It is darkest at the top right for ckStart, at the top
// left for ckEnd and at the bottom left for ckTop. A block that ShareEnds cut short shows the
// outer, fainter part: with w = 4 and h = 8, ckStart has dx from 7 down to 4.
void FillCorner(uint32_t* pixels, int stride, int left, int top, int w, int h, TCorner kind) {
  int m = std::max(w, h);
  if (m <= 0) return;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int dx, dy;
      switch (kind) {
      case ckStart: dx = std::abs(x - (m - 1)); dy = std::abs(y + m - h); break;
      case ckEnd: dx = std::abs(x + m - w); dy = std::abs(y + m - h); break;
      default: dx = std::abs(x + m - w); dy = std::abs(y - (m - 1)); break;
      }
      pixels[(top + y) * stride + left + x] = Px(CornerAlpha(dx, dy, m));
    }
}

// Keeps two faded ends from overlapping in a short strip: length 9 with a = b = 8 gives 4 and 4,
// and the odd pixel falls to the straight part. A lone end is cut to the whole length.
void ShareEnds(int length, int& a, int& b) {
  if (length >= a + b) return;
  if (a && b) a = b = length / 2;
  else if (a) a = length;
  else b = length;
}

HBITMAP MakeAlphaBuffer(TShadow& shadow, int w, int h, uint32_t*& bits) {
  HBITMAP bmp = CreateDib32(w, h, &bits);
  if (bmp) shadow.RenderAlpha(bits, w, h);
  return bmp;
}

bool Empty(const TRect& r) { return r.Right <= r.Left || r.Bottom <= r.Top; }

// The Style 2 shadows on the screen now, which follow the ground beneath them.
std::vector<TShadow*> Watched;
constexpr UINT_PTR GroundTimer = 1;

// The two strips round one rectangle: right of it and below it.
TRect SingleRight(const TRect& r, int s) { return TRect{r.Right, r.Top + s, r.Right + s, r.Bottom}; }
// The outer corner belongs to this strip. For (10, 10, 110, 60) and s = 4 the right strip is (110,
// 14, 114, 60) and this one (14, 60, 114, 64): they touch but do not overlap, so no pixel is
// darkened twice.
TRect SingleBelow(const TRect& r, int s) { return TRect{r.Left + s, r.Bottom, r.Right + s, r.Bottom + s}; }

} // namespace

LEXARO_CLASS_IMPL(TShadow, TCustomControl) {}
LEXARO_CLASS_IMPL(THorzShadow, TShadow) {}
LEXARO_CLASS_IMPL(TVertShadow, TShadow) {}

// The style is settled here. Layered windows are preferred; blending on erase is used where they
// are absent or would be drawn opaque, and without AlphaBlend the strip stays solid.
TShadow::TShadow(const TRect& r, uint8_t opacity, bool loColor, uint8_t edges)
    : TCustomControl(nullptr), Opacity(opacity), Edges(edges) {
  SetVisible(false);
  SetParentWindow(Application->Handle() ? Application->Handle() : GetDesktopWindow());
  SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  SetColor(clBtnShadow);
  bool layered = User32Api().UpdateLayeredWindow && MsImg32Api().AlphaBlend && LayeredWindowsBlend();
  Style = loColor ? 0 : layered ? 1 : MsImg32Api().AlphaBlend ? 2 : 0;
}

// Leaving the watch comes first: Watched holds bare pointers, and GroundHook would otherwise
// follow one to a shadow that is gone.
TShadow::~TShadow() {
  WatchGround(false);
  if (FUnder) DeleteObject(FUnder);
}

bool LayeredWindowsBlend() {
  return NtDllApi().wine_get_version == nullptr;
}

// The old copy is dropped before anything can fail, so a failure leaves FUnder null and
// PaintBlended then blends onto the pixels already in its target. The window must be hidden, or
// its own shadow would be copied too.
void TShadow::CaptureUnder() {
  if (FUnder) DeleteObject(FUnder);
  FUnder = nullptr;
  const int w = Width(), h = Height();
  if (w <= 0 || h <= 0) return;
  // What this program has yet to paint there is painted first.
  DispatchPendingPaints();
  uint32_t* bits = nullptr;
  HBITMAP bmp = CreateDib32(w, h, &bits);
  if (!bmp) return;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  // Only the part the screen has is read: a shadow that runs past its edge
  // (a pop-up pushed against it) read as a whole came back black, and the
  // strip showed as a black band.
  const RECT screenRect{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                        GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                        GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const RECT wanted{Left(), Top(), Left() + w, Top() + h};
  RECT part{};
  // The target offset makes up for the part cut off: on a screen starting at 0, with Left() at -3
  // and a width of 8, part runs from 0 to 5 and is copied to x = 3.
  const bool read = IntersectRect(&part, &wanted, &screenRect) &&
                    BitBlt(mem, part.left - Left(), part.top - Top(), part.right - part.left, part.bottom - part.top,
                           screen, part.left, part.top, SRCCOPY) != 0;
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  if (read) FUnder = bmp;
  else DeleteObject(bmp);
}

void TShadow::PaintBlended(HDC dc) {
  const int w = Width(), h = Height();
  uint32_t* bits = nullptr;
  HBITMAP bmp = w > 0 && h > 0 ? MakeAlphaBuffer(*this, w, h, bits) : nullptr;
  if (!bmp) return;
  // Composed off the screen and copied once: the ground never shows bare
  // while the shadow is drawn again over a new one.
  uint32_t* outBits = nullptr;
  HBITMAP out = FUnder ? CreateDib32(w, h, &outBits) : nullptr;
  HDC target = dc;
  HDC outDc = nullptr;
  HGDIOBJ outOld = nullptr;
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = nullptr;
  if (out) {
    outDc = CreateCompatibleDC(nullptr);
    outOld = SelectObject(outDc, out);
    target = outDc;
  }
  if (FUnder) {
    old = SelectObject(mem, FUnder);
    BitBlt(target, 0, 0, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, bmp);
  } else {
    old = SelectObject(mem, bmp);
  }
  // Opacity scales the alpha of the single pixels: 191 under an Opacity of 128 ends at about 96.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, Opacity, AC_SRC_ALPHA};
  MsImg32Api().AlphaBlend(target, 0, 0, w, h, mem, 0, 0, w, h, blend);
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bmp);
  if (out) {
    BitBlt(dc, 0, 0, w, h, outDc, 0, 0, SRCCOPY);
    SelectObject(outDc, outOld);
    DeleteDC(outDc);
    DeleteObject(out);
  }
}

bool TShadow::Beneath(HWND root) const {
  if (!HandleAllocated() || root == Handle()) return false;
  for (HWND w = GetWindow(Handle(), GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT))
    if (w == root) return true;
  return false;
}

// Goes down the window order from the shadow and copies from this process's visible windows what
// no higher window covers. rest shrinks on the way, and the walk ends once it is empty. An
// existing FUnder is written over, not made anew, so that places that cannot be read keep their
// last picture.
void TShadow::CaptureGround() {
  const int w = Width(), h = Height();
  if (!HandleAllocated() || w <= 0 || h <= 0) return;
  if (!FUnder) {
    uint32_t* bits = nullptr;
    FUnder = CreateDib32(w, h, &bits);
    if (!FUnder) return;
  }
  RECT self{};
  GetWindowRect(Handle(), &self);
  // The part of the shadow no window above the one looked at covers yet,
  // in the shadow's own co-ordinates.
  HRGN rest = CreateRectRgn(0, 0, w, h);
  HRGN part = CreateRectRgn(0, 0, 0, 0);
  HDC mem = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(mem, FUnder);
  const DWORD process = GetCurrentProcessId();
  RECT box{};
  for (HWND below = GetWindow(Handle(), GW_HWNDNEXT); below && GetRgnBox(rest, &box) != NULLREGION;
       below = GetWindow(below, GW_HWNDNEXT)) {
    RECT wr{}, common{};
    if (!IsWindowVisible(below) || !GetWindowRect(below, &wr) || !IntersectRect(&common, &wr, &self)) continue;
    SetRectRgn(part, wr.left - self.left, wr.top - self.top, wr.right - self.left, wr.bottom - self.top);
    CombineRgn(part, part, rest, RGN_AND);
    // Taken from rest before the owner is checked: another program's window also hides what lies
    // below it, and lower windows must not show through.
    CombineRgn(rest, rest, part, RGN_DIFF);
    DWORD owner = 0;
    GetWindowThreadProcessId(below, &owner);
    if (owner != process) continue;  // not ours to read: its old picture stays
    // A window's own context reads the pixels it painted, not the screen's
    // (where this shadow lies over them).
    HDC src = GetWindowDC(below);
    if (!src) continue;
    SelectClipRgn(mem, part);
    // For a shadow at (500, 300) over a window at (400, 200) the copy starts at (-100, -100), so
    // the shadow's pixel (0, 0) gets the window's pixel (100, 100). The clip region keeps the copy
    // off places that other windows cover.
    BitBlt(mem, wr.left - self.left, wr.top - self.top, wr.right - wr.left, wr.bottom - wr.top, src, 0, 0, SRCCOPY);
    SelectClipRgn(mem, nullptr);
    ReleaseDC(below, src);
  }
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(part);
  DeleteObject(rest);
}

// Asking for the state already held does nothing, which pairs each registering of the hook with
// one unregistering. Shadows of other styles never enter Watched.
void TShadow::WatchGround(bool on) {
  on = on && Style == 2;
  if (on == FWatching) return;
  FWatching = on;
  if (on) {
    Watched.push_back(this);
    RegisterHookProc(GroundHook, HookKind(hkPaint));
  } else {
    Watched.erase(std::remove(Watched.begin(), Watched.end(), this), Watched.end());
    if (HandleAllocated()) KillTimer(Handle(), GroundTimer);
    UnregisterHookProc(GroundHook);
  }
}

// wnd may be a child: its own rectangle decides whether the paint touches a shadow, its top-level
// window whether it lies beneath. Setting a timer again under the same number restarts it, so a
// burst of paints ends in one capture.
void TShadow::GroundHook(TCbHookKind kind, HWND wnd, WPARAM, LPARAM) {
  if (kind != hkPaint || !wnd) return;
  RECT painted{};
  if (!GetWindowRect(wnd, &painted)) return;
  const HWND root = GetAncestor(wnd, GA_ROOT);
  for (TShadow* shadow : Watched) {
    RECT self{}, common{};
    if (!GetWindowRect(shadow->Handle(), &self) || !IntersectRect(&common, &self, &painted)) continue;
    // A timer's message comes only when no paint waits: the ground is taken
    // once, after every window beneath has painted.
    if (shadow->Beneath(root)) SetTimer(shadow->Handle(), GroundTimer, 0, nullptr);
  }
}

void TShadow::CreateParams(TCreateParams& params) {
  TCustomControl::CreateParams(params);
  params.Style = (params.Style & ~(WS_CHILD | WS_GROUP | WS_TABSTOP | WS_VISIBLE)) | WS_POPUP;
  params.ExStyle |= WS_EX_TOOLWINDOW;
  if (SaveBits) params.ClassStyle |= CS_SAVEBITS;
  params.WndParent = Application->Handle() ? Application->Handle() : GetDesktopWindow();
}

void TShadow::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_NCHITTEST:
    msg.Result = HTTRANSPARENT;
    return;
  case WM_WINDOWPOSCHANGED: {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(msg.LParam);
    // Watching follows the window's real visibility, whoever changed it. The last test holds when
    // at least one of the two flags is missing, that is, when the window was moved or sized.
    if (pos->flags & SWP_HIDEWINDOW) WatchGround(false);
    else if (pos->flags & SWP_SHOWWINDOW) WatchGround(true);
    else if (FWatching && (pos->flags & (SWP_NOMOVE | SWP_NOSIZE)) != (SWP_NOMOVE | SWP_NOSIZE))
      SetTimer(Handle(), GroundTimer, 0, nullptr);  // moved over other ground
    break;
  }
  case WM_TIMER:
    if (msg.WParam == GroundTimer) {
      KillTimer(Handle(), GroundTimer);
      CaptureGround();
      RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE);
      msg.Result = 0;
      return;
    }
    break;
  case WM_ERASEBKGND:
    if (Style == 2) {
      DispatchPendingPaints();
      PaintBlended(reinterpret_cast<HDC>(msg.WParam));
      msg.Result = 1;
      return;
    }
    break;
  default:
    break;
  }
  TCustomControl::HandleMessage(msg);
}

// The system keeps its own copy of the picture, so the bitmap is freed at once and later moves
// need no drawing. A new size needs another call, which MoveAround makes.
void TShadow::SetupLayered() {
  auto update = User32Api().UpdateLayeredWindow;
  int w = Width(), h = Height();
  if (!update || w <= 0 || h <= 0) return;
  HWND wnd = Handle();
  SetWindowLongPtrW(wnd, GWL_EXSTYLE, GetWindowLongPtrW(wnd, GWL_EXSTYLE) | WS_EX_LAYERED);
  uint32_t* bits = nullptr;
  HBITMAP bmp = MakeAlphaBuffer(*this, w, h, bits);
  if (!bmp) return;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(mem, bmp);
  POINT pos{Left(), Top()};
  SIZE size{w, h};
  POINT src{0, 0};
  BLENDFUNCTION blend{AC_SRC_OVER, 0, Opacity, AC_SRC_ALPHA};
  update(wnd, screen, &pos, &size, mem, &src, 0, &blend, ULW_ALPHA);
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  DeleteObject(bmp);
}

// While PlaceWhenShown sets the bounds of a hidden window, the window itself is left alone;
// FPlacePending tells ShowBehindWindow to apply them.
void TShadow::BoundsChanged() {
  if (FHoldPlace && HandleAllocated()) {
    FPlacePending = true;
    return;
  }
  TCustomControl::BoundsChanged();
}

void TShadow::PlaceWhenShown(const TRect& r) {
  FHoldPlace = HandleAllocated() && !IsWindowVisible(Handle());
  SetBounds(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
  FHoldPlace = false;
}

void TShadow::ShowBehindWindow(HWND wnd) {
  // Under Wine every placing of a top-level window is a round trip to its
  // server and the display: a shadow moved while hidden is moved and shown
  // at once.
  const UINT place = FPlacePending ? 0u : SWP_NOMOVE | SWP_NOSIZE;
  FPlacePending = false;
  if (Style == 2) {
    // The pixels under it are read while it is off the screen.
    if (IsWindowVisible(Handle())) ShowWindow(Handle(), SW_HIDE);
    CaptureUnder();
  }
  // Inserting after wnd puts the strip directly below it. SWP_NOSENDCHANGING holds back only the
  // message before the change; WM_WINDOWPOSCHANGED still arrives and starts the watch.
  SetWindowPos(Handle(), wnd, Left(), Top(), Width(), Height(),
               SWP_NOACTIVATE | place | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING | SWP_SHOWWINDOW);
  if (Style == 2) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

// The alpha falls from the top row down: a height of 4 gives 255, 191, 127 and 63.
void THorzShadow::RenderAlpha(uint32_t* pixels, int width, int height) {
  int a = (Edges & 1) ? height : 0, b = (Edges & 2) ? height : 0;
  ShareEnds(width, a, b);
  FillCorner(pixels, width, 0, 0, a, height, ckStart);
  for (int y = 0; y < height; ++y)
    for (int x = a; x < width - b; ++x) pixels[y * width + x] = Px(255 - y * 256 / height);
  FillCorner(pixels, width, width - b, 0, b, height, ckEnd);
}

void TVertShadow::RenderAlpha(uint32_t* pixels, int width, int height) {
  int a = (Edges & 1) ? width : 0, b = (Edges & 2) ? width : 0;
  ShareEnds(height, a, b);
  FillCorner(pixels, width, 0, 0, width, a, ckTop);
  for (int y = a; y < height - b; ++y)
    for (int x = 0; x < width; ++x) pixels[y * width + x] = Px(255 - x * 256 / width);
  FillCorner(pixels, width, 0, height - b, width, b, ckEnd);
}

TShadows::TShadows(const TRect& r1, const TRect& r2, int size, uint8_t opacity, bool loColor) {
  int s = size;
  if (loColor || (!User32Api().UpdateLayeredWindow && !MsImg32Api().AlphaBlend)) s /= 2;
  auto vertical = [&](int slot, TRect r, uint8_t e) { FShadows[static_cast<size_t>(slot)] = std::make_unique<TVertShadow>(r, opacity, loColor, e); };
  auto horizontal = [&](int slot, TRect r, uint8_t e) { FShadows[static_cast<size_t>(slot)] = std::make_unique<THorzShadow>(r, opacity, loColor, e); };
  bool e1 = Empty(r1), e2 = Empty(r2);
  FSize = s;
  if (e1 && e2) return;
  if (e1 || e2) {
    const TRect& r = e1 ? r2 : r1;
    FSingle = true;
    vertical(V1, SingleRight(r, s), 1);
    horizontal(H1, SingleBelow(r, s), 3);
  } else if (r2.Top + 2 < r1.Bottom && r1.Top < r2.Bottom - 2) {
    // The two share more than 2 pixels of height, so they stand side by side if they share at most
    // 2 of width; a larger overlap both ways gets no strips. Item (0, 0, 50, 20) and pop-up (50,
    // 0, 150, 200) with s = 4 give V2 (150, 4, 154, 204), H1 (4, 20, 50, 24) and H2 (54, 200, 150,
    // 204).
    if (r2.Left + 2 >= r1.Right || r1.Left >= r2.Right - 2) {
      TRect a = r1, b = r2;
      if (b.Left < a.Left) std::swap(a, b);
      if (a.Top + s < b.Top) vertical(V1, TRect{a.Right, a.Top + s, a.Right + s, b.Top}, 1);
      vertical(V2, TRect{b.Right, b.Top + s, b.Right + s, b.Bottom + s}, 3);
      horizontal(H1, TRect{a.Left + s, a.Bottom, a.Right, a.Bottom + s}, 1);
      if (b.Bottom < a.Bottom) vertical(V3, TRect{a.Right, b.Bottom, a.Right + s, a.Bottom + s}, 3);
      if (a.Bottom + s < b.Bottom) horizontal(H2, TRect{b.Left + s, b.Bottom, b.Right, b.Bottom + s}, 1);
      else horizontal(H2, TRect{b.Left, b.Bottom, b.Right, b.Bottom + s}, 0);
    }
  } else {
    // One above the other, a being the upper. Button (10, 0, 60, 20) and menu (10, 19, 200, 300)
    // with s = 4 give V1 (60, 4, 64, 20), H2 (14, 300, 204, 304) and V2 (200, 23, 204, 300).
    TRect a = r1, b = r2;
    if (b.Top < a.Top) std::swap(a, b);
    if (a.Left + s < b.Left) horizontal(H1, TRect{a.Left + s, a.Bottom, b.Left, a.Bottom + s}, 1);
    horizontal(H2, TRect{b.Left + s, b.Bottom, b.Right + s, b.Bottom + s}, 3);
    vertical(V1, TRect{a.Right, a.Top + s, a.Right + s, a.Bottom}, 1);
    if (b.Right < a.Right) horizontal(H3, TRect{b.Right, a.Bottom, a.Right + s, a.Bottom + s}, 3);
    if (a.Right + s < b.Right) vertical(V2, TRect{b.Right, b.Top + s, b.Right + s, b.Bottom}, 1);
    else vertical(V2, TRect{b.Right, b.Top + 1, b.Right + s, b.Bottom}, 0);
  }
  for (auto& sh : FShadows)
    if (sh && sh->Style == 1) sh->SetupLayered();
  SaveBits = true;
  for (auto& sh : FShadows)
    if (sh) sh->SaveBits = true;
}

TShadows::~TShadows() = default;

void TShadows::ShowBehind(HWND wnd) {
  for (auto& sh : FShadows)
    if (sh) sh->ShowBehindWindow(wnd);
}

bool TShadows::MoveAround(const TRect& r) {
  if (!FSingle || Empty(r) || !FShadows[V1] || !FShadows[H1]) return false;
  const auto place = [](TShadow& shadow, const TRect& to) {
    // Compared before the bounds change. When a menu only grows taller, the right strip is resized
    // and needs a new picture, while the lower one is merely moved.
    const bool resized = shadow.Width() != to.Right - to.Left || shadow.Height() != to.Bottom - to.Top;
    if (resized)
      shadow.SetBounds(to.Left, to.Top, to.Right - to.Left, to.Bottom - to.Top);
    else
      shadow.PlaceWhenShown(to);
    if (resized && shadow.Style == 1) shadow.SetupLayered();
    else if (resized && shadow.HandleAllocated()) InvalidateRect(shadow.Handle(), nullptr, TRUE);
  };
  place(*FShadows[V1], SingleRight(r, FSize));
  place(*FShadows[H1], SingleBelow(r, FSize));
  return true;
}

void TShadows::Hide() {
  for (auto& sh : FShadows)
    if (sh && sh->HandleAllocated()) ShowWindow(sh->Handle(), SW_HIDE);
}
