// A main window in a fresh program folder for the tests of the window's own
// units: the program's themes registered (Default current), "config.ini"
// written, the notes store open when asked (read only when another program
// holds it), message boxes recorded and answered.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"

class TCbxDockablePanel;
class TCbxMultiDock;
class TMainReaderForm;

class MainWindowFixture : public TGuiTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Settings: no update check, then config's lines of [general] (and any
  // sections after them); globals started again when they were.
  void StartProgram(const std::string& config);
  // The store on the folder's "user.edb"; read only: held by another program.
  void OpenStore(bool readOnly = false);
  // A new main window in place of the last one; the boxes recorded so far
  // are forgotten.
  TMainReaderForm* NewForm();
  // A dockable panel of the window (named and captioned name), size pixels
  // wide and high when docked, docked in dock.
  TCbxDockablePanel* DockedPanel(const char* name, TCbxMultiDock* dock, int size);

  TUnitRegistry FUnits;
  testsupport::TempDir FProgram;
  TMainReaderForm* FForm = nullptr;
  // Every message box's text and flags, in order, and the button it answers.
  std::vector<std::string> Boxes;
  std::vector<unsigned> BoxFlags;
  int Answer = 6; // IDYES

private:
  intptr_t FHold = -1;
  bool FStarted = false;
  std::function<int(const std::wstring&, const std::wstring&, unsigned)> FSavedBox;
};
