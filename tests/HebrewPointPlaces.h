#pragma once

// Where a Hebrew point may land in an edit control's text, for the tests of
// every control that keeps out a point with no letter before it: the text
// already there (the caret after it), the text that comes in, and the whole
// text the control keeps afterwards.
struct THebrewPointPlace {
  const wchar_t* before;
  const wchar_t* added;
  const wchar_t* kept;
};

inline constexpr THebrewPointPlace HebrewPointPlaces[] = {
    {L"", L"\u05B0\u05BC\u05D1 x", L"\u05D1 x"},                                  // at the start
    {L"ab ", L"\u05B0\u05D1\u05B0", L"ab \u05D1\u05B0"},                         // after Latin words
    {L"ab a", L"\u05B0\u05BC!", L"ab a!"},                                        // on a Latin letter
    {L"\u05D1", L"\u05B0\u05BC \u05B8", L"\u05D1\u05B0\u05BC "},                 // after a letter, then a blank
    {L"\u05E9\u05C1", L"\u05B4\u05D9\u05EA", L"\u05E9\u05C1\u05B4\u05D9\u05EA"}, // all on letters
};
