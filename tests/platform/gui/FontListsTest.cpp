// The printer's font list and the system's font substitutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "platform/gui/Printers.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

namespace {

// Compares the printer's font list and the substitute lookup with what Windows itself reports or
// stores. For the printer, this callback gathers family names into a set passed through the
// LPARAM, upper-cased and without the "@" vertical variants, and returns 1 so that the enumeration
// goes on. For substitutes, the test puts its own values in the registry, looks names up and
// removes the values again.
int CALLBACK CollectFamily(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM data) {
  std::wstring name = font->lfFaceName;
  if (!name.empty() && name[0] != L'@') {
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return towupper(c); });
    reinterpret_cast<std::set<std::wstring>*>(data)->insert(name);
  }
  return 1;
}

// The families of a context as the system lists them (wide, by one call per
// family), upper-cased.
std::set<std::wstring> FamiliesOf(HDC dc) {
  std::set<std::wstring> names;
  // The enumeration finishes before the call returns, so passing the address of a local set is
  // sound.
  EnumFontFamiliesW(dc, nullptr, CollectFamily, reinterpret_cast<LPARAM>(&names));
  return names;
}

TEST(PrinterFonts, TheSelectedPrintersFamiliesSortedOnce) {
  // Declared before the printer, so it is destroyed after it.
  TEmfPageSink sink;
  TPrinter printer;
  printer.SetPageSink(&sink);
  const std::vector<std::string>& fonts = printer.Fonts();
  ASSERT_FALSE(fonts.empty());
  std::set<std::wstring> expected = FamiliesOf(sink.InformationContext());
  std::set<std::wstring> got;
  // Upper-cased like the expected names, so that letter case cannot cause a mismatch.
  for (const std::string& name : fonts) got.insert(AnsiToWide(UpperCase(name)));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.size(), fonts.size()); // no name twice, in any letter case
  EXPECT_TRUE(std::is_sorted(fonts.begin(), fonts.end(),
                             [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; }));
  // Kept: the same list until another printer is selected.
  EXPECT_EQ(&printer.Fonts(), &fonts);
  printer.SetPageSink(nullptr);
  if (printer.Printers().empty()) {
    EXPECT_THROW(printer.Fonts(), EPrinter);
  }
}

TEST(FontSubstitutes, TheSystemsTableOrTheNameItself) {
  const wchar_t* key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes";
  HKEY subs = nullptr;
  // Opens the key or creates it; full access to this machine-wide key needs elevated rights, and
  // without them the test stops here.
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &subs, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and includes the terminator: 16 characters plus one make 17 units, or 34
  // bytes.
  auto set = [&](const wchar_t* name, const wchar_t* value, DWORD bytes) {
    RegSetValueExW(subs, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), bytes);
  };
  set(L"Lexaro Test Face", L"Lexaro Real Face", 34);
  set(L"Lexaro Empty Face", L"", 2);
  // A value that is not text: the lookup has to return the name itself.
  DWORD number = 5;
  RegSetValueExW(subs, L"Lexaro Number Face", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);

  struct Case {
    const char* name;
    const char* expected;
  } cases[] = {
      {"Lexaro Test Face", "Lexaro Real Face"},
      {"lexaro test face", "Lexaro Real Face"}, // names are not case-sensitive
      {"Lexaro Empty Face", "Lexaro Empty Face"},
      {"Lexaro Number Face", "Lexaro Number Face"},
      {"Lexaro Missing Face", "Lexaro Missing Face"},
  };
  // EXPECT rather than ASSERT, so a failure still reaches the cleanup below.
  for (const Case& c : cases) EXPECT_EQ(FontSubstitute(c.name), c.expected) << c.name;

  for (const wchar_t* name : {L"Lexaro Test Face", L"Lexaro Empty Face", L"Lexaro Number Face"})
    RegDeleteValueW(subs, name);
  RegCloseKey(subs);
}

} // namespace
