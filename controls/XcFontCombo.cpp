/*
 * Fills an owner-drawn combo box with the fonts of the screen, the printer or both, filtered by
 * options, and draws each name with a glyph and, on request, a sample. Each item's object slot
 * holds the font's type flags, which later select the glyph. In MRU mode the first FMRUCount rows
 * are copies of recently chosen fonts, so the list must stay unsorted and insertions or deletions
 * there must keep the count in step. Changes of options or device go through Reset, which rebuilds
 * the list and then selects the former name again.
 */
#include "controls/XcFontCombo.h"

#include <algorithm>
#include <cstring>

#include "platform/gui/Printers.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/StdCtrls.h"

namespace {

constexpr TColor Magenta = 0xFF00FF; // the glyphs' transparent colour
constexpr const char* PreviewSample = "AbCdEfGhIj";

// A local static is built on first use, so a source can be set even during another unit's static
// initialisation.
TXcPrinterDCSource& PrinterSource() {
  static TXcPrinterDCSource source;
  return source;
}

// A source that was set takes precedence over the default printer. The context is only borrowed:
// ReloadFontList does not release it.
HDC PrinterDC() {
  try {
    if (PrinterSource()) return PrinterSource()();
    return Printer()->Handle();
  } catch (...) {
    return nullptr; // no printer: the screen's fonts stay
  }
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && _strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Returns the first match, so in MRU mode a recent copy is found before the same font's ordinary
// row.
int IndexOfText(TStrings& items, const std::string& s, int from = 0) {
  for (int i = from; i < items.Count(); ++i)
    if (SameText(items.Strings(i), s)) return i;
  return -1;
}

// The flags themselves are stored in the pointer's bits; the value must never be dereferenced or
// freed.
void* TypeObject(DWORD type) { return reinterpret_cast<void*>(static_cast<uintptr_t>(type)); }
DWORD ObjectType(void* object) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(object)); }

// The glyphs are drawn here rather than shipped as pictures: a 12 x 12 sign
// per kind on magenta.
std::unique_ptr<TBitmap> MakeGlyph(char kind) {
  auto b = std::make_unique<TBitmap>(12, 12, pf24bit);
  TCanvas* c = b->Canvas();
  c->Brush()->SetColor(Magenta);
  c->FillRect({0, 0, 12, 12});
  c->Brush()->SetColor(kind == 'T' ? TColor(0x808080) : kind == 'P' ? TColor(0x404040) : TColor(0x800000));
  if (kind == 'T') { // two overlapping "T"s
    c->FillRect({0, 1, 7, 3});
    c->FillRect({2, 1, 4, 9});
    c->Brush()->SetColor(clBlack);
    c->FillRect({4, 4, 12, 6});
    c->FillRect({7, 4, 9, 12});
  } else if (kind == 'P') { // a printer
    c->FillRect({3, 1, 9, 5});
    c->FillRect({0, 5, 12, 10});
    c->Brush()->SetColor(clWhite);
    c->FillRect({4, 2, 8, 4});
  } else { // an "A" in outline for the others
    c->FillRect({1, 10, 4, 12});
    c->FillRect({8, 10, 11, 12});
    c->FillRect({4, 0, 7, 3});
    c->FillRect({3, 3, 5, 10});
    c->FillRect({6, 3, 8, 10});
    c->FillRect({4, 6, 7, 8});
  }
  b->SetTransparentMode(tmFixed);
  b->SetTransparentColor(Magenta);
  b->SetTransparent(true);
  return b;
}

struct TEnumState {
  TXcFontComboOptions Options;
  TStrings* Items;
};

int CALLBACK EnumFontProc(const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM data) {
  auto* s = reinterpret_cast<TEnumState*>(data);
  try {
    if (!XcFontPassesOptions(lf->lfCharSet, lf->lfPitchAndFamily, type, s->Options)) return 1;
    const std::string name = lf->lfFaceName;
    // The first entry for a name wins. As the screen is enumerated before the printer, a font
    // known to both keeps its screen type and therefore its screen glyph.
    if (IndexOfText(*s->Items, name) < 0) s->Items->AddObject(name, TypeObject(type));
  } catch (...) {
    return 0; // no exception crosses the system's enumeration
  }
  return 1;
}

} // namespace

// The options narrow the list together, so contradictory ones such as foAnsiOnly with
// foOEMFontsOnly leave nothing. Scalable here means not flagged as raster: a font with type 0
// passes foScalableOnly but fails foTrueTypeOnly.
bool XcFontPassesOptions(BYTE charSet, BYTE pitchAndFamily, DWORD fontType, TXcFontComboOptions options) {
  if ((options & foAnsiOnly) && charSet != ANSI_CHARSET) return false;
  if ((options & foTrueTypeOnly) && !(fontType & TRUETYPE_FONTTYPE)) return false;
  if ((options & foFixedPitchOnly) && !(pitchAndFamily & FIXED_PITCH)) return false;
  if ((options & foOEMFontsOnly) && charSet != OEM_CHARSET) return false;
  if ((options & foNoOEMFonts) && charSet == OEM_CHARSET) return false;
  if ((options & foScalableOnly) && (fontType & RASTER_FONTTYPE)) return false;
  return true;
}

// Existing boxes are not refilled; the new source counts from their next reload.
void SetXcFontComboPrinterDC(TXcPrinterDCSource source) { PrinterSource() = std::move(source); }

LEXARO_CLASS_IMPL(TXcFontComboBox, TXcCustomComboBox) {}

TXcFontComboBox::TXcFontComboBox(TComponent* owner)
    : TXcCustomComboBox(owner), FTrueTypeGlyph(MakeGlyph('T')), FFixedGlyph(MakeGlyph('F')),
      FPrinterGlyph(MakeGlyph('P')) {
  SetStyle(csOwnerDrawFixed);
  SetAutoComplete(false);
  // Reads the TrueType glyph's height, so the glyphs have to exist before the constructor's body
  // runs.
  SetEntryHeight();
}

TXcFontComboBox::~TXcFontComboBox() = default;

// The box keeps ownership of the bitmap; an unknown name gives null, and case matters.
TBitmap* TXcFontComboBox::Glyph(const char* name) const {
  if (std::strcmp(name, "TTF_FONT") == 0) return FTrueTypeGlyph.get();
  if (std::strcmp(name, "PRN_FONT") == 0) return FPrinterGlyph.get();
  if (std::strcmp(name, "FIX_FONT") == 0) return FFixedGlyph.get();
  return nullptr;
}

void TXcFontComboBox::SetEntryHeight() {
  // Measuring on a small bitmap needs no window, so this also works in the constructor. A text
  // height of 16 gives rows of 17, while 10 gives 12, the glyph's height.
  TBitmap measure(1, 1);
  measure.Canvas()->SetFont(*Font());
  const int text = measure.Canvas()->TextHeight("Wg") + 1;
  SetItemHeight(std::max(text, FTrueTypeGlyph->Height()));
}

void TXcFontComboBox::OwnFontChanged() {
  TXcCustomComboBox::OwnFontChanged();
  SetEntryHeight();
  // A fixed owner-drawn combo box asks for its row height when its window is created, so an
  // existing window is rebuilt after the new height is set.
  if (HandleAllocated()) RecreateWnd();
}

void TXcFontComboBox::CreateWnd() { TXcCustomComboBox::CreateWnd(); }

void TXcFontComboBox::Loaded() {
  TXcCustomComboBox::Loaded();
  // The list is built once more here, when the stored properties have all been read.
  Reset();
}

void TXcFontComboBox::SetParent(TWinControl* parent) {
  TXcCustomComboBox::SetParent(parent);
  if (parent) SetFontName(Font()->Name());
}

void TXcFontComboBox::AddFonts(HDC dc) {
  TEnumState state{FOptions, Items()};
  // A null face name enumerates one font per family. The state may live on the stack because the
  // enumeration ends before the call returns.
  EnumFontsA(dc, nullptr, EnumFontProc, reinterpret_cast<LPARAM>(&state));
}

void TXcFontComboBox::ReloadFontList() {
  if (!HandleAllocated()) return;
  TStrings* items = Items();
  std::vector<std::pair<std::string, void*>> recent;
  // The recent rows are saved with their type flags before Clear would lose them. They return to
  // the front unfiltered, even if new options would now reject them.
  if (FMRUMode)
    for (int i = 0; i < FMRUCount && i < items->Count(); ++i) recent.emplace_back(items->Strings(i), items->Objects(i));
  items->BeginUpdate();
  items->Clear();
  if (FDevice == fdScreen || FDevice == fdBoth) {
    HDC dc = GetDC(nullptr);
    AddFonts(dc);
    ReleaseDC(nullptr, dc);
  }
  if (FDevice == fdPrinter || FDevice == fdBoth)
    if (HDC dc = PrinterDC()) AddFonts(dc);
  if (FMRUMode) {
    for (size_t i = 0; i < recent.size(); ++i) items->InsertObject(int(i), recent[i].first, recent[i].second);
    // The count is set to what was really saved, which may be less than before if the list was
    // shorter.
    FMRUCount = int(recent.size());
  }
  items->EndUpdate();
}

void TXcFontComboBox::Reset() {
  // ReloadFontList and SetFontName do nothing without a window, so one is created first. The
  // selected name is then kept aside, because clearing the list drops the selection.
  HandleNeeded();
  const std::string name = ItemIndex() >= 0 ? FontName() : std::string();
  ReloadFontList();
  SetFontName(name.empty() ? Font()->Name() : name);
}

// Tries the name itself, then its substitute. If neither is listed, foDisableVerify adds the name
// as a TrueType font; without that option the index stays -1 and nothing is selected. An empty
// list is loaded first, so the search has something to work on.
void TXcFontComboBox::SetFontName(const std::string& name) {
  if (!HandleAllocated() || name.empty()) return;
  TStrings* items = Items();
  if (items->Count() == 0) ReloadFontList();
  int at = IndexOfText(*items, name);
  if (at < 0) at = IndexOfText(*items, FontSubstitute(name));
  if (at < 0 && (FOptions & foDisableVerify)) at = items->AddObject(name, TypeObject(TRUETYPE_FONTTYPE));
  SetItemIndex(at);
}

void TXcFontComboBox::SetOptions(TXcFontComboOptions v) {
  // The preview wins over WYSIWYG. Dropping the flag before the comparison makes setting both
  // equal to setting the preview alone, with no needless reload.
  if (v & foPreviewFont) v &= ~foWysiWyg;
  if (v == FOptions) return;
  FOptions = v;
  // The mode has to change before Reset, since the reload consults it to decide whether the
  // leading rows are kept.
  SetMRUMode((v & foMRU) != 0);
  Reset();
}

void TXcFontComboBox::SetDevice(TFontDialogDevice v) {
  if (v == FDevice) return;
  FDevice = v;
  Reset();
}

void TXcFontComboBox::SetUseImages(bool v) {
  if (v == FUseImages) return;
  FUseImages = v;
  Invalidate();
}

void TXcFontComboBox::SetSorted(bool v) {
  // Sorting would scatter the recent rows, which are recognised by position alone.
  if (FMRUMode) v = false;
  if (v == Sorted()) return;
  // Sorting moves the rows, so the selection is carried over by name and not by index.
  const std::string name = FontName();
  TXcCustomComboBox::SetSorted(v);
  if (HandleAllocated()) SetFontName(name);
}

void TXcFontComboBox::SetMRUMode(bool on) {
  if (on == FMRUMode) return;
  if (!on) {
    // Row 0 is deleted once per recent font, since the rest move up each time. The count reaches
    // zero even if the list has been emptied already.
    for (; FMRUCount > 0; --FMRUCount)
      if (Items()->Count() > 0) Items()->Delete(0);
  } else {
    TXcCustomComboBox::SetSorted(false);
  }
  FMRUMode = on;
}

void TXcFontComboBox::SetMaxMRUCount(int v) {
  if (v == FMaxMRUCount) return;
  FMaxMRUCount = v;
  if (v > 0 && FMRUCount > 0) {
    while (FMRUCount > v) {
      Items()->Delete(0);
      --FMRUCount;
    }
    // The deletions shifted the rows, so the selection is found again by text, with row 0 as the
    // fallback. A maximum of 0 means no limit in AddToMRU and removes nothing here.
    const int at = IndexOfText(*Items(), Text());
    SetItemIndex(at >= 0 ? at : 0);
  }
}

int TXcFontComboBox::DroppedDownWidth() {
  // The dropped width is kept by the window, not by this object, so a window must exist before it
  // can be asked.
  HandleNeeded();
  return int(SendMessageW(Handle(), CB_GETDROPPEDWIDTH, 0, 0));
}

void TXcFontComboBox::SetDroppedDownWidth(int v) {
  HandleNeeded();
  SendMessageW(Handle(), CB_SETDROPPEDWIDTH, WPARAM(v), 0);
}

// Returns the row the caller should select. Below the limit, a font already among the recent rows
// just gives its row, while any other text is put at row 0 and counted.
int TXcFontComboBox::AddToMRU() {
  TStrings* items = Items();
  if (FMaxMRUCount != 0 && FMRUCount >= FMaxMRUCount) {
    const int sel = ItemIndex();
    if (FMRUCount > 0 && sel >= 1) {
      items->SetObjects(0, items->Objects(sel));
      items->Put(0, items->Strings(sel));
      return 0;
    }
    return sel;
  }
  const std::string text = Text();
  const int found = IndexOfText(*items, text);
  // Recent rows come first, so a match at or after FMRUCount has no recent copy yet. With
  // FMRUCount 2 and a match at row 7, the copy goes to row 0, the original moves to row 8 and the
  // count becomes 3.
  if (found >= FMRUCount) {
    const std::string name = items->Strings(found);
    items->InsertObject(0, name, items->Objects(found));
  } else if (found < 0) {
    items->InsertObject(0, text, TypeObject(TRUETYPE_FONTTYPE));
  } else {
    return found;
  }
  ++FMRUCount;
  return 0;
}

void TXcFontComboBox::CloseUp() {
  TXcCustomComboBox::CloseUp();
  if (!FMRUMode) return;
  // The text is taken before AddToMRU because an insertion shifts the rows; the search afterwards
  // finds the recent copy first.
  const std::string text = Text();
  AddToMRU();
  const int at = IndexOfText(*Items(), text);
  if (at >= 0) SetItemIndex(at);
}

void TXcFontComboBox::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  case WM_LBUTTONDOWN:
  case WM_RBUTTONDOWN: FMouseReleased = false; break;
  case WM_LBUTTONUP:
  case WM_RBUTTONUP: FMouseReleased = true; break;
  case CN_COMMAND:
    // This covers a selection changed while the list is closed; with the list open, CloseUp does
    // the adding. The inherited handler runs first, so it sees the selection before rows are
    // inserted.
    if (HIWORD(msg.WParam) == CBN_SELCHANGE && FMRUMode && FMouseReleased && !DroppedDown()) {
      TXcCustomComboBox::HandleMessage(msg);
      SetItemIndex(AddToMRU());
      return;
    }
    break;
  case WM_KEYDOWN:
    // GetKeyState is negative while a key is down, so this takes Enter without Shift, Alt or Ctrl.
    // The key is used up here and does not reach the inherited handler.
    if (msg.WParam == VK_RETURN && FMRUMode && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_MENU) >= 0 &&
        GetKeyState(VK_CONTROL) >= 0) {
      SetItemIndex(AddToMRU());
      return;
    }
    break;
  }
  TXcCustomComboBox::HandleMessage(msg);
}

// The handler may replace the sample text and overrule the decision either way; without one, the
// width test in DrawItem stands.
void TXcFontComboBox::DecidePreview(const std::string& fontName, std::string& previewText, int textWidth,
                                    bool& drawPreview) {
  if (OnDrawPreviewEvent) OnDrawPreviewEvent(this, fontName, previewText, textWidth, drawPreview);
}

void TXcFontComboBox::DrawItem(int index, const TRect& rect, TOwnerDrawState state) {
  TCanvas* c = Canvas();
  c->SetFont(*Font());
  c->Brush()->SetColor(Color());
  if (index < 0 || index >= Items()->Count()) {
    c->FillRect(rect);
    return;
  }
  const bool selected = (state & odSelected) != 0;
  const std::string name = Items()->Strings(index);
  const DWORD type = ObjectType(Items()->Objects(index));
  // The name and the sample may each switch the canvas font, so the row's own font is remembered
  // and put back before the end.
  const std::string ownFont = c->Font()->Name();
  c->FillRect(rect);
  TRect r = rect;
  r.Top += 1;

  TBitmap* glyph = nullptr;
  if (FUseImages)
    glyph = (type & TRUETYPE_FONTTYPE) ? FTrueTypeGlyph.get()
            : (type & DEVICE_FONTTYPE) ? FPrinterGlyph.get()
                                       : FFixedGlyph.get();
  // Without a glyph 4 pixels are reserved, so the name's box starts 10 pixels in, against 18 with
  // a 12 pixel glyph.
  const int glyphWidth = glyph ? glyph->Width() : 4;
  if (glyph) c->Draw(r.Left + 2, r.Top + (r.Bottom - r.Top - glyph->Height()) / 2, glyph);
  r.Left += glyphWidth + 6;

  if (selected) {
    c->Brush()->SetColor(FHiliteColor);
    c->Font()->SetColor(FHiliteText);
  }
  // The font must be switched before the name is measured, or the box below would have the width
  // of another font.
  if ((FOptions & foWysiWyg) && !(FOptions & foPreviewFont)) c->Font()->SetName(name);
  const int nameWidth = c->TextWidth(name);
  // Without a preview the highlight covers just the name and 6 more pixels; with one it runs to
  // the row's right edge, behind the sample.
  if (!(FOptions & foPreviewFont)) r.Right = std::min(r.Right, r.Left + nameWidth + 6);
  c->FillRect(r);
  {
    RECT tr{r.Left + 2, r.Top, r.Right, r.Bottom};
    SetBkMode(c->Handle(), TRANSPARENT);
    DrawTextA(c->Handle(), name.c_str(), int(name.size()), &tr, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (FOptions & foPreviewFont) {
    c->Font()->SetName(name);
    std::string sample = PreviewSample;
    const int sampleWidth = c->TextWidth(sample);
    // With a 12 pixel glyph, an 80 pixel name and a 70 pixel sample the total is 12 + 80 + 36 + 70
    // = 198, so the sample is drawn by default from a client width of 199.
    const int total = glyphWidth + nameWidth + 36 + sampleWidth;
    bool draw = total < ClientWidth();
    DecidePreview(name, sample, total, draw);
    if (draw) {
      // The sample is right-aligned, leaving room for a vertical scroll bar and 8 pixels more.
      RECT pr{rect.Left, r.Top, ClientWidth() - GetSystemMetrics(SM_CXVSCROLL) - 8, r.Bottom};
      SetBkMode(c->Handle(), TRANSPARENT);
      DrawTextA(c->Handle(), sample.c_str(), int(sample.size()), &pr,
                DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
    }
  }
  c->Font()->SetName(ownFont);
  if (selected) c->DrawFocusRect(r);
  // The edit part shows a single row and gets no dividing lines.
  if (FMRUMode && !(state & odComboBoxEdit)) {
    c->Pen()->SetColor(clGray);
    if (FMRUCount > 0 && index == FMRUCount - 1) {
      c->MoveTo(0, rect.Bottom - 1);
      c->LineTo(ClientWidth(), rect.Bottom - 1);
    }
    // Completes a double line between recent and ordinary rows: with FMRUCount 3, row 2 draws near
    // its bottom and row 3 near its top. Row 0 is excepted, as with no recent fonts there is
    // nothing to divide.
    if (index == FMRUCount && index != 0) {
      c->MoveTo(0, rect.Top + 1);
      c->LineTo(ClientWidth(), rect.Top + 1);
    }
  }
}
