// The crash reporter prints its bug reports through the program's printer,
// so that a page sink standing in for the printers receives them too.
#pragma once

#include "crashreport/ZorPrint.h"

namespace ui {

// Prints on Printer(): with a page sink set, on the sink without asking;
// otherwise on the printer the print dialog chooses (false when none is
// installed). Every failure of the printing layer ends the job as failed.
class TCrashReportPrinter : public TBugReportPrinter {
public:
  bool Choose(void* ownerWindow) override;
  void* BeginDoc(const std::string& title, TPrintGeometry& page) override;
  void* NewPage() override;
  bool EndDoc() override;
  void AbortDoc() override;
};

// Hands the program's printer to the crash reporter (at start-up).
void HookCrashReportPrinting();
// A report file the crash reporter cannot write is told to the reader as
// every file the program cannot write is (at start-up).
void HookCrashReportFile();

} // namespace ui
