// The language files as plain files: the built-in English file, the start-up
// choice by language id, the scan of the book-name pattern sections, and the
// accent-folding pairs of the settings file.
#include "core/lang/Languages.h"

#include <cstddef>
#include <cstdint>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TextFile.h"
#include "platform/rtl/Unicode.h"

// The copy of resources/english.lng the build compiles in.
extern const unsigned char EnglishLanguageFileData[];
extern const std::size_t EnglishLanguageFileSize;

namespace {

const char* const kDefaultLanguageResource = "default_lng";
const char* const kLanguageExtension = ".lng";
const char* const kPatternSection = "[Search.Patterns]";
const char* const kFoldSection = "langs.search.equiv";
// Only the head of a language file is searched for its language id.
const int kLangIdScanLines = 10;

// Greek letters with accents, dialytika and the sigmas, and the plain small
// letters module search takes them for (code page 1253).
const char* const kGreekFoldFrom = "\xDC\xDD\xFC\xFD\xFB\xDF\xFA\xC0\xFE\xDE\xF2\xF3\xD3";
const char* const kGreekFoldTo = "\xE1\xE5\xEF\xF5\xF5\xE9\xE9\xE9\xF9\xE7\xF3\xF3\xF3";

std::string LanguageFileName(const std::string& langsDir, const std::string& language) {
  return IncludeTrailingPathDelimiter(langsDir) + language + kLanguageExtension;
}

bool StartsWithBlank(const std::string& line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

} // namespace

TStringList BookPatternList;
std::vector<langFoldRec> FoldTable = {{"el", kGreekFoldFrom, kGreekFoldTo, true}};

// ---- the built-in English language file ----

const char* const EnglishLanguage = "english";

std::string DefaultLanguageText() {
  try {
    const char* rawData = reinterpret_cast<const char*>(uintptr_t{10}); // RT_RCDATA
    TResourceStream resource(nullptr, kDefaultLanguageResource, rawData);
    return resource.ReadBytes(resource.Size());
  } catch (const EResNotFound&) {
    return std::string(reinterpret_cast<const char*>(EnglishLanguageFileData), EnglishLanguageFileSize);
  }
}

void WriteDefaultLanguageFile(const std::string& folder) {
  std::string text = DefaultLanguageText();
  TFileStream file(LanguageFileName(folder, EnglishLanguage), fmCreate);
  file.WriteBytes(text);
}

// ---- choosing the language ----

std::vector<TLanguageId> ScanLanguageIds(const std::string& langsDir, const std::vector<std::string>& languages) {
  std::vector<TLanguageId> result;
  for (const std::string& language : languages) {
    // A file that vanished or is locked must not hide the languages after it.
    try {
      TTextReader reader(LanguageFileName(langsDir, language));
      std::string line;
      for (int n = 0; n < kLangIdScanLines && reader.ReadLine(line); ++n) {
        size_t eq = line.find('=');
        if (eq == std::string::npos || Trim(std::string_view(line).substr(0, eq)) != "langid") continue;
        int id = 0;
        if (TryStrToInt(std::string_view(line).substr(eq + 1), id)) result.push_back({language, id});
      }
    } catch (const Exception&) {
    }
  }
  return result;
}

std::string ChooseLanguage(TCustomIniFile& config, const std::string& langsDir,
                           const std::vector<std::string>& languages, int userLangId) {
  std::string chosen = config.ReadString("general", "lang", "");
  if (!chosen.empty()) return chosen;
  chosen = EnglishLanguage;
  for (const TLanguageId& declared : ScanLanguageIds(langsDir, languages)) {
    if (declared.LangId == userLangId) {
      chosen = declared.Name;
      break;
    }
  }
  config.WriteString("general", "lang", chosen);
  return chosen;
}

// ---- book-name patterns ----

std::vector<std::string> ReadSearchPatternLines(const std::string& langsDir,
                                                const std::vector<std::string>& languages) {
  std::vector<std::string> lines;
  for (const std::string& language : languages) {
    // An unreadable file keeps what it gave so far; the next file is still read.
    try {
      TTextReader reader(LanguageFileName(langsDir, language));
      bool inSection = false;
      std::string line;
      while (reader.ReadLine(line)) {
        if (line.empty()) continue;
        if (StartsWithBlank(line)) line = Trim(line);
        if (!line.empty() && line[0] == '[') {
          if (inSection) break;
          inSection = Trim(line) == kPatternSection;
          continue;
        }
        if (inSection) lines.push_back(Trim(line));
      }
    } catch (const Exception&) {
    }
  }
  return lines;
}

int BuildBookPatterns(const std::vector<std::string>& lines, TStringList& patterns, const TBookNameFold& fold) {
  patterns.SetSorted(false);
  patterns.Clear();
  int skipped = 0;
  for (const std::string& line : lines) {
    size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    // One bad line in any installed language must not cost the others their
    // patterns, nor hand out a book number that indexes past the books.
    int book = 0;
    std::string pattern = line.substr(0, bar);
    if (fold) fold(pattern);
    if (!TryStrToInt(std::string_view(line).substr(bar + 1), book) || book < 1 || book > 66 || pattern.empty()) {
      ++skipped;
      continue;
    }
    patterns.AddObject(pattern, book);
  }
  patterns.SetDuplicates(dupAccept);
  patterns.SetSorted(true);
  return skipped;
}

// ---- accent folding of module search ----

void LoadFoldTable(TCustomIniFile& config) {
  TStringList keys;
  config.ReadSection(kFoldSection, keys);
  keys.Sort();
  std::vector<langFoldRec> table;
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string& key = keys[i];
    size_t dot = key.find('.');
    if (dot == std::string::npos) continue;
    std::string id = key.substr(0, dot);
    bool noted = false;
    for (const langFoldRec& rec : table) noted = noted || SameText(rec.Lang, id);
    if (noted || keys.IndexOf(id + ".from") < 0 || keys.IndexOf(id + ".to") < 0) continue;
    std::string from = config.ReadString(kFoldSection, id + ".from", "");
    std::string to = config.ReadString(kFoldSection, id + ".to", "");
    if (from.size() == to.size()) table.push_back({id, from, to});
  }
  if (table.empty()) table.push_back({"el", kGreekFoldFrom, kGreekFoldTo, true});
  FoldTable = std::move(table);
}

void GetFoldChars(const std::string& langId, std::string& from, std::string& to) {
  for (const langFoldRec& rec : FoldTable) {
    if (SameText(rec.Lang, langId)) {
      from = rec.From;
      to = rec.To;
      return;
    }
  }
  from = kGreekFoldFrom;
  to = kGreekFoldTo;
}

void GetModuleFoldChars(const std::string& langId, unsigned codePage, std::string& from, std::string& to) {
  for (const langFoldRec& rec : FoldTable) {
    if (!rec.BuiltIn && SameText(rec.Lang, langId)) {
      from = rec.From;
      to = rec.To;
      return;
    }
  }
  const unsigned greek = 1253;
  if ((codePage == 0 ? SystemCodePage() : codePage) == greek) {
    from = kGreekFoldFrom;
    to = kGreekFoldTo;
  } else {
    from.clear();
    to.clear();
  }
}
