// The vector library's errors and their message rule.
#include "core/vectors/VectorErrors.h"

#include "platform/rtl/Format.h"

std::string FormatErrorText(std::string_view format, std::initializer_list<TVarRec> args) {
  // Text without a placeholder is returned as it stands and any arguments are ignored.
  if (format.find('%') == std::string_view::npos) return std::string(format);
  return Format(format, args);
}

void RaiseVectorError(const TObject& object, std::string_view format, std::initializer_list<TVarRec> args) {
  // The class name is joined on after formatting, so just the message text is scanned for
  // placeholders.
  throw EVectorError(std::string("Class ") + object.ClassName() + ": " + FormatErrorText(format, args));
}

void RaiseStreamError(const TObject& object, std::string_view format, std::initializer_list<TVarRec> args) {
  throw EVStream(std::string("Class ") + object.ClassName() + ": " + FormatErrorText(format, args));
}
