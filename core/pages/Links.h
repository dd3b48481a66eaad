// The links and anchors the engine's pages carry, made in one place so that
// the pages and the reader that follows them agree, and the parser of verse
// links. Numbers are decimal without sign or blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TVolume;

class PageLinks {
public:
  PageLinks() = delete;

  static constexpr std::string_view ViewChapterPrefix = "cmd:viewCh:";       // + chapter index
  static constexpr std::string_view ChapterPrefix = "ch_";                   // + chapter index
  static constexpr std::string_view ChapterStart = "#v_start";               // link to the anchor "v_start"
  static constexpr std::string_view ChapterStartAnchor = "v_start";
  static constexpr std::string_view VerseAnchorPrefix = "#v_";               // anchor name + verse index
  static constexpr std::string_view SelectParallelModules = "cmd:parallelSelectBible";
  static constexpr std::string_view ViewSubjectPrefix = "cmd:viewSubj:";     // + subject id
  static constexpr std::string_view ViewNotePrefix = "cmd:viewNote:";        // + verse index
  static constexpr std::string_view ViewBookSubjectPrefix = "cmd:viewSubBk:"; // + book number
  static constexpr std::string_view AddBookSubjectPrefix = "cmd:addSubBk:";   // + book number
  static constexpr std::string_view ViewChapterSubjectPrefix = "cmd:viewSubCh:"; // + chapter index
  static constexpr std::string_view AddChapterSubjectPrefix = "cmd:addSubCh:";   // + chapter index
  static constexpr std::string_view FormatText = "cmd:formatText";           // note format 1
  static constexpr std::string_view FormatHtml = "cmd:formatHtml";           // note format 2
  static constexpr std::string_view FormatAuto = "cmd:formatAuto";           // note format 0
  static constexpr std::string_view EditNotes = "cmd:cmdEditNotes";
  static constexpr std::string_view EditSubjectNote = "cmd:cmdSubComments";
  static constexpr std::string_view NewSubject = "cmd:cmdSubNew";
  static constexpr std::string_view VerseListPrefix = "vl:";                 // + verse-list id
  static constexpr std::string_view VerseListRowPrefix = "verselist:popup:"; // + row index from 0
  static constexpr std::string_view VerseListRowAnchorPrefix = "#vs_";       // anchor name + row index
  static constexpr std::string_view VersePrefix = "v:";

  static std::string ViewChapter(int chapter);
  static std::string Chapter(int chapter);
  static std::string VerseAnchor(int verse);
  static std::string ViewSubject(int subjectId);
  static std::string ViewNote(int verse);
  static std::string ViewBookSubject(int book);
  static std::string AddBookSubject(int book);
  static std::string ViewChapterSubject(int chapter);
  static std::string AddChapterSubject(int chapter);
  static std::string VerseList(int verseListId);
  static std::string VerseListRow(int row);
  static std::string VerseListRowAnchor(int row);
  // "v:" + [module id + ":"] + from + ["-" + to]; the to part only when it
  // is greater than from.
  static std::string Verse(int fromVerse, int toVerse, std::string_view moduleId = {});

  // True when the link is the prefix followed by a decimal number (at most
  // nine digits), which goes to number.
  static bool NumberAfter(std::string_view link, std::string_view prefix, int& number);

  // Reads a verse link. from and to start at -1; a link shorter than three
  // characters changes nothing else. The text between "v:" and the last ":"
  // names the module (the first of modules whose id equals it ignoring case;
  // none when no module matches), the text after it is from or from-to.
  // Parsing stops silently at the first part that is not a verse index
  // 1..31102, keeping what was set before it.
  static void ParseVerseLink(std::string_view link, const std::vector<TVolume*>& modules, int16_t& fromVerse,
                             int16_t& toVerse, TVolume*& module);
};
