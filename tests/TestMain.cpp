#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>

#include "platform/rtl/Unicode.h"

#include "platform/gui/Application.h"
#include "tests/StallWatch.h"

int main(int argc, char** argv) {
  // A failing test must report, not wait for someone to close an error box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  Application->Initialize(GetModuleHandleW(nullptr));
  // Nobody clicks in a test run: a box that a test does not expect is logged
  // and answered with its most cautious button.
  Application->OnMessageBox = [](const std::wstring& text, const std::wstring& caption, UINT flags) {
    std::fprintf(stderr, "[message box] %s: %s\n", WideToUtf8(caption).c_str(), WideToUtf8(text).c_str());
    switch (flags & MB_TYPEMASK) {
    case MB_YESNO: return IDNO;
    case MB_OKCANCEL:
    case MB_YESNOCANCEL: return IDCANCEL;
    default: return IDOK;
    }
  };
  testing::InitGoogleTest(&argc, argv);
  // The slowest test takes about a minute on a busy machine; one that has
  // run for minutes waits for something that will not come. The run's own
  // time-out (10 minutes for an entry) would end it without saying where.
  testsupport::WatchForStalls(150, 360);
  return RUN_ALL_TESTS();
}
