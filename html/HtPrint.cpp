// Printing: page ends found from the layout, the page loop shared by the
// printer and the recorder, the printer wrapper and the page recorder.
//
// A printed page is painted from its own layout of the document (a
// THtLayout made for the print width), so the viewer's layout, scroll
// place and selection stay as they are. Page ends are found before a page
// is painted, from what that layout knows of lines, pictures, rows and
// blocks; the page is then painted clipped to its end, so a line that
// starts the next page never shows half on this one.
#include "html/HtPrint.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "html/HtView.h"
#include "platform/gui/Application.h"
#include "platform/rtl/Format.h"

// ---- page ends ------------------------------------------------------------------------

// What the page-end walk needs of each list it walks, worked out once per
// layout: a long document has thousands of pages, and walking every line,
// node, row and cell of it for each page made page counting quadratic in
// the document's length. Each page now looks only at what reaches into it.
// Lists of items in their order are found through TRowSpans.
// A cell's sections: their spans, and the bottom of the content before each
// (what a page break element ends a page at).
struct THtPageEnds::TCellIndex {
  TRowSpans Spans;
  std::vector<int> BottomBefore;
};

// What must not be cut in a text section or among a table's rows: (top,
// height), by top.
struct THtPageEnds::TKeeps {
  std::vector<std::pair<int, int>> Items;
};

// A table's cells: their spans.
struct THtPageEnds::TTableIndex {
  TRowSpans Spans;
};

THtPageEnds::THtPageEnds(const THtLayout& layout) : FLayout(layout) {}
THtPageEnds::~THtPageEnds() = default;

namespace {
// Nothing reaches anywhere: an extent no page meets.
constexpr std::pair<int, int> Nowhere{INT_MAX, INT_MIN};
} // namespace

const THtPageEnds::TCellIndex& THtPageEnds::CellIndex(const TCellBasic& cell) {
  auto& slot = FCells[&cell];
  if (slot) return *slot;
  slot = std::make_unique<TCellIndex>();
  std::vector<std::pair<int, int>> extents;
  extents.reserve(static_cast<size_t>(cell.Sections.Count()));
  slot->BottomBefore.reserve(static_cast<size_t>(cell.Sections.Count()));
  int bottom = -1;
  for (const auto& owned : cell.Sections) {
    const TSectionBase* sb = owned.get();
    slot->BottomBefore.push_back(bottom);
    int top = 0, end = 0;
    if (dynamic_cast<const TPage*>(sb)) {
      // A page break matters only where the content before it ends.
      extents.push_back(bottom >= 0 ? std::pair<int, int>{bottom, bottom + 1} : Nowhere);
    } else {
      extents.push_back(FLayout.Extent(sb, top, end) ? std::pair<int, int>{top, end} : Nowhere);
    }
    bottom = ContentBottomAfter(sb, bottom);
  }
  slot->Spans.Build(extents);
  return *slot;
}

int THtPageEnds::ContentBottomAfter(const TSectionBase* sb, int bottom) const {
  if (auto* s = dynamic_cast<const TSection*>(sb)) {
    if (const TSectionBox* box = FLayout.BoxOf(s))
      if (!box->Lines.empty()) return box->Lines.back().Y + box->Lines.back().Height();
  } else if (auto* b = dynamic_cast<const TBlock*>(sb)) {
    if (const TBlockBox* box = FLayout.BoxOf(b))
      if (box->Placed && b->Positioning != 1 && b->FloatKind != ALeft && b->FloatKind != ARight)
        return box->Border.Bottom;
  } else if (auto* t = dynamic_cast<const ThtmlTable*>(sb)) {
    if (const TTableBox* box = FLayout.BoxOf(t)) return box->Y + box->Height;
  }
  return bottom;
}

const THtPageEnds::TKeeps& THtPageEnds::SectionKeeps(const TSection& s) {
  auto& slot = FKeeps[&s];
  if (slot) return *slot;
  slot = std::make_unique<TKeeps>();
  if (const TSectionBox* box = FLayout.BoxOf(&s)) {
    for (const LineRec& line : box->Lines)
      if (line.Count > 0) slot->Items.emplace_back(line.Y, line.Height());
    for (const TObjPlace& o : box->Objects)
      if (o.W > 0 && o.H > 0) slot->Items.emplace_back(o.Y, o.H);
  }
  std::stable_sort(slot->Items.begin(), slot->Items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return *slot;
}

const THtPageEnds::TKeeps& THtPageEnds::RowKeeps(const ThtmlTable& t, const TTableBox& box) {
  auto& slot = FKeeps[&t];
  if (slot) return *slot;
  slot = std::make_unique<TKeeps>();
  for (size_t r = 0; r < box.RowY.size() && r < box.RowH.size(); ++r) slot->Items.emplace_back(box.RowY[r], box.RowH[r]);
  std::stable_sort(slot->Items.begin(), slot->Items.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  return *slot;
}

const THtPageEnds::TTableIndex& THtPageEnds::TableIndex(const ThtmlTable& t, const TTableBox& box) {
  auto& slot = FTables[&t];
  if (slot) return *slot;
  slot = std::make_unique<TTableIndex>();
  std::vector<std::pair<int, int>> extents;
  extents.reserve(box.Cells.size());
  for (const auto& cp : box.Cells) {
    std::pair<int, int> e{cp.R.Top, cp.R.Bottom};
    if (cp.Cell && cp.Cell->Cell)
      for (const auto& owned : cp.Cell->Cell->Sections) {
        int top = 0, bottom = 0;
        if (dynamic_cast<const TPage*>(owned.get())) continue;
        if (FLayout.Extent(owned.get(), top, bottom)) e = {std::min(e.first, top), std::max(e.second, bottom)};
      }
    extents.push_back(e);
  }
  slot->Spans.Build(extents);
  return *slot;
}

namespace {

// Keeps whatever of keeps lies in [finder's top, end).
template <class Finder>
void KeepAll(Finder& f, const std::vector<std::pair<int, int>>& keeps) {
  // What starts above the page's top cannot move its end (it was cut by the
  // page before or ends above).
  auto it = std::lower_bound(keeps.begin(), keeps.end(), f.Top, [](const auto& k, int y) { return k.first < y; });
  for (; it != keeps.end() && it->first < f.End; ++it) f.Keep(it->first, it->second);
}

} // namespace

struct THtPageEnds::TFinder {
  THtPageEnds& Index;
  const THtLayout& Layout;
  int Top, Band, End;
  bool Content = false; // something was printed on the page before the current node

  // A page may end earlier, but never at or above its own top: otherwise
  // the next page would start where this one did, for ever.
  void EndAt(int y) {
    if (y > Top && y < End) End = y;
  }
  // Something of the given extent that must not be cut.
  void Keep(int y, int height) {
    if (y >= End || y + height <= Top) return;
    if (y + height <= End) {
      if (y >= Top) Content = true;
      return;
    }
    if (height < Band) EndAt(y);
  }

  void Cell(const TCellBasic& cell, int depth) {
    if (depth > THtLayout::MaxLayoutDepth) return;
    const TCellIndex& index = Index.CellIndex(cell);
    auto [from, to] = index.Spans.Within(Top, End);
    // A PAGE element ends the page where the content before it ended.
    int bottom = from < index.BottomBefore.size() ? index.BottomBefore[from] : -1;
    for (size_t i = from; i < to; ++i) {
      const TSectionBase* sb = cell.Sections[static_cast<int>(i)];
      // What lies wholly above or below the page cannot move its end.
      int extentTop = 0, extentBottom = 0;
      bool apart = dynamic_cast<const TPage*>(sb) == nullptr &&
                   (!Layout.Extent(sb, extentTop, extentBottom) || extentBottom <= Top || extentTop >= End);
      if (auto* s = dynamic_cast<const TSection*>(sb)) {
        if (!apart) KeepAll(*this, Index.SectionKeeps(*s).Items);
      } else if (auto* b = dynamic_cast<const TBlock*>(sb)) {
        if (!apart) Block(*b, depth + 1);
      } else if (auto* t = dynamic_cast<const ThtmlTable*>(sb)) {
        if (!apart) Table(*t, depth + 1);
      } else if (dynamic_cast<const TPage*>(sb)) {
        if (bottom > Top + 5 && bottom < End) EndAt(bottom);
      }
      bottom = Index.ContentBottomAfter(sb, bottom);
    }
  }

  void Block(const TBlock& b, int depth) {
    const TBlockBox* box = Layout.BoxOf(&b);
    if (!box || !box->Placed || b.DisplayNone) return;
    int top = box->Border.Top, bottom = box->Border.Bottom;
    bool inFlow = b.Positioning != 1;
    if (inFlow && top < End && bottom > Top) {
      if (b.PageBreakBefore && Content && top > Top) {
        EndAt(top);
        return;
      }
      if (b.AvoidBreakInside && top > Top && bottom > End && bottom - top <= Band) {
        EndAt(top);
        return;
      }
    }
    if (auto* tb = dynamic_cast<const TTableBlock*>(&b)) {
      if (tb->Table) Table(*tb->Table, depth + 1);
    } else if (b.MyCell) {
      Cell(*b.MyCell, depth);
    }
    if (inFlow && b.PageBreakAfter && bottom < End) EndAt(bottom);
  }

  void Table(const ThtmlTable& t, int depth) {
    const TTableBox* box = Layout.BoxOf(&t);
    if (!box || box->Y >= End || box->Y + box->Height <= Top) return;
    // A table that starts in the lowest third of the page and would fit
    // on a page of its own starts the next page.
    if (box->Y > Top + Band * 2 / 3 && box->Y + box->Height > End && box->Height < Band) {
      EndAt(box->Y);
      return;
    }
    KeepAll(*this, Index.RowKeeps(t, *box).Items);
    const TTableIndex& index = Index.TableIndex(t, *box);
    auto [from, to] = index.Spans.Within(Top, End);
    for (size_t i = from; i < to; ++i) {
      const auto& cp = box->Cells[i];
      if (cp.Cell && cp.Cell->Cell && cp.R.Top < End) Cell(*cp.Cell->Cell, depth + 1);
    }
  }
};

int THtPageEnds::Next(int top, int bandHeight) {
  bandHeight = std::max(bandHeight, 1);
  TFinder finder{*this, FLayout, top, bandHeight, top + bandHeight};
  // An end moved up for one cell may now cut a line of a cell walked
  // before it: walk again until the end stays (it only ever moves up).
  for (int pass = 0; pass < 64; ++pass) {
    int before = finder.End;
    finder.Content = false;
    finder.Cell(FLayout.Document(), 0);
    if (finder.End == before) break;
  }
  return std::max(finder.End, top + 1);
}

int PrintedPageEnd(const THtLayout& layout, int top, int bandHeight) {
  // The indexes stay with the layout, so that page after page costs what
  // the page needs, not the document's length again.
  std::shared_ptr<THtPageEnds>& ends = layout.KeptPageEnds();
  if (!ends) ends = std::make_shared<THtPageEnds>(layout);
  return ends->Next(top, bandHeight);
}

std::vector<int> PrintedPageStarts(const THtLayout& layout, int docHeight, int bandHeight) {
  THtPageEnds ends(layout);
  std::vector<int> starts;
  int top = 0;
  do {
    starts.push_back(top);
    top = ends.Next(top, bandHeight);
  } while (top < docHeight && static_cast<int>(starts.size()) < MaxPrintedPages);
  return starts;
}

// ---- geometry -------------------------------------------------------------------------

THtPageGeometry ComputePageGeometry(int pixX, int pixY, int offsetX, int offsetY, int physicalWidth,
                                    int physicalHeight, int pageWidth, int pageHeight, const double margins[4],
                                    double printScale, int screenPpi) {
  THtPageGeometry g;
  g.PixX = pixX > 0 ? pixX : 96;
  g.PixY = pixY > 0 ? pixY : 96;
  double scale = std::clamp(std::isfinite(printScale) ? printScale : 1.0, 0.25, 4.0);
  g.N = std::max(1, static_cast<int>(std::lround((screenPpi > 0 ? screenPpi : 96) * scale)));
  int rightGap = std::max(0, physicalWidth - pageWidth - offsetX);
  int bottomGap = std::max(0, physicalHeight - pageHeight - offsetY);
  auto dev = [](double cm, int pix) {
    double v = std::isfinite(cm) ? std::clamp(cm, 0.0, 1000.0) / 2.54 * pix : 0.0;
    return static_cast<int>(v);
  };
  g.LeftDev = dev(margins[0], g.PixX) - offsetX;
  int rightDev = dev(margins[1], g.PixX) - rightGap;
  g.TopDev = dev(margins[2], g.PixY) - offsetY;
  int bottomDev = dev(margins[3], g.PixY) - bottomGap;
  g.WidthDev = pageWidth - rightDev - g.LeftDev;
  g.HeightDev = pageHeight - g.TopDev - bottomDev;
  if (g.WidthDev < 1 || g.HeightDev < 1) throw EPrinter("The print margins leave no room on the page");
  g.LM = MulDiv(g.LeftDev, g.N, g.PixX);
  g.W = std::max(1, MulDiv(g.WidthDev, g.N, g.PixX));
  g.TM = MulDiv(g.TopDev, g.N, g.PixY);
  g.H = std::max(1, MulDiv(g.HeightDev, g.N, g.PixY));
  g.PageH = MulDiv(pageHeight, g.N, g.PixY);
  g.PageW = MulDiv(pageWidth, g.N, g.PixX);
  return g;
}

void SetPrintMapping(HDC dc, const THtPageGeometry& g) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, g.N, g.N, nullptr);
  SetViewportExtEx(dc, g.PixX, g.PixY, nullptr);
  SetWindowOrgEx(dc, 0, 0, nullptr);
}

namespace {

// The document reads as being printed while a page paints (frames take
// their printed colours); the run is synchronous, so the shown page never
// sees the state.
class TPrintingState {
public:
  explicit TPrintingState(const THtLayout& layout)
      : FDoc(layout.Document()), FSaved{FDoc.Printing, FDoc.PrintTableBackground, FDoc.PrintMonochromeBlack} {
    FDoc.Printing = true;
    FDoc.PrintTableBackground = layout.PrintTableBackground;
    FDoc.PrintMonochromeBlack = layout.PrintMonochromeBlack;
  }
  ~TPrintingState() {
    FDoc.Printing = FSaved[0];
    FDoc.PrintTableBackground = FSaved[1];
    FDoc.PrintMonochromeBlack = FSaved[2];
  }
  TPrintingState(const TPrintingState&) = delete;
  TPrintingState& operator=(const TPrintingState&) = delete;

private:
  TSectionList& FDoc;
  bool FSaved[3];
};

} // namespace

// One page: the band of the document from top to end at the content's
// place, clipped so that nothing of the next page shows.
void PaintPrintedPage(HDC dc, THtLayout& layout, const THtPageGeometry& g, int top, int end) {
  TPrintingState printing(layout);
  SetPrintMapping(dc, g);
  int saved = SaveDC(dc);
  int height = end - top;
  IntersectClipRect(dc, g.LM, g.TM, g.LM + g.W + 1, g.TM + height);
  layout.Paint(dc, TRect(g.LM, g.TM, g.LM + g.W, g.TM + height), top - g.TM, -g.LM);
  RestoreDC(dc, saved);
}

namespace {

// The host's header (the top margin) and footer (below the content).
void PaintHeaderAndFooter(THtmlView& view, TCanvas& canvas, const THtPageGeometry& g, int page, bool& stop) {
  HDC dc = canvas.Handle();
  SetPrintMapping(dc, g);
  UINT align = GetTextAlign(dc);
  SetTextAlign(dc, TA_LEFT | TA_TOP);
  if (view.OnPrintHeader) {
    SetWindowOrgEx(dc, 0, 0, nullptr);
    view.OnPrintHeader(&view, canvas, page, g.PageW, g.TM, stop);
  }
  if (view.OnPrintFooter) {
    SetWindowOrgEx(dc, 0, -(g.TM + g.H), nullptr);
    view.OnPrintFooter(&view, canvas, page, g.PageW, g.PageH - (g.TM + g.H), stop);
  }
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetTextAlign(dc, align);
}

// The viewer's print options on the copy of the document that goes on paper.
void TakePrintOptions(THtLayout& copy, ThtOptions options) {
  copy.Printing = true;
  copy.PrintTableBackground = (options & htPrintTableBackground) != 0;
  copy.PrintMonochromeBlack = (options & htPrintMonochromeBlack) != 0;
}

// Lays copy out for g and walks its pages from the first, page holding
// the number of the one at hand: paint(top, end, stop) puts it out (stop
// ends the run after it), and between two pages nextPage() starts the next
// one or, returning false, ends the run. The end of the document and the
// page limit end it too.
template <class Paint, class NextPage>
void WalkPrintedPages(THtLayout& copy, const THtPageGeometry& g, int& page, Paint paint, NextPage nextPage) {
  int maxWidth = 0;
  int docHeight = copy.LayOut(g.W, maxWidth, g.H);
  Application->ProcessMessages();
  THtPageEnds ends(copy);
  for (int top = 0;;) {
    int end = ends.Next(top, g.H);
    bool stop = false;
    paint(top, end, stop);
    top = end;
    Application->ProcessMessages();
    if (stop || top >= docHeight || page >= MaxPrintedPages || !nextPage()) return;
    ++page;
  }
}

} // namespace

void THtmlView::SetPrintScale(double v) {
  if (std::isfinite(v)) FPrintScale = std::clamp(v, 0.25, 4.0);
}

void THtmlView::Print(int fromPage, int toPage) {
  FPrintPage = 0;
  if (FProcessing || FDocument->Sections.Count() == 0) return;
  TProcessingRun run(FProcessing);
  THtLayout copy(*FDocument);
  TakePrintOptions(copy, FHtOptions);
  THtPrinter printer;
  THtPrinter* previous = SetCurrentPrinter(&printer);
  FPrintPage = 1;
  bool printed = false; // a wanted page was begun
  auto finish = [&] {
    if (printer.IsPrinting()) {
      // A document that ended before the first wanted page prints nothing.
      if (!printed) printer.Abort();
      else printer.EndDoc();
    }
    --FPrintPage;
    SetCurrentPrinter(previous);
  };
  try {
    if (!FPageTitle.empty()) printer.SetJobTitle(FPageTitle);
    printer.BeginDoc();
    HDC dc = printer.Handle();
    double margins[4] = {FPrintMarginLeft, FPrintMarginRight, FPrintMarginTop, FPrintMarginBottom};
    THtPageGeometry g = ComputePageGeometry(
        GetDeviceCaps(dc, LOGPIXELSX), GetDeviceCaps(dc, LOGPIXELSY), GetDeviceCaps(dc, PHYSICALOFFSETX),
        GetDeviceCaps(dc, PHYSICALOFFSETY), GetDeviceCaps(dc, PHYSICALWIDTH), GetDeviceCaps(dc, PHYSICALHEIGHT),
        printer.PageWidth(), printer.PageHeight(), margins, FPrintScale, HtMeasurer().PixelsPerInch());
    if (toPage >= 1) {
      WalkPrintedPages(
          copy, g, FPrintPage,
          [&](int top, int end, bool& stop) {
            if (FPrintPage < fromPage) return;
            printed = true;
            TCanvas& canvas = *printer.Canvas();
            PaintPrintedPage(canvas.Handle(), copy, g, top, end);
            PaintHeaderAndFooter(*this, canvas, g, FPrintPage, stop);
          },
          [&] {
            if (FPrintPage >= toPage) return false;
            if (FPrintPage >= fromPage) printer.NewPage();
            return true;
          });
      ++FPrintPage; // one past the last page, as finish counts
    }
  } catch (...) {
    try {
      finish();
    } catch (...) {
      // The first failure is the one worth reporting.
    }
    throw;
  }
  finish();
}

int THtmlView::PrintToRecorder(THtMetaPrinter& recorder, bool countOnly) {
  FPrintPage = 0;
  if (FProcessing || FDocument->Sections.Count() == 0) return 0;
  TProcessingRun run(FProcessing);
  THtLayout copy(*FDocument);
  TakePrintOptions(copy, FHtOptions);
  FPrintPage = 1;
  try {
    recorder.BeginDoc();
    double margins[4] = {FPrintMarginLeft, FPrintMarginRight, FPrintMarginTop, FPrintMarginBottom};
    THtPageGeometry g = ComputePageGeometry(recorder.PixelsX(), recorder.PixelsY(), recorder.OffsetX(),
                                            recorder.OffsetY(), recorder.PaperWidth(), recorder.PaperHeight(),
                                            recorder.PageWidth(), recorder.PageHeight(), margins, FPrintScale,
                                            HtMeasurer().PixelsPerInch());
    WalkPrintedPages(
        copy, g, FPrintPage,
        [&](int top, int end, bool& stop) {
          TCanvas& canvas = *recorder.Canvas();
          // A count needs the page ends only; nothing is drawn.
          if (!countOnly) PaintPrintedPage(canvas.Handle(), copy, g, top, end);
          PaintHeaderAndFooter(*this, canvas, g, FPrintPage, stop);
        },
        [&] {
          recorder.NewPage();
          return true;
        });
    recorder.EndDoc();
  } catch (...) {
    if (recorder.Recording()) {
      try {
        recorder.EndDoc();
      } catch (...) {
        // The first failure is the one worth reporting.
      }
    }
    FPrintPage = std::max(0, FPrintPage - 1);
    throw;
  }
  return FPrintPage;
}

int THtmlView::PrintedPageCount() {
  auto recorder = std::make_unique<THtMetaPrinter>(nullptr);
  PrintToRecorder(*recorder, true);
  return recorder->PageCount();
}

// ---- THtPrinter -------------------------------------------------------------------------

THtPrinter::~THtPrinter() {
  try {
    if (FIsPrinting) EndDoc();
  } catch (...) {
    // A job that cannot be ended is dropped with the printer's context.
  }
}

void THtPrinter::CheckPrinting(bool value) const {
  if (FIsPrinting == value) return;
  if (value) throw EPrinter("Printer is not currently printing");
  throw EPrinter("Printing in progress");
}

void THtPrinter::BeginDoc() {
  CheckPrinting(false);
  TPrinter* p = Printer();
  p->SetTitle(FJobTitle.substr(0, 31));
  p->BeginDoc();
  FIsPrinting = true;
  FIsAborted = false;
  FPageNo = 1;
}

void THtPrinter::NewPage() {
  CheckPrinting(true);
  Printer()->NewPage();
  ++FPageNo;
}

void THtPrinter::EndDoc() {
  CheckPrinting(true);
  FIsPrinting = false;
  FPageNo = 0;
  bool aborted = FIsAborted;
  FIsAborted = false;
  if (!aborted && Printer()->Printing()) Printer()->EndDoc();
}

void THtPrinter::Abort() {
  CheckPrinting(true);
  if (Printer()->Printing()) Printer()->Abort();
  FIsAborted = true;
  EndDoc();
}

TCanvas* THtPrinter::Canvas() { return Printer()->Canvas(); }
HDC THtPrinter::Handle() { return Printer()->Handle(); }
int THtPrinter::PageHeight() { return Printer()->PageHeight(); }
int THtPrinter::PageWidth() { return Printer()->PageWidth(); }

namespace {
THtPrinter*& CurrentPrinterSlot() {
  static THtPrinter* current = nullptr;
  return current;
}
std::unique_ptr<THtPrinter>& OwnCurrentPrinter() {
  static std::unique_ptr<THtPrinter> own;
  return own;
}
} // namespace

THtPrinter* GetCurrentPrinter() {
  THtPrinter*& current = CurrentPrinterSlot();
  if (!current) {
    OwnCurrentPrinter() = std::make_unique<THtPrinter>();
    current = OwnCurrentPrinter().get();
  }
  return current;
}

THtPrinter* SetCurrentPrinter(THtPrinter* p) {
  THtPrinter* previous = CurrentPrinterSlot();
  CurrentPrinterSlot() = p;
  return previous;
}

// ---- THtMetaPrinter -------------------------------------------------------------------------

LEXARO_CLASS_IMPL(THtMetaPrinter, TComponent) {}

THtMetaPrinter::THtMetaPrinter(TComponent* owner) : TComponent(owner) {}

THtMetaPrinter::~THtMetaPrinter() { FreeMetaFiles(); }

void THtMetaPrinter::BeginDoc() {
  TPrinter* p = Printer();
  if (p->Printers().empty()) throw Exception("Printer not available");
  FRecording = true;
  FreeMetaFiles();
  FPrinterHandle = p->Handle();
  FPixelsX = GetDeviceCaps(FPrinterHandle, LOGPIXELSX);
  FPixelsY = GetDeviceCaps(FPrinterHandle, LOGPIXELSY);
  FPaperWidth = GetDeviceCaps(FPrinterHandle, PHYSICALWIDTH);
  FPaperHeight = GetDeviceCaps(FPrinterHandle, PHYSICALHEIGHT);
  FOffsetX = GetDeviceCaps(FPrinterHandle, PHYSICALOFFSETX);
  FOffsetY = GetDeviceCaps(FPrinterHandle, PHYSICALOFFSETY);
  FPageHeight = p->PageHeight();
  FPageWidth = p->PageWidth();
  NewPage();
}

void THtMetaPrinter::NewPage() {
  bool first = FPages.empty();
  auto page = std::make_unique<TMetafile>();
  // The frame is the paper, so that a page plays back at its own size.
  int paperW = std::max(FPaperWidth, FPageWidth), paperH = std::max(FPaperHeight, FPageHeight);
  int ppiX = FPixelsX > 0 ? FPixelsX : 96, ppiY = FPixelsY > 0 ? FPixelsY : 96;
  page->SetMMWidth(MulDiv(std::max(paperW, 1), 2540, ppiX));
  page->SetMMHeight(MulDiv(std::max(paperH, 1), 2540, ppiY));
  auto canvas = std::make_unique<TMetafileCanvas>(page.get(), FPrinterHandle);
  canvas->Brush()->SetColor(clWhite);
  canvas->Brush()->SetStyle(bsSolid);
  canvas->FillRect(TRect(0, 0, paperW, paperH));
  if (first) {
    canvas->Font()->SetPixelsPerInch(HtMeasurer().PixelsPerInch());
    canvas->Font()->SetName("Arial");
    canvas->Font()->SetSize(10);
    canvas->Brush()->SetStyle(bsClear);
  }
  FPages.push_back(std::move(page));
  // Freeing the previous canvas completes the previous page.
  FPageCanvas = std::move(canvas);
  FPageUsed = false;
  if (OnPageEvent) {
    bool stop = false;
    OnPageEvent(this, PageCount(), stop);
  }
}

TCanvas* THtMetaPrinter::Canvas() {
  FPageUsed = true;
  return FPageCanvas.get();
}

void THtMetaPrinter::EndDoc() {
  FRecording = false;
  FPageCanvas.reset();
  FPrinterHandle = nullptr;
  if (!FPageUsed && !FPages.empty()) FPages.pop_back();
}

TMetafile* THtMetaPrinter::MetaFile(int index) const {
  if (index < 0 || index >= PageCount()) throw EListError(Format("List index out of bounds (%d)", {index}));
  return FPages[static_cast<size_t>(index)].get();
}

void THtMetaPrinter::FreeMetaFiles() {
  FPageCanvas.reset();
  FPages.clear();
}
