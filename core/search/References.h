// Verse references in free text: the parsed form and the book-name score.
// The operations themselves are class operations of Utils (core/text/Utils.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One chapter of a reference: the whole chapter (First = Last = 0), a verse
// (First = Last) or a run of verses. Joined marks an item that goes on from
// the one before it as one range across chapters ("Gen 1:30-2:3" gives
// 1:30-31 and 2:1-3, the second joined).
struct TBRefItem {
  int32_t Chapter = 0;
  int32_t First = 0;
  int32_t Last = 0;
  bool Joined = false;
};

struct TBRef {
  std::string Text; // never filled by the parser
  int32_t Book = 0; // 1..66; 0 when no book was recognised
  std::vector<TBRefItem> Items;
};

// How well a typed book name (folded as Utils::GreekUpper folds) fits a
// pattern of BookPatternList: 0 when the first characters differ or a letter
// of the typed name is missing from the pattern (in order); 1 for a typed
// name of one letter; else the higher the earlier each letter is found.
int BookNameScore(const std::string& typed, const std::string& candidate);

// Hands the Bible pages the recogniser's note linker (LinkNoteReferences),
// or takes it back: the pages sit below the recogniser, so a footnote on a
// Bible page has its references linked only once this has run.
void InstallNoteReferenceLinker(bool installed);
