// Bug reports printed through the program's printing layer.
#include "ui/program/CrashReportPrinter.h"

#include "platform/gui/Win.h"

#include "core/settings/Globals.h"
#include "crashreport/ZorReport.h"
#include "platform/gui/Dialogs.h"
#include "platform/gui/Printers.h"

namespace ui {

bool TCrashReportPrinter::Choose(void*) {
  try {
    // Tested before the printer list, so a sink works even where no printer is installed.
    if (Printer()->PageSink()) return true;
    if (Printer()->Printers().empty()) return false;
    TPrintDialog dialog(nullptr);
    dialog.SetOptions(poDisablePrintToFile);
    return dialog.Execute();
  } catch (...) {
    return false;
  }
}

void* TCrashReportPrinter::BeginDoc(const std::string& title, TPrintGeometry& page) {
  try {
    TPrinter* printer = Printer();
    printer->SetTitle(title);
    printer->BeginDoc();
    HDC dc = printer->Handle();
    if (TPrinterPageSink* sink = printer->PageSink()) {
      page.Width = sink->PageWidth();
      page.Height = sink->PageHeight();
      page.PixelsPerInchY = sink->PixelsPerInch();
      // 25.4 mm to the inch, kept in whole numbers: 2480 pixels at 300 per inch give 2480 * 254 /
      // 3000, rounded to 210 mm. A resolution of 0 gives 0 instead of a division by zero. The sink
      // has one resolution, used for both directions.
      page.WidthMm = page.PixelsPerInchY > 0 ? MulDiv(page.Width, 254, page.PixelsPerInchY * 10) : 0;
      page.HeightMm = page.PixelsPerInchY > 0 ? MulDiv(page.Height, 254, page.PixelsPerInchY * 10) : 0;
    } else {
      page = PrintGeometryOf(dc);
    }
    return dc;
  } catch (...) {
    // The failure may come after the job has begun, so an open job is cancelled before null is
    // returned.
    AbortDoc();
    return nullptr;
  }
}

void* TCrashReportPrinter::NewPage() {
  try {
    Printer()->NewPage();
    return Printer()->Handle();
  } catch (...) {
    return nullptr;
  }
}

bool TCrashReportPrinter::EndDoc() {
  try {
    Printer()->EndDoc();
    return true;
  } catch (...) {
    AbortDoc();
    return false;
  }
}

void TCrashReportPrinter::AbortDoc() {
  try {
    // Does nothing when no job is open. Exceptions stop here because BeginDoc and EndDoc call this
    // from their own catch blocks.
    if (Printer()->Printing()) Printer()->Abort();
  } catch (...) {
  }
}

void HookCrashReportFile() {
  SetReportFileProblemHook([](const std::wstring& file, const std::string& reason) {
    ReportFileProblem(file, "rc_msg_report_unwritable", FileProblemReason(file, reason));
  });
}

void HookCrashReportPrinting() {
  // Static, so that the pointer handed over stays valid after this function returns.
  static TCrashReportPrinter printer;
  SetBugReportPrinter(&printer);
}

} // namespace ui
