// The user notes store: one database of the engine holding the user's
// notes, footnotes, subjects, categories, verse lists, text formatting and
// stored values, opened once per process and shared through TDbIO.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/text/SortedIntList.h"
#include "core/vectors/NumberVectors.h"
#include "db/dataset/DbTable.h"

// The database file to use: the first existing name of [general]
// "user.file.paths" (";"-separated), else "user.edb". Relative names are
// taken in the program folder, so that a start from another working folder
// finds the same notes.
std::string FindUserDatabaseFile();

// A relative name made absolute against the program folder.
std::string UserDatabasePath(const std::string& name);

// Text to number with "." as the decimal separator whatever the locale;
// EConvertError for text that is not a number.
double StrToFloatDot(const std::string& text);

// The store's tables as they are created: name, fields, indexes.
struct TEdbTableSchema {
  std::string Name;
  TFieldDefs Fields;
  TIndexDefs Indexes;
};
const std::vector<TEdbTableSchema>& EdbSchema();

extern const char* const EdbVersion; // "1.4"

class TDbIO {
public:
  TDbIO() = delete;

  // Opens the file (creating it and any missing table) and loads the
  // caches; an earlier connection is closed first.
  static void OpenDatabase(const std::string& fileName);
  // Brings older files to the current version; true when notes of version
  // "0.99" were converted (they then want a repair and compaction).
  static bool UpgradeDatabase();
  static void RepairAndCompact();
  static void CloseDatabase();
  // Releases everything at the end of the program.
  static void FreeDatabase();

  static bool IsReadOnly();
  static TDbTable* TableByName(const std::string& name);
  static TDbDatabase* Database();
  static std::string FileName();

  // Caches: the verse index of every verse note, of every footnote, and the
  // module ids that have formatting with their numbers.
  static TNumberVector16* NotedVerses();
  static TSortedIntList* Footnotes();
  static std::vector<std::pair<std::string, int32_t>>& ModuleIds();
  // The version the last upgrade found.
  static const std::string& Version();
};
