// Message boxes through the application object.
#include "platform/gui/MsgBox.h"

#include "platform/gui/Application.h"

// Translates the enums into Windows flags, shows the box through Application and translates the
// pressed button's ID back. An ID outside the four handled ones, such as a failed call's zero,
// comes back as mbrNone.
TMsgBoxResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgBoxIcon icon,
                             TMsgBoxButtons buttons, TMsgBoxResult defaultButton) {
  UINT flags = 0;
  switch (icon) {
  case mbiNone: break;
  case mbiInformation: flags |= MB_ICONINFORMATION; break;
  case mbiWarning: flags |= MB_ICONWARNING; break;
  case mbiError: flags |= MB_ICONERROR; break;
  case mbiQuestion: flags |= MB_ICONQUESTION; break;
  }
  switch (buttons) {
  case mbbOK: flags |= MB_OK; break;
  case mbbOKCancel: flags |= MB_OKCANCEL; break;
  case mbbYesNo: flags |= MB_YESNO; break;
  case mbbYesNoCancel: flags |= MB_YESNOCANCEL; break;
  }
  // The flags count positions: No is second in both its sets, Cancel is second after OK but third
  // after Yes and No. Other values leave the first button as default.
  if (defaultButton == mbrNo && (buttons == mbbYesNo || buttons == mbbYesNoCancel)) flags |= MB_DEFBUTTON2;
  else if (defaultButton == mbrCancel && buttons == mbbOKCancel) flags |= MB_DEFBUTTON2;
  else if (defaultButton == mbrCancel && buttons == mbbYesNoCancel) flags |= MB_DEFBUTTON3;
  int pressed = Application->MessageBox(text, caption.empty() ? Application->Title() : caption, flags);
  switch (pressed) {
  case IDOK: return mbrOK;
  case IDCANCEL: return mbrCancel;
  case IDYES: return mbrYes;
  case IDNO: return mbrNo;
  default: return mbrNone;
  }
}
