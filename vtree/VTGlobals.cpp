/*
 * Keeps the process-wide state of the tree control and the helpers that its drawing and data code
 * share. SetUpTreeGlobals fills the state, and TearDownTreeGlobals, registered with the unit
 * registry, undoes it and does nothing if the set-up never ran. The helpers keep no state of their
 * own: they find a node's tree, sort node pointers, shorten and draw text, work out the strips for
 * a moved drag image and blend 32-bit bitmaps pixel by pixel.
 */
#include "vtree/VTGlobals.h"

#include <algorithm>
#include <utility>

#include "platform/gui/Forms.h"
#include "platform/gui/SystemApi.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Units.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTResources.h"

#include <ole2.h>

const char* const SEditLinkIsNil = "Edit link must not be nil.";
const char* const SWrongMoveError = "Target node cannot be a child node of the node to be moved.";
const char* const SWrongStreamFormat = "Unable to load tree structure, the format is wrong.";
const char* const SWrongStreamVersion = "Unable to load tree structure, the version is unknown.";
const char* const SStreamTooSmall = "Unable to load tree structure, not enough data available.";
const char* const SCorruptStream1 = "Stream data corrupt. A node's anchor chunk is missing.";
const char* const SCorruptStream2 = "Stream data corrupt. Unexpected data after node's end position.";
const char* const SClipboardFailed = "Clipboard operation failed.";
const char* const STreeTooDeep = "Unable to save tree structure, it is nested more than 1000 levels deep.";

bool TreeGlobalsReady = false;
bool PlatformIsNT = false;
bool ProcessorMMX = false;
// Id of the registered clipboard format; 0 until SetUpTreeGlobals has run.
unsigned TreeReferenceFormat = 0;
// Remembers whether OleInitialize succeeded, since OleUninitialize may be called only to balance a
// successful call.
static bool OleReady = false;

// 64-bit x86 processors always have MMX, so only 32-bit ones are asked at run time.
bool ProcessorHasMMX() {
#if defined(__x86_64__)
  return true;
#elif defined(__i386__)
  __builtin_cpu_init();
  return __builtin_cpu_supports("mmx");
#else
  return false;
#endif
}

void SetUpTreeGlobals() {
  TreeGlobalsReady = true;
  ProcessorMMX = ProcessorHasMMX();
  PlatformIsNT = true; // every platform this program runs on
  OleReady = SUCCEEDED(OleInitialize(nullptr));
  TreeReferenceFormat = RegisterClipboardFormatW(L"VTree Reference");
  // Asks for a timer resolution of one millisecond if the function is available.
  // TearDownTreeGlobals has to end it with the same value.
  if (auto begin = WinMMApi().timeBeginPeriod) begin(1);
  Screen->SetCursors(crVTHeaderSplit, VTHeaderSplitCursor());
}

void TearDownTreeGlobals() {
  // A second call, or one without a set-up before it, returns here, so timer and OLE calls stay
  // paired.
  if (!TreeGlobalsReady)
    return;
  TreeGlobalsReady = false;
  if (auto end = WinMMApi().timeEndPeriod) end(1);
  VTFreeCheckImages();
  if (OleReady)
    OleUninitialize();
  OleReady = false;
}

void RegisterVTreeUnits(TUnitRegistry& registry) {
  registry.Add({"VTree", ulThemes + 50, nullptr, [] { TearDownTreeGlobals(); }});
}

// Never returns: throws an EVTreeError with the message and the help context.
void RaiseTreeError(const std::string& msg, int helpContext) {
  EVTreeError e(msg);
  e.SetHelpContext(helpContext);
  throw e;
}

// Climbs to the root, which is marked by a NextLink that points to itself and keeps the tree in
// its ParentLink. The node must therefore be linked into a tree. Null gives null.
TBaseVTree* TreeOfNode(PVNode node) {
  if (!node)
    return nullptr;
  while (node->NextLink != node)
    node = node->ParentLink;
  return reinterpret_cast<TBaseVTree*>(node->ParentLink);
}

// Swaps edges that are the wrong way round: {50, 10, 20, 30} becomes {20, 10, 50, 30}.
TRect NormalizeRect(const TRect& r) {
  TRect n = r;
  if (n.Left > n.Right)
    std::swap(n.Left, n.Right);
  if (n.Top > n.Bottom)
    std::swap(n.Top, n.Bottom);
  return n;
}

// Sorts values[low] to values[high] in ascending order, both ends included. An empty range or a
// single element is left as it is.
void SortPointerArray(uintptr_t* values, int low, int high) {
  // Quick sort on the middle element; recursion on the left part, iteration
  // on the right, so the depth stays small on sorted input.
  while (low < high) {
    int i = low, j = high;
    uintptr_t pivot = values[(low + high) / 2];
    while (i <= j) {
      // Both scans stop at values equal to the pivot, which keeps them inside the range without an
      // index check.
      while (values[i] < pivot)
        ++i;
      while (values[j] > pivot)
        --j;
      // Equal values are swapped as well, so both indices move on and a run of equal values cannot
      // stall the loop.
      if (i <= j) {
        std::swap(values[i], values[j]);
        ++i;
        --j;
      }
    }
    if (low < j)
      SortPointerArray(values, low, j);
    low = i;
  }
}

// Orders the nodes by address, not by their place in the tree.
void SortPointerArray(PVNode* values, int low, int high) {
  static_assert(sizeof(PVNode) == sizeof(uintptr_t));
  SortPointerArray(reinterpret_cast<uintptr_t*>(values), low, high);
}

static int TextWidth(HDC dc, const wchar_t* s, int n) {
  SIZE size{};
  GetTextExtentPoint32W(dc, s, n, &size);
  return size.cx;
}

// Cuts the text to fit the width and puts dots at the end, or at the front with rightToLeft, where
// the tail is kept. Dots are added even to a text that would have fitted, so the caller must check
// that first. If the width has no room beyond the dots, the result is empty. A dotsWidth of 0
// means it is measured here.
std::wstring ShortenWithEllipsis(HDC dc, const std::wstring& s, int width, bool rightToLeft, int dotsWidth) {
  if (s.empty() || width <= 0)
    return {};
  if (dotsWidth == 0)
    dotsWidth = TextWidth(dc, L"...", 3);
  if (width <= dotsWidth)
    return {};
  int len = int(s.size());
  if (!rightToLeft) {
    int lo = 0, hi = len - 1;
    while (lo < hi) {
      // Rounds up so that lo = n makes progress when lo and hi are neighbours. With characters 8
      // wide, dots 12 and width 60, six characters fit (48 + 12) and seven do not.
      int n = (lo + hi + 1) / 2;
      if (TextWidth(dc, s.data(), n) + dotsWidth <= width)
        lo = n;
      else
        hi = n - 1;
    }
    return s.substr(0, size_t(lo)) + L"...";
  }
  int lo = 0, hi = len - 1;
  while (lo < hi) {
    // Here hi moves down to n, so the middle has to round down for the loop to end.
    int n = (lo + hi) / 2;
    if (TextWidth(dc, s.data() + n, len - n) + dotsWidth <= width)
      hi = n;
    else
      lo = n + 1;
  }
  return L"..." + s.substr(size_t(lo));
}

// Draws text line by line, or with DT_CALCRECT only measures it. Measuring sets r.Bottom, and
// r.Right just when adjustRight is set. Vertical centring applies to single-line text alone.
void DrawWideTextFallback(HDC dc, const wchar_t* text, int count, TRect& r, unsigned format, bool adjustRight) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int lineHeight = tm.tmHeight;
  bool single = (format & DT_SINGLELINE) != 0, calc = (format & DT_CALCRECT) != 0;
  TRect line = single ? r : TRect{r.Left, r.Top, r.Right, r.Top + lineHeight};
  UINT options = (format & DT_NOCLIP) ? 0 : ETO_CLIPPED;
  if (format & DT_RTLREADING)
    options |= ETO_RTLREADING;
  UINT oldAlign = GetTextAlign(dc);
  // x is the left edge, right edge or middle of the text, according to the alignment set in the
  // DC, which is restored at the end.
  int x;
  if (format & DT_RIGHT) {
    x = r.Right;
    SetTextAlign(dc, TA_RIGHT);
  } else if (format & DT_CENTER) {
    x = (r.Left + r.Right) / 2;
    SetTextAlign(dc, TA_CENTER);
  } else {
    x = r.Left;
    SetTextAlign(dc, TA_LEFT);
  }
  int y = (format & DT_VCENTER) ? (r.Top + r.Bottom - lineHeight) / 2 : r.Top;
  int widest = 0;
  auto put = [&](const wchar_t* s, int n, int top) {
    if (calc) {
      SIZE size{};
      GetTextExtentPoint32W(dc, s, n, &size);
      widest = std::max<int>(widest, size.cx);
    } else {
      RECT clip{line.Left, line.Top, line.Right, line.Bottom};
      ExtTextOutW(dc, x, top, options, &clip, s, UINT(n), nullptr);
    }
  };
  if (single) {
    put(text, count, y);
    line.Offset(0, lineHeight);
  } else {
    int i = 0;
    while (i < count && text[i] != 0) {
      int start = i;
      while (i < count && text[i] != 0 && text[i] != 10 && text[i] != 13 && text[i] != 0x2028)
        ++i;
      put(text + start, i - start, line.Top);
      line.Offset(0, lineHeight);
      // Drawing stops below the rectangle, but measuring goes on to find the full height.
      if (!calc && line.Top >= r.Bottom)
        break;
      // A CR, LF, CR LF pair or Unicode line separator ends one line. "ab", CR LF, "cd" with line
      // height 16 and r.Top 10 gives a bottom of 42. A break at the very end adds no further line.
      if (i < count && (text[i] == 13 || text[i] == 0x2028)) {
        ++i;
        if (i < count && text[i] == 10)
          ++i;
      } else if (i < count && text[i] == 10)
        ++i;
    }
  }
  SetTextAlign(dc, oldAlign);
  if (calc) {
    if (adjustRight)
      r.Right = r.Left + widest;
    r.Bottom = line.Top;
  }
}

// Works out the strips uncovered when an image of w by h moves by dx, dy. clip and scroll hold
// four edges, while the samp and draw rectangles hold left, top, width and height. A rectangle
// that a case does not need keeps the caller's value, so pass them in empty.
void ComputeDragRects(int w, int h, int dx, int dy, TRect& clip, TRect& scroll, TRect& samp1, TRect& samp2,
                      TRect& draw1, TRect& draw2) {
  clip = {0, 0, w, h};
  int ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
  int w1 = w - ax;
  if (dx > 0) {
    if (dy == 0) {
      scroll = {0, 0, w1, h};
      samp1 = {0, 0, dx, h};
      draw1 = {w1, 0, dx, h};
    } else if (dy > 0) {
      // For w 100, h 80, dx 10 and dy 5, scroll is {0, 0, 90, 75}, samp1 {0, 0, 10, 80} and samp2
      // {10, 0, 90, 5}. The strips meet without overlapping, so no pixel is handled twice.
      scroll = {0, 0, w1, h - dy};
      samp1 = {0, 0, dx, h};
      samp2 = {dx, 0, w1, dy};
      draw1 = {0, h - dy, w1, dy};
      draw2 = {w1, 0, dx, h};
    } else {
      scroll = {0, ay, w1, h};
      samp1 = {0, 0, dx, h};
      samp2 = {dx, h - ay, w1, ay};
      draw1 = {0, 0, w1, ay};
      draw2 = {w1, 0, dx, h};
    }
  } else if (dx == 0) {
    if (dy >= 0) {
      scroll = {0, 0, w, h - dy};
      samp2 = {0, 0, w, dy};
      draw2 = {0, h - dy, w, dy};
    } else {
      scroll = {0, ay, w, h};
      samp2 = {0, h - ay, w, ay};
      draw2 = {0, 0, w, ay};
    }
  } else {
    if (dy == 0) {
      scroll = {ax, 0, w, h};
      samp1 = {w1, 0, ax, h};
      draw1 = {0, 0, ax, h};
    } else if (dy > 0) {
      scroll = {ax, 0, w, h};
      samp1 = {0, 0, w1, dy};
      samp2 = {w1, 0, ax, h};
      draw1 = {0, 0, ax, h};
      draw2 = {ax, h - dy, w1, dy};
    } else {
      scroll = {ax, ay, w, h};
      samp1 = {0, h - ay, w1, ay};
      samp2 = {w1, 0, ax, h};
      draw1 = {0, 0, ax, h};
      draw2 = {ax, 0, w1, ay};
    }
  }
}

// Mixes one channel with alpha in 256ths: d 200, s 100 and alpha 64 give 175. The kinds other than
// bkTowardColor add bias afterwards, so a bias of 10 gives 185. The clamp keeps the sum from
// wrapping round in a byte.
uint8_t BlendChannel(int s, int d, TBlendKind kind, int alpha, int bias) {
  int v;
  if (kind == bkTowardColor)
    v = (d * (256 - alpha) + s * alpha) / 256;
  else
    v = (256 * d + (s - d) * alpha) / 256 + bias;
  return uint8_t(std::clamp(v, 0, 255));
}

namespace {
// View of a 32-bit bitmap's pixels, which it does not own. Row counts from the top of the picture:
// in a bottom-up bitmap of height 10, row 0 is the tenth stored row.
struct TDib {
  uint8_t* Bits = nullptr;
  int Width = 0;
  int Height = 0;
  bool BottomUp = false;
  uint32_t* Row(int k) const {
    int stride = (Width * 32 + 31) / 32 * 4;
    int physical = BottomUp ? Height - 1 - k : k;
    return reinterpret_cast<uint32_t*>(Bits + size_t(physical) * size_t(stride));
  }
};

bool DibBitsOfDC(HDC dc, TDib& dib) {
  HGDIOBJ bitmap = GetCurrentObject(dc, OBJ_BITMAP);
  DIBSECTION section{};
  // GetObjectW fills a whole DIBSECTION only for a DIB section; other bitmaps give no direct
  // access to their pixels.
  if (!bitmap || GetObjectW(bitmap, sizeof(section), &section) != int(sizeof(section)) || !section.dsBm.bmBits ||
      section.dsBm.bmBitsPixel != 32)
    return false;
  dib.Bits = static_cast<uint8_t*>(section.dsBm.bmBits);
  dib.Width = section.dsBm.bmWidth;
  dib.Height = section.dsBm.bmHeight;
  dib.BottomUp = section.dsBmih.biHeight > 0;
  return true;
}
} // namespace

// Blends into the target's bitmap directly. For bkTowardColor r lies in the target, bias carries
// the colour, and sourceDC and target are not used. For the other kinds r lies in the source and
// target is where its corner goes. If a needed bitmap is not a 32-bit DIB section, nothing is
// drawn.
void BlendRect(HDC sourceDC, HDC targetDC, const TRect& r, TPoint target, TBlendKind kind, int constantAlpha,
               int bias) {
  if (r.IsEmpty())
    return;
  // GDI may still hold batched drawing calls, which must reach the bitmaps before their bits are
  // read.
  GdiFlush();
  TDib dst, src;
  if (!DibBitsOfDC(targetDC, dst))
    return;
  if (kind != bkTowardColor && !DibBitsOfDC(sourceDC, src))
    return;
  uint32_t rgb = kind == bkTowardColor ? uint32_t(ColorToRGB(bias)) : 0;
  // Channel order in memory is blue, green, red, alpha; the colour's is red,
  // green, blue.
  int colour[4] = {int((rgb >> 16) & 0xFF), int((rgb >> 8) & 0xFF), int(rgb & 0xFF), 0};
  for (int y = 0; y < r.Height(); ++y) {
    int ty = kind == bkTowardColor ? r.Top + y : target.Y + y;
    int tx = kind == bkTowardColor ? r.Left : target.X;
    if (ty < 0 || ty >= std::abs(dst.Height))
      continue;
    uint32_t* d = dst.Row(ty);
    const uint32_t* s = nullptr;
    if (kind != bkTowardColor) {
      int sy = r.Top + y;
      if (sy < 0 || sy >= std::abs(src.Height))
        continue;
      s = src.Row(sy);
    }
    for (int x = 0; x < r.Width(); ++x) {
      int dxp = tx + x, sxp = r.Left + x;
      // Pixels outside either bitmap are left out one by one, so r may reach over the edges.
      if (dxp < 0 || dxp >= dst.Width || (s && (sxp < 0 || sxp >= src.Width)))
        continue;
      uint32_t dp = d[dxp], sp = s ? s[sxp] : 0;
      // bkPerPixel takes the source's alpha byte alone, and bkScaledPerPixel scales it: 128 with a
      // constant of 128 gives 64. The remaining kinds use the constant as it is.
      int alpha = constantAlpha;
      if (kind == bkPerPixel)
        alpha = int(sp >> 24);
      else if (kind == bkScaledPerPixel)
        alpha = int(sp >> 24) * constantAlpha / 256;
      uint32_t out = 0;
      for (int c = 0; c < 4; ++c) {
        int dv = int((dp >> (8 * c)) & 0xFF);
        int sv = kind == bkTowardColor ? colour[c] : int((sp >> (8 * c)) & 0xFF);
        // bkTowardColor passes 0, because its bias is the colour and must not be added to the
        // channels.
        out |= uint32_t(BlendChannel(sv, dv, kind, alpha, kind == bkTowardColor ? 0 : bias)) << (8 * c);
      }
      d[dxp] = out;
    }
  }
}

// Translates the two special colours to the image list's own constants before ColorToRGB is used
// for the rest.
uint32_t ImageListColor(TColor color) {
  if (color == clNone)
    return CLR_NONE;
  if (color == clDefault)
    return CLR_DEFAULT;
  return uint32_t(ColorToRGB(color));
}
