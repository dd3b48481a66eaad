// Message boxes through the application object.
#include "platform/gui/MessageBoxes.h"

#include "platform/gui/Application.h"

void ShowMessageBox(const std::string& text, const std::string& caption, TMessageBoxIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
  case TMessageBoxIcon::None: break;
  case TMessageBoxIcon::Information: flags |= MB_ICONINFORMATION; break;
  case TMessageBoxIcon::Warning: flags |= MB_ICONWARNING; break;
  case TMessageBoxIcon::Error: flags |= MB_ICONERROR; break;
  }
  Application->MessageBox(text, caption, flags);
}
