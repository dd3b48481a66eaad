// Float to text over the shortest round-trip digits (std::to_chars), with
// decimal rounding of our own so the shown digits match what FloatToStr shows.
#include "platform/rtl/FloatText.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// value = 0.D[0]D[1]...D[Count-1] x 10^Exponent; Count 0 is zero.
struct TDigits {
  bool Negative = false;
  int Exponent = 0;
  int Count = 0;
  char D[24];
};

// For 1234.5 the text is "1.2345e+03", giving the digits 12345 and Exponent 4, one more than
// printed because the point stands before the first digit. The shortest form has at most 17
// digits, so D has room.
TDigits Decompose(double value) {
  TDigits r;
  r.Negative = std::signbit(value);
  if (value == 0) return r;
  char text[40];
  auto res = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::scientific);
  assert(res.ec == std::errc());
  const char* p = text;
  const char* end = res.ptr;
  while (p < end && *p != 'e') {
    if (*p != '.') r.D[r.Count++] = *p;
    ++p;
  }
  int exp10 = 0;
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
  std::from_chars(p + 1 + (p[1] == '+'), end, exp10);
  r.Exponent = exp10 + 1;
  while (r.Count > 0 && r.D[r.Count - 1] == '0') --r.Count;
  return r;
}

// Keeps the first keep digits, rounding half away from zero.
void RoundTo(TDigits& d, int keep) {
  if (keep >= d.Count) return;
  // Even the first digit lies beyond the rounding place, as with 0.004 at one decimal, so the
  // value becomes zero.
  if (keep < 0) {
    d.Count = 0;
    return;
  }
  bool up = d.D[keep] >= '5';
  d.Count = keep;
  if (up) {
    // Nines that carry are dropped, since they would become trailing zeros. 2.675 kept to 3 digits
    // becomes 268.
    int i = keep - 1;
    while (i >= 0 && d.D[i] == '9') --i;
    // The carry ran past the first digit: 9.99 kept to 2 digits becomes a single 1 with Exponent
    // 2, which is 10. This also covers keep 0, where 0.6 becomes 1.
    if (i < 0) {
      d.D[0] = '1';
      d.Count = 1;
      ++d.Exponent;
    } else {
      ++d.D[i];
      d.Count = i + 1;
    }
  }
  while (d.Count > 0 && d.D[d.Count - 1] == '0') --d.Count;
}

char DigitAt(const TDigits& d, int i) { return i >= 0 && i < d.Count ? d.D[i] : '0'; }

class TWriter {
public:
  explicit TWriter(char* buffer) : FStart(buffer), FPos(buffer) {}
  void Put(char c) {
    // The longest output is a grouped value near 1.8E308: 309 digits, 102 commas, sign, point and
    // 18 decimals, 431 characters in all.
    assert(FPos < FStart + FloatTextSize);
    *FPos++ = c;
  }
  void Put(const char* s) {
    while (*s) Put(*s++);
  }
  void PutExponent(int e, bool plus, int minDigits) {
    Put('E');
    if (e < 0) Put('-');
    else if (plus) Put('+');
    char text[8];
    auto res = std::to_chars(text, text + sizeof text, e < 0 ? -e : e);
    for (int n = static_cast<int>(res.ptr - text); n < minDigits; ++n) Put('0');
    for (const char* p = text; p < res.ptr; ++p) Put(*p);
  }
  size_t Length() const { return static_cast<size_t>(FPos - FStart); }

private:
  char* FStart;
  char* FPos;
};

void WriteFixed(TWriter& w, const TDigits& d, int decimals, bool group) {
  // A value that rounded to zero, or negative zero, is shown without a sign.
  if (d.Negative && d.Count > 0) w.Put('-');
  if (d.Count == 0 || d.Exponent <= 0) {
    w.Put('0');
  } else {
    for (int i = 0; i < d.Exponent; ++i) {
      // A comma goes in where the count of integer digits still to come is a multiple of 3, so
      // 1234567 gives 1,234,567.
      if (group && i > 0 && (d.Exponent - i) % 3 == 0) w.Put(',');
      w.Put(DigitAt(d, i));
    }
  }
  if (decimals > 0) {
    w.Put('.');
    // Positions before the first digit read as 0: 0.05 has Exponent -1, so its decimals come from
    // indexes -1 and 0.
    for (int j = 0; j < decimals; ++j) w.Put(d.Count == 0 ? '0' : DigitAt(d, d.Exponent + j));
  }
}

} // namespace

size_t FloatToText(char* buffer, double value, TFloatFormat format, int precision, int digits) {
  TWriter w(buffer);
  if (std::isnan(value)) {
    w.Put("NAN");
    return w.Length();
  }
  if (std::isinf(value)) {
    w.Put(value < 0 ? "-INF" : "INF");
    return w.Length();
  }
  precision = std::clamp(precision, 1, MaxFloatDigits);
  digits = std::clamp(digits, 0, MaxFloatDigits);
  TDigits d = Decompose(value);
  switch (format) {
    case ffFixed:
    case ffNumber:
      // The integer digits count toward what is kept, so the rounding place is Exponent plus the
      // decimals.
      RoundTo(d, d.Exponent + digits);
      WriteFixed(w, d, digits, format == ffNumber);
      break;
    case ffExponent: {
      RoundTo(d, precision);
      if (d.Negative && d.Count > 0) w.Put('-');
      w.Put(DigitAt(d, 0));
      if (precision > 1) w.Put('.');
      for (int i = 1; i < precision; ++i) w.Put(DigitAt(d, i));
      w.PutExponent(d.Count == 0 ? 0 : d.Exponent - 1, true, std::min(digits, 4));
      break;
    }
    case ffGeneral:
      RoundTo(d, precision);
      if (d.Count == 0) {
        w.Put('0');
      } else if (d.Exponent > precision || d.Exponent < -3) {
        if (d.Negative) w.Put('-');
        w.Put(d.D[0]);
        if (d.Count > 1) w.Put('.');
        for (int i = 1; i < d.Count; ++i) w.Put(d.D[i]);
        w.PutExponent(d.Exponent - 1, false, std::min(digits, 4));
      } else {
        // Only the decimals left after rounding are written: 0.05 needs 1 - (-1) = 2, and 1500,
        // with 2 digits and Exponent 4, needs none.
        WriteFixed(w, d, std::max(0, d.Count - d.Exponent), false);
      }
      break;
  }
  return w.Length();
}
