#include <gtest/gtest.h>

#include <windows.h>

#include "platform/gui/Application.h"

int main(int argc, char** argv) {
  // A failing test must report, not wait for someone to close an error box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  Application->Initialize(GetModuleHandleW(nullptr));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
