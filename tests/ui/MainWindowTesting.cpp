/*
 * Sets up and takes down what a main window needs around it for one test. SetUp prepares the
 * language, the units and a message box handler that records and answers. A test then calls
 * StartProgram, OpenStore if it wants notes, and NewForm. TearDown deletes the window before the
 * store, units and globals go.
 */
#include "tests/ui/MainWindowTesting.h"

#include "core/lang/CoreLang.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Application.h"
#include "platform/rtl/Unicode.h"
#include "tests/ui/NotesStoreHelpers.h"
#include "themes/RegisterUnits.h"
#include "themes/CbxDockPanel.h"
#include "ui/mainwindow/MainForm.h"

void MainWindowFixture::SetUp() {
  TGuiTest::SetUp();
  core::lang::EnsureCoreLang();
  themes::RegisterUnits(FUnits);
  FUnits.InitializeAll();
  FSavedBox = Application->OnMessageBox;
  Application->OnMessageBox = [this](const std::wstring& text, const std::wstring&, UINT flags) {
    Boxes.push_back(WideToUtf8(text));
    BoxFlags.push_back(flags);
    return Answer;
  };
}

void MainWindowFixture::TearDown() {
  // Deleted while the recording handler is still in place, so a box raised by the closing window
  // is answered without a user.
  delete FForm;
  FForm = nullptr;
  Application->OnMessageBox = FSavedBox;
  uitest::FreeNotesStore();
  uitest::ReleaseHold(FHold);
  FUnits.FinalizeAll();
  FreeVolumeManager();
  FinalizeGlobals();
  core::lang::FinalizeUnit();
  TGuiTest::TearDown();
}

void MainWindowFixture::StartProgram(const std::string& config) {
  if (FStarted) FinalizeGlobals();
  testsupport::WriteFileBytes(FProgram.File("config.ini"), "[general]\r\ncheck.for.updates=0\r\n" + config);
  InitGlobals(FProgram.Path());
  FStarted = true;
}

void MainWindowFixture::OpenStore(bool readOnly) {
  uitest::FreeNotesStore();
  uitest::ReleaseHold(FHold);
  // Marks the hold as given up, so TearDown does not release the same one twice.
  FHold = -1;
  if (readOnly) {
    uitest::OpenNotesStore(FProgram.File("user.edb")); // made, then held by "another program"
    uitest::FreeNotesStore();
    FHold = uitest::HoldForWriting(FProgram.File("user.edb"));
  }
  uitest::OpenNotesStore(FProgram.File("user.edb"));
  ASSERT_EQ(uitest::NotesStoreIsReadOnly(), readOnly);
}

TMainReaderForm* MainWindowFixture::NewForm() {
  delete FForm;
  FForm = new TMainReaderForm(nullptr);
  // Cleared after the constructor has run, so boxes raised while the window is built are forgotten
  // too.
  Boxes.clear();
  BoxFlags.clear();
  return FForm;
}

TCbxDockablePanel* MainWindowFixture::DockedPanel(const char* name, TCbxMultiDock* dock, int size) {
  auto* p = new TCbxDockablePanel(FForm);
  p->SetName(name);
  p->SetText(name);
  p->SetDockedWidth(size);
  p->SetDockedHeight(size);
  p->SetParent(dock);
  return p;
}
