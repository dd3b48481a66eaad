// Two rules of the Bible tree that are easy to get wrong, kept apart from the
// control so that the tree and its tests share them: the caption of a
// numbered book, and where a verse stands among the tree's nodes.
#pragma once

#include <string>

// The caption of book number `book` named `name` under a numbering format
// such as "%s %d", "%s (%d)" or "%d. %s": the number and the name go in the
// order the format names them. The plain name when the format lacks "%d" or
// "%s", or when it cannot be formatted with those two values in that order.
std::wstring NumberedBookCaption(const std::wstring& format, int book, const std::wstring& name);

// Sibling indexes of a verse in a tree of the given testament kind (0 books
// 1..39, 1 books 40..66, any other value all 66): the book among the roots,
// the chapter among the book's children, and the verse row among the
// chapter's. Row is where the notes pane's verse stands in that chapter, the
// chapter's first verse when the notes pane is elsewhere.
struct TBibleTreePath {
  int Book = -1;
  int Chapter = -1;
  int Verse = -1;
};
// False (and nothing to select) for a verse the tree does not hold.
bool BibleTreePathOf(int treeKind, int verse, int notesVerse, TBibleTreePath& path);
