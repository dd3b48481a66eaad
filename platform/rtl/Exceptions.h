// The one exception hierarchy of the program. Every error we raise derives
// from Exception; window procedures, thread entries and system callbacks catch
// it at their boundary and hand it to Application->HandleException.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/rtl/VarRec.h"

class Exception : public std::exception {
public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  // Formatted construction: Exception("Bad value %d", {n}). A pattern that does
  // not fit its arguments still yields an exception, with the raw pattern as text.
  Exception(std::string_view pattern, std::initializer_list<TVarRec> args);

  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  int HelpContext() const noexcept { return FHelpContext; }
  void SetHelpContext(int context) noexcept { FHelpContext = context; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

private:
  std::string FMessage;
  int FHelpContext = 0;
};

#define LEXARO_EXCEPTION(Name, Base)                                        \
  class Name : public Base {                                                \
  public:                                                                   \
    using Base::Base;                                                       \
    const char* ClassName() const noexcept override { return #Name; }       \
  }

LEXARO_EXCEPTION(EConvertError, Exception);     // text that is not a number
LEXARO_EXCEPTION(EStreamError, Exception);
LEXARO_EXCEPTION(EFileStreamError, EStreamError);
LEXARO_EXCEPTION(EFOpenError, EFileStreamError);
LEXARO_EXCEPTION(EFCreateError, EFileStreamError);
LEXARO_EXCEPTION(EReadError, EStreamError);     // short or failed read
LEXARO_EXCEPTION(EWriteError, EStreamError);    // short or failed write
LEXARO_EXCEPTION(EInvalidOperation, Exception);
LEXARO_EXCEPTION(EListError, Exception);        // "List index out of bounds (n)"
LEXARO_EXCEPTION(EStringListError, EListError);
LEXARO_EXCEPTION(EOutOfMemory, Exception);
LEXARO_EXCEPTION(EDatabaseError, Exception);
LEXARO_EXCEPTION(EPropertyConvertError, Exception);
LEXARO_EXCEPTION(EClipboardError, Exception);
LEXARO_EXCEPTION(EDivByZero, Exception);
LEXARO_EXCEPTION(EOSError, Exception);          // a failed system call
LEXARO_EXCEPTION(EThread, Exception);
LEXARO_EXCEPTION(EIniFileException, Exception);
LEXARO_EXCEPTION(EResNotFound, Exception);
LEXARO_EXCEPTION(EAbort, Exception);            // silent: never shown to the user

// The system's own text for an error code, without the trailing line break;
// empty when the system has none.
std::string SysErrorMessage(unsigned long code);
// Raises EOSError with the system's text for GetLastError(), prefixed by context.
[[noreturn]] void RaiseLastOSError(std::string_view context = {});
