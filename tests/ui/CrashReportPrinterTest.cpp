// The crash reporter's bug reports printed through the program's printer:
// where a page sink stands in for the printers, the pages land on it.
#include <gtest/gtest.h>

#include "platform/gui/Win.h"

#include <memory>
#include <string>
#include <vector>

#include "crashreport/ZorPrint.h"
#include "crashreport/ZorSettings.h"
#include "platform/gui/Printers.h"
#include "ui/program/CrashReportPrinter.h"

namespace {

// The texts a page draws, in order.
std::vector<std::string> PageTexts(HENHMETAFILE metafile) {
  std::vector<std::string> texts;
  EnumEnhMetaFile(
      nullptr, metafile,
      [](HDC, HANDLETABLE*, const ENHMETARECORD* record, int, LPARAM data) -> int {
        auto* list = reinterpret_cast<std::vector<std::string>*>(data);
        if (record->iType != EMR_EXTTEXTOUTW) return 1;
        const auto* text = reinterpret_cast<const EMREXTTEXTOUTW*>(record);
        const auto* chars =
            reinterpret_cast<const wchar_t*>(reinterpret_cast<const char*>(record) + text->emrtext.offString);
        std::string s;
        for (DWORD i = 0; i < text->emrtext.nChars; ++i) s += static_cast<char>(chars[i]);
        list->push_back(s);
        return 1;
      },
      &texts, nullptr);
  return texts;
}

TEST(CrashReportPrinter, AReportGoesToThePageSinkInPlaceOfAPrinter) {
  TZorSettings settings = DefaultZorSettings();
  settings.PrintButtonCaption = "print";
  TZorSettingsOverride override(settings);
  // A short page (2 inches high) so that 80 lines need several.
  auto sink = std::make_unique<TEmfPageSink>(0, 192);
  Printer()->SetPageSink(sink.get());
  ui::HookCrashReportPrinting();
  std::string report;
  std::vector<std::string> lines;
  for (int i = 0; i < 80; ++i) {
    lines.push_back("frame " + std::to_string(i) + " of the report");
    report += lines.back() + "\r\n";
  }
  report.resize(report.size() - 2);
  const bool printed = PrintBugReport(report, nullptr);
  SetBugReportPrinter(nullptr);
  Printer()->SetPageSink(nullptr);
  ASSERT_TRUE(printed);
  EXPECT_TRUE(sink->Finished());
  EXPECT_EQ("print", sink->Title());
  ASSERT_GT(sink->PageCount(), 1);
  std::vector<std::string> texts;
  for (int p = 0; p < sink->PageCount(); ++p) {
    const std::vector<std::string> page = PageTexts(sink->Pages(p).Handle());
    EXPECT_FALSE(page.empty()) << p;
    texts.insert(texts.end(), page.begin(), page.end());
  }
  EXPECT_EQ(lines, texts);
}

// Without a sink and with no printer installed there is nothing to print on.
TEST(CrashReportPrinter, NoPrinterAndNoSinkPrintsNothing) {
  Printer()->SetPageSink(nullptr);
  if (!Printer()->Printers().empty()) GTEST_SKIP() << "a printer is installed";
  ui::TCrashReportPrinter printer;
  EXPECT_FALSE(printer.Choose(nullptr));
  SetBugReportPrinter(&printer);
  EXPECT_FALSE(PrintBugReport("date/time", nullptr));
  SetBugReportPrinter(nullptr);
}

} // namespace
