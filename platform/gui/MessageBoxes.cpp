// Message boxes through the application object, so that they have its owner
// window and title.
#include "platform/gui/MessageBoxes.h"

#include "platform/gui/Application.h"

void ShowMessageBox(const std::string& text, const std::string& caption, TMessageIcon icon) {
  UINT flags = MB_OK;
  switch (icon) {
  case TMessageIcon::miInformation: flags |= MB_ICONINFORMATION; break;
  case TMessageIcon::miWarning: flags |= MB_ICONWARNING; break;
  case TMessageIcon::miError: flags |= MB_ICONERROR; break;
  case TMessageIcon::miNone: break;
  }
  Application->MessageBox(text, caption.empty() ? Application->Title() : caption, flags);
}
