// Writing the user's notes (set "default" of the notes store) into one file,
// as plain text or as a simple HTML page: verse notes or footnotes over a
// range of verses, or the subject, chapter or book notes. The export dialog
// gathers the choices; these write the lines. Placeholders: "%r" the verse
// reference, "%n" a line break, "%t" the subject's title as listed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Called as the export goes on: (first, last, position) of a progress bar.
using TExportProgress = std::function<void(int min, int max, int position)>;

struct TVerseNotesExport {
  bool Footnotes = false; // else verse notes
  int From = 1;
  int To = 31102;
  bool OneLinePerVerse = true; // else each note as it is, under a title line
  bool EmptyLines = false;     // one line per verse: verses without a note too
  bool WithPrefix = false;
  std::string Prefix = "%r: ";
  bool WithTitle = false;
  std::string Title = "%nNotes on verse: [%r]";
};

struct TSubjectNotesExport {
  // The subjects in list order with the text the list shows for each.
  std::vector<int32_t> Ids;
  std::vector<std::wstring> Titles; // written in UTF-8, as the notes are
  bool All = true;
  int Selected = -1; // the list position of the one subject
  bool WithTitle = false;
  std::string Title = "%n[ %t ]";
};

// The lines of the file (each written followed by a carriage return and line
// feed). A note, footnote or subject is text or HTML as the pages tell it
// (HtmlPages::NoteIsHtml). Text keeps every character: it loses no "<", in
// HTML its "<", ">" and "&" are written as character references, and the
// note editor's verse links are links there and their text in a text file.
// The prefix and title patterns are text too (UTF-8).
std::vector<std::string> VerseNotesExportLines(const TVerseNotesExport& options, bool asText,
                                               const TExportProgress& progress = {});
std::vector<std::string> SubjectNotesExportLines(const TSubjectNotesExport& options, bool asText,
                                                 const TExportProgress& progress = {});

// The subjects of a type ('G', 'C' or 'B') as the list shows them: general
// subjects by title, chapter subjects by book and chapter, book subjects by
// the book's name.
void ListExportSubjects(char type, std::vector<int32_t>& ids, std::vector<std::wstring>& titles);

// Counts for the dialog's labels.
int ExportNoteCount(bool footnotes);
int ExportNotedVerses(bool footnotes, int from, int to);

// Writes the lines to the file (a name the reader chose, any script),
// replacing it; raises on failure.
void WriteExportFile(const std::wstring& fileName, const std::vector<std::string>& lines);
