// Program-wide state of the engine: the settings file "config.ini" in the
// program folder with its typed readers, message texts of the current
// language, the program folder, the debug-mode flag and the system charset.
// InitGlobals sets everything up at start-up, FinalizeGlobals frees it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Unicode.h" // SystemCodePage(): the system ANSI code page

class TCustomIniFile;
class TIniFile;
class TbsLangManager;

extern bool DebugMode;              // [general] "debug" as read at start-up
extern TbsLangManager* LangManager; // the one language manager
extern uint8_t SystemCharset;       // GDI charset of SystemCodePage()

// The settings object; null before InitGlobals and after FinalizeGlobals.
TIniFile* ConfigIni();
// Readers with the caller's default; an empty section means "general". They
// give the default also while there is no settings object. Integers follow
// the run-time integer rule; a Boolean is a number, 0 false and any other
// true, while other text gives the default.
std::string ConfigReadString(const std::string& key, const std::string& section, const std::string& defaultValue);
int ConfigReadInteger(const std::string& key, const std::string& section, int defaultValue);
bool ConfigReadBool(const std::string& key, const std::string& section, bool defaultValue);

// A number of the settings with the range the program works with (the range
// its preferences dialog offers, where it offers one). Read through
// ReadIntSetting, a value outside the range becomes the nearer bound, so that
// a hand-edited or hostile settings file or layout can make the program
// neither overflow nor do unbounded work; a missing or unreadable value gives
// the default. Read from config.ini, a value that was not taken as it stands
// is written back as the program takes it, so the file says what is used.
struct TIntSetting {
  const char* Section;
  const char* Key;
  int Default;
  int Min;
  int Max;
};
int ReadIntSetting(TCustomIniFile& ini, const TIntSetting& setting);
// The same in another section (a view's own, say).
int ReadIntSetting(TCustomIniFile& ini, const std::string& section, const TIntSetting& setting);
// The same from config.ini; the default while there is no settings object.
int ConfigReadSetting(const TIntSetting& setting);

// A font's face name from the settings. The system's face names are at most
// 31 characters without control characters: anything else names no font
// and gives the default (written back, as above).
std::string ReadFontNameSetting(TCustomIniFile& ini, const std::string& section, const std::string& key,
                                const std::string& defaultValue);
std::string ConfigReadFontName(const std::string& key, const std::string& section, const std::string& defaultValue);

namespace Settings {
// [general]: the quick search's result limit.
extern const TIntSetting MaxSearchResults;
// [general]: the categories pane's width or height when expanded, 0 when
// collapsed (a size no screen exceeds).
extern const TIntSetting CategoriesState;
// [clipview]: the largest text looked at (KB), the auto-close delay, the
// placement, the page's font size and the window's size.
extern const TIntSetting ClipMaxSize;
extern const TIntSetting ClipSeconds;
extern const TIntSetting ClipPlacement;
extern const TIntSetting ClipFontSize;
extern const TIntSetting ClipUserWidth;
extern const TIntSetting ClipUserHeight;
// [general]: the text sizes of the Bible text, the notes and the tips (the
// preferences' sizes).
extern const TIntSetting TextFontSize;
extern const TIntSetting NotesFontSize;
extern const TIntSetting TipFontSize;
// A Bible view's text size (its own section), which its zoom takes further.
extern const TIntSetting ViewFontSize;
// [general]: the luminance of the module tabs' bar (0..240).
extern const TIntSetting TabBarLuminance;
} // namespace Settings

// The text of key ("rc_...") in [Messages] of the current language file;
// "..." when the key is missing or no language is open.
std::string LangMessage(const std::string& key);

// The program folder with a trailing backslash: the program file's folder,
// or the folder InitGlobals was given.
std::string ExeDir();

// Sets up the globals for the program folder (ExeDir by default): settings,
// debug mode, language, charset and the versification's book names.
void InitGlobals();
// The same with another folder standing in for the program folder, which
// ExeDir then returns until FinalizeGlobals.
void InitGlobals(const std::string& programDir);
void FinalizeGlobals();

extern const char* const DebugModeWarning;
// Shows the debug-mode warning; an empty sink means a modal warning box.
// Returns the previous sink.
using TGlobalsMessageSink = std::function<void(const std::string& text)>;
TGlobalsMessageSink SetDebugWarningSink(TGlobalsMessageSink sink);

// A file the program cannot read or write is told to the reader in one way,
// wherever it happens: a message (messageKey, with the file's name for its
// "%s") saying what the program does instead and what the reader can do,
// and the reason the system gave. Until a sink is set (the start, before
// any window can be shown) the messages are kept for TakeFileProblems;
// afterwards each goes to the sink at once. Told from another thread (the
// crash reporter's), it is handed to the main thread and told there.
void ReportFileProblem(const std::string& fileName, const std::string& messageKey, const std::string& reason);
// The same for a file the reader named, whose name the code page may lack.
void ReportFileProblem(const std::wstring& fileName, const std::string& messageKey, const std::string& reason);
// The messages kept so far, in the current language, the oldest first; the
// list is emptied.
std::vector<std::wstring> TakeFileProblemsW();
// The same in the system code page.
std::vector<std::string> TakeFileProblems();
// Returns the previous sink; an empty one keeps the messages again.
using TFileProblemSink = std::function<void(const std::wstring& text)>;
TFileProblemSink SetFileProblemSink(TFileProblemSink sink);
// Why a file could not be made, in the reader's words where the program can
// tell (a folder standing at its name), else the system's reason.
std::string FileProblemReason(const std::string& fileName, const std::string& systemReason);
std::string FileProblemReason(const std::wstring& fileName, const std::string& systemReason);
