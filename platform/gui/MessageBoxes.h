// Modal message boxes owned by the application window, for callers that keep
// <windows.h> out (the engine).
#pragma once

#include <string>

enum class TMessageBoxIcon { None, Information, Warning, Error };

// One OK button; returns when the box is closed. Text and caption are in the
// system code page.
void ShowMessageBox(const std::string& text, const std::string& caption, TMessageBoxIcon icon);
