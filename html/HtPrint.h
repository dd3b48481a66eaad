// Printing a document: the page breaks a printed page must respect, the
// printer the engine prints through (THtPrinter, over the program's
// printer and its canvas), and the page recorder (THtMetaPrinter) that
// records each page as a metafile for page counting and previews. The
// viewer's Print, PrintToRecorder and PrintedPageCount drive them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "html/HtLayout.h"
#include "platform/gui/Component.h"
#include "platform/gui/Metafiles.h"
#include "platform/gui/Printers.h"

// The document Y at which a printed page that starts at top, with room for
// bandHeight, must end so that no text line, picture, table row or
// "avoid" block is cut, and so that page-break-before/after and tables
// starting in the lowest third of the page are honoured. The answer always
// lies below top (a page always advances) and never below top + bandHeight.
// Its indexes are kept with the layout until the layout changes: asked page
// after page, it costs what THtPageEnds::Next costs.
int PrintedPageEnd(const THtLayout& layout, int top, int bandHeight);

// The starts of the printed pages of a laid-out document whose height is
// docHeight: the first is 0, each next one the end of the page before.
// A document ending exactly at a page end has no blank page after it. At
// most MaxPrintedPages pages.
std::vector<int> PrintedPageStarts(const THtLayout& layout, int docHeight, int bandHeight);
constexpr int MaxPrintedPages = 10000;

// PrintedPageEnd for page after page of one layout: what each page must
// look at is found from indexes made once, so a document's page ends cost
// time in proportion to its length. The layout must stay as it is.
class THtPageEnds {
public:
  explicit THtPageEnds(const THtLayout& layout);
  ~THtPageEnds();
  THtPageEnds(const THtPageEnds&) = delete;
  THtPageEnds& operator=(const THtPageEnds&) = delete;
  // PrintedPageEnd(layout, top, bandHeight).
  int Next(int top, int bandHeight);

private:
  struct TCellIndex;
  struct TKeeps;
  struct TTableIndex;
  struct TFinder;
  const TCellIndex& CellIndex(const TCellBasic& cell);
  const TKeeps& SectionKeeps(const TSection& s);
  const TKeeps& RowKeeps(const ThtmlTable& t, const TTableBox& box);
  const TTableIndex& TableIndex(const ThtmlTable& t, const TTableBox& box);
  // The bottom of the content once sb is passed (bottom when sb has none).
  int ContentBottomAfter(const TSectionBase* sb, int bottom) const;

  const THtLayout& FLayout;
  std::unordered_map<const TCellBasic*, std::unique_ptr<TCellIndex>> FCells;
  std::unordered_map<const void*, std::unique_ptr<TKeeps>> FKeeps;
  std::unordered_map<const ThtmlTable*, std::unique_ptr<TTableIndex>> FTables;
};

// Where a page's content goes, in layout units (one unit is 1/N inch on
// paper) and device pixels, from the device's figures and the margins.
struct THtPageGeometry {
  int N = 96, PixX = 96, PixY = 96;
  int LeftDev = 0, TopDev = 0, WidthDev = 0, HeightDev = 0;
  int LM = 0, W = 0, TM = 0, H = 0, PageW = 0, PageH = 0;
};
// margins: left, right, top, bottom in centimetres; screenPpi the layout's
// pixels per inch; physical sizes and offsets as the device reports them.
THtPageGeometry ComputePageGeometry(int pixX, int pixY, int offsetX, int offsetY, int physicalWidth,
                                    int physicalHeight, int pageWidth, int pageHeight, const double margins[4],
                                    double printScale, int screenPpi);
// Sets dc's mapping so that geometry's layout units land on its pixels.
void SetPrintMapping(HDC dc, const THtPageGeometry& g);
// Paints the printed page of layout from top to end at the content's place
// on dc, clipped so that nothing of the next page shows, as the viewer's
// print loop does.
void PaintPrintedPage(HDC dc, THtLayout& layout, const THtPageGeometry& g, int top, int end);

// The engine's printer: a job on the program's printer (or its page sink).
class THtPrinter {
public:
  THtPrinter() = default;
  ~THtPrinter();
  THtPrinter(const THtPrinter&) = delete;
  THtPrinter& operator=(const THtPrinter&) = delete;

  // The document name the spooler shows; at most 31 characters are used.
  const std::string& JobTitle() const { return FJobTitle; }
  void SetJobTitle(const std::string& v) { FJobTitle = v; }
  bool IsPrinting() const { return FIsPrinting; }
  bool IsAborted() const { return FIsAborted; }
  // 1 after BeginDoc, counting pages; 0 when idle.
  int PageNo() const { return FPageNo; }

  // EPrinter "Printer is not currently printing" when a job is wanted and
  // none is open, "Printing in progress" when one is open and must not be.
  void CheckPrinting(bool value) const;
  void BeginDoc();
  void NewPage();
  void EndDoc();
  void Abort();
  // The printer's canvas; drawing on it outside a job raises EPrinter.
  TCanvas* Canvas();
  HDC Handle();
  int PageHeight();
  int PageWidth();

private:
  std::string FJobTitle;
  bool FIsPrinting = false, FIsAborted = false;
  int FPageNo = 0;
};

// The printer a running job's abort checks consult; made on first use.
THtPrinter* GetCurrentPrinter();
// Makes p the current printer; the previous one is returned.
THtPrinter* SetCurrentPrinter(THtPrinter* p);

enum TUnits { unInches, unCentimeters };
using TPageEvent = std::function<void(TObject* sender, int numPage, bool& stopPrinting)>;

// Records pages as metafiles measured against the program's printer.
class THtMetaPrinter : public TComponent {
  LEXARO_CLASS(THtMetaPrinter)

public:
  explicit THtMetaPrinter(TComponent* owner);
  ~THtMetaPrinter() override;

  // Exception "Printer not available" when the program has no printer.
  void BeginDoc();
  void NewPage();
  void EndDoc();
  // The page being recorded; handing it out marks the page as used.
  TCanvas* Canvas();
  int PageCount() const { return static_cast<int>(FPages.size()); }
  // EListError outside 0..PageCount-1.
  TMetafile* MetaFile(int index) const;
  void FreeMetaFiles();

  bool Recording() const { return FRecording; }
  int PixelsX() const { return FPixelsX; }
  int PixelsY() const { return FPixelsY; }
  int PaperWidth() const { return FPaperWidth; }
  int PaperHeight() const { return FPaperHeight; }
  int OffsetX() const { return FOffsetX; }
  int OffsetY() const { return FOffsetY; }
  int PageWidth() const { return FPageWidth; }
  int PageHeight() const { return FPageHeight; }
  HDC PrinterHandle() const { return FPrinterHandle; }

  TUnits Units() const { return FUnits; }
  void SetUnits(TUnits v) { FUnits = v; }
  TPageEvent OnPageEvent;

private:
  bool FRecording = false;
  std::vector<std::unique_ptr<TMetafile>> FPages;
  std::unique_ptr<TMetafileCanvas> FPageCanvas;
  int FPixelsX = 96, FPixelsY = 96, FPaperWidth = 0, FPaperHeight = 0, FOffsetX = 0, FOffsetY = 0;
  int FPageWidth = 0, FPageHeight = 0;
  bool FPageUsed = false;
  HDC FPrinterHandle = nullptr;
  TUnits FUnits = unInches;
};
