// The localisation core: language list, current language and file, folder
// rescans, the manager list and the order of its two locks.
#include "core/lang/CoreLang.h"

#include <algorithm>
#include <cassert>

#include "core/lang/FormTranslation.h"
#include "core/lang/LangManager.h"
#include "core/lang/QuotedValue.h"
#include "platform/gui/Component.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"

namespace {

TbsCoreLang* Instance = nullptr;

// Per-thread nesting of the two locks, to keep their order checkable.
thread_local int LangDataDepth = 0;
thread_local int ManagersDepth = 0;

class TLangDataGuard {
public:
  explicit TLangDataGuard(TbsCoreLang& core) : FCore(core) { FCore.LockLangData(); }
  ~TLangDataGuard() { FCore.UnlockLangData(); }
  TLangDataGuard(const TLangDataGuard&) = delete;
  TLangDataGuard& operator=(const TLangDataGuard&) = delete;

private:
  TbsCoreLang& FCore;
};

class TManagersGuard {
public:
  explicit TManagersGuard(TbsCoreLang& core) : FCore(core) { FCore.LockManagers(); }
  ~TManagersGuard() { FCore.UnlockManagers(); }
  TManagersGuard(const TManagersGuard&) = delete;
  TManagersGuard& operator=(const TManagersGuard&) = delete;

private:
  TbsCoreLang& FCore;
};

} // namespace

TbsCoreLang::TbsCoreLang() {
  if (Instance)
    throw Exception("Core Multi Lang is single instance class. Please use GetCoreLang class function to "
                    "obtain an instance.");
  FLangsDir = ".\\Language\\";
  ScanLanguages();
  // Taken only when such a file is there.
  SetLanguage("English");
  Instance = this;
}

TbsCoreLang::~TbsCoreLang() {
  if (Instance == this) Instance = nullptr;
}

TbsCoreLang* TbsCoreLang::GetCoreLang() { return Instance; }

// ---- locks ----

void TbsCoreLang::LockLangData() {
  FLangDataLock.Enter();
  ++LangDataDepth;
}

void TbsCoreLang::UnlockLangData() {
  assert(LangDataDepth > 0);
  --LangDataDepth;
  FLangDataLock.Leave();
}

void TbsCoreLang::LockManagers() {
  // Taking the manager lock inside the language-data lock would invert the
  // order that language changes use, and two threads could deadlock.
  assert(LangDataDepth == 0 || ManagersDepth > 0);
  FManagersLock.Enter();
  ++ManagersDepth;
}

void TbsCoreLang::UnlockManagers() {
  assert(ManagersDepth > 0);
  --ManagersDepth;
  FManagersLock.Leave();
}

int TbsCoreLang::LangDataLockDepth() { return LangDataDepth; }
int TbsCoreLang::ManagersLockDepth() { return ManagersDepth; }

// ---- language data ----

int TbsCoreLang::LangCount() {
  TLangDataGuard guard(*this);
  return FLangs.Count();
}

std::string TbsCoreLang::LangName(int index) {
  TLangDataGuard guard(*this);
  return FLangs.Strings(index);
}

std::string TbsCoreLang::CurrentLang() {
  TLangDataGuard guard(*this);
  return FCurrentLang;
}

std::string TbsCoreLang::LangsDir() {
  TLangDataGuard guard(*this);
  return FLangsDir;
}

bool TbsCoreLang::HasLangFile() {
  TLangDataGuard guard(*this);
  return FLangFile != nullptr;
}

std::string TbsCoreLang::ReadRaw(const std::string& section, const std::string& key, const std::string& def) {
  TLangDataGuard guard(*this);
  if (!FLangFile) return def;
  return FLangFile->ReadString(section, key, def);
}

bool TbsCoreLang::SetLanguage(const std::string& name) {
  if (name == FCurrentLang) return false;
  if (!name.empty() && FLangs.IndexOf(name) < 0) return false;
  FCurrentLang = name;
  FLangFile.reset();
  if (!name.empty()) {
    std::string path = FLangsDir + name + ".lng";
    if (FileExists(path)) FLangFile = std::make_shared<TbsINIFile>(path);
  }
  return true;
}

void TbsCoreLang::ChangeLanguage(const std::string& name) {
  bool changed;
  {
    TLangDataGuard guard(*this);
    changed = SetLanguage(name);
  }
  if (changed) RetranslateManagers();
}

void TbsCoreLang::ScanLanguages() {
  FCurrentLang.clear();
  // The file of the former language must not go on answering reads.
  FLangFile.reset();
  FLangs.Clear();
  TSearchRec rec;
  if (FindFirst(FLangsDir + "*.lng", faAnyFile, rec) == 0) {
    do {
      // The system's pattern also matches longer extensions through the
      // short names ("a.lngx"); only files of exactly ".lng" are languages.
      if (rec.Attr & faDirectory) continue;
      if (!SameText(ExtractFileExt(rec.Name), ".lng")) continue;
      // A name with letters the system's code page lacks comes back with
      // stand-ins ("e???????" for a Greek one), which name no file: such a
      // language could be chosen and would then give no text at all, at
      // every start. Only a name the file opens by is listed.
      if (!FileExists(FLangsDir + rec.Name)) continue;
      FLangs.Add(ChangeFileExt(rec.Name, ""));
    } while (FindNext(rec) == 0);
    FindClose(rec);
  }
}

void TbsCoreLang::ChangeLangsDir(const std::string& folder) {
  bool changed = false;
  {
    TLangDataGuard guard(*this);
    std::string dir = IncludeTrailingBackslash(folder.empty() ? GetCurrentDir() : folder);
    if (AnsiSameText(dir, FLangsDir)) return;
    FLangsDir = dir;
    std::string former = FCurrentLang;
    ScanLanguages();
    changed = !former.empty();
    if (SetLanguage(former)) changed = true;
    if (FCurrentLang.empty() && FLangs.Count() > 0 && SetLanguage(FLangs.Strings(0))) changed = true;
  }
  if (changed) RetranslateManagers();
}

void TbsCoreLang::TranslateRoot(TComponent* root) {
  if (!root) return;
  // The manager lock first, as a language change takes them: setters run
  // inside, and one that builds a form registers its translator under the
  // manager lock.
  TManagersGuard managers(*this);
  TLangDataGuard guard(*this);
  std::shared_ptr<TbsINIFile> file = FLangFile;
  if (!file) return;
  ApplyLanguageSection(*file, root->ClassType().Name(), *root);
}

bool TbsCoreLang::FindResourceString(int id, std::string& value) {
  if (!FResStringsHook) return false;
  TLangDataGuard guard(*this);
  if (!FLangFile) return false;
  static const char* const Section = "ResourceStrings";
  TStringList keys;
  FLangFile->ReadSection(Section, keys);
  const std::string wanted = IntToStr(id);
  for (int i = 0; i < keys.Count(); ++i) {
    const std::string key = keys.Strings(i);
    if (Trim(key.substr(0, key.find('_'))) != wanted) continue;
    value = UnquoteValue(FLangFile->ReadString(Section, key, ""));
    return true;
  }
  return false;
}

// ---- managers ----

void TbsCoreLang::AddManager(TbsLangManager* manager) {
  TManagersGuard guard(*this);
  if (std::find(FManagers.begin(), FManagers.end(), manager) == FManagers.end()) FManagers.push_back(manager);
}

void TbsCoreLang::RemoveManager(TbsLangManager* manager) {
  TManagersGuard guard(*this);
  FManagers.erase(std::remove(FManagers.begin(), FManagers.end(), manager), FManagers.end());
}

int TbsCoreLang::ManagerCount() {
  TManagersGuard guard(*this);
  return static_cast<int>(FManagers.size());
}

void TbsCoreLang::RetranslateManagers() {
  TManagersGuard guard(*this);
  // A handler may free a manager while the others are translated.
  std::vector<TbsLangManager*> managers = FManagers;
  for (TbsLangManager* m : managers)
    if (std::find(FManagers.begin(), FManagers.end(), m) != FManagers.end()) m->RetranslateAll();
}

// ---- unit ----

namespace core::lang {

void InitializeUnit() { new TbsCoreLang(); }

void FinalizeUnit() { delete TbsCoreLang::GetCoreLang(); }

TbsCoreLang& EnsureCoreLang() {
  if (TbsCoreLang* core = TbsCoreLang::GetCoreLang()) return *core;
  return *new TbsCoreLang();
}

} // namespace core::lang
