// Printing a bug report: a monospaced page layout with margins measured in
// centimetres of the device, on a device the reporter is handed. The
// reporter's own device asks the system's print dialog for a printer; the
// program sets one at start-up that prints through its printing layer (and
// so through its page sink where there is no printer).
#pragma once

#include <string>

// What the layout needs to know of a page, in device pixels.
struct TPrintGeometry {
  int Width = 0, Height = 0;     // the printable area
  int WidthMm = 0, HeightMm = 0; // the same in millimetres
  int OffsetX = 0, OffsetY = 0;  // where the printable area starts on the paper
  int PixelsPerInchY = 0;
};

// Where the report's lines go on every page.
struct TPrintLayout {
  int Left = 0, Top = 0;
  int Right = 0;  // lines wrap before it
  int Bottom = 0; // a line reaching below it starts a new page
};
TPrintLayout PrintLayoutOf(const TPrintGeometry& page);
// A printer device context's geometry (dc: an HDC).
TPrintGeometry PrintGeometryOf(void* dc);

class TBugReportPrinter {
public:
  virtual ~TBugReportPrinter() = default;
  // Which printer: false when the user cancels or there is none.
  virtual bool Choose(void* ownerWindow) = 0;
  // Starts the job and its first page: the page's device context (an HDC),
  // null when the job cannot start. page receives the device's geometry.
  virtual void* BeginDoc(const std::string& title, TPrintGeometry& page) = 0;
  // Ends the page and starts the next; null when that fails.
  virtual void* NewPage() = 0;
  // Ends the last page and the job; false when the job failed.
  virtual bool EndDoc() = 0;
  virtual void AbortDoc() = 0;
};

// The device PrintBugReport prints on; null puts the reporter's own back.
// The device is not owned.
void SetBugReportPrinter(TBugReportPrinter* printer);
TBugReportPrinter* BugReportPrinter();

// Prints the report as a document named after the print button, in
// "Courier New" 8 points: each line of the report (an empty one as a blank)
// wrapped to the page's width, a new page for a line that does not fit.
// Refused while the loader lock is held. Sounds the asterisk beep when
// printed, the default beep otherwise; true when printed.
bool PrintBugReport(const std::string& report, void* ownerWindow);
