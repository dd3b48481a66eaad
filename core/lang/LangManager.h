// TbsLangManager: the component through which the program reads and sets
// the language and its folder, reads single texts of the language file, and
// retranslates the forms whose translators registered with it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"

class TbsLangTranslator;

// Fired before a change; setting cancel keeps the old value.
using TbsLangChangingEvent =
    std::function<void(TObject* sender, const std::string& oldValue, const std::string& newValue, bool& cancel)>;

class TbsLangManager : public TComponent {
  LEXARO_CLASS(TbsLangManager)

public:
  // Registers with the localisation core.
  explicit TbsLangManager(TComponent* owner = nullptr);
  // Detaches its translators (the last first) and leaves the core.
  ~TbsLangManager() override;

  // The core's languages: names of the folder's ".lng" files without the
  // extension. These raise Exception "Core lang is not assigned." when the
  // core is missing.
  int GetLangCount() const;
  std::string GetLangName(int index) const;
  std::string GetCurrentLang() const;
  std::string GetLangsDir() const; // with a trailing backslash
  std::string CurrentLang() const { return GetCurrentLang(); }
  std::string LangsDir() const { return GetLangsDir(); }

  // Accepted by the core only for a listed language (or empty); a change
  // retranslates every manager's forms. Raises "Core multi lang is not
  // assigned" without core.
  void SetCurrentLang(const std::string& name);
  // An empty folder means the current folder; a folder that differs only in
  // letter case changes nothing.
  void SetLangsDir(const std::string& folder);

  // The unquoted value of key in section of the current language file; for
  // a missing key the default, unquoted too; the default unchanged when no
  // language file is open.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;

  // The hook that takes the class library's resource strings from the
  // language file.
  bool GetTranslateResourceStrings() const;
  void SetTranslateResourceStrings(bool value);
  bool TranslateResourceStrings() const { return GetTranslateResourceStrings(); }

  // BeforeAllTranslate, every registered translator in registration order,
  // AfterAllTranslate.
  void RetranslateAll();

  // Called by translators; a translator is registered at most once.
  void RegisterTranslator(TbsLangTranslator* translator);
  void UnregisterTranslator(TbsLangTranslator* translator);
  int TranslatorCount() const { return static_cast<int>(FTranslators.size()); }
  TbsLangTranslator* Translators(int index) const { return FTranslators.at(static_cast<size_t>(index)); }

  TbsLangChangingEvent CurrentLangChanging;
  TbsLangChangingEvent LangsDirChanging;
  TNotifyEvent BeforeAllTranslate;
  TNotifyEvent AfterAllTranslate;

private:
  std::vector<TbsLangTranslator*> FTranslators;
};
