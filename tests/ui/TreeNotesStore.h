// The notes store for the window tests (the Bible tree, compacting), reached without the store's
// headers (the database engine's names clash with the window layer's).
#pragma once

#include <string>

namespace treetest {
void OpenNotes(const std::string& fileName);
void AddVerseNote(int verse, const std::string& text);
void AddFootnote(int verse, const std::string& text);
std::string VerseNoteText(int verse);
void CloseNotes();
} // namespace treetest
