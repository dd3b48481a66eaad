// TbsCoreLang: the process-wide localisation core. It keeps the languages
// found in the languages folder, the current language with its open file,
// and the managers through which the program reads texts and translates
// its forms.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/lang/LangIniFile.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SyncObjs.h"

class TComponent;
class TbsLangManager;

class TbsCoreLang {
public:
  // The one core; raises Exception when one exists already.
  TbsCoreLang();
  ~TbsCoreLang();
  TbsCoreLang(const TbsCoreLang&) = delete;
  TbsCoreLang& operator=(const TbsCoreLang&) = delete;

  // The core, or null before the library's start-up and after its end.
  static TbsCoreLang* GetCoreLang();

  // ---- language data (each call holds the language-data lock) ----
  // The languages are the folder's ".lng" files that open by the name the
  // system lists them by (not one whose name holds letters of another code
  // page than the system's), without the extension.
  int LangCount();
  std::string LangName(int index); // EListError when out of range
  std::string CurrentLang();
  std::string LangsDir();          // with a trailing backslash
  bool HasLangFile();
  // The file's value as it stands (not unquoted); def when no file is open.
  std::string ReadRaw(const std::string& section, const std::string& key, const std::string& def);

  // Takes name when it differs from the current language and is listed (or
  // is empty), opens its file when it exists, and then retranslates every
  // manager's forms.
  void ChangeLanguage(const std::string& name);
  // Takes folder (empty: the current folder) when it differs without regard
  // to case, lists its languages again and keeps the former language when
  // it is there, else the first one listed.
  void ChangeLangsDir(const std::string& folder);

  // Applies the language file's section named after root's class to root
  // and the components it owns, by the dotted property paths of its keys.
  // Holds both locks, the manager lock outermost.
  void TranslateRoot(TComponent* root);

  // ---- resource-string hook ----
  // When on, FindResourceString answers from the [ResourceStrings] section.
  bool ResStringsHook() const { return FResStringsHook; }
  void SetResStringsHook(bool on) { FResStringsHook = on; }
  // The value of the first key whose text before its first "_", trimmed, is
  // the decimal id; false when the hook is off or there is none.
  bool FindResourceString(int id, std::string& value);

  // ---- managers (each call holds the manager lock) ----
  void AddManager(TbsLangManager* manager);
  void RemoveManager(TbsLangManager* manager);
  int ManagerCount();

  // The two locks, re-entrant. When both are held, the manager lock is the
  // outer one. The depths report the calling thread's nesting.
  void LockLangData();
  void UnlockLangData();
  void LockManagers();
  void UnlockManagers();
  static int LangDataLockDepth();
  static int ManagersLockDepth();

private:
  bool SetLanguage(const std::string& name);
  void ScanLanguages();
  void RetranslateManagers();

  TStringList FLangs;
  std::string FCurrentLang;
  // Shared so that a translation keeps its file while a handler changes the
  // language under it.
  std::shared_ptr<TbsINIFile> FLangFile;
  std::string FLangsDir;
  std::vector<TbsLangManager*> FManagers;
  bool FResStringsHook = true;
  TCriticalSection FLangDataLock;
  TCriticalSection FManagersLock;
};

inline TbsCoreLang* GetCoreLang() { return TbsCoreLang::GetCoreLang(); }

namespace core::lang {
// The library's start-up and end: create and free the core.
void InitializeUnit();
void FinalizeUnit();
// Creates the core when there is none (for programs and tests that do not
// run the unit registry).
TbsCoreLang& EnsureCoreLang();
} // namespace core::lang
