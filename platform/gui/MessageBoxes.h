// Simple message boxes for code that keeps <windows.h> out: one OK button,
// the application's title when no caption is given, and an optional icon.
#pragma once

#include <string>

enum class TMessageIcon { miNone, miInformation, miWarning, miError };

// Text and caption in the system code page; returns when the box is closed.
void ShowMessageBox(const std::string& text, const std::string& caption = {},
                    TMessageIcon icon = TMessageIcon::miNone);
