// Hebrew points that would stand after no letter. Under Wine the system's
// text shaping reads past its tables when a Hebrew run starts with a point
// (in a face with Hebrew marks) and the program ends at once, so the edit
// controls let no such point in, whichever way text comes.
#pragma once

#include <string>
#include <string_view>

// A Hebrew point or accent (typed) that would stand after no Hebrew letter
// or mark (before; 0 at the start of the text).
bool StrandedHebrewPoint(wchar_t typed, wchar_t before);
// The text without the points that would be stranded where it goes
// (before: the character it follows, 0 for none).
std::wstring WithoutStrandedHebrewPoints(std::wstring_view text, wchar_t before);
