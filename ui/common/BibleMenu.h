// TBibleMenu: the owner-drawn go-to menu, a verse in three clicks: the 66
// books in columns, then a book's chapters, then a chapter's verses, each
// level made only when it opens. A verse range disables what lies outside.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/gui/Menus.h"

using TBibleVerseClickEvent = std::function<void(TObject* sender, int16_t book, int16_t chapter, int16_t verse)>;

class TBibleMenu : public TPopupMenu {
  LEXARO_CLASS(TBibleMenu)

public:
  explicit TBibleMenu(TComponent* owner);

  int RowsPerCol = 16;
  int16_t RangeFromVerseIndex = 0; // 0: no lower limit
  int16_t RangeToVerseIndex = 0;   // 0: no upper limit
  TBibleVerseClickEvent OnVerseClick;

  static constexpr TColor OldTestamentColor = 0x006600; // RGB(0, 102, 0)
  static constexpr TColor NewTestamentColor = 0x000080; // RGB(128, 0, 0)

  void ClearRange();
  void BuildBooks(TObject* sender);
  void FillChapters(TObject* sender);
  void FillVerses(TObject* sender);
  void VerseItemClick(TObject* sender);

  TMenuItem* FilledBook() const { return FBookItem; }
  TMenuItem* FilledChapter() const { return FChapterItem; }

protected:
  // The books first, then the user's OnPopup.
  void DoPopup(TObject* sender) override;

private:
  bool OutsideRange(int firstVerse, int nextFirstVerse) const;
  TMenuItem* NewItem(TMenuItem* parent, const std::string& caption, int kind, bool enabled, bool placeholder);

  TMenuItem* FBookItem = nullptr;
  TMenuItem* FChapterItem = nullptr;
};
