// The crash reporter's own base types: its exception class and the string
// array it passes around. The reporter depends on nothing of the program but
// the run-time layer, so that it still works when the program's state is bad.
#pragma once

#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"

// Raised by the reporter for its own failures (a damaged stream, for one);
// also the class of exception objects the reporter makes when it has no
// better one.
LEXARO_EXCEPTION(ZorException, Exception);

using TDAString = std::vector<std::string>;
