// Book names of the current language: the three alias columns of every
// book, the display-name column, and the patterns of all languages.
#include "core/lang/Languages.h"

#include <exception>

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
