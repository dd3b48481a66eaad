// Book names of the current language: the three alias columns of every
// book, the display-name column, and the patterns of all languages.
#include "core/lang/Languages.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "core/settings/Versification.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

namespace {
const char* const kBooksSection = "Books";
} // namespace

void ReadBookAliases(const TLanguageSource& source) {
  for (int n = 1; n <= BibleBooks; ++n) {
    TBookInfo& book = Books[n];
    if (book.Names.size() < BookNameColumns) book.Names.resize(BookNameColumns);
    for (int column = bnLong; column <= bnShortest; ++column) {
      std::string key = "rc_bk_alias" + IntToStr(column) + "_" + IntToStr(n);
      book.Names[static_cast<size_t>(column)].Name = source.ReadString(kBooksSection, key, "");
    }
  }
}

void LoadSearchPatterns(const TLanguageSource& source) {
  const int skipped = BuildBookPatterns(ReadSearchPatternLines(source.LangsDir, source.Languages), BookPatternList,
                                        [](std::string& pattern) { GlobalUtils::FoldGreekUpper(pattern); });
  // The good lines are in the list already; the user still hears that a
  // language file is damaged.
  if (skipped > 0) throw EConvertError("%d line(s) of [Search.Patterns] name no book", {skipped});
}

bool LanguageGivesEveryBook(const TLanguageSource& source, const std::string& currentLanguage) {
  for (int n = 1; n <= BibleBooks; ++n)
    if (Trim(source.ReadString(kBooksSection, "rc_bk_alias" + IntToStr(bnLong) + "_" + IntToStr(n), "")).empty())
      return false;
  std::vector<bool> found(BibleBooks + 1, false);
  for (const std::string& line : ReadSearchPatternLines(source.LangsDir, {currentLanguage})) {
    const size_t bar = line.find('|');
    int book = 0;
    if (bar != std::string::npos && TryStrToInt(Trim(std::string_view(line).substr(bar + 1)), book) && book >= 1 &&
        book <= BibleBooks)
      found[static_cast<size_t>(book)] = true;
  }
  return std::all_of(found.begin() + 1, found.end(), [](bool f) { return f; });
}

int DefaultAliasColumn(const TLanguageSource& source) {
  int column = 0;
  if (!TryStrToInt(source.ReadString(kBooksSection, "rc_bk_def_alias", "1"), column) || column < bnLong ||
      column > bnShortest)
    column = bnLong;
  return column;
}

void LoadBookNames(const TLanguageSource& source, const TBookNamesFailure& onFailure) {
  // Each step on its own: a failing pattern scan must not leave every book
  // without its display name.
  std::string failure;
  auto step = [&failure](auto&& action) {
    try {
      action();
    } catch (const std::exception& e) {
      if (failure.empty()) failure = e.what();
    }
  };
  step([&] { ReadBookAliases(source); });
  step([&] { LoadSearchPatterns(source); });
  int column = bnLong;
  step([&] { column = DefaultAliasColumn(source); });
  for (TBookInfo& book : Books)
    book.DisplayName = static_cast<size_t>(column) < book.Names.size() ? book.Names[static_cast<size_t>(column)].Name : "";
  if (!failure.empty() && onFailure) onFailure(failure);
}
