// Opening a document or an address with the program the system keeps for
// its type (a web page in the browser, a "mailto:" address in the mail
// program, a help file in its viewer).
#pragma once

#include <functional>
#include <string>

// The system's "open" for target (UTF-8), owned by the desktop, shown
// normally; false when the system could not open it.
bool ShellOpen(const std::string& target);

// Tests put their own opener in the system's place; an empty one gives the
// system's back. Returns the one it replaced.
using TShellOpener = std::function<bool(const std::string& target)>;
TShellOpener SetShellOpener(TShellOpener opener);
