// The verse lists and remembered values of the notes store as the reader's
// panes use them, reachable without the store's headers (they bring in the
// database engine, whose clNone and clDefault the window layer names too).
// Every function raises the store's error when it fails.
#pragma once

#include <string>
#include <utility>
#include <vector>

class TObjectList;
class TVolume;

namespace ui {
// A remembered list of values ("fmt.backclr" ...), most recent first.
void PushRecentValue(const std::string& name, const std::string& value);
std::vector<std::string> RecentValues(const std::string& name);
void DeleteRecentValues(const std::string& name);

// Verse lists of the set "default": titles in title order with their ids.
std::vector<std::pair<std::wstring, int>> ListVerseLists();
// id -1 makes a new list; gives the list's id. rows holds TVLEntry items.
int SaveVerseList(int id, const std::wstring& title, int columns, const std::string& comments, const TObjectList& rows);
void LoadVerseList(int id, int& columns, std::string& comments, TVolume* defaultModule, TObjectList& rows);
void RenameVerseList(int id, const std::wstring& title);
void DeleteVerseList(const std::wstring& title);
} // namespace ui
