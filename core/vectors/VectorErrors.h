// The vector library's errors. Every message names the class of the object
// that raised it: "Class TNumberVector: wrong vector size (0)".
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

LEXARO_EXCEPTION(EVectorError, Exception);
LEXARO_EXCEPTION(EVStream, Exception);

// The format itself when it holds no "%", else Format of it with the arguments.
std::string FormatErrorText(std::string_view format, std::initializer_list<TVarRec> args);
[[noreturn]] void RaiseVectorError(const TObject& object, std::string_view format, std::initializer_list<TVarRec> args = {});
[[noreturn]] void RaiseStreamError(const TObject& object, std::string_view format, std::initializer_list<TVarRec> args = {});
