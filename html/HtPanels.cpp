// Host panels: made when the page is parsed, handed to the host to fill,
// sized by a share of the text width and a height ratio, placed by painting
// and printed through the host's picture of them or as a framed box.
#include "html/HtPanels.h"

#include <windows.h>

#include <cmath>
#include <cstdlib>

#include "html/HtBitmapPrinting.h"
#include "html/HtFrames.h"
#include "html/HtSymbols.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

LEXARO_CLASS_IMPL(ThvPanel, TPanel) {}

TPanelObj::TPanelObj(TSectionList* document, TAttributeList* attributes, int textPos) : Document(document) {
  TextPos = textPos;
  Panel = std::make_unique<ThvPanel>(nullptr);
  ThvPanel& p = *Panel;
  // Off screen until painting places it.
  p.SetBounds(-4000, -4000, 30, 20);
  p.SetBevelOuter(bvNone);
  p.SetBorderStyle(bsSingle);
  p.SetCtl3D(false);
  p.SetParentFont(false);
  p.SetColor(clWhite);
  if (document && document->PanelParent) p.SetParent(document->PanelParent);
  Align = ABottom;
  SpaceLeft = 3;
  SpaceTop = 0;
  if (attributes) {
    for (const auto& a : *attributes) {
      switch (a->Code) {
      case atNAME:
        Name = a->Value;
        try {
          p.SetName(a->Value);
        } catch (const std::exception&) {
          // A name the control does not take is passed to the host only.
        }
        break;
      case atSRC: Source = a->Value; break;
      case atALT: AltText = a->Value; break;
      case atALIGN: ReadAlign(a->Value); break;
      case atWIDTH:
        if (a->Value.find('%') != std::string::npos) {
          GivenWidth = std::clamp(a->NumericValue, 1, 100);
          WidthIsPercent = true;
        } else {
          GivenWidth = std::clamp(a->NumericValue, 0, MaxPixels);
          p.SetWidth(GivenWidth);
        }
        break;
      case atTYPE: Type = a->Value; break;
      case atHEIGHT: p.SetHeight(std::clamp(a->NumericValue, 0, MaxPixels)); break;
      case atHSPACE: SpaceLeft = std::min(40, std::abs(std::clamp(a->NumericValue, -MaxPixels, MaxPixels))); break;
      case atVSPACE: SpaceTop = std::min(40, std::abs(std::clamp(a->NumericValue, -MaxPixels, MaxPixels))); break;
      case atRATIO: {
        double r = 0;
        Ratio = TryStrToFloat(Trim(a->Value), r) && std::isfinite(r) ? r : 0;
        break;
      }
      default: break;
      }
    }
  }
  SpaceRight = SpaceLeft;
  SpaceBottom = SpaceTop;
  p.SetCaption("");
  if (document && document->OnPanelCreate) document->OnPanelCreate(document->Viewer, Name, Type, Source, Panel.get());
  FlowWidth = p.Width();
  FlowHeight = p.Height();
}

TPanelObj::TPanelObj(TSectionList* document, const TPanelObj& source) : Document(nullptr) {
  (void)document;
  CopyFloating(source);
  Panel = std::make_unique<ThvPanel>(nullptr);
  if (source.Panel) {
    Panel->SetBounds(source.Panel->Left(), source.Panel->Top(), source.Panel->Width(), source.Panel->Height());
    Panel->PanelShown = source.Panel->PanelShown;
    Panel->SetColor(source.Panel->Color());
  }
  GivenWidth = source.GivenWidth;
  WidthIsPercent = source.WidthIsPercent;
  Ratio = source.Ratio;
  AltText = source.AltText;
  SourcePanel = source.Panel.get();
  SourceViewer = source.Document ? source.Document->Viewer : source.SourceViewer;
  OnPanelPrint = source.Document ? source.Document->OnPanelPrint : source.OnPanelPrint;
}

TPanelObj::~TPanelObj() {
  try {
    if (Document && Document->OnPanelDestroy) Document->OnPanelDestroy(Document->Viewer, Panel.get());
  } catch (...) {
    // The host's failure does not keep the page from being cleared.
  }
}

void TPanelObj::Measure(TSectionList* document, const TFontObj* fontRun, int availableWidth) {
  (void)document, (void)fontRun;
  if (WidthIsPercent) {
    FlowWidth = static_cast<int>(static_cast<int64_t>(std::max(0, availableWidth)) * GivenWidth / 100);
    Panel->SetWidth(FlowWidth);
  }
  if (Ratio > 0) {
    // Halves go to the even neighbour.
    double h = std::nearbyint(FlowWidth * Ratio);
    FlowHeight = static_cast<int>(std::clamp(h, 0.0, static_cast<double>(MaxPixels)));
    Panel->SetHeight(FlowHeight);
  }
}

void TPanelObj::PlaceAt(int x, int y) {
  ShownByPaint = true;
  if (!Panel->PanelShown) {
    if (Panel->Visible() && Panel->Left() != -4000) Panel->SetBounds(-4000, -4000, Panel->Width(), Panel->Height());
    return;
  }
  if (Panel->Left() != x || Panel->Top() != y) Panel->SetBounds(x, y, Panel->Width(), Panel->Height());
}

void TPanelObj::PrintAt(HDC dc, int x, int y) {
  TCanvas canvas;
  canvas.SetHandle(dc);
  try {
    PrintAt(canvas, x, y);
  } catch (...) {
    // The host's failure leaves the panel out of the page, not the page.
  }
  canvas.SetHandle(nullptr);
}

void TPanelObj::PrintAt(TCanvas& canvas, int x, int y) {
  if (!Panel->PanelShown) return;
  // A panel of the shown document prints through its own document's handler.
  const TPanelPrintEvent& handler = OnPanelPrint || !Document ? OnPanelPrint : Document->OnPanelPrint;
  if (handler) {
    TBitmap bitmap(std::max(1, FlowWidth), std::max(1, FlowHeight), pf24bit);
    handler(SourceViewer ? SourceViewer : (Document ? Document->Viewer : nullptr),
            SourcePanel ? SourcePanel : Panel.get(), &bitmap);
    PrintStretchedBitmap(canvas, x, y, bitmap.Handle(), FlowHeight, FlowWidth);
    return;
  }
  HDC dc = canvas.Handle();
  int saved = SaveDC(dc);
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Panel->Color()) & 0xFFFFFF));
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  Rectangle(dc, x, y, x + FlowWidth, y + FlowHeight);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(0, 0, 0));
  WrapTextInRect(dc, x + 15, y + 15, AnsiToWide(AltText), x + FlowWidth - 15, y + FlowHeight - 15);
  RestoreDC(dc, saved);
  DeleteObject(pen);
  DeleteObject(brush);
}
