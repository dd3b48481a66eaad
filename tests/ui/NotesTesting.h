// The user's notes for the dialog tests, reached without the notes store's
// headers (they bring in the database engine, whose colour names clash with
// the window layer's): a fresh store in a folder, and notes written to it.
#pragma once

#include <cstdint>
#include <string>

namespace notestesting {

// Globals (English book names) in the folder and a fresh user database there.
void OpenNotes(const std::string& folder);
void CloseNotes();
void SetVerseNote(int verse, const std::string& text);
void SetFootnote(int verse, const std::string& text);
// A subject of type 'G', 'C' or 'B' (title in UTF-8) with its comments;
// returns its id.
int AddSubject(const std::string& title, char type, const std::string& comments);

} // namespace notestesting
