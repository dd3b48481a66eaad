// What the pages read from the user's notes store: noted verses, footnotes
// and subjects. The store implements this interface and installs itself in
// PagesNotesStore; until it does, pages show no notes, footnotes or subjects.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TStrings;

// The one note set the pages read.
inline constexpr const char* DefaultNoteSet = "default";

class INotesStore {
public:
  virtual ~INotesStore() = default;

  // Appends the verses from..to that carry a verse note, ascending and each
  // once; returns how many were appended.
  virtual int ListVerseNoteVerses(int fromVerse, int toVerse, std::vector<int>& list, const std::string& setName) = 0;
  // The verse's footnote; empty when it has none.
  virtual void GetFootnote(int verse, const std::string& setName, std::string& text) = 0;
  // The subjects of one type ('G', 'B' or 'C') in title order: titles and
  // subject ids, each only when given.
  virtual void ListSubjects(std::vector<std::wstring>* titles, std::vector<int32_t>* ids, char type,
                            const std::string& setName) = 0;
};

// Null while no store is open.
extern INotesStore* PagesNotesStore;
