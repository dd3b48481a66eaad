// Lets a test that ended the application's loop (a quit message, the main
// form closed) leave the application ready for the tests after it, and runs
// one idle pass without waiting for the queue to empty.
#pragma once

#include "platform/gui/Application.h"

struct TApplicationTestSeam {
  static void ClearTerminated() { Application->FTerminated = false; }
  static bool Idle() { return Application->Idle(); }
};
