// Pictures in the document: the IMG object (attributes, style, size,
// painting, hit testing), the stand-in pictures, the per-viewer cache, and
// the document's side of fetching a picture: from the cache, the host, a
// file, or later when the host delivers a deferred one.
#include "html/HtImageObj.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "html/HtBitmapPrinting.h"
#include "html/HtDocument.h"
#include "html/HtColorReduction.h"
#include "html/HtFrames.h"
#include "html/HtImages.h"
#include "html/HtMeasure.h"
#include "html/HtSymbols.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

int ClampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// A box length scaled from another, kept where sums cannot overflow.
int MulDivPixels(int a, int b, int c) { return ClampInt(MulDivRound(a, b, c), -MaxPixels, MaxPixels); }

void SetPixel32(TBitmap& b, int x, int y, uint32_t rgb) { static_cast<uint32_t*>(b.ScanLine(y))[x] = rgb; }

// The 16 x 16 pictures are drawn here rather than read from resources.
std::unique_ptr<TBitmap> MakePending() {
  auto b = std::make_unique<TBitmap>(16, 16, pf32bit);
  const uint32_t grey = 0xC0C0C0, white = 0xFFFFFF, navy = 0x000080, blue = 0x0000FF, olive = 0x808000;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Doubled coordinates put the centre between pixels 7 and 8, so a radius of 6.5 becomes 13
      // without fractions. Pixel (7, 2) gives 1 + 121 = 122, just over 11 * 11, and falls on the
      // navy rim.
      int dx = 2 * x - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
      uint32_t c = (x + y) % 2 ? grey : white;
      if (d <= 13 * 13) c = blue;
      if (d > 11 * 11 && d <= 13 * 13) c = navy;
      // Two land masses on the globe.
      if (d <= 11 * 11 && ((x >= 4 && x <= 7 && y >= 4 && y <= 9) || (x >= 9 && x <= 11 && y >= 8 && y <= 12)))
        c = olive;
      SetPixel32(*b, x, y, c);
    }
  return b;
}

// Describes the part of the 16 x 16 square outside the sign: the two edge columns and the cut
// corners. Taking the smaller distance to either side lets one test serve all four corners.
bool FailedOutside(int x, int y) {
  if (x == 0 || x == 15) return true;
  int cx = std::min(x, 15 - x), cy = std::min(y, 15 - y);
  return (cy == 0 && cx < 3) || (cy == 1 && cx < 2);
}

// A pixel of the sign that touches the outside becomes outline. Rows 0 and 15 are named separately
// because there is no row beyond them to ask about.
std::unique_ptr<TBitmap> MakeFailed() {
  auto b = std::make_unique<TBitmap>(16, 16, pf32bit);
  const uint32_t white = 0xFFFFFF, outline = 0x808080, yellow = 0xFFFF00, black = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      uint32_t c = yellow;
      if (FailedOutside(x, y)) c = white;
      else if (FailedOutside(x - 1, y) || FailedOutside(x + 1, y) || y == 0 || y == 15 ||
               (y > 0 && FailedOutside(x, y - 1)) || (y < 15 && FailedOutside(x, y + 1)))
        c = outline;
      else if ((x == 7 || x == 8) && ((y >= 3 && y <= 9) || y == 11 || y == 12))
        c = black;
      SetPixel32(*b, x, y, c);
    }
  return b;
}

struct TStandIns {
  std::unique_ptr<TBitmap> Pending, Failed, FailedMask;
  std::unique_ptr<TMemoryStream> PendingStream;
};

TStandIns& StandIns() {
  static TStandIns s;
  if (!s.Pending) {
    s.Pending = MakePending();
    s.Failed = MakeFailed();
    // The mask is white on the white outside; drawing it leaves the page there.
    s.FailedMask.reset(MakeTransparencyMask(*s.Failed, true, clWhite));
    s.PendingStream = std::make_unique<TMemoryStream>();
  }
  return s;
}

bool KeyLess(const std::string& a, const std::string& b) { return CompareText(a, b) < 0; }

std::wstring Wide(const std::string& s) { return AnsiToWide(s); }

// Measure sizes the box with this font and Paint writes with the one from CreateAltFont, so name
// and size must be changed in both places together.
ThtFontInfo AltFont() {
  ThtFontInfo f;
  f.Name = "Arial";
  f.Size = 8;
  return f;
}

HFONT CreateAltFont(HDC dc) {
  // A negative height asks for the character height without internal leading. At 96 dots per inch,
  // 8 points give -11.
  int h = -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72);
  return CreateFontW(h, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, L"Arial");
}

// Alternative text word-wrapped into the rectangle, lines as high as "A",
// no line past the bottom.
void WriteAltText(HDC dc, const std::wstring& text, int left, int top, int right, int bottom) {
  SIZE a{};
  GetTextExtentPoint32W(dc, L"A", 1, &a);
  int lineH = std::max<int>(1, a.cy);
  RECT clip{left, top, right, bottom};
  size_t i = 0;
  int y = top;
  while (i < text.size() && y + lineH <= bottom) {
    size_t lineEnd = i, scan = i;
    while (scan < text.size()) {
      size_t wordEnd = text.find(L' ', scan);
      if (wordEnd == std::wstring::npos) wordEnd = text.size();
      SIZE sz{};
      // The width is measured from the line's start to the end of the word under test, so the
      // blanks between words are counted.
      GetTextExtentPoint32W(dc, text.c_str() + i, static_cast<int>(wordEnd - i), &sz);
      if (sz.cx > right - left && lineEnd > i) break;
      lineEnd = wordEnd;
      scan = wordEnd + 1;
      // A first word too wide for the rectangle still gets its line, which the clip rectangle cuts
      // off at the right.
      if (sz.cx > right - left) break;
    }
    // Takes at least one character, so that a text of a single blank cannot keep the loop at the
    // same place.
    if (lineEnd == i) lineEnd = std::min(text.size(), i + 1);
    ExtTextOutW(dc, left, y, ETO_CLIPPED, &clip, text.c_str() + i, static_cast<UINT>(lineEnd - i), nullptr);
    i = lineEnd;
    while (i < text.size() && text[i] == L' ') ++i;
    y += lineH;
  }
}

COLORREF ImageRgb(TColor c) { return static_cast<COLORREF>(ColorToRGB(c) & 0xFFFFFF); }

} // namespace

TBitmap* PendingPicture() { return StandIns().Pending.get(); }
TBitmap* FailedPicture() { return StandIns().Failed.get(); }
TBitmap* FailedPictureMask() { return StandIns().FailedMask.get(); }
// Used as a marker: an image handler returns this very stream to say the picture will come later,
// and RequestPicture compares the address, not the contents.
TMemoryStream* PendingImageStream() { return StandIns().PendingStream.get(); }

// The cache, the waiting list and the list of missing files share this form of the address, so
// addresses that differ in case or outer blanks count as one picture.
std::string PictureKey(const std::string& address) { return UpperCase(Trim(address)); }

// Binary search for the last run starting at or before index. With runs starting at 0, 5 and 9,
// index 7 gives run 1. The answer is also 0 when nothing matches or there are no runs, so callers
// must check for an empty list first.
int RunIndexAt(const TSection& s, int index) {
  int lo = 0, hi = s.Fonts.Count() - 1, found = 0;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (s.Fonts[mid]->StartIndex <= index) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

const TFontObj* FontRunAt(const TSection& s, int index) {
  return s.Fonts.Count() ? s.Fonts[RunIndexAt(s, index)] : nullptr;
}

// ---- TStringBitmapList -----------------------------------------------------------------

int TStringBitmapList::IndexOf(const std::string& key) const {
  // The entries are kept sorted by the same caseless comparison that is used here; inserting in
  // another order would break the search.
  auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key,
                             [](const auto& e, const std::string& k) { return KeyLess(e.first, k); });
  if (it == FEntries.end() || CompareText(it->first, key) != 0) return -1;
  return static_cast<int>(it - FEntries.begin());
}

// The new entry starts with one use, that of the caller. An entry already under the key is
// destroyed, so callers look the key up first while its picture may still be in use.
int TStringBitmapList::AddObject(const std::string& key, std::unique_ptr<TBitmapItem> item) {
  item->Users = 1;
  int i = IndexOf(key);
  if (i >= 0) {
    FEntries[static_cast<size_t>(i)].second = std::move(item);
    return i;
  }
  auto it = std::lower_bound(FEntries.begin(), FEntries.end(), key,
                             [](const auto& e, const std::string& k) { return KeyLess(e.first, k); });
  it = FEntries.insert(it, {key, std::move(item)});
  return static_cast<int>(it - FEntries.begin());
}

// Counts one more use and marks the entry as fresh. Each call needs a matching ReleaseUse, or the
// entry can never be dropped.
TBitmap* TStringBitmapList::TakePicture(int index) {
  TBitmapItem* item = Item(index);
  item->IdleLoads = 0;
  ++item->Users;
  return item->Picture.get();
}

// Lowers the count but frees nothing: an unused entry stays available until AgeEntries or SetLimit
// drops it.
void TStringBitmapList::ReleaseUse(const std::string& key) {
  int i = IndexOf(key);
  if (i >= 0) --Item(i)->Users;
}

void TStringBitmapList::AgeEntries() {
  // Runs backwards so that erasing an entry does not move those still to be visited. With a limit
  // of 2, an unused entry goes at the third ageing since it was last taken.
  for (int i = Count() - 1; i >= 0; --i) {
    TBitmapItem* item = Item(i);
    ++item->IdleLoads;
    if (item->IdleLoads > CacheLimit && item->Users < 1) FEntries.erase(FEntries.begin() + i);
  }
}

// Applies the new limit at once to the ages already reached, without ageing the entries a further
// step.
void TStringBitmapList::SetLimit(int limit) {
  for (int i = Count() - 1; i >= 0; --i) {
    TBitmapItem* item = Item(i);
    if (item->IdleLoads > limit && item->Users <= 0) FEntries.erase(FEntries.begin() + i);
  }
  CacheLimit = limit;
}

// ---- TFloatingObj ----------------------------------------------------------------------

void TFloatingObj::CopyFloating(const TFloatingObj& source) {
  FlowWidth = source.FlowWidth;
  FlowHeight = source.FlowHeight;
  FloatX = source.FloatX;
  Align = source.Align;
  SpaceLeft = source.SpaceLeft;
  SpaceRight = source.SpaceRight;
  SpaceTop = source.SpaceTop;
  SpaceBottom = source.SpaceBottom;
  TextPos = source.TextPos;
}

// An unknown value leaves Align as it was.
void TFloatingObj::ReadAlign(const std::string& value) {
  std::string v = UpperCase(value);
  if (v == "TOP") Align = ATop;
  else if (v == "MIDDLE" || v == "ABSMIDDLE") Align = AMiddle;
  else if (v == "LEFT") Align = ALeft;
  else if (v == "RIGHT") Align = ARight;
}

// ---- TImageObj -------------------------------------------------------------------------

TImageObj::TImageObj(TSectionList* document, TAttributeList* attributes, int textPos) : Document(document) {
  TextPos = textPos;
  Align = ABottom;
  // Minus one means no HSPACE was given. The default depends on ALIGN, which may come later in the
  // list, so it is settled after the loop.
  int hspace = -1;
  if (attributes) {
    for (const auto& a : *attributes) {
      switch (a->Code) {
      case atNAME:
        if (document) document->IDNameList.AddObject(a->Value, this);
        break;
      case atSRC: Src = a->Value; break;
      // The alternative text doubles as the title until a TITLE attribute, read after the loop,
      // replaces it.
      case atALT: AltText = TitleText = a->Value; break;
      case atALIGN: ReadAlign(a->Value); break;
      case atBORDER: Borderless = a->NumericValue == 0; break;
      case atWIDTH:
        if (a->Value.find('%') != std::string::npos) {
          // A percentage outside 1 to 100 is ignored, as if no width had been given.
          if (a->NumericValue >= 1 && a->NumericValue <= 100) {
            GivenWidth = a->NumericValue;
            WidthIsPercent = true;
          }
        } else {
          GivenWidth = ClampInt(a->NumericValue, 0, MaxPixels);
        }
        break;
      case atTRANSP: TransparencyKind = 1; break;
      case atISMAP: ServerMap = true; break;
      case atUSEMAP: {
        UsesClientMap = true;
        ClientMapName = UpperCase(Trim(a->Value));
        if (ClientMapName.size() > 1 && ClientMapName[0] == '#') ClientMapName.erase(0, 1);
        break;
      }
      // At least 1, because a height of 0 means "not given" when the box is measured.
      case atHEIGHT: PictureHeight = ClampInt(a->NumericValue, 1, MaxPixels); break;
      // Clamped before taking the absolute value, since the most negative int has no positive
      // counterpart.
      case atHSPACE: hspace = std::min(40, std::abs(ClampInt(a->NumericValue, -MaxPixels, MaxPixels))); break;
      case atVSPACE: SpaceTop = std::min(40, std::abs(ClampInt(a->NumericValue, -MaxPixels, MaxPixels))); break;
      case atACTIVE: HoverAnimated = true; break;
      default: break;
      }
    }
    std::string title = attributes->GetTitle();
    if (!title.empty()) TitleText = title;
    std::string id = attributes->GetID();
    if (!id.empty() && document) document->IDNameList.AddObject(id, this);
  }
  if (hspace < 0) hspace = Align == ALeft || Align == ARight ? 3 : 0;
  SpaceLeft = SpaceRight = hspace;
  SpaceBottom = SpaceTop;
}

TImageObj::TImageObj(TSectionList* document, const std::string& address) : Src(address), Document(document) {
  Borderless = true;
  Align = ABottom;
}

// The copy shares the source's picture and mask without counting a use. Src is left out, so the
// copy's destructor has nothing to release in the cache.
TImageObj::TImageObj(TSectionList* document, const TImageObj& source) : Document(document) {
  CopyFloating(source);
  BoxHeight = source.BoxHeight;
  BoxWidth = source.BoxWidth;
  SizeFixed = source.SizeFixed;
  PictureHeight = source.PictureHeight;
  GivenWidth = source.GivenWidth;
  WidthIsPercent = source.WidthIsPercent;
  Borderless = source.Borderless;
  AltText = source.AltText;
  Picture = source.Picture;
  MaskBitmap = source.MaskBitmap;
  ServerMap = source.ServerMap;
  TransparencyKind = source.TransparencyKind;
}

TImageObj::~TImageObj() {
  if (Document && !Document->IsPrintCopy && !Src.empty() && CachedPicture)
    Document->Cache().ReleaseUse(PictureKey(Src));
  // The document would otherwise keep a pointer to a destroyed image.
  if (Document && Document->ImageUnderMouse == this) Document->ImageUnderMouse = nullptr;
}

// Lets the style override what the attributes set. Values the style does not mention keep their
// attribute setting.
void TImageObj::ApplyStyle(TProperties* props) {
  if (!props) return;
  auto alignAndFloat = [&](bool defaultSpaces) {
    int al = ANone;
    if (props->GetVerticalAlign(al) && al != ANone) Align = al;
    int f = ANone;
    if (props->GetFloat(f) && (f == ALeft || f == ARight)) {
      Align = f;
      // Done in the first pass only, before the margins are read. Repeating it afterwards would
      // turn a margin the style set to 0 back into 3.
      if (defaultSpaces && SpaceRight == 0) SpaceLeft = SpaceRight = 3;
    }
  };
  alignAndFloat(true);
  if (TitleText.empty()) TitleText = props->Title;
  TBoxValues v;
  GetBoxValues(*props, v);
  TMarginArray m{};
  ResolveInlineMetrics(v, 200, m, props->EmPixels, props->ExPixels);
  auto space = [&](int idx, int& target) {
    if (m[static_cast<size_t>(idx)] != NotSet) target = ClampInt(m[static_cast<size_t>(idx)], -MaxPixels, MaxPixels);
  };
  space(MarginLeftIdx, SpaceLeft);
  space(MarginRightIdx, SpaceRight);
  space(MarginTopIdx, SpaceTop);
  space(MarginBottomIdx, SpaceBottom);
  if (m[WidthIdx] != NotSet) {
    // Auto becomes 0, which Measure reads as "derive it from the other side or from the picture".
    GivenWidth = m[WidthIdx] == AutoLength ? 0 : ClampInt(m[WidthIdx], 0, MaxPixels);
    WidthIsPercent = false;
  }
  if (m[HeightIdx] != NotSet) PictureHeight = m[HeightIdx] == AutoLength ? 0 : ClampInt(m[HeightIdx], 0, MaxPixels);
  // Float wins over vertical-align.
  alignAndFloat(false);
}

// Fetches the picture on the first call that may show it, then works out the box and the room it
// takes in the line. Later calls keep the picture, and keep the box too once SizeFixed is set.
void TImageObj::Measure(TSectionList* document, const TFontObj* fontRun, int availableWidth) {
  if (!Document) Document = document;
  bool shown = !Document || Document->ImagesShown;
  if (shown && !Picture) {
    TBitmap* picture = nullptr;
    if (!Src.empty() && Document) {
      // Without handlers the address goes straight to the file loader, so it is expanded here. Src
      // itself changes, which keeps the key used for the later release equal to the one in the
      // cache.
      if (!Document->OnBitmapRequest && !Document->OnImageRequest && Document->ExpandLinkName)
        Src = Document->ExpandLinkName(Src);
      std::string key = PictureKey(Src);
      // When the same picture is already awaited, this image joins the queue instead of asking the
      // host again.
      bool waited = std::any_of(Document->WaitingImages.begin(), Document->WaitingImages.end(),
                                [&](const auto& w) { return w.first == key; });
      if (waited) {
        Waiting = true;
      } else {
        bool fromCache = false, deferred = false;
        picture = Document->RequestPicture(Src, TransparencyKind, MaskBitmap, fromCache, deferred);
        Waiting = deferred && !picture;
      }
    }
    if (picture) {
      Picture = CachedPicture = picture;
    } else if (Waiting) {
      Picture = PendingPicture();
      // InsertPicture finds the image through this entry when the data arrives.
      Document->WaitingImages.emplace_back(PictureKey(Src), this);
    } else {
      Picture = FailedPicture();
      MaskBitmap = FailedPictureMask();
      TransparencyKind = 1;
    }
  }
  TBitmap* sizeOf = shown && Picture ? Picture : PendingPicture();
  int nw = std::max(1, sizeOf->Width()), nh = std::max(1, sizeOf->Height());
  if (!SizeFixed) {
    if (Picture == FailedPicture() || sizeOf == PendingPicture()) {
      if (PictureHeight != 0 && GivenWidth != 0) {
        // A percentage counts here as a share of the room, as everywhere else.
        BoxWidth = WidthIsPercent ? MulDivPixels(availableWidth, GivenWidth, 100) : GivenWidth;
        BoxHeight = PictureHeight;
        // With both sides given in pixels the box is final, so a picture arriving later can be
        // painted without a new layout.
        SizeFixed = !WidthIsPercent;
      } else {
        BoxWidth = nw;
        BoxHeight = nh;
      }
    } else if (WidthIsPercent) {
      BoxWidth = MulDivPixels(availableWidth, GivenWidth, 100);
      // Without a height the picture's proportions decide: 50 percent of 400 is 200, and a 100 x
      // 80 picture then becomes 160 high.
      BoxHeight = PictureHeight ? PictureHeight : MulDivPixels(BoxWidth, nh, nw);
    } else {
      if (GivenWidth && PictureHeight) {
        BoxWidth = GivenWidth;
        BoxHeight = PictureHeight;
      } else if (PictureHeight) {
        BoxHeight = PictureHeight;
        // For a 100 x 80 picture and a height of 60, the width is 60 * 100 / 80 = 75.
        BoxWidth = MulDivPixels(PictureHeight, nw, nh);
      } else if (GivenWidth) {
        BoxWidth = GivenWidth;
        BoxHeight = MulDivPixels(GivenWidth, nh, nw);
      } else {
        BoxWidth = nw;
        BoxHeight = nh;
      }
      // Not reached for a percentage width, which must be worked out again whenever the available
      // width changes.
      SizeFixed = true;
    }
    if ((!shown || Picture == FailedPicture() || Picture == PendingPicture()) && !SizeFixed) {
      int w = 0, h = 0;
      if (!AltText.empty()) {
        ITextMeasurer& m = HtMeasurer();
        ThtFontInfo font = AltFont();
        w = m.TextWidth(font, Wide(AltText)) + 2;
        h = m.Metrics(font).Height;
      }
      BoxWidth = std::max(BoxWidth, w + 24);
      BoxHeight = std::max(BoxHeight, std::max(24, h));
    }
  }
  FlowHeight = BoxHeight;
  FlowWidth = BoxWidth;
  LinkFramed = !Borderless && fontRun && !fontRun->LinkTarget.URL.empty();
  // The frame adds one pixel on each side. BoxWidth and BoxHeight stay the size of the picture
  // alone.
  if (LinkFramed) {
    FlowHeight += 2;
    FlowWidth += 2;
  }
}

// y is a document position and viewTop the document position at the window's top, so drawing uses
// their difference. The place of the picture is stored for later hit tests, and the device context
// is returned as it came.
void TImageObj::Paint(HDC dc, int x, int y, int viewTop, const TFontObj* fontRun, bool printing) {
  bool shown = !Document || Document->ImagesShown;
  TBitmap* pic = shown ? Picture : PendingPicture();
  TBitmap* msk = shown ? MaskBitmap : nullptr;
  if (!pic) pic = PendingPicture();
  bool placeholder = !shown || pic == FailedPicture() || pic == PendingPicture();
  int saved = SaveDC(dc);
  SetBkMode(dc, TRANSPARENT);
  HFONT font = nullptr; // only a stand-in with alt text writes any
  int inset = placeholder ? 4 : 0;
  int winY = y - viewTop;
  PaintX = x;
  PaintY = winY;
  if (LinkFramed) {
    ++PaintX;
    ++PaintY;
  }
  if (!(placeholder && (BoxWidth < 24 || BoxHeight < 24)))
    PaintPicture(dc, PaintX + inset, PaintY + inset, msk, pic, printing);
  // Back to document coordinates, so that hit tests stay right after the page is scrolled.
  PaintY += viewTop;
  SetTextAlign(dc, TA_TOP | TA_LEFT);
  COLORREF runColour = fontRun ? ImageRgb(fontRun->RunFont->Color) : RGB(0, 0, 0);
  if (placeholder) {
    SetTextColor(dc, runColour);
    int boxTop = winY + (LinkFramed ? 1 : 0), boxLeft = x + (LinkFramed ? 1 : 0);
    if (!AltText.empty()) {
      font = CreateAltFont(dc);
      SelectObject(dc, font);
      WriteAltText(dc, Wide(AltText), boxLeft + 24, boxTop + 4, boxLeft + BoxWidth - 2, boxTop + BoxHeight - 1);
    }
    // The bevel draws on its right and bottom coordinates, hence the minus one to stay inside the
    // box.
    if (!LinkFramed && Document)
      DrawSunkenFrame(*Document, dc, boxLeft, 1, false, boxTop, boxLeft + BoxWidth - 1, boxTop + BoxHeight - 1);
  }
  if (LinkFramed) {
    HPEN pen = CreatePen(PS_SOLID, 1, runColour);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The empty brush keeps Rectangle from painting over the picture just drawn.
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x, winY, x + FlowWidth, winY + FlowHeight);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  // An image input holding the focus shows it around its picture.
  if (FormControl && FormControl->Focused && !printing) {
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    RECT r{x, winY, x + FlowWidth, winY + FlowHeight};
    DrawFocusRect(dc, &r);
  }
  RestoreDC(dc, saved);
  // Deleted after RestoreDC, which deselects it; a font still selected must not be deleted.
  if (font) DeleteObject(font);
}

// Chooses between three ways of drawing: through the printing helpers for paper, through the mask
// for transparent pictures, or as a direct copy.
void TImageObj::PaintPicture(HDC dc, int x, int y, TBitmap* mask, TBitmap* picture, bool printing) {
  if (!picture || picture->Empty()) return;
  try {
    bool standIn = picture == PendingPicture() || picture == FailedPicture();
    // A mask alone is not enough: the cache may hand one out to an image that asked for no
    // transparency, and that image is drawn solid.
    bool masked = mask && (TransparencyKind != 0 || picture == FailedPicture());
    if (printing || (Document && Document->IsPrintCopy)) {
      int w = standIn ? 16 : BoxWidth, h = standIn ? 16 : BoxHeight;
      TCanvas canvas;
      canvas.SetHandle(dc);
      if (masked) PrintMaskedBitmap(canvas, x, y, w, h, *picture, *mask, 0, picture->Height());
      else PrintStretchedBitmap(canvas, x, y, picture->Handle(), h, w);
      canvas.SetHandle(nullptr);
      return;
    }
    if (masked) {
      int w = picture == FailedPicture() ? 16 : BoxWidth, h = picture == FailedPicture() ? 16 : BoxHeight;
      DrawMaskedStretched(dc, *picture, *mask, h, w, y, x);
      return;
    }
    // Through the picture's own context: a bitmap held by one cannot be selected into another.
    HDC src = picture->Canvas()->Handle();
    if (standIn) {
      BitBlt(dc, x, y, picture->Width(), picture->Height(), src, 0, 0, SRCCOPY);
    } else {
      int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
      StretchBlt(dc, x, y, BoxWidth, BoxHeight, src, 0, 0, picture->Width(), picture->Height(), SRCCOPY);
      SetStretchBltMode(dc, oldMode);
    }
  } catch (...) {
    // A picture that cannot be drawn is left out; the page is painted.
  }
}

bool TImageObj::TakeDeferredPicture(const std::string& key, bool failed, bool& relayout) {
  relayout = false;
  if (Picture != PendingPicture()) return false;
  if (failed) {
    Picture = FailedPicture();
    MaskBitmap = FailedPictureMask();
    TransparencyKind = 1;
  } else {
    bool fromCache = false, deferred = false;
    // InsertPicture has put the picture in the cache by now, so this request finds it there and
    // counts this image's own use.
    TBitmap* picture = Document ? Document->RequestPicture(key, TransparencyKind, MaskBitmap, fromCache, deferred)
                                : nullptr;
    if (!picture) return true;
    Picture = CachedPicture = picture;
  }
  Waiting = false;
  relayout = !SizeFixed;
  return true;
}

// The result belongs to the image. It is copied once and then reused, and is null when there is no
// real picture to print.
TBitmap* TImageObj::GetPrintBitmap() {
  if (!Picture || Picture == FailedPicture()) return nullptr;
  if (!PaletteCopy) {
    PaletteCopy = std::make_unique<TBitmap>();
    PaletteCopy->Assign(*Picture);
    if (ScreenColorBits == 8 && EnginePalette) PaletteCopy->SetPalette(CopyEnginePalette(EnginePalette));
  }
  return PaletteCopy.get();
}

// ---- TImageObjList -----------------------------------------------------------------------

void TImageObjList::CopyFrom(TSectionList* document, const TImageObjList& source) {
  for (int i = 0; i < source.Count(); ++i) Add(std::make_unique<TImageObj>(document, *source[i]));
}

TImageObj* TImageObjList::FindAt(int textPos) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->TextPos == textPos) return Items(i);
  return nullptr;
}

// Returns -1 and leaves align alone when no image stands at the position. The vertical spaces are
// included here, whereas BoxWidthAt reports the side spaces separately.
int TImageObjList::BoxHeightAt(int textPos, int& align) const {
  TImageObj* obj = FindAt(textPos);
  if (!obj) return -1;
  align = obj->Align;
  return obj->FlowHeight + obj->SpaceTop + obj->SpaceBottom;
}

int TImageObjList::BoxWidthAt(int textPos, int& align, int& spaceLeft, int& spaceRight) const {
  TImageObj* obj = FindAt(textPos);
  if (!obj) return -1;
  align = obj->Align;
  spaceLeft = obj->SpaceLeft;
  spaceRight = obj->SpaceRight;
  return obj->FlowWidth;
}

// Takes the first match in list order, so it relies on the images being stored in text order. An
// image at textPos itself gives 0, and 9999 stands for none ahead.
int TImageObjList::DistanceToNext(int textPos) const {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->TextPos >= textPos) return Items(i)->TextPos - textPos;
  return 9999;
}

// Moves later images one position back; an image exactly at textPos stays.
void TImageObjList::ShiftAfter(int textPos) {
  for (int i = 0; i < Count(); ++i)
    if (Items(i)->TextPos > textPos) --Items(i)->TextPos;
}

bool TImageObjList::ObjectAtPoint(int x, int y, TImageObj*& obj, int& ix, int& iy) const {
  for (int i = 0; i < Count(); ++i) {
    TImageObj* im = Items(i);
    // The stored paint position already lies inside the link frame, so the frame's two pixels are
    // taken off here. A flow width of 102 accepts offsets 0 to 99.
    int w = im->FlowWidth - (im->LinkFramed ? 2 : 0), h = im->FlowHeight - (im->LinkFramed ? 2 : 0);
    int dx = x - im->PaintX, dy = y - im->PaintY;
    if (dx >= 0 && dx < w && dy >= 0 && dy < h) {
      obj = im;
      ix = dx;
      iy = dy;
      return true;
    }
  }
  return false;
}

bool TImageObjList::ImageAtPoint(int x, int y, THit& hit) const {
  if (!ObjectAtPoint(x, y, hit.Obj, hit.IX, hit.IY)) return false;
  CompleteHit(hit);
  return true;
}

// Needs hit.Obj to be set. UsesMap becomes true only when the named map exists in the document,
// not merely because the image names one.
void TImageObjList::CompleteHit(THit& hit) {
  hit.TextPos = hit.Obj->TextPos;
  hit.ServerMap = hit.Obj->ServerMap;
  hit.UsesMap = false;
  hit.MapItem = nullptr;
  if (hit.Obj->UsesClientMap && hit.Obj->Document) {
    for (const auto& map : hit.Obj->Document->Maps)
      if (map->MapKey == hit.Obj->ClientMapName) {
        hit.UsesMap = true;
        hit.MapItem = map.get();
        break;
      }
  }
}

// ---- The document's pictures ---------------------------------------------------------------

namespace {

TBitmap* LoadPictureFile(const std::string& name, int& kind, TBitmap*& mask) {
  size_t dot = name.rfind('.');
  // Files named .gif are turned down by their ending, without being opened.
  if (dot != std::string::npos && UpperCase(name.substr(dot)) == ".GIF") return nullptr;
  return LoadPictureFromFile(name, kind, mask);
}

} // namespace

// Tries the cache first, then the host's handlers, then a file. A returned picture belongs to the
// cache and carries one counted use for the caller to release. Null means failure, or a later
// delivery when deferred is set.
TBitmap* TSectionList::RequestPicture(const std::string& address, int& transparencyKind, TBitmap*& mask,
                                      bool& fromCache, bool& deferred) {
  mask = nullptr;
  fromCache = deferred = false;
  if (Trim(address).empty()) return nullptr;
  std::string key = PictureKey(address);
  {
    int i = Cache().IndexOf(key);
    if (i >= 0) {
      TBitmapItem* item = Cache().Item(i);
      TBitmap* picture = Cache().TakePicture(i);
      fromCache = true;
      // Kind 2 means the mask was made from a colour or came with the picture, and it overrides
      // what the caller asked for.
      if (item->TransparencyKind == 2) {
        transparencyKind = 2;
      } else if (transparencyKind == 1) {
        // The mask is made when an image first asks for transparency, and the entry keeps it for
        // later requests.
        if (!item->MaskBitmap) item->MaskBitmap.reset(MakeTransparencyMask(*picture, false, 0));
        if (item->MaskBitmap) item->TransparencyKind = 1;
      }
      mask = item->MaskBitmap.get();
      return picture;
    }
  }
  TBitmap* result = nullptr;
  // A file found missing once on this page is not looked for again.
  auto loadFile = [&](const std::string& name) -> TBitmap* {
    if (MissingPictureFiles.count(key)) return nullptr;
    TBitmap* loaded = LoadPictureFile(name, transparencyKind, mask);
    if (!loaded) MissingPictureFiles.insert(key);
    return loaded;
  };
  if (!OnBitmapRequest && !OnImageRequest) {
    result = loadFile(address);
  } else {
    if (OnBitmapRequest) {
      TBitmap* bitmap = nullptr;
      // Minus one marks that the handler named no transparent colour.
      TColor color = static_cast<TColor>(-1);
      OnBitmapRequest(Viewer, address, bitmap, color);
      if (bitmap) {
        result = bitmap;
        if (color != static_cast<TColor>(-1)) {
          mask = MakeTransparencyMask(*bitmap, true, color);
          transparencyKind = 2;
        } else if (transparencyKind == 1) {
          mask = MakeTransparencyMask(*bitmap, false, 0);
        }
      }
    }
    // The first handler's picture wins: the second is not asked.
    if (OnImageRequest && !result) {
      TMemoryStream* stream = nullptr;
      OnImageRequest(Viewer, address, stream);
      if (stream == PendingImageStream()) {
        deferred = true;
      } else if (!stream) {
        // A null stream means the host has nothing to offer, so the address is tried as a file
        // name.
        std::string name = address;
        if (ExpandLinkName) name = ExpandLinkName(address);
        result = loadFile(name);
      } else if (stream->Memory() && stream->Size() >= 1) {
        result = LoadPictureFromStream(stream, transparencyKind, mask);
      }
    }
  }
  if (result) {
    bool owned = false; // once the entry exists, it frees the picture whatever happens
    try {
      auto item = std::make_unique<TBitmapItem>(result, mask ? transparencyKind : 0, mask);
      // From here the entry owns both bitmaps; deleting them again in the handler below would free
      // them twice.
      owned = true;
      Cache().AddObject(key, std::move(item));
    } catch (...) {
      // Not cached: the picture is left out rather than left to nobody.
      if (!owned) {
        delete result;
        delete mask;
      }
      mask = nullptr;
      return nullptr;
    }
  }
  return result;
}

bool TSectionList::InsertPicture(const std::string& address, TStream* stream) {
  bool relayout = false;
  std::string key = PictureKey(address);
  int cached = Cache().IndexOf(key);
  auto waiting = [&] {
    for (size_t i = 0; i < WaitingImages.size(); ++i)
      if (WaitingImages[i].first == key) return static_cast<int>(i);
    return -1;
  };
  int j = waiting();
  bool failed = false, stored = false;
  if (cached < 0 && j >= 0) {
    int kind = 0;
    TBitmap* mask = nullptr;
    TBitmap* picture = nullptr;
    if (stream && stream->Size() >= 1) picture = LoadPictureFromStream(stream, kind, mask);
    if (picture) {
      int i = Cache().AddObject(key, std::make_unique<TBitmapItem>(picture, mask ? kind : 0, mask));
      // AddObject counted a use that nobody holds here; each waiting image takes its own below.
      --Cache().Item(i)->Users;
      stored = true;
    } else {
      failed = true;
    }
  }
  // Nobody waits for this picture and it is not cached, so the data is ignored.
  if (cached < 0 && !stored && !failed) return false;
  while (j >= 0) {
    TImageObj* waiter = WaitingImages[static_cast<size_t>(j)].second;
    // Removed before the image is told, and the list is searched afresh afterwards, so no index is
    // used after the list has changed.
    WaitingImages.erase(WaitingImages.begin() + j);
    if (waiter) {
      bool r = false;
      waiter->TakeDeferredPicture(key, failed, r);
      relayout = relayout || r;
    } else if (!IsPrintCopy && !failed) {
      // An entry without an image stands for the page background. Clearing the flag lets the next
      // FetchBackground ask again and find the picture in the cache.
      BackgroundFetched = false;
    }
    j = waiting();
  }
  return relayout;
}

// Asks for the background once per page and afterwards returns the stored result, which may be
// null.
TBitmap* TSectionList::FetchBackground() {
  if (!ImagesShown || BackgroundFetched || BackgroundName.empty() || BackgroundPicture) return BackgroundPicture;
  if (!OnBitmapRequest && !OnImageRequest && ExpandLinkName) BackgroundName = ExpandLinkName(BackgroundName);
  int kind = 0;
  TBitmap* mask = nullptr;
  bool fromCache = false, deferred = false;
  TBitmap* picture = RequestPicture(BackgroundName, kind, mask, fromCache, deferred);
  if (picture) {
    BackgroundPicture = picture;
    BackgroundMaskBitmap = mask;
  } else if (deferred) {
    WaitingImages.emplace_back(PictureKey(BackgroundName), nullptr);
  }
  // Set even on failure, so that repeated calls do not ask again.
  BackgroundFetched = true;
  return BackgroundPicture;
}

// A cache assigned from outside takes precedence; otherwise the document makes its own on first
// need.
TStringBitmapList& TSectionList::Cache() {
  if (ImageCache) return *ImageCache;
  if (!FOwnImageCache) FOwnImageCache = std::make_unique<TStringBitmapList>();
  return *FOwnImageCache;
}

void TSectionList::ClearPictures() {
  // Released while BackgroundName still holds the address it was fetched under. Images give back
  // their own uses in their destructors, and a print copy gives back none.
  if (BackgroundPicture && !IsPrintCopy) Cache().ReleaseUse(PictureKey(BackgroundName));
  BackgroundPicture = nullptr;
  BackgroundMaskBitmap = nullptr;
  WaitingImages.clear();
  MissingPictureFiles.clear();
  ImageUnderMouse = nullptr;
}
