// IVerseSource: what copying verses as plain text needs of a module. The
// module classes implement it; copying needs nothing else of them.
#pragma once

#include <cstdint>
#include <string>

class IVerseSource {
public:
  virtual ~IVerseSource() = default;
  // True for a module stored as UTF-8 or UTF-16, false for an 8-bit one.
  virtual bool IsUnicode() const = 0;
  // The module's GDI charset (its code page for 8-bit text).
  virtual uint8_t Charset() const = 0;
  // The verse's text without the user's markup (module tags still in it):
  // UTF-16 for a Unicode module, 8-bit in the module's code page otherwise.
  virtual std::wstring VerseTextW(int verse) = 0;
  virtual std::string VerseText(int verse) = 0;
};
