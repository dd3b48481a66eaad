// The verse notes of the notes store (set "default"), reachable without the
// store's headers (they and the window headers both name clNone).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ui {
// Empty text when the verse has no note.
std::string VerseNote(int verse, uint8_t& format);
// The row number of a note created (or removed by a blank text), else -1;
// raises when the store refuses the write.
int SetVerseNote(int verse, const std::string& text);
void SetVerseNoteFormat(int verse, uint8_t format);
// The footnote of a verse (empty when none), and its write, as the verse
// note's.
std::string Footnote(int verse);
// Every verse that has a note, in verse order.
std::vector<int> NotedVerses();
int SetFootnote(int verse, const std::string& text);
}
