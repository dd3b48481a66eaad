// lexaro.exe: starts the units in dependency order, runs the program body and
// finalises the units in reverse order.
#include <windows.h>

#include "commandbars/CbAccessible.h"
#include "core/RegisterUnits.h"
#include "crashreport/ZorExcept.h"
#include "db/RegisterUnits.h"
#include "platform/gui/Application.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Units.h"
#include "ui/Program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // First, so that every later failure of the program is reported.
  InstallCrashReporter();
  Application->Initialize(instance);
  TUnitRegistry units;
  units.Add(OleUnit());
  units.Add(CbAccessibilityUnit());
  core::RegisterUnits(units);
  db::RegisterUnits(units);
  ui::RegisterUnits(units);
  int exitCode = 0;
  try {
    units.InitializeAll();
    exitCode = ui::RunProgram(units);
  } catch (...) {
    Application->HandleCurrentException();
    exitCode = 1;
  }
  units.FinalizeAll();
  return exitCode;
}
