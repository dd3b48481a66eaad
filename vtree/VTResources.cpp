// The tree's bitmaps and cursor, drawn pixel by pixel.
#include "vtree/VTResources.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"

namespace {

constexpr int Cell = 16;
constexpr COLORREF Mask = RGB(255, 0, 255);
constexpr COLORREF White = RGB(255, 255, 255), Silver = RGB(192, 192, 192), Grey = RGB(128, 128, 128),
                   Black = RGB(0, 0, 0);
// Colours that stay as they are when a strip is mapped.
constexpr COLORREF HotBlue = RGB(51, 153, 255);
constexpr COLORREF XPBorder = RGB(28, 81, 128), XPHot = RGB(248, 179, 48), XPMark = RGB(33, 161, 33),
                   XPDisabled = RGB(202, 200, 187), XPDisabledFace = RGB(245, 244, 234);
constexpr COLORREF DropMarkBlue = RGB(10, 36, 106);
constexpr COLORREF HotBar[3] = {RGB(229, 151, 0), RGB(248, 179, 48), RGB(255, 199, 60)};

void Fill(HDC dc, int l, int t, int r, int b, COLORREF c) {
  RECT rc{l, t, r, b};
  HBRUSH brush = CreateSolidBrush(c);
  FillRect(dc, &rc, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, int l, int t, int r, int b, COLORREF c) {
  Fill(dc, l, t, r, t + 1, c);
  Fill(dc, l, b - 1, r, b, c);
  Fill(dc, l, t, l + 1, b, c);
  Fill(dc, r - 1, t, r, b, c);
}

// The two halves of a sunken (or raised) 3-D frame.
void Frame3D(HDC dc, int l, int t, int r, int b, COLORREF topLeft, COLORREF bottomRight) {
  Fill(dc, l, t, r - 1, t + 1, topLeft);
  Fill(dc, l, t, l + 1, b - 1, topLeft);
  Fill(dc, l, b - 1, r, b, bottomRight);
  Fill(dc, r - 1, t, r, b, bottomRight);
}

void Ring(HDC dc, int l, int t, int r, int b, COLORREF pen, COLORREF brush, bool hollow = false) {
  HPEN p = CreatePen(PS_SOLID, 1, pen);
  HBRUSH br = CreateSolidBrush(brush);
  HGDIOBJ oldPen = SelectObject(dc, p);
  HGDIOBJ oldBrush = SelectObject(dc, hollow ? GetStockObject(NULL_BRUSH) : br);
  Ellipse(dc, l, t, r, b);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(p);
  DeleteObject(br);
}

void HalfRing(HDC dc, int l, int t, int r, int b, bool upperLeft, COLORREF c) {
  HPEN p = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, p);
  if (upperLeft)
    Arc(dc, l, t, r, b, r, t, l, b);
  else
    Arc(dc, l, t, r, b, l, b, r, t);
  SelectObject(dc, old);
  DeleteObject(p);
}

enum TKind { kLight, kDark, kFlat, kXP };
enum TState { sNormal, sHot, sPressed, sDisabled };

struct TLook {
  TKind Kind;
  bool Tick; // the bold tick instead of the small check mark
};

COLORREF Face(const TLook& look, TState state, int y) {
  if (look.Kind == kXP) {
    if (state == sDisabled)
      return XPDisabledFace;
    if (state == sPressed)
      return RGB(176, 176, 167);
    // Light grey at the top to white at the bottom.
    int v = 220 + (y * 30) / Cell;
    return RGB(v, v, v - 5);
  }
  if (state == sDisabled)
    return Silver;
  if (state == sPressed)
    return look.Kind == kDark ? White : Silver;
  return look.Kind == kDark ? Silver : White;
}

COLORREF MarkColour(const TLook& look, TState state) {
  if (state == sDisabled)
    return look.Kind == kXP ? XPDisabled : Grey;
  return look.Kind == kXP ? XPMark : Black;
}

void CheckMark(HDC dc, const TLook& look, COLORREF c) {
  if (look.Tick) {
    // A bold tick that runs up to the frame's top right corner.
    for (int k = 0; k < 11; ++k) {
      int x = 3 + k;
      int y = k < 4 ? 7 + k : 10 - (k - 3) * 8 / 7;
      Fill(dc, x, y, x + 1, y + 3, c);
    }
    return;
  }
  // The classic mark, seven columns of three pixels.
  static const int rows[7] = {2, 3, 4, 3, 2, 1, 0};
  for (int k = 0; k < 7; ++k)
    Fill(dc, 4 + k, 4 + rows[k], 5 + k, 7 + rows[k], c);
}

void BoxFrame(HDC dc, const TLook& look, TState state) {
  for (int y = 1; y < 15; ++y)
    Fill(dc, 1, y, 15, y + 1, Face(look, state, y));
  switch (look.Kind) {
  case kLight:
  case kDark:
    Frame3D(dc, 1, 1, 15, 15, Grey, White);
    Frame3D(dc, 2, 2, 14, 14, state == sHot ? HotBlue : Black, Silver);
    break;
  case kFlat:
    Frame(dc, 1, 1, 15, 15, state == sHot ? HotBlue : Grey);
    break;
  case kXP:
    Frame(dc, 1, 1, 15, 15, state == sDisabled ? XPDisabled : XPBorder);
    if (state == sHot)
      Frame(dc, 2, 2, 14, 14, XPHot);
    break;
  }
}

void Radio(HDC dc, const TLook& look, TState state, bool checked) {
  Ring(dc, 1, 1, 15, 15, Face(look, state, 8), Face(look, state, 8));
  switch (look.Kind) {
  case kLight:
  case kDark:
    HalfRing(dc, 1, 1, 15, 15, true, Grey);
    HalfRing(dc, 1, 1, 15, 15, false, White);
    HalfRing(dc, 2, 2, 14, 14, true, state == sHot ? HotBlue : Black);
    HalfRing(dc, 2, 2, 14, 14, false, Silver);
    break;
  case kFlat:
    Ring(dc, 1, 1, 15, 15, state == sHot ? HotBlue : Grey, 0, true);
    break;
  case kXP:
    Ring(dc, 1, 1, 15, 15, state == sDisabled ? XPDisabled : XPBorder, 0, true);
    if (state == sHot)
      Ring(dc, 2, 2, 14, 14, XPHot, 0, true);
    break;
  }
  if (checked)
    Ring(dc, 5, 5, 11, 11, MarkColour(look, state), MarkColour(look, state));
}

void Ellipsis(HDC dc, int y, COLORREF c) {
  for (int x : {3, 7, 11})
    Fill(dc, x, y, x + 2, y + 2, c);
}

void PushButton(HDC dc, const TLook& look, TState state) {
  bool xp = look.Kind == kXP;
  for (int y = 1; y < 15; ++y)
    Fill(dc, 1, y, 15, y + 1, xp ? Face(look, state, y) : Silver);
  if (xp) {
    Frame(dc, 1, 1, 15, 15, state == sDisabled ? XPDisabled : XPBorder);
    if (state == sHot)
      Frame(dc, 2, 2, 14, 14, XPHot);
  } else if (state == sPressed) {
    Frame3D(dc, 1, 1, 15, 15, Black, White);
    Frame3D(dc, 2, 2, 14, 14, Grey, Silver);
  } else {
    Frame3D(dc, 1, 1, 15, 15, state == sHot ? HotBlue : White, Black);
    Frame3D(dc, 2, 2, 14, 14, Silver, Grey);
  }
  int shift = state == sPressed ? 1 : 0;
  Ellipsis(dc, 9 + shift, MarkColour(look, state));
}

// One image of a check strip, index 1..24, in the 16 x 16 cell at the
// DC's origin.
void CheckImage(HDC dc, const TLook& look, int index) {
  int group = (index - 1) / 4;
  TState state = TState((index - 1) % 4);
  switch (group) {
  case 0:
  case 1:
    Radio(dc, look, state, group == 1);
    break;
  case 2:
  case 3:
  case 4:
    BoxFrame(dc, look, state);
    if (group == 3)
      CheckMark(dc, look, MarkColour(look, state));
    else if (group == 4)
      Fill(dc, 5, 5, 11, 11, MarkColour(look, state));
    break;
  default:
    PushButton(dc, look, state);
    break;
  }
}

std::unique_ptr<TBitmap> NewStrip(int images, int size) {
  auto strip = std::make_unique<TBitmap>(images * size, size);
  Fill(strip->Canvas()->Handle(), 0, 0, images * size, size, Mask);
  return strip;
}

std::unique_ptr<TBitmap> CheckStrip(const TLook& look) {
  auto strip = NewStrip(25, Cell);
  HDC dc = strip->Canvas()->Handle();
  for (int index = 1; index <= 24; ++index) {
    SetViewportOrgEx(dc, index * Cell, 0, nullptr);
    CheckImage(dc, look, index);
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  return strip;
}

// A triangle of four rows, eight pixels at its base, pointing down (base on
// row top) or up (base on row top + 3). Raised: only its edges, the shadow
// on the top or left and the light on the right or bottom, as a bevel lit
// from the top left; flat: filled in grey.
void Triangle(HDC dc, int top, bool down, bool raised) {
  for (int r = 0; r < 4; ++r) {
    int y = down ? top + r : top + 3 - r, left = 4 + r, right = 11 - r;
    bool base = r == 0;
    if (!raised) {
      Fill(dc, left, y, right + 1, y + 1, Grey);
    } else if (base) {
      Fill(dc, left, y, right + 1, y + 1, down ? Grey : White);
    } else {
      Fill(dc, left, y, left + 1, y + 1, Grey);
      Fill(dc, right, y, right + 1, y + 1, White);
    }
  }
}

// A round button with a white triangle pointing left or right.
void DropMarkButton(HDC dc, bool left) {
  Ring(dc, 1, 1, 15, 15, DropMarkBlue, DropMarkBlue);
  for (int k = 0; k < 4; ++k) {
    int x = left ? 5 + k : 10 - k;
    Fill(dc, x, 8 - k, x + 1, 8 + k + 1, White);
  }
}

// One piece of the hot bar under a hand-drawn flat header button, in the
// top three rows: the ends have a rounded outer corner.
void HotBarPiece(HDC dc, int piece) {
  for (int y = 0; y < 3; ++y) Fill(dc, 0, y, Cell, y + 1, HotBar[y]);
  if (piece == 0) {
    Fill(dc, 0, 0, 1, 1, Mask);
    Fill(dc, 0, 2, 1, 3, Mask);
  } else if (piece == 2) {
    Fill(dc, Cell - 1, 0, Cell, 1, Mask);
    Fill(dc, Cell - 1, 2, Cell, 3, Mask);
  }
}

std::unique_ptr<TBitmap> UtilityStrip() {
  auto strip = NewStrip(9, Cell);
  HDC dc = strip->Canvas()->Handle();
  for (int index = 0; index < 9; ++index) {
    SetViewportOrgEx(dc, index * Cell, 0, nullptr);
    switch (index) {
    case 0:
    case 1: DropMarkButton(dc, index == 0); break;
    case 2:
    case 3: Triangle(dc, 6, index == 2, true); break;
    case 4:
    case 5: Triangle(dc, 6, index == 4, false); break;
    default: HotBarPiece(dc, index - 6); break;
    }
  }
  SetViewportOrgEx(dc, 0, 0, nullptr);
  return strip;
}

// The shaded 9 x 9 expand button: a soft frame with rounded corners and a
// face that darkens toward the bottom.
std::unique_ptr<TBitmap> ShadedButton(bool plus) {
  auto b = NewStrip(1, 9);
  HDC dc = b->Canvas()->Handle();
  for (int y = 1; y < 8; ++y) {
    int v = 255 - (y - 1) * 10;
    Fill(dc, 1, y, 8, y + 1, RGB(v, v, v - 12));
  }
  COLORREF border = RGB(122, 152, 175);
  Fill(dc, 1, 0, 8, 1, border);
  Fill(dc, 1, 8, 8, 9, border);
  Fill(dc, 0, 1, 1, 8, border);
  Fill(dc, 8, 1, 9, 8, border);
  Fill(dc, 2, 4, 7, 5, Black);
  if (plus)
    Fill(dc, 4, 2, 5, 7, Black);
  return b;
}

} // namespace

std::unique_ptr<TBitmap> VTResourceBitmap(const std::string& name) {
  if (name == "VT_CHECK_LIGHT")
    return CheckStrip({kLight, false});
  if (name == "VT_CHECK_DARK")
    return CheckStrip({kDark, false});
  if (name == "VT_TICK_LIGHT")
    return CheckStrip({kLight, true});
  if (name == "VT_TICK_DARK")
    return CheckStrip({kDark, true});
  if (name == "VT_FLAT")
    return CheckStrip({kFlat, false});
  if (name == "VT_XP")
    return CheckStrip({kXP, false});
  if (name == "VT_UTILITIES")
    return UtilityStrip();
  if (name == "VT_XPBUTTONPLUS" || name == "VT_XPBUTTONMINUS")
    return ShadedButton(name == "VT_XPBUTTONPLUS");
  if (auto mark = VTPanningBitmap(name))
    return mark;
  throw EResNotFound("Resource %s not found", {name});
}

void LoadCheckBitmapStrip(TCustomImageList& list, const std::string& name, bool mapColours) {
  // Strips may be filled from more than one thread; one at a time.
  static std::mutex imageLock;
  std::lock_guard<std::mutex> lock(imageLock);
  std::unique_ptr<TBitmap> strip = VTResourceBitmap(name);
  list.LoadStrip(*strip, -1, clDefault, mapColours);
}

HCURSOR VTOutlinedCursor(const bool (&black)[32][32]) {
  constexpr int N = 32;
  uint8_t andPlane[N * N / 8], xorPlane[N * N / 8];
  std::memset(andPlane, 0xFF, sizeof andPlane);
  std::memset(xorPlane, 0, sizeof xorPlane);
  for (int y = 0; y < N; ++y)
    for (int x = 0; x < N; ++x) {
      bool outline = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          int yy = y + dy, xx = x + dx;
          if (yy >= 0 && yy < N && xx >= 0 && xx < N && black[yy][xx])
            outline = true;
        }
      if (!outline)
        continue;
      int byte = y * N / 8 + x / 8;
      uint8_t bit = uint8_t(0x80 >> (x % 8));
      andPlane[byte] &= uint8_t(~bit);
      if (!black[y][x])
        xorPlane[byte] |= bit;
    }
  return CreateCursor(GetModuleHandleW(nullptr), 15, 15, N, N, andPlane, xorPlane);
}

HCURSOR VTHeaderSplitCursor() {
  static HCURSOR cursor = [] {
    // Two bars with an arrow to either side, black with a white outline.
    constexpr int N = 32;
    bool black[N][N] = {};
    for (int y = 7; y <= 24; ++y)
      black[y][14] = black[y][17] = true;
    for (int x = 6; x <= 12; ++x)
      black[15][x] = black[16][x] = black[15][N - 1 - x] = black[16][N - 1 - x] = true;
    for (int d = 0; d <= 4; ++d)
      for (int y = 15 - d; y <= 16 + d; ++y)
        black[y][2 + d] = black[y][N - 3 - d] = true;
    return VTOutlinedCursor(black);
  }();
  return cursor;
}
