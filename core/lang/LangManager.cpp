// The language manager component.
#include "core/lang/LangManager.h"

#include <algorithm>

#include "core/lang/CoreLang.h"
#include "core/lang/LangTranslator.h"
#include "core/lang/QuotedValue.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Used by the plain getters and ReadString, so that a missing core surfaces as an exception rather
// than a null access.
TbsCoreLang& Core() {
  TbsCoreLang* core = TbsCoreLang::GetCoreLang();
  if (!core) throw Exception("Core lang is not assigned.");
  return *core;
}

TbsCoreLang& CoreForChange() {
  TbsCoreLang* core = TbsCoreLang::GetCoreLang();
  if (!core) throw Exception("Core multi lang is not assigned");
  return *core;
}

// Holds the core's manager lock where there is a core.
class TManagersLock {
public:
  // The core is looked up once and kept, so the unlock goes to the same object as the lock. The
  // lock is re-entrant, which lets RetranslateAll and the destructor hold it while translators
  // call back into UnregisterTranslator.
  TManagersLock() : FCore(TbsCoreLang::GetCoreLang()) {
    if (FCore) FCore->LockManagers();
  }
  ~TManagersLock() {
    if (FCore) FCore->UnlockManagers();
  }
  TManagersLock(const TManagersLock&) = delete;
  TManagersLock& operator=(const TManagersLock&) = delete;

private:
  TbsCoreLang* FCore;
};

} // namespace

LEXARO_CLASS_IMPL(TbsLangManager, TComponent) {
  props.String("LangsDir", &TbsLangManager::GetLangsDir, &TbsLangManager::SetLangsDir);
  props.String("CurrentLang", &TbsLangManager::GetCurrentLang, &TbsLangManager::SetCurrentLang);
  props.Boolean("TranslateResourceStrings", &TbsLangManager::GetTranslateResourceStrings,
                &TbsLangManager::SetTranslateResourceStrings);
}

// Without a core the manager is still built, but nothing here adds it to a core created later.
TbsLangManager::TbsLangManager(TComponent* owner) : TComponent(owner) {
  if (TbsCoreLang* core = TbsCoreLang::GetCoreLang()) core->AddManager(this);
}

TbsLangManager::~TbsLangManager() {
  {
    // SetManager(nullptr) calls back into UnregisterTranslator, which erases the last entry, and
    // that is what ends the loop. It also clears the translator's pointer to this manager.
    TManagersLock lock;
    while (!FTranslators.empty()) FTranslators.back()->SetManager(nullptr);
  }
  if (TbsCoreLang* core = TbsCoreLang::GetCoreLang()) core->RemoveManager(this);
}

int TbsLangManager::GetLangCount() const { return Core().LangCount(); }
std::string TbsLangManager::GetLangName(int index) const { return Core().LangName(index); }
std::string TbsLangManager::GetCurrentLang() const { return Core().CurrentLang(); }
std::string TbsLangManager::GetLangsDir() const { return Core().LangsDir(); }

// The handler is asked before the core judges the name, so it also runs for an unlisted or
// unchanged language. Without a core it gets an empty old value, and the exception follows only if
// it does not cancel.
void TbsLangManager::SetCurrentLang(const std::string& name) {
  TbsCoreLang* core = TbsCoreLang::GetCoreLang();
  if (CurrentLangChanging) {
    bool cancel = false;
    CurrentLangChanging(this, core ? core->CurrentLang() : std::string(), name, cancel);
    if (cancel) return;
  }
  CoreForChange().ChangeLanguage(name);
}

void TbsLangManager::SetLangsDir(const std::string& folder) {
  TbsCoreLang* core = TbsCoreLang::GetCoreLang();
  if (LangsDirChanging) {
    bool cancel = false;
    LangsDirChanging(this, core ? core->LangsDir() : std::string(), folder, cancel);
    if (cancel) return;
  }
  CoreForChange().ChangeLangsDir(folder);
}

std::string TbsLangManager::ReadString(const std::string& section, const std::string& key,
                                       const std::string& defaultValue) const {
  // The lock spans both the check for an open file and the read, so another thread cannot change
  // the language between them. Each exit must unlock exactly once.
  TbsCoreLang& core = Core();
  core.LockLangData();
  try {
    std::string result = core.HasLangFile() ? UnquoteValue(core.ReadRaw(section, key, defaultValue)) : defaultValue;
    core.UnlockLangData();
    return result;
  } catch (...) {
    core.UnlockLangData();
    throw;
  }
}

bool TbsLangManager::GetTranslateResourceStrings() const {
  TbsCoreLang* core = TbsCoreLang::GetCoreLang();
  return core && core->ResStringsHook();
}

// Without a core the value is dropped silently, and the getter then reports false.
void TbsLangManager::SetTranslateResourceStrings(bool value) {
  if (TbsCoreLang* core = TbsCoreLang::GetCoreLang()) core->SetResStringsHook(value);
}

void TbsLangManager::RetranslateAll() {
  // Held through the handlers and all translations. TranslateRoot takes the language-data lock
  // inside it, which keeps the manager lock outermost.
  TManagersLock lock;
  if (BeforeAllTranslate) BeforeAllTranslate(this);
  // A translator's handler may free other translators (or itself).
  std::vector<TbsLangTranslator*> list = FTranslators;
  // The copy keeps the iteration valid while the live list changes. If A's handler frees B in A,
  // B, C, B's destructor has unregistered it, the search fails, and C is translated next. A
  // translator registered during the pass is not visited.
  for (TbsLangTranslator* t : list)
    if (std::find(FTranslators.begin(), FTranslators.end(), t) != FTranslators.end()) t->Translate();
  if (AfterAllTranslate) AfterAllTranslate(this);
}

void TbsLangManager::RegisterTranslator(TbsLangTranslator* translator) {
  TManagersLock lock;
  if (translator && std::find(FTranslators.begin(), FTranslators.end(), translator) == FTranslators.end())
    FTranslators.push_back(translator);
}

void TbsLangManager::UnregisterTranslator(TbsLangTranslator* translator) {
  TManagersLock lock;
  // Removing a translator that is not registered changes nothing.
  FTranslators.erase(std::remove(FTranslators.begin(), FTranslators.end(), translator), FTranslators.end());
}
