// Message boxes owned by the application's window.
#include "platform/gui/MessageBoxes.h"

#include "platform/gui/Application.h"

void ShowInformationBox(const std::string& text, const std::string& caption) {
  Application->MessageBox(text, caption, MB_OK | MB_ICONINFORMATION);
}
