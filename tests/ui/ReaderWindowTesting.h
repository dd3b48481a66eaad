// A main window over a fresh program folder, for the tests of its panes:
// settings written first, a generated whole-Bible module (or the shared KJV),
// the notes store opened in the folder, message boxes answered from a queue.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/core/modules/ModuleGenerator.h"

class TCbCustomToolbar;
class TMainReaderForm;
class TVolume;

// Waits until the bar's window is too small for every button, then checks
// that the buttons behind the chevron (visible items but separators) are the
// bar's last ones and that its first `commandsKept` buttons still show.
void ExpectTheLastButtonsGoBehindTheChevron(TCbCustomToolbar& bar, size_t commandsKept);

// The Hebrew fixture's verse lines (tests/data/hebrew/wlc.ot), read from
// the file's bytes: line v at index v.
std::vector<std::wstring> HebrewLines(const std::string& bytes);

class TReaderWindowTest : public TGuiTest {
protected:
  void SetUp() override;
  void TearDown() override;
  // Settings of the program folder (after [general] with the update check
  // off); again later: the settings as another start of the program reads them.
  void Start(const std::string& config);
  // A generated module "gen.ont" in the program folder, opened.
  TVolume* WithModule(const testmodules::TModuleLayout& layout = {});
  // The King James text of the tests' data copied into the program folder;
  // null when it cannot be copied.
  TVolume* WithKjv();
  // A module of the tests' data ("hebrew/wlc.ot") copied into the program
  // folder under its own name; null when it cannot be copied.
  TVolume* WithDataModule(const std::string& relative);
  // The modules of the program folder opened anew: the first of them. A
  // folder whose modules all fail to open ends the test with their problems.
  TVolume* OpenModules();
  // The notes store of the program folder (opened again when open).
  void OpenNotes();
  TMainReaderForm* NewForm();
  // Frees the window and the module list and opens them again, as a
  // restart of the program does; the notes store is closed and reopened.
  TMainReaderForm* Restart();

  struct TBoxSeen {
    std::string Text;
    unsigned Flags = 0;
  };
  // Answers of the next message boxes (IDOK when the queue is empty), and
  // the boxes shown.
  std::deque<int> Answers;
  std::vector<TBoxSeen> Boxes;

  testsupport::TempDir FProgram;
  TMainReaderForm* FForm = nullptr;
  bool FStarted = false;
  std::string FConfig;
  std::function<int(const std::wstring&, const std::wstring&, unsigned)> FSavedMessageBox;
};
