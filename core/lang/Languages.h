// The interface language and the book names: the start-up choice of the
// language, the built-in English language file, the book names and the
// book-name patterns read from the language files, and the accent-folding
// pairs of module search.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"

class TCustomIniFile;
class TbsLangManager;

// Folded book-name patterns of every installed language, sorted without
// regard to case, duplicates kept; each object is a book number 1..66.
extern TStringList BookPatternList;

// Letters module search treats as equal in one language: From[i] reads as To[i].
struct langFoldRec {
  std::string Lang; // such as "el"
  std::string From;
  std::string To;   // as long as From
  bool BuiltIn = false; // the Greek pair the program brings, not one of config.ini
};
extern std::vector<langFoldRec> FoldTable;

// ---- the built-in English language file ----

// The language the program brings: its file is EnglishLanguage + ".lng".
extern const char* const EnglishLanguage; // "english"

// The file's bytes: the program's raw-data resource "default_lng", or the
// copy compiled into the engine when the program carries no such resource.
std::string DefaultLanguageText();
// Writes it to folder\english.lng, replacing that file; raises EFCreateError
// when the file cannot be created.
void WriteDefaultLanguageFile(const std::string& folder);

// ---- choosing the language ----

struct TLanguageId {
  std::string Name; // language name: the file name without ".lng"
  int LangId;       // its Windows language id
};

// The "langid" declarations found in the first 10 lines of each language's
// file, in the order of languages. A file that cannot be read is passed over.
std::vector<TLanguageId> ScanLanguageIds(const std::string& langsDir, const std::vector<std::string>& languages);

// [general] "lang" of config when set; else the first language declaring
// userLangId ("english" when none does), which is then written to [general] "lang".
std::string ChooseLanguage(TCustomIniFile& config, const std::string& langsDir,
                           const std::vector<std::string>& languages, int userLangId);
// The same with the settings file, the manager's languages and the user's
// default language id.
std::string ChooseLanguage(TbsLangManager& manager);

// ---- book names and patterns ----

// Reads a value of the current language file: section, key, default.
using TLangValueReader =
    std::function<std::string(const std::string& section, const std::string& key, const std::string& defaultValue)>;

// What the book names are read from.
struct TLanguageSource {
  TLangValueReader ReadString;         // values of the current language
  std::string LangsDir;                // the languages folder
  std::vector<std::string> Languages;  // every installed language, in the manager's order
};

// The current language manager's view (the globals' LangManager).
TLanguageSource LanguageSourceOf(TbsLangManager& manager);

// The trimmed lines of the [Search.Patterns] sections of the languages'
// files, in order. A file that cannot be read is passed over.
std::vector<std::string> ReadSearchPatternLines(const std::string& langsDir, const std::vector<std::string>& languages);

// Upper-cases a book name and takes the accents off (GlobalUtils.FoldGreekUpper).
using TBookNameFold = std::function<void(std::string&)>;

// Replaces patterns by the "pattern|book" lines, each pattern folded, kept
// sorted. Lines without "|" are no patterns and are passed over; so are
// lines whose book number is not a number in 1..66 or whose pattern is
// empty, which are counted: the result.
int BuildBookPatterns(const std::vector<std::string>& lines, TStringList& patterns, const TBookNameFold& fold);

// Alias columns 1..3 of the 66 books from [Books] "rc_bk_alias1_n" ... "rc_bk_alias3_n".
void ReadBookAliases(const TLanguageSource& source);
void ReadBookAliases();
// Rebuilds BookPatternList from every installed language file.
void LoadSearchPatterns(const TLanguageSource& source);
void LoadSearchPatterns(TbsLangManager& manager);
// The alias column [Books] "rc_bk_def_alias" names: 1, 2 or 3, 1 for anything else.
int DefaultAliasColumn(const TLanguageSource& source);

// True when the current language (named) gives each of the 66 books a long
// name in [Books] and at least one pattern in its own [Search.Patterns]: what
// a language file cut, emptied or zero-filled no longer does.
bool LanguageGivesEveryBook(const TLanguageSource& source, const std::string& currentLanguage);

// Called with the error text when a step of LoadBookNames fails.
using TBookNamesFailure = std::function<void(const std::string& message)>;

// Aliases, patterns and display names. A failing step is reported once and
// the others still run, so that the display names are always set from
// whatever aliases were read.
void LoadBookNames(const TLanguageSource& source, const TBookNamesFailure& onFailure);
// The same for the globals' LangManager; a failure goes to the sink below.
void LoadBookNames();
extern const char* const BookNamesCorruptedMessage;
// Where LoadBookNames() reports a failure; an empty sink means the modal
// "Critical Error" box with BookNamesCorruptedMessage. Returns the previous sink.
TBookNamesFailure SetBookNamesFailureSink(TBookNamesFailure sink);

// ---- accent folding of module search ----

// Builds FoldTable from [langs.search.equiv] of config: "<id>.from" and
// "<id>.to" pairs of equal length, by sorted key; the Greek pair alone when
// there is none.
void LoadFoldTable(TCustomIniFile& config);
void LoadFoldTable();
// The pair of the language id (without regard to case); the Greek pair when
// FoldTable has none for it.
void GetFoldChars(const std::string& langId, std::string& from, std::string& to);
// The pair module search folds a module's text with: the pair config.ini
// gives for its language, as written; else the built-in Greek pair, whose
// letters are bytes of code page 1253, for a module in that code page (0 is
// the system's); else none (both empty), since in any other code page those
// bytes are unrelated letters.
void GetModuleFoldChars(const std::string& langId, unsigned codePage, std::string& from, std::string& to);
