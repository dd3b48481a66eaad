// Format and FormatW: one pattern interpreter for 8-bit and wide text.
// Numbers are rendered into small stack buffers and appended straight to the
// result, so a call allocates little beyond the result itself.
#include "platform/rtl/Format.h"

#include <charconv>
#include <cstring>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FloatText.h"
#include "platform/rtl/Unicode.h"

namespace {

// Widths and precisions above this are taken as a broken pattern rather
// than a request for megabytes of blanks.
constexpr int MaxWidth = 4096;

// Both overloads end here. It throws and never returns, so callers need no value or return after
// it.
[[noreturn]] void RaiseInvalid(std::string_view pattern) {
  std::string message = "Format '";
  message.append(pattern);
  message += "' invalid or incompatible with argument";
  throw EConvertError(std::move(message));
}

// The exception message is narrow, so a wide pattern is converted before it is quoted.
[[noreturn]] void RaiseInvalid(std::wstring_view pattern) { RaiseInvalid(WideToAnsi(pattern)); }

// One object serves one call. It keeps views of the pattern and the arguments, so both must
// outlive Run. Run copies literal text and hands each "%" to Conversion, which parses the
// specification and lets Convert append the result. Errors leave by exception, so a half-built
// result is never returned.
template <class CharT>
class TFormatter {
public:
  using TView = std::basic_string_view<CharT>;
  using TString = std::basic_string<CharT>;

  TFormatter(TView pattern, std::span<const TVarRec> args) : FPattern(pattern), FArgs(args) {}

  TString Run() {
    TString out;
    // A guess of 16 characters for each argument; the string still grows when that is too little.
    out.reserve(FPattern.size() + 16 * FArgs.size());
    size_t i = 0;
    const size_t n = FPattern.size();
    while (i < n) {
      size_t percent = FPattern.find(CharT('%'), i);
      if (percent == TView::npos) {
        out.append(FPattern.data() + i, n - i);
        break;
      }
      out.append(FPattern.data() + i, percent - i);
      // Conversion returns the index after the type letter, so the loop always moves forward, and
      // text inserted from an argument is never searched for "%".
      i = Conversion(out, percent + 1);
    }
    return out;
  }

private:
  TView FPattern;
  std::span<const TVarRec> FArgs;
  // An index moves this for good: after "%1:s" a plain "%s" takes argument 2.
  size_t FNext = 0; // the argument the next conversion takes

  [[noreturn]] void Fail() const { RaiseInvalid(FPattern); }

  // Parsing reads the pattern through this check, so one that stops inside a conversion, such as
  // "%5", raises instead of running past the end.
  CharT At(size_t i) const {
    if (i >= FPattern.size()) Fail();
    return FPattern[i];
  }

  const TVarRec& NextArg() {
    if (FNext >= FArgs.size()) Fail();
    return FArgs[FNext++];
  }

  // Serves "*", which takes its number from the same argument sequence as the values.
  int64_t IntArg() {
    const TVarRec& a = NextArg();
    if (a.Kind() != TVarRec::vtInteger && a.Kind() != TVarRec::vtInt64) Fail();
    return a.AsInteger();
  }

  // Present tells a missing number from a written 0.
  struct TNumber {
    bool Present = false;
    int64_t Value = 0;
  };

  // Digits (at most limit) or "*" (the next argument) at i.
  TNumber Number(size_t& i, int64_t limit) {
    TNumber r;
    if (At(i) == CharT('*')) {
      ++i;
      // The limit is not applied to a value from "*"; Conversion checks its range.
      return {true, IntArg()};
    }
    while (At(i) >= CharT('0') && At(i) <= CharT('9')) {
      r.Present = true;
      r.Value = r.Value * 10 + (At(i) - CharT('0'));
      // Checked after each digit, so Value cannot overflow: with a limit of 4096, "40960" stops at
      // its fifth digit.
      if (r.Value > limit) Fail();
      ++i;
    }
    return r;
  }

  // i is just past "%"; returns the position after the conversion:
  // [index ":"] ["-"] [width] ["." precision] type.
  size_t Conversion(TString& out, size_t i) {
    // Only a "%" directly after the first counts as a literal one and takes no argument; "%5%"
    // ends in Convert as an unknown type.
    if (At(i) == CharT('%')) {
      out += CharT('%');
      return i + 1;
    }
    bool left = false;
    // This number may be an index or a width, and only a following ":" tells. In "%2:5d" the 2
    // goes to FNext, first is cleared, and 5 is then read as the width.
    TNumber first = Number(i, 1 << 20);
    if (first.Present && At(i) == CharT(':')) {
      // A negative index can only come from "*". Without arguments no index passes.
      if (first.Value < 0 || first.Value >= static_cast<int64_t>(FArgs.size())) Fail();
      FNext = static_cast<size_t>(first.Value);
      ++i;
      first = TNumber();
    }
    // "-" is looked for only while no width has been read, so "%-5d" is valid and "%5-d" fails
    // with "-" as its type.
    if (!first.Present) {
      if (At(i) == CharT('-')) {
        left = true;
        ++i;
      }
      first = Number(i, MaxWidth);
    }
    int64_t width = first.Value;
    // A negative width from "*" asks for left justification, as in C.
    if (width < 0) {
      // Tested before the sign is turned, since negating the smallest int64_t would overflow.
      if (width < -MaxWidth) Fail();
      left = true;
      width = -width;
    }
    if (width > MaxWidth) Fail();
    // -1 means no precision, which lets Convert choose a default for the type; a bare dot, as in
    // "%.f", means 0.
    int64_t precision = -1;
    if (At(i) == CharT('.')) {
      ++i;
      TNumber p = Number(i, MaxWidth);
      precision = !p.Present ? 0 : p.Value < 0 ? -1 : p.Value; // negative "*": none, as in C
      if (precision > MaxWidth) Fail();
    }
    CharT type = At(i);
    if (type >= CharT('A') && type <= CharT('Z')) type = static_cast<CharT>(type + ('a' - 'A'));
    // A wide character outside ASCII must not be cut down to a type letter: U+0164 would become
    // "d". It turns into a zero, which Convert rejects.
    char narrow = static_cast<unsigned>(type) < 128 ? static_cast<char>(type) : '\0';
    Convert(out, narrow, static_cast<int>(width), static_cast<int>(precision), left);
    return i + 1;
  }

  // Takes one argument and requires its kind to fit the type letter; nothing is converted between
  // integers, floats and text.
  void Convert(TString& out, char type, int width, int precision, bool left) {
    char buf[FloatTextSize];
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        const TVarRec& a = NextArg();
        // The argument's kind, not its value, decides the width for u and x: -1 gives FFFFFFFF as
        // vtInteger and sixteen F as vtInt64.
        bool wide = a.Kind() == TVarRec::vtInt64;
        if (a.Kind() != TVarRec::vtInteger && !wide) Fail();
        int64_t v = a.AsInteger();
        bool negative = false;
        uint64_t magnitude;
        if (type == 'd') {
          negative = v < 0;
          // Subtracting in unsigned arithmetic also gives the right magnitude for the smallest
          // int64_t, where -v would overflow.
          magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else {
          // u and x show the bit pattern of the argument's own width.
          magnitude = wide ? static_cast<uint64_t>(v) : static_cast<uint32_t>(v);
        }
        // to_chars writes no closing zero, so res.ptr marks the end. Padding never enters buf, so
        // a large precision needs no more room here.
        auto res = std::to_chars(buf, buf + sizeof buf, magnitude, type == 'x' ? 16 : 10);
        if (type == 'x') UpperHex(buf, res.ptr);
        PutNumber(out, negative, buf, res.ptr - buf, precision, width, left);
        return;
      }
      case 'p': {
        const TVarRec& a = NextArg();
        if (a.Kind() != TVarRec::vtPointer) Fail();
        auto res = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(a.AsInteger()), 16);
        UpperHex(buf, res.ptr);
        // The digit count is fixed by the pointer size, 8 or 16, and a precision in the pattern
        // has no effect.
        PutNumber(out, false, buf, res.ptr - buf, static_cast<int>(sizeof(void*) * 2), width, left);
        return;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        const TVarRec& a = NextArg();
        if (a.Kind() != TVarRec::vtExtended) Fail();
        size_t len;
        switch (type) {
          // For e and g the pattern's precision replaces the 15, for the others the 2. m shares
          // the branch of f and gives the same text.
          case 'e': len = FloatToText(buf, a.AsFloat(), ffExponent, precision < 0 ? 15 : precision, 3); break;
          case 'g': len = FloatToText(buf, a.AsFloat(), ffGeneral, precision < 0 ? 15 : precision, 0); break;
          case 'n': len = FloatToText(buf, a.AsFloat(), ffNumber, 0, precision < 0 ? 2 : precision); break;
          default: len = FloatToText(buf, a.AsFloat(), ffFixed, 0, precision < 0 ? 2 : precision); break;
        }
        PutPadded(out, buf, len, width, left);
        return;
      }
      case 's':
        PutString(out, NextArg(), precision, width, left);
        return;
      default:
        Fail();
    }
  }

  static void UpperHex(char* p, char* end) {
    for (; p < end; ++p)
      if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - ('a' - 'A'));
  }

  static void Blanks(TString& out, size_t count) { out.append(count, CharT(' ')); }

  static void AppendNarrow(TString& out, const char* text, size_t len) {
    if constexpr (sizeof(CharT) == 1) {
      out.append(text, len);
    } else {
      // Going through unsigned char keeps a byte from 0x80 up from being sign-extended.
      for (size_t k = 0; k < len; ++k) out += static_cast<CharT>(static_cast<unsigned char>(text[k]));
    }
  }

  // Sign, zeros up to minDigits, the digits, blanks up to width.
  static void PutNumber(TString& out, bool negative, const char* digits, ptrdiff_t count, int minDigits,
                        int width, bool left) {
    // The sign does not count towards minDigits: -42 with precision 4 and width 8 gets 2 zeros, a
    // total of 5 and 3 blanks, "   -0042".
    size_t zeros = minDigits > count ? static_cast<size_t>(minDigits - count) : 0;
    size_t total = (negative ? 1 : 0) + zeros + static_cast<size_t>(count);
    // Compared before subtracting, because the unsigned difference would wrap to a huge count when
    // the number is wider than the field.
    size_t pad = static_cast<size_t>(width) > total ? static_cast<size_t>(width) - total : 0;
    if (!left) Blanks(out, pad);
    if (negative) out += CharT('-');
    out.append(zeros, CharT('0'));
    AppendNarrow(out, digits, static_cast<size_t>(count));
    if (left) Blanks(out, pad);
  }

  static void PutPadded(TString& out, const char* text, size_t len, int width, bool left) {
    size_t pad = static_cast<size_t>(width) > len ? static_cast<size_t>(width) - len : 0;
    if (!left) Blanks(out, pad);
    AppendNarrow(out, text, len);
    if (left) Blanks(out, pad);
  }

  // text may point into converted or single, so both are declared outside the switch and live
  // until the append.
  void PutString(TString& out, const TVarRec& a, int precision, int width, bool left) {
    TString converted;
    TView text;
    CharT single = 0;
    if constexpr (sizeof(CharT) == 1) {
      switch (a.Kind()) {
        case TVarRec::vtString: text = a.AsString(); break;
        case TVarRec::vtChar:
          single = static_cast<CharT>(a.AsInteger());
          text = TView(&single, 1);
          break;
        case TVarRec::vtWideString: converted = WideToAnsi(a.AsWideString()); text = converted; break;
        case TVarRec::vtWideChar: {
          wchar_t c = static_cast<wchar_t>(a.AsInteger());
          converted = WideToAnsi(std::wstring_view(&c, 1));
          text = converted;
          break;
        }
        default: Fail();
      }
    } else {
      switch (a.Kind()) {
        case TVarRec::vtWideString: text = a.AsWideString(); break;
        case TVarRec::vtWideChar:
          single = static_cast<CharT>(a.AsInteger());
          text = TView(&single, 1);
          break;
        case TVarRec::vtString: converted = AnsiToWide(a.AsString()); text = converted; break;
        case TVarRec::vtChar: {
          char c = static_cast<char>(a.AsInteger());
          converted = AnsiToWide(std::string_view(&c, 1));
          text = converted;
          break;
        }
        default: Fail();
      }
    }
    // Precision counts CharT units, so bytes in Format: "%.3s" makes "abc" of "abcdef". The cut
    // comes before the padding, which is measured on what is left.
    if (precision >= 0 && text.size() > static_cast<size_t>(precision)) {
      size_t keep = static_cast<size_t>(precision);
      // Never cut a surrogate pair in half.
      if constexpr (sizeof(CharT) == 2) {
        // If the last kept unit is the first half of a pair it goes too, so the result may be one
        // unit shorter than the precision.
        if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
      }
      text = text.substr(0, keep);
    }
    size_t pad = static_cast<size_t>(width) > text.size() ? static_cast<size_t>(width) - text.size() : 0;
    if (!left) Blanks(out, pad);
    out.append(text);
    if (left) Blanks(out, pad);
  }
};

} // namespace

std::string Format(std::string_view pattern, std::span<const TVarRec> args) {
  return TFormatter<char>(pattern, args).Run();
}

std::wstring FormatW(std::wstring_view pattern, std::span<const TVarRec> args) {
  return TFormatter<wchar_t>(pattern, args).Run();
}
