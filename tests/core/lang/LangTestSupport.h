// A fixture for tests of the localisation core: the core exists, notices of
// the language files are collected instead of shown, and a manager and a
// fresh folder for language files are at hand.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/lang/LangIniFile.h"
#include "core/lang/LangManager.h"
#include "tests/TestSupport.h"

class LangFixture : public testing::Test {
protected:
  void SetUp() override {
    core::lang::EnsureCoreLang();
    FSavedNotice = TbsINIFile::Notice;
    TbsINIFile::Notice = [this](const std::string& text) { Notices.push_back(text); };
    Manager = std::make_unique<TbsLangManager>();
  }
  void TearDown() override {
    // The handlers of a test refer to its locals.
    Manager->CurrentLangChanging = nullptr;
    Manager->LangsDirChanging = nullptr;
    Manager->BeforeAllTranslate = nullptr;
    Manager->AfterAllTranslate = nullptr;
    // No language file may outlive the folder it came from.
    if (GetCoreLang()) GetCoreLang()->ChangeLanguage("");
    Manager.reset();
    TbsINIFile::Notice = FSavedNotice;
    EXPECT_TRUE(Notices.empty());
  }

  // A language file in Dir; lines joined by CR LF.
  void WriteLng(const std::string& name, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    testsupport::WriteFileBytes(Dir.File(name + ".lng"), text);
  }
  std::string DirWithoutBackslash() const { return Dir.Path().substr(0, Dir.Path().size() - 1); }

  testsupport::TempDir Dir;
  std::unique_ptr<TbsLangManager> Manager;
  std::vector<std::string> Notices;

private:
  std::function<void(const std::string&)> FSavedNotice;
};
