// lexaro.exe: starts the units in dependency order, runs the program body,
// frees the application's forms and finalises the units in reverse order.
#include "platform/gui/Win.h"

#include "commandbars/CbAccessible.h"
#include "core/RegisterUnits.h"
#include "crashreport/ZorExcept.h"
#include "db/RegisterUnits.h"
#include "platform/gui/Application.h"
#include "platform/gui/Ole.h"
#include "platform/rtl/Units.h"
#include "themes/RegisterUnits.h"
#include "ui/program/CrashReportPrinter.h"
#include "ui/program/Program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  // First, so that every later failure of the program is reported.
  InstallCrashReporter();
  ui::HookCrashReportPrinting();
  ui::HookCrashReportFile();
  Application->Initialize(instance);
  TUnitRegistry units;
  units.Add(OleUnit());
  units.Add(CbAccessibilityUnit());
  core::RegisterUnits(units);
  db::RegisterUnits(units);
  themes::RegisterUnits(units);
  ui::RegisterUnits(units);
  // The units start, the program runs, the forms the application owns are
  // freed while every unit still lives, then the units are finalised.
  int exitCode = Application->RunUnits(units, [&] { return ui::RunProgram(units); });
  return exitCode;
}
