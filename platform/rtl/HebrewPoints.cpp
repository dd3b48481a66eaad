/*
 * Tests whether a Hebrew point follows no Hebrew character, and filters such points out of a text
 * with that same test.
 */
#include "platform/rtl/HebrewPoints.h"

bool StrandedHebrewPoint(wchar_t typed, wchar_t before) {
  // The points and accents of the Hebrew block (its combining marks).
  const bool point = (typed >= 0x0591 && typed <= 0x05BD) || typed == 0x05BF || typed == 0x05C1 || typed == 0x05C2 ||
                     typed == 0x05C4 || typed == 0x05C5 || typed == 0x05C7;
  const bool hebrew = (before >= 0x0591 && before <= 0x05F4) || (before >= 0xFB1D && before <= 0xFB4F);
  return point && !hebrew;
}

std::wstring WithoutStrandedHebrewPoints(std::wstring_view text, wchar_t before) {
  std::wstring kept;
  kept.reserve(text.size());
  // before advances only on kept characters, so a run of points after a Latin letter goes
  // entirely.
  for (wchar_t c : text)
    if (!StrandedHebrewPoint(c, before)) kept += before = c;
  return kept;
}
