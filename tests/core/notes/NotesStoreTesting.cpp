/*
 * Prepares and dismantles the surroundings the store's tests run in, and turns runs and verse
 * lists into one-line text so that a test can compare strings. SetUp saves the volume manager
 * hooks, replaces them with silent ones, starts the globals on a temporary folder and then opens
 * the store. TearDown closes the store first and puts the saved hooks back last. Hooks, globals,
 * VolumeManager and the store are shared by the whole process, so whatever a test leaves there
 * would reach the next one.
 */
#include "tests/core/notes/NotesStoreTesting.h"

#include <cstdlib>
#include <sstream>

#include "core/lang/CoreLang.h"
#include "core/modules/Model.h"
#include "core/modules/ModuleIndex.h"
#include "core/modules/TagData.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "db/dataset/DbDataManager.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Lists.h"
#include "tests/core/modules/ModuleGenerator.h"

namespace notestest {

void StartQuietGlobals(const std::string& folder) {
  TVolumeManagerHooks& h = VolumeManagerHooks();
  h.ConfirmBrowse = [] { return false; };
  h.AskForFolder = [](const std::string&, std::string&) { return false; };
  h.SetStatus = [](const std::string&) {};
  h.AdvanceProgress = [](int) {};
  h.ProcessMessages = [] {};
  h.Terminate = [] {};
  core::lang::EnsureCoreLang();
  InitGlobals(folder);
}

void NotesStoreTest::SetUp() {
  // Must come before StartQuietGlobals, which overwrites the hooks in place; saved later, the copy
  // would hold the silent ones.
  FSavedHooks = VolumeManagerHooks();
  StartQuietGlobals(FProgram.Path());
  TDbIO::OpenDatabase(DatabaseFile());
}

void NotesStoreTest::TearDown() {
  TDbIO::FreeDatabase();
  delete VolumeManager;
  VolumeManager = nullptr;
  FinalizeGlobals();
  core::lang::FinalizeUnit(); // it holds the language file of FProgram
  VolumeManagerHooks() = FSavedHooks;
}

void NotesStoreTest::Reopen() {
  TDbIO::FreeDatabase();
  TDbIO::OpenDatabase(DatabaseFile());
}

void NotesStoreTest::AddModule(const std::string& fileName, ModuleKind kind) {
  testmodules::TModuleLayout layout;
  layout.Kind = kind;
  layout.Lines = 20;
  const std::string path = testmodules::WriteModule(FProgram.File(fileName), layout);
  TIndexHeader header;
  BuildModuleIndex(path, header);
}

void NotesStoreTest::StartVolumeManager() {
  testsupport::WriteFileBytes(FProgram.File("config.ini"),
                              "[general]\r\nvolume.root.paths=" + FProgram.Path() + "\r\n");
  // The delete lets a test call this again after writing more modules; on the first call the
  // pointer may be null, which delete accepts.
  delete VolumeManager;
  VolumeManager = new TVolumeManager();
}

std::string RunsText(const TObjectList& runs) {
  std::string text;
  for (int i = 0; i < runs.Count(); ++i) {
    const auto* t = static_cast<const TTagData*>(runs[i]);
    if (!text.empty()) text += ' ';
    text += std::to_string(t->Type) + ":" + std::to_string(t->Pos1) + "-" + std::to_string(t->Pos2) + "=" + (t->Value == " " ? std::string() : t->Value);
  }
  return text;
}

// Words end at white space, so a value cannot contain a blank, and sscanf keeps at most 31
// characters of it. Fields that do not parse stay 0.
void MakeRuns(const std::string& text, TObjectList& runs) {
  std::istringstream in(text);
  std::string word;
  while (in >> word) {
    int type = 0, pos1 = 0, pos2 = 0;
    char value[32] = {};
    std::sscanf(word.c_str(), "%d:%d-%d=%31s", &type, &pos1, &pos2, value);
    runs.Add(new TTagData(*value ? value : " ", pos1, pos2, static_cast<uint8_t>(type)));
  }
}

std::string EntriesText(const TObjectList& rows) {
  std::string text;
  for (int i = 0; i < rows.Count(); ++i) {
    const auto* e = static_cast<const TVLEntry*>(rows[i]);
    if (!text.empty()) text += ' ';
    text += (e->Volume ? e->Volume->Id() : std::string("-")) + ":" + std::to_string(e->First) + "-" +
            std::to_string(e->Last);
  }
  return text;
}

void AbandonStore() {
  for (const TEdbTableSchema& schema : EdbSchema())
    if (TDbTable* t = TDbIO::TableByName(schema.Name)) {
      // Cancel and Abandon run on every open table before FreeDatabase, so the close finds no
      // pending edit to write.
      t->Cancel();
      if (t->DataManager()) t->DataManager()->Abandon();
    }
  TDbIO::FreeDatabase();
}

} // namespace notestest
