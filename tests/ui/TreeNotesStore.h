// The notes store for the Bible tree's tests, reached without the store's
// headers (the database engine's names clash with the window layer's).
#pragma once

#include <string>

namespace treetest {
void OpenNotes(const std::string& fileName);
void AddVerseNote(int verse, const std::string& text);
void AddFootnote(int verse, const std::string& text);
void CloseNotes();
} // namespace treetest
