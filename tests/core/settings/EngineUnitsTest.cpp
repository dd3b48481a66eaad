// The engine's units start in dependency order and shut down again.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/RegisterUnits.h"
#include "core/lang/CoreLang.h"
#include "core/pages/PageText.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Units.h"

namespace {

TEST(EngineUnits, StringTablesBeforeGlobals) {
  auto savedBooks = Books;
  auto previousSink = SetDebugWarningSink([](const std::string&) {});
  // The units start as in a program that has none of them yet: a language
  // core left by an earlier test goes for the run and comes back after it.
  const bool hadCore = GetCoreLang() != nullptr;
  if (hadCore) core::lang::FinalizeUnit();
  TUnitRegistry registry;
  core::RegisterUnits(registry);
  registry.InitializeAll();
  std::vector<std::string> started = registry.Started();
  bool configOpen = ConfigIni() != nullptr;
  // A footnote's reference, written as the notes editor's users write one.
  const std::string linked = NoteReferenceLinker ? NoteReferenceLinker("see #John 3:16| too") : "no linker";
  registry.FinalizeAll();
  SetDebugWarningSink(previousSink);
  Books = savedBooks;
  if (hadCore) core::lang::InitializeUnit();

  ASSERT_GE(started.size(), 2u);
  auto at = [&](const char* name) { return std::find(started.begin(), started.end(), name) - started.begin(); };
  EXPECT_LT(at("SxStrings"), at("lxGlobals"));
  EXPECT_LT(at("lxGlobals"), static_cast<long>(started.size()));
  EXPECT_TRUE(configOpen);
  EXPECT_EQ(ConfigIni(), nullptr);
  EXPECT_EQ(linked, "see <a href=\"John 3:16\">John 3:16</a> too");
  EXPECT_EQ(NoteReferenceLinker, nullptr);
}

} // namespace
