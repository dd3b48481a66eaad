// The error raised inside the context-model coder; the level 2/3 entry points
// pass it on as ECompressionError or EDecompressionError.
#pragma once

#include "platform/rtl/Exceptions.h"

LEXARO_EXCEPTION(EContextModelError, Exception);
