// The exception box: the reporter's own topmost window that tells of an
// error or a frozen main thread and offers save, mail, show, continue,
// restart and close. Runs on the exception thread with its own message loop.
#pragma once

#include <cstdint>
#include <string>

#include "crashreport/ZorExcept.h"

// Builds the box, runs its loop until the box window is gone. Returns the
// action that ended it (continue; restart and close end the process unless
// a test asked for the action to be returned).
TReportAction ShowExceptionBox(bool freeze, const TZorFailure* failure, bool canContinue, const std::string& screenshot,
                               const std::string& report);

// Tests: the box window once it is shown (null before and after), and
// whether restart and close end the process or only end the box.
void* ExceptionBoxWindow();
void SetExceptionBoxActionsEndProcess(bool endProcess);
