// Floating-point values as text with "." as decimal separator, in the
// general, exponent, fixed and thousands-grouped forms that Format and
// FloatToStr share. Works on the shortest decimal digits that read back as
// the same double, rounding halves away from zero, so 2.675 shows as 2.68.
#pragma once

#include <cstddef>

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };

// Largest number of significant digits or decimals honoured; more are capped.
constexpr int MaxFloatDigits = 18;
// A buffer of this size holds any result of FloatToText.
constexpr size_t FloatTextSize = 512;

// Writes value into buffer (FloatTextSize bytes, not zero-terminated) and
// returns the length.
// ffGeneral: up to precision significant digits, trailing zeros dropped;
//   exponent form ("1.5E20", "1E-5") when the value needs more integer
//   digits than precision or is below 0.0001; digits = least exponent digits.
// ffExponent: "d.ddddE+ddd" with precision significant digits and at least
//   digits exponent digits.
// ffFixed / ffNumber: digits decimals; ffNumber groups thousands with ",".
// NaN and infinities give "NAN", "INF" and "-INF".
size_t FloatToText(char* buffer, double value, TFloatFormat format, int precision, int digits);
