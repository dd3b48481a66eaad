#include "ui/Program.h"

#include <windows.h>

#include "platform/gui/Application.h"
#include "platform/rtl/Units.h"

namespace ui {

void RegisterUnits(TUnitRegistry& registry) { (void)registry; }

int RunProgram(const TUnitRegistry& units) {
  // Until the main window exists the program reports which start-up steps ran.
  std::string text = "Lexaro started. Units initialised:\r\n";
  for (const std::string& name : units.Started()) text += "  " + name + "\r\n";
  if (units.Started().empty()) text += "  (none yet)\r\n";
  Application->MessageBox(text, "Lexaro", MB_OK | MB_ICONINFORMATION);
  return 0;
}

} // namespace ui
