// Modal message boxes for code that must not see <windows.h>: an icon, a
// button set and the button pressed, owned by the application's window.
#pragma once

#include <string>

enum TMsgBoxIcon { mbiNone, mbiInformation, mbiWarning, mbiError, mbiQuestion };
enum TMsgBoxButtons { mbbOK, mbbOKCancel, mbbYesNo, mbbYesNoCancel };
enum TMsgBoxResult { mbrNone = 0, mbrOK = 1, mbrCancel = 2, mbrYes = 6, mbrNo = 7 };

// Text and caption in the system code page; an empty caption means the
// application's title. Returns the button pressed. Return presses
// defaultButton (one of the set; else the first button).
TMsgBoxResult ShowMessageBox(const std::string& text, const std::string& caption, TMsgBoxIcon icon,
                             TMsgBoxButtons buttons, TMsgBoxResult defaultButton = mbrNone);
