// Printing a bug report on the device the reporter is handed, or on a
// printer the system's print dialog gives.
#include "crashreport/ZorPrint.h"

#include <windows.h>
#include <commdlg.h>

#include <algorithm>
#include <atomic>

#include "crashreport/ZorExcept.h"
#include "crashreport/ZorSettings.h"
#include "platform/gui/SystemApi.h"

namespace {

// A printer chosen in the system's print dialog, printed on with the
// system's job calls.
class TSystemPrinter : public TBugReportPrinter {
public:
  bool Choose(void* ownerWindow) override {
    Free();
    PRINTDLGA pd{};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = static_cast<HWND>(ownerWindow);
    // A device context, no selection, no page numbers, no warning, print to
    // file hidden and disabled, no network button, the printer's own copies.
    pd.Flags = 0x34018C;
    const auto print = ComDlg32Api().PrintDlgA;
    if (!print || !print(&pd)) return false;
    if (pd.hDevMode) GlobalFree(pd.hDevMode);
    if (pd.hDevNames) GlobalFree(pd.hDevNames);
    FDC = pd.hDC;
    return FDC != nullptr;
  }
  void* BeginDoc(const std::string& title, TPrintGeometry& page) override {
    if (!FDC) return nullptr;
    page = PrintGeometryOf(FDC);
    DOCINFOA doc{};
    doc.cbSize = sizeof(doc);
    doc.lpszDocName = title.c_str();
    if (StartDocA(FDC, &doc) <= 0) return nullptr;
    if (StartPage(FDC) <= 0) {
      ::AbortDoc(FDC);
      return nullptr;
    }
    return FDC;
  }
  void* NewPage() override {
    if (::EndPage(FDC) <= 0 || StartPage(FDC) <= 0) return nullptr;
    return FDC;
  }
  bool EndDoc() override {
    const bool done = ::EndPage(FDC) > 0 && ::EndDoc(FDC) > 0;
    Free();
    return done;
  }
  void AbortDoc() override {
    if (FDC) ::AbortDoc(FDC);
    Free();
  }
  ~TSystemPrinter() override { Free(); }

private:
  void Free() {
    if (FDC) DeleteDC(FDC);
    FDC = nullptr;
  }
  HDC FDC = nullptr;
};

std::atomic<TBugReportPrinter*> HandedPrinter{nullptr};

// Lays the lines out on the pages the device gives; false when a page
// cannot be had.
bool PrintLines(TBugReportPrinter& printer, const std::string& report, const std::string& title) {
  TPrintGeometry page;
  HDC dc = static_cast<HDC>(printer.BeginDoc(title, page));
  if (!dc) return false;
  const TPrintLayout layout = PrintLayoutOf(page);
  const int ppi = page.PixelsPerInchY > 0 ? page.PixelsPerInchY : GetDeviceCaps(dc, LOGPIXELSY);
  HFONT font = CreateFontA(-MulDiv(8, ppi, 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                           "Courier New");
  bool printed = true;
  int y = layout.Top;
  std::size_t start = 0;
  while (printed && start <= report.size()) {
    std::size_t end = report.find('\n', start);
    if (end == std::string::npos) end = report.size();
    std::size_t length = end - start;
    if (length && report[start + length - 1] == '\r') --length;
    // An empty line is printed as a blank, so that it keeps its height.
    const std::string line = length ? report.substr(start, length) : std::string(1, ' ');
    HGDIOBJ old = SelectObject(dc, font);
    RECT r{layout.Left, 0, layout.Right, 0};
    DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    const int height = r.bottom - r.top;
    SelectObject(dc, old);
    if (y > layout.Top && y + height > layout.Bottom) {
      dc = static_cast<HDC>(printer.NewPage());
      if (!dc) {
        printed = false;
        break;
      }
      y = layout.Top;
    }
    old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    RECT draw{layout.Left, y, layout.Right, y + height};
    DrawTextA(dc, line.c_str(), static_cast<int>(line.size()), &draw, DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    y += height;
    if (end == report.size()) break;
    start = end + 1;
  }
  DeleteObject(font);
  if (!printed) {
    printer.AbortDoc();
    return false;
  }
  return printer.EndDoc();
}

} // namespace

TPrintGeometry PrintGeometryOf(void* target) {
  HDC dc = static_cast<HDC>(target);
  TPrintGeometry page;
  page.Width = GetDeviceCaps(dc, HORZRES);
  page.Height = GetDeviceCaps(dc, VERTRES);
  page.WidthMm = GetDeviceCaps(dc, HORZSIZE);
  page.HeightMm = GetDeviceCaps(dc, VERTSIZE);
  page.OffsetX = GetDeviceCaps(dc, PHYSICALOFFSETX);
  page.OffsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  page.PixelsPerInchY = GetDeviceCaps(dc, LOGPIXELSY);
  return page;
}

TPrintLayout PrintLayoutOf(const TPrintGeometry& page) {
  // One centimetre in device pixels, rounded as the device's size in
  // millimetres gives it; from the resolution when the device gives no size.
  auto centimetre = [&](int pixels, int millimetres) {
    if (millimetres > 0) return (pixels * 10 + millimetres / 2) / millimetres;
    return page.PixelsPerInchY > 0 ? (page.PixelsPerInchY * 100 + 127) / 254 : 38;
  };
  const int cmX = centimetre(page.Width, page.WidthMm), cmY = centimetre(page.Height, page.HeightMm);
  TPrintLayout layout;
  layout.Left = std::max(0, 2 * cmX - page.OffsetX);
  layout.Top = std::max(0, cmY - page.OffsetY);
  layout.Right = std::max(layout.Left + 1, page.Width - cmX);
  // As far below the text as the text starts above.
  layout.Bottom = std::max(layout.Top + 1, page.Height - layout.Top);
  return layout;
}

void SetBugReportPrinter(TBugReportPrinter* printer) { HandedPrinter = printer; }

TBugReportPrinter* BugReportPrinter() { return HandedPrinter.load(); }

bool PrintBugReport(const std::string& report, void* ownerWindow) {
  bool printed = false;
  if (!LoaderLockHeld()) {
    try {
      TSystemPrinter own;
      TBugReportPrinter* printer = HandedPrinter.load();
      if (!printer) printer = &own;
      if (printer->Choose(ownerWindow)) printed = PrintLines(*printer, report, ZorSettings().PrintButtonCaption);
    } catch (...) {
      printed = false;
    }
  }
  MessageBeep(printed ? MB_ICONASTERISK : MB_OK);
  return printed;
}
