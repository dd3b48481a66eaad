// The user notes store: one database of the engine holding the user's
// notes, footnotes, subjects, categories, verse lists, text formatting and
// stored values, opened once per process and shared through TDbIO.
#pragma once

#include <cstdint>
#include <functional>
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

extern const char* const EdbVersion; // "1.5"

class TBits;
class TObjectList;
class TStrings;
class TVolume;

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

  // A notes file that exists and can be read but does not open (a copy
  // stopped half way, a disk that lost its directory pages) is repaired only
  // when AskRepair, given the file and the engine's reason, says so. The
  // repair keeps everything that survived; TellRepaired gets its log of what
  // was lost. Unset or refused, the file is left as it is and OpenDatabase
  // raises a message that names it.
  // Before the repair changes the file, a copy of it as it was is kept
  // beside it (KeptBeforeRepair names it); without that copy there is no
  // repair. A repair that cannot be made asks AskStartEmpty, given the
  // file, its kept copy and the reason, whether to go on with a new, empty
  // store in its place (the copy keeps the file as it was); unset or
  // refused, OpenDatabase raises a message that says so.
  struct TDamagedFileHooks {
    std::function<bool(const std::string& file, const std::string& reason)> AskRepair;
    std::function<void(const std::string& file, const std::string& log)> TellRepaired;
    std::function<bool(const std::string& file, const std::string& kept, const std::string& reason)> AskStartEmpty;
  };
  static TDamagedFileHooks& DamagedFileHooks();
  // The copy the last repair kept of the file as it was; empty when none.
  static const std::string& KeptBeforeRepair();
  // The name the copy of file takes before a repair: beside it, saying what
  // it is, numbered past any copy an earlier repair kept.
  static std::string BeforeRepairName(const std::string& file);
  // True when the notes file could be neither opened nor made (a folder at
  // its name, a program folder that takes no file): the program runs on an
  // empty store in memory that takes no changes, and the reader was told.
  static bool IsStandIn();

  static bool IsReadOnly();
  // What the last OpenDatabase mended in the tables' files (records cut,
  // an interrupted flush finished, an index made again), for the program
  // to tell the user; empty when the files were whole.
  static const std::vector<std::string>& OpenRepairs();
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

  // ---- Verse notes ("sn_" + set) and footnotes ("fn_" + set) ----
  // A text that is blank deletes the verse's note. Result: -1 when the verse
  // had a note (or nothing changed), else the new row's RecNo; a delete
  // gives the deleted row's RecNo.
  static int SetVerseNote(int verse, const std::string& text, const std::string& setName);
  static void SetVerseNoteFormat(int verse, uint8_t format, const std::string& setName);
  // Empty text when the verse has no note; format is then left as it was.
  static void GetVerseNote(int verse, uint8_t& format, const std::string& setName, std::string& text);
  static int VerseNoteCount(const std::string& setName);
  // Appends the noted verses from..to, ascending and each once; gives how
  // many were appended.
  static int ListVerseNoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName);
  // One line per noted verse (its reference in the book-name form), the
  // verse index as the line's object.
  static void ListVerseNoteRefs(TStrings& strings, uint8_t bookNameForm, const std::string& setName);
  static bool VerseNoteInRange(int fromVerse, int toVerse, const std::string& unused = {});

  static int SetFootnote(int verse, const std::string& text, const std::string& setName);
  static void GetFootnote(int verse, const std::string& setName, std::string& text);
  static int FootnoteCount(const std::string& setName);
  static int ListFootnoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName);
  static bool FootnoteInRange(int fromVerse, int toVerse, const std::string& unused = {});

  // Titles of subjects, categories and verse lists are kept in UTF-16 in
  // the tables (files before 1.5 kept them in the system code page: an open
  // for writing widens them, a read-only open reads them through that code
  // page), so that a name of any script comes back as it was typed.

  // ---- Subjects ("sub_" + set): type 'G' general, 'B' book, 'C' chapter ----
  static int AddSubject(const std::wstring& title, int fromVerse, int toVerse, char type, const std::string& setName);
  static void SetSubjectComments(int subjectId, const std::string& comments, const std::string& setName);
  static void SetSubjectFormat(int subjectId, uint8_t format, const std::string& setName);
  static void GetSubject(int subjectId, int& fromVerse, int& toVerse, uint8_t& format, const std::string& setName,
                         std::string& comments);
  static void GetSubjectTitle(int subjectId, const std::string& setName, std::wstring& title);
  // In title order; either output may be null.
  static void ListSubjects(std::vector<std::wstring>* titles, TNumberVector32* ids, char type,
                           const std::string& setName);
  static void RenameSubject(int subjectId, const std::wstring& title, const std::string& setName);
  static void DeleteSubject(int subjectId, const std::string& setName);
  // " " when there is no such subject.
  static char GetSubjectType(int subjectId, const std::string& setName);

  // ---- Categories ("cat_" + set): a tree whose nodes file subjects ----
  // Parent and subject are kept in 16-bit fields: ids outside 0..32767 are
  // refused with EDatabaseError rather than stored wrapped.
  static int AddCategory(int parentId, const std::wstring& title, int subjectId, const std::string& setName);
  static void RenameCategory(int categoryId, const std::wstring& title, const std::string& setName);
  // The category and its whole subtree, children before parents.
  static void DeleteCategory(int categoryId, const std::string& setName);
  // The children of parent (0: the top level); a child that has children of
  // its own has its id negated in ids. Outputs other than ids may be null.
  static void ListCategoryChildren(int parentId, std::vector<std::wstring>* titles, TNumberVector32& ids,
                                   TNumberVector32* subjectIds, std::vector<std::wstring>* titles2,
                                   const std::string& setName);
  static void SetCategoryParent(int categoryId, int parentId, const std::string& setName);
  static void SetCategorySubject(int categoryId, int subjectId, const std::string& setName);
  static void GetCategoryTitle(int categoryId, const std::string& setName, std::wstring& title);

  // ---- Verse lists ("vl_" + set, rows in "vl_verses_" + set) ----
  // Titles in title order, each with its list id.
  static void ListVerseLists(std::vector<std::pair<std::wstring, int32_t>>& lists, const std::string& setName);
  // id -1 makes a new list. rows holds TVLEntry items. Gives the list's id.
  // A save stopped at any point (a killed process) leaves, after the next
  // open, the list as it was or as saved, never a mix.
  static int SaveVerseList(int id, const std::wstring& title, uint16_t columns, const std::string& comments,
                           const TObjectList& rows, const std::string& setName);
  // Appends new TVLEntry items to rows in the order they were saved; a row
  // whose module is not installed gets defaultModule.
  static void LoadVerseList(int id, uint8_t& columns, std::string& comments, TVolume* defaultModule, TObjectList& rows,
                            const std::string& setName);
  static void DeleteVerseList(const std::wstring& title, const std::string& setName);
  static void RenameVerseList(int id, const std::wstring& title, const std::string& setName);
  // 0 when no list has the title.
  static int VerseListIdByTitle(const std::wstring& title, const std::string& setName);

  // ---- Formatting runs ("hl", per module id and verse) ----
  // Appends one TTagData per stored run, in the order they were saved.
  static void LoadMarkup(const std::string& moduleId, int verse, TObjectList& runs, int unused = 0);
  // Replaces the verse's runs (TTagData items) by the list. Result: 1 when
  // the verse had none before, -1 when an empty list removed some, else 0.
  // Like a verse-list save, a stopped save leaves the old runs or the new.
  static int SaveMarkup(const std::string& moduleId, int verse, const TObjectList& runs, int instanceId);
  // Sets bit v for every formatted verse v of the module; gives the number
  // of runs.
  static int LoadMarkedVerses(const std::string& moduleId, TBits& bits);

  // ---- Named values ("config") ----
  // The value's comma-text list, value moved to the front, at most 24 items.
  static void PushRecentValue(const std::string& name, const std::string& value);
  // The value in the system code page, or whole in any script (a title
  // the user typed).
  static void GetConfigValue(const std::string& name, std::string& value);
  static void GetConfigValue(const std::string& name, std::wstring& value);
  static void DeleteConfigValue(const std::string& name);
  static void SetConfigEntry(const std::string& name, const std::wstring& value, const std::string& text);
  static void GetConfigText(const std::string& name, std::string& text);
  // Changes an existing row only.
  static void SetConfigValue(const std::string& name, const std::wstring& value);
  // The layouts' row names and titles, in the store's order.
  static void ListUserLayouts(TStrings& names, std::vector<std::wstring>& titles);
  static void DeleteUserLayout(const std::string& name);

  // Finishes the verse-list and formatting saves a stopped process left
  // half done (OpenDatabase calls it when the store is writable); gives how
  // many it finished.
  static int FinishInterruptedSaves();
};
