// Painting the exception box's owner-drawn buttons: a shaded face, the
// countdown bar with its blended edges, an icon and the caption. The icons
// come from the module's resources when it has them; without them the
// reporter draws its own, so that every button still shows what it does.
#include "crashreport/ZorBox.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace {

// Paints one button in layers: the face, the countdown bar, the icon and last the caption, so that
// a later layer covers an earlier one. PaintBoxButton shades the face first and hands that colour
// on, because the bar's edges and bitmap icons are blended against it. DrawIcon16 tries icon
// resources, then bitmap resources, and falls back to DrawOwnIcon, which builds its pictures from
// the small GDI helpers. The table below is indexed by TBoxButtonKind, so its words must keep the
// order of that enum.
const char* const IconWords[] = {"mail", "save", "print", "show", "continue", "restart", "close", "cantContinue"};

int Channel(uint32_t colour, int shift) { return static_cast<int>((colour >> shift) & 0xFF); }

// FillRect leaves out the right and bottom edges: a box from x + 1 to x + 15 covers columns 1 to
// 14 of an icon. Frame draws just inside the same rectangle, so both take equal coordinates.
void FillBox(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  RECT r{left, top, right, bottom};
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// Joins the points into one open line. LineTo stops short of its end point, so with a 1-pixel pen
// a line from (x, 0) to (x, height) covers rows 0 to height - 1.
void Lines(HDC dc, COLORREF colour, int width, std::initializer_list<POINT> points) {
  HPEN pen = CreatePen(PS_SOLID, width, colour);
  HGDIOBJ old = SelectObject(dc, pen);
  bool first = true;
  for (const POINT& p : points) {
    if (first)
      MoveToEx(dc, p.x, p.y, nullptr);
    else
      LineTo(dc, p.x, p.y);
    first = false;
  }
  // GDI does not delete a pen that is still selected, so the old one goes back first.
  SelectObject(dc, old);
  DeleteObject(pen);
}

// Polygon joins the last point to the first itself, so callers list each corner once.
void Shape(HDC dc, COLORREF fill, COLORREF edge, const POINT* points, int count) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, edge);
  HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
  Polygon(dc, points, count);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// The reporter's own 16 x 16 pictures, at (x, y).
void DrawOwnIcon(HDC dc, int kind, int x, int y) {
  const COLORREF dark = RGB(64, 64, 64), white = RGB(255, 255, 255);
  switch (kind) {
  case bkMail: // an envelope
    FillBox(dc, x + 1, y + 3, x + 15, y + 13, white);
    Frame(dc, x + 1, y + 3, x + 15, y + 13, dark);
    Lines(dc, dark, 1, {{x + 1, y + 3}, {x + 8, y + 9}, {x + 15, y + 2}});
    break;
  case bkSave: // a diskette
    FillBox(dc, x + 1, y + 1, x + 15, y + 15, RGB(40, 80, 170));
    FillBox(dc, x + 4, y + 2, x + 12, y + 7, white);
    FillBox(dc, x + 5, y + 10, x + 11, y + 15, RGB(200, 200, 200));
    FillBox(dc, x + 8, y + 11, x + 10, y + 14, dark);
    break;
  case bkPrint: // a printer with its sheet
    FillBox(dc, x + 4, y + 1, x + 12, y + 7, white);
    Frame(dc, x + 4, y + 1, x + 12, y + 7, dark);
    FillBox(dc, x + 1, y + 6, x + 15, y + 12, RGB(150, 150, 150));
    Frame(dc, x + 1, y + 6, x + 15, y + 12, dark);
    FillBox(dc, x + 4, y + 10, x + 12, y + 15, white);
    Frame(dc, x + 4, y + 10, x + 12, y + 15, dark);
    FillBox(dc, x + 12, y + 8, x + 14, y + 9, RGB(0, 180, 0));
    break;
  case bkShow: // a written page
    FillBox(dc, x + 3, y + 1, x + 13, y + 15, white);
    Frame(dc, x + 3, y + 1, x + 13, y + 15, dark);
    for (int line = 4; line <= 12; line += 2) Lines(dc, RGB(90, 90, 160), 1, {{x + 5, y + line}, {x + 11, y + line}});
    break;
  case bkContinue:
  case bkCantContinue: { // an arrow to the right, grey when not allowed
    const POINT arrow[] = {{x + 1, y + 5},  {x + 8, y + 5},   {x + 8, y + 1},  {x + 15, y + 8},
                           {x + 8, y + 15}, {x + 8, y + 11}, {x + 1, y + 11}};
    const bool allowed = kind == bkContinue;
    Shape(dc, allowed ? RGB(0, 160, 0) : RGB(160, 160, 160), allowed ? RGB(0, 90, 0) : RGB(110, 110, 110), arrow, 7);
    break;
  }
  case bkRestart: { // a turning arrow
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(30, 90, 200));
    HGDIOBJ old = SelectObject(dc, pen);
    // Arcs run counter-clockwise by default: from the top round the left and bottom to the right
    // side. The gap this leaves at the upper right is where the arrow head goes.
    Arc(dc, x + 2, y + 2, x + 14, y + 14, x + 8, y + 2, x + 14, y + 6);
    SelectObject(dc, old);
    DeleteObject(pen);
    const POINT head[] = {{x + 10, y + 1}, {x + 15, y + 6}, {x + 10, y + 7}};
    Shape(dc, RGB(30, 90, 200), RGB(30, 90, 200), head, 3);
    break;
  }
  case bkClose: // a red cross
    Lines(dc, RGB(200, 30, 30), 3, {{x + 3, y + 3}, {x + 13, y + 13}});
    Lines(dc, RGB(200, 30, 30), 3, {{x + 13, y + 3}, {x + 3, y + 13}});
    break;
  default: break;
  }
}

// A bitmap resource of exactly 1064 bytes: a 40-byte header and 16 x 16
// pixels of 32 bits with alpha, blended over the face with weight alpha + 1.
bool DrawBitmapIcon(HDC dc, HMODULE module, const char* name, int x, int y, COLORREF face) {
  HRSRC info = FindResourceA(module, name, MAKEINTRESOURCEA(2));
  // 40 + 16 * 16 * 4 = 1064. This exact size keeps the pixel loop inside the resource. All
  // failures return before anything is drawn, so the caller can try the next source.
  if (!info || SizeofResource(module, info) != 1064) return false;
  HGLOBAL data = LoadResource(module, info);
  const auto* bytes = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
  if (!bytes) return false;
  int32_t height = 16;
  // The height field lies 8 bytes into the header; only its sign is used.
  std::memcpy(&height, bytes + 8, 4);
  const uint8_t* pixels = bytes + 40;
  for (int row = 0; row < 16; ++row) {
    // Rows run bottom-up unless the height is negative.
    const int line = height < 0 ? row : 15 - row;
    for (int column = 0; column < 16; ++column) {
      const uint8_t* p = pixels + (line * 16 + column) * 4;
      // Alpha 255 gives weight 256, the pure source colour. With source 200, back 100 and alpha
      // 127 the weight is 128 and the result (25600 + 12800) / 256 = 150.
      const int weight = p[3] + 1;
      auto blend = [&](int source, int back) { return (source * weight + back * (256 - weight)) / 256; };
      // The pixel bytes are stored blue, green, red, alpha, hence the reversed indexes.
      SetPixel(dc, x + column, y + row,
               RGB(blend(p[2], GetRValue(face)), blend(p[1], GetGValue(face)), blend(p[0], GetBValue(face))));
    }
  }
  return true;
}

// Draws from the first source that has a picture for the kind. The range check guards the index
// into IconWords; a kind outside it leaves the button without an icon.
void DrawIcon16(HDC dc, int kind, int x, int y, COLORREF face) {
  if (kind < 0 || kind > bkCantContinue) return;
  const std::string name = std::string("mei") + IconWords[kind];
  // The reporter's module, then the program file (the same module here).
  HMODULE modules[] = {nullptr, GetModuleHandleW(nullptr)};
  // Finds the module that contains this very function. The reference count is left alone, so there
  // is no handle to free; if the lookup fails, the null entry is skipped below.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&DrawIcon16), &modules[0]);
  // Both modules are searched for an icon before either is searched for a bitmap, so an icon in
  // the program file wins over a bitmap in the reporter's module. The icon is loaded unshared and
  // must be destroyed here.
  for (HMODULE module : modules) {
    if (!module) continue;
    if (HICON icon = static_cast<HICON>(LoadImageA(module, name.c_str(), IMAGE_ICON, 16, 16, 0))) {
      DrawIconEx(dc, x, y, icon, 16, 16, 0, nullptr, DI_NORMAL);
      DestroyIcon(icon);
      return;
    }
  }
  for (HMODULE module : modules)
    if (module && DrawBitmapIcon(dc, module, name.c_str(), x, y, face)) return;
  DrawOwnIcon(dc, kind, x, y);
}

} // namespace

uint32_t ShadedFace(uint32_t face, bool disabled, int bitsPerPixel) {
  if (bitsPerPixel <= 14) return face & 0xFFFFFF;
  const int amount = disabled ? 0x08 : 0x10;
  int overflowing = 0;
  // Counts the channels that would pass 255, since one alone is merely capped: 0x0000F8 becomes
  // 0x1010FF, while 0xF0F0F0 overflows in all three and is darkened to 0xE0E0E0.
  for (int shift : {0, 8, 16}) overflowing += Channel(face, shift) + amount > 255;
  uint32_t shaded = 0;
  for (int shift : {0, 8, 16}) {
    const int c = Channel(face, shift);
    shaded |= static_cast<uint32_t>(overflowing >= 2 ? std::max(c - amount, 0) : std::min(c + amount, 255)) << shift;
  }
  return shaded;
}

uint32_t MixColour(uint32_t from, uint32_t to, int eighths) {
  // Clamping keeps both weights between 0 and 8, so no channel can spill into its neighbour. Half
  // way (4) from 0 to 255 gives 1020 / 8 = 127, rounded down.
  eighths = std::clamp(eighths, 0, 8);
  uint32_t mixed = 0;
  for (int shift : {0, 8, 16})
    mixed |= static_cast<uint32_t>((Channel(from, shift) * (8 - eighths) + Channel(to, shift) * eighths) / 8) << shift;
  return mixed;
}

void PaintBoxButton(void* target, int width, int height, const TBoxButtonLook& look, void* font) {
  HDC dc = static_cast<HDC>(target);
  const COLORREF face = ShadedFace(look.Face, look.Disabled, look.BitsPerPixel);
  FillBox(dc, 0, 0, width, height, face);
  if (look.Bar >= 0) {
    const COLORREF buttonFace = GetSysColor(COLOR_BTNFACE);
    Lines(dc, buttonFace, 1, {{look.Bar, 0}, {look.Bar, height}});
    if (look.BitsPerPixel > 14) {
      // Four lines on each side, from the button face into the face in fifths.
      for (int k = 1; k <= 4; ++k) {
        // With a button face channel of 200 and a face channel of 100, k = 1 gives 180 and k = 4
        // gives 120; a fifth step would be the face itself.
        uint32_t blended = 0;
        for (int shift : {0, 8, 16})
          blended |= static_cast<uint32_t>((Channel(buttonFace, shift) * (5 - k) + Channel(face, shift) * k) / 5)
                     << shift;
        for (int x : {look.Bar - k, look.Bar + k})
          if (x >= 0 && x < width) Lines(dc, blended, 1, {{x, 0}, {x, height}});
      }
    }
  }
  DrawIcon16(dc, look.Kind, 3, 3, face);
  const std::string caption = look.Caption.substr(0, 30);
  // The font must be selected before the text is measured, or the width would belong to another
  // font. It stays the caller's and is only deselected at the end.
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(font));
  SIZE size{};
  GetTextExtentPoint32A(dc, caption.c_str(), static_cast<int>(caption.size()), &size);
  // Centres the caption together with the room kept for the icon: width 135 and text width 60 give
  // (135 - 60 - 35) / 2 + 27 = 47.
  const int x = (width - size.cx - 35) / 2 + 27;
  // Without this the text output would paint a background box over the face and the bar.
  SetBkMode(dc, TRANSPARENT);
  // A disabled caption looks engraved: a white copy one pixel right and down, then the dark text
  // over it. In the reverse order the white would cover the dark.
  if (look.Disabled) {
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, x + 1, 5, caption.c_str(), static_cast<int>(caption.size()));
    SetTextColor(dc, GetSysColor(COLOR_3DDKSHADOW));
  } else {
    SetTextColor(dc, look.Text);
  }
  TextOutA(dc, x, 4, caption.c_str(), static_cast<int>(caption.size()));
  SelectObject(dc, oldFont);
}
