// Starting other programs.
#pragma once

#include <string>

struct TRunOptions {
  bool Hidden = false;       // window hidden, else shown normally
  bool WaitForIdle = false;  // wait, without limit, until it waits for input
  bool WaitForEnd = false;   // wait, without limit, until it has ended
};

// Starts commandLine (system code page) as a new process of normal priority,
// without the start-up feedback cursor. True when the process started;
// exitCode (when given) receives its exit code after WaitForEnd.
bool RunProcess(const std::string& commandLine, const TRunOptions& options, unsigned long* exitCode = nullptr);
