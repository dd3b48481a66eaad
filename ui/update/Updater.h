// The updater's work, run by "upd.exe" after the program has handed over:
// wait for the program's window to go, move the program file aside, run the
// setup and put the old file back when the setup placed no new one; the
// program is not started again after a finished setup. Every wait is
// bounded: an updater that cannot go on says what failed and starts the
// installed program again instead of waiting for ever, hidden.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TUpdaterEnvironment {
  uint32_t WindowWaitMs = 60000;    // for the program's window to close
  uint32_t RenameWaitMs = 30000;    // for the program file to come free
  uint32_t SetupWaitMs = 1800000;   // for the setup to end
  // Shows what failed (a message box in the updater program).
  std::function<void(const std::string& text)> Report;
  // Starts the program again (a new process in the updater program).
  std::function<void(const std::string& programPath)> StartProgram;
};

// params: the window handle in decimal, the program's full path, the setup
// command line. 0 when the setup ran; otherwise what stopped it: 1 bad
// parameters, 2 the window did not close, 3 the program file stayed locked,
// 4 the setup could not start or did not end in time, 5 the setup ended with
// an error code.
int RunUpdater(const std::vector<std::string>& params, const TUpdaterEnvironment& environment);
