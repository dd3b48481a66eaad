// Message boxes for code that cannot name the system's flags.
#pragma once

#include <string>

// An application message box with the information icon and an OK button
// (text and caption in the system code page).
void ShowInformationBox(const std::string& text, const std::string& caption);
