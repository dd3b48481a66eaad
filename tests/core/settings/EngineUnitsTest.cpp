// The engine's units start in dependency order and shut down again.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/RegisterUnits.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "platform/rtl/Units.h"

namespace {

TEST(EngineUnits, StringTablesBeforeGlobals) {
  auto savedBooks = Books;
  auto previousSink = SetDebugWarningSink([](const std::string&) {});
  TUnitRegistry registry;
  core::RegisterUnits(registry);
  registry.InitializeAll();
  std::vector<std::string> started = registry.Started();
  bool configOpen = ConfigIni() != nullptr;
  registry.FinalizeAll();
  SetDebugWarningSink(previousSink);
  Books = savedBooks;

  ASSERT_GE(started.size(), 2u);
  auto at = [&](const char* name) { return std::find(started.begin(), started.end(), name) - started.begin(); };
  EXPECT_LT(at("SxStrings"), at("lxGlobals"));
  EXPECT_LT(at("lxGlobals"), static_cast<long>(started.size()));
  EXPECT_TRUE(configOpen);
  EXPECT_EQ(ConfigIni(), nullptr);
}

} // namespace
