// Scoped process error mode.
#include "platform/rtl/ErrorMode.h"

#include <windows.h>

TNoCriticalErrorBoxes::TNoCriticalErrorBoxes() : FPrevious(SetErrorMode(SEM_FAILCRITICALERRORS)) {
  // SetErrorMode replaces the whole mode; keep the flags that were set.
  SetErrorMode(FPrevious | SEM_FAILCRITICALERRORS);
}

TNoCriticalErrorBoxes::~TNoCriticalErrorBoxes() { SetErrorMode(FPrevious); }
