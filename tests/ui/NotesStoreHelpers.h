// The notes store for window tests, reached without its headers (they and
// the window headers both name clNone).
#pragma once

#include <string>

namespace uitest {
// Opens (creating) the store on file; read only when another handle holds
// the file for writing (see HoldForWriting).
void OpenNotesStore(const std::string& file);
void FreeNotesStore();
bool NotesStoreIsReadOnly();
// Holds file open for writing, denying others the right to write, as another
// running program does; the returned handle is released by ReleaseHold.
intptr_t HoldForWriting(const std::string& file);
void ReleaseHold(intptr_t hold);
// A "config" row: its value and its text; empty when there is none.
std::wstring ConfigRowValue(const std::string& name);
std::string ConfigRowText(const std::string& name);
}
