// Fixtures of the notes store's tests: a program folder with the engine's
// globals and a fresh user database, small modules, readable dumps of runs
// and verse lists, and child processes of this test program.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/modules/ModuleKind.h"
#include "core/modules/VolumeManager.h"
#include "core/notes/Edb.h"
#include "tests/TestSupport.h"

class TObjectList;
class TVolume;

namespace notestest {

// Globals in a fresh program folder and the store open on its "user.edb".
class NotesStoreTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;
  std::string DatabaseFile() const { return FProgram.File("user.edb"); }
  void Reopen();
  // A 20-verse module of the kind in the program folder (verse text with a
  // module tag), its index built.
  void AddModule(const std::string& fileName, ModuleKind kind = mkNewTestament);
  // A volume manager over the program folder (modules written so far).
  void StartVolumeManager();

  testsupport::TempDir FProgram;
  TVolumeManagerHooks FSavedHooks;
};

// "type:pos1-pos2=value" per run, joined by " "; the value " " of bold and
// italic runs is written as nothing.
std::string RunsText(const TObjectList& runs);
// TTagData items from "type:pos1-pos2=value" words; no value gives " ".
void MakeRuns(const std::string& text, TObjectList& runs);
// "module:first-last" per TVLEntry, joined by " "; "-" for no module.
std::string EntriesText(const TObjectList& rows);

// Starts the engine's settings for a program in folder, with module discovery
// that never asks the user anything.
void StartQuietGlobals(const std::string& folder);

// Drops every open table of the store without writing what it holds, as a
// stopped process leaves it, and closes the store.
void AbandonStore();

} // namespace notestest
