// The language functions over the engine's globals: the settings file, the
// one language manager and the user's language id.
#include <exception>
#include <utility>

#include "core/lang/LangManager.h"
#include "core/lang/Languages.h"
#include "core/settings/Globals.h"
#include "platform/gui/MsgBox.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Locale.h"

// Binds language functions that take their inputs as arguments to the engine's settings file and
// global language manager. A manager is first turned into a TLanguageSource, which the alias,
// pattern and book-name loaders take. A missing settings file or global manager raises
// EInvalidOperation, except in LoadBookNames, which reports the missing manager instead.
const char* const BookNamesCorruptedMessage =
    "The language file is corrupted (book names are missing). Please, reinstall the application.\r"
    "Program behaviour may be unexpected";

namespace {

TBookNamesFailure GBookNamesFailureSink;

// The detailed message reaches only an installed sink; the message box shows the fixed text
// instead.
void ReportBookNamesFailure(const std::string& message) {
  if (GBookNamesFailureSink)
    GBookNamesFailureSink(message);
  else
    ShowMessageBox(BookNamesCorruptedMessage, "Critical Error", mbiError, mbbOK);
}

TIniFile& Config() {
  TIniFile* config = ConfigIni();
  if (!config) throw EInvalidOperation("The settings file is not open.");
  return *config;
}

} // namespace

// Returning the former sink lets a caller restore it later; an empty sink brings the message box
// back.
TBookNamesFailure SetBookNamesFailureSink(TBookNamesFailure sink) {
  TBookNamesFailure previous = std::move(GBookNamesFailureSink);
  GBookNamesFailureSink = std::move(sink);
  return previous;
}

// ReadString refers to the manager, so the source must not outlive it, and later reads follow a
// language change. The folder and names are copies taken now.
TLanguageSource LanguageSourceOf(TbsLangManager& manager) {
  TLanguageSource source;
  source.ReadString = [&manager](const std::string& section, const std::string& key, const std::string& defaultValue) {
    return manager.ReadString(section, key, defaultValue);
  };
  source.LangsDir = manager.GetLangsDir();
  for (int i = 0; i < manager.GetLangCount(); ++i) source.Languages.push_back(manager.GetLangName(i));
  return source;
}

// A locale id of 0x00010407 is cut to 0x0407, or 1031, for comparison with the ids the files
// declare. It matters only when the settings hold no language yet.
std::string ChooseLanguage(TbsLangManager& manager) {
  std::vector<std::string> languages;
  for (int i = 0; i < manager.GetLangCount(); ++i) languages.push_back(manager.GetLangName(i));
  // The language id is the low word of the locale id.
  int userLangId = static_cast<int>(GetUserDefaultLocaleId() & 0xFFFF);
  return ChooseLanguage(Config(), manager.GetLangsDir(), languages, userLangId);
}

void ReadBookAliases() {
  if (!LangManager) throw EInvalidOperation("Core lang is not assigned.");
  ReadBookAliases(LanguageSourceOf(*LangManager));
}

void LoadSearchPatterns(TbsLangManager& manager) { LoadSearchPatterns(LanguageSourceOf(manager)); }

void LoadBookNames() {
  TLanguageSource source;
  // Only building the source is guarded here; an exception leaving the load below reaches the
  // caller.
  try {
    if (!LangManager) throw EInvalidOperation("Core lang is not assigned.");
    source = LanguageSourceOf(*LangManager);
  } catch (const std::exception& e) {
    ReportBookNamesFailure(e.what());
    return;
  }
  LoadBookNames(source, ReportBookNamesFailure);
}

// Config() raises before the load starts, so FoldTable stays as it was when no settings file is
// open.
void LoadFoldTable() { LoadFoldTable(Config()); }
