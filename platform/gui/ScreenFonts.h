// The font families installed for the screen, as the font pickers and the
// modules' font lists see them.
#pragma once

#include <string>
#include <vector>

// Face names of the installed screen fonts, sorted case-insensitively; read
// from the system on first use and kept.
const std::vector<std::string>& ScreenFontNames();
// True when name is an installed screen font (letter case ignored).
bool IsScreenFont(const std::string& name);
// Drops the kept list so that the next call reads the system again.
void RefreshScreenFonts();
