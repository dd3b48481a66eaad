// TBibleTree: the Bible as a tree of books, chapters and verses, filled as
// nodes open. A click or Enter picks a node (the book, chapter or verse goes
// to the owner's events); the right button on a book or chapter opens a
// palette of its chapter or verse numbers; chapter and verse nodes start a
// drag when the mouse moves away with the left button held. A click picks
// the node pressed on, wherever the tree has moved the rows meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/gui/TreeView.h"

class TCbxPopupMenu;
class TMyToolPalette;

using TBibleTreeEvent = std::function<void(TObject* sender, int16_t value)>;

class TBibleTree : public TTreeView {
  LEXARO_CLASS(TBibleTree)

public:
  explicit TBibleTree(TComponent* owner);
  ~TBibleTree() override;

  // The caption of a node that is not filled yet; it gives the node its button.
  static constexpr const char* Placeholder = "foo";

  bool ShowPopupsOnRightClick = true;
  bool AutoDrag = true;
  TBibleTreeEvent OnShowVerse;   // verse index
  TBibleTreeEvent OnShowChapter; // absolute chapter index
  TBibleTreeEvent OnShowBook;    // 1..66

  bool ShowGreekAbbrevForChapters() const { return FShowGreek; }
  void SetShowGreekAbbrevForChapters(bool v);
  // The name column of the book table that names the books.
  int BookAlias() const { return FBookAlias; }
  void SetBookAlias(int v);
  bool UseNumbersForBooks() const { return FUseNumbers; }
  void SetUseNumbersForBooks(bool v) { FUseNumbers = v; }
  // In any script, as the reader typed it.
  const std::wstring& BookNumberingFormat() const { return FNumberingFormat; }
  void SetBookNumberingFormat(const std::wstring& v) { FNumberingFormat = v; }

  // kind 0: Old Testament books, 1: New Testament books, else all 66.
  // Nothing happens when not forced and the kind is the one shown.
  void Rebuild(int kind, bool force);
  int Testament() const { return FTestament; }
  void SetTestament(int kind, bool rebuild);

  // The caption of a book node as the naming settings give it.
  std::wstring BookCaption(int book) const;
  // The caption of a chapter node (absolute chapter index).
  std::wstring ChapterCaption(int chapter) const;
  // The book, chapter or verse a node stands for, through the events.
  void PickNode(TTreeNode* node);
  // The first verse and the last verse a node covers (a book, a chapter or one verse).
  static void NodeVerseRange(TTreeNode* node, int& fromVerse, int& toVerse);
  // The book number of a root node (its data).
  static int NodeBook(TTreeNode* node);

  // The handlers the tree runs on its own events.
  void ExpandNode(TTreeNode* node);
  void CollapseNode(TTreeNode* node);
  void TreeKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void TreeMouseDown(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void TreeMouseUp(TObject* sender, TMouseButton button, TShiftState shift, int x, int y);
  void TreeMouseMove(TObject* sender, TShiftState shift, int x, int y);

  // The number palette the right button opened last (null before).
  TCbxPopupMenu* PaletteMenu() const { return FPaletteMenu; }
  TMyToolPalette* Palette() const { return FPalette; }
  // Opens the palette menu at a screen point; tests replace it to look at
  // the menu without running its loop.
  std::function<void(TCbxPopupMenu* menu, TPoint screen)> PopupPalette;
  // A drag began since the last press.
  bool DragStarted() const { return FDragging; }
  // The node the left button is held on, pressed on its item (null when
  // none, once the press ended and once the node is gone). A press selects
  // nothing before a drag, so the node dragged is this one, not the
  // selected one; and the release picks this one, not what the tree scrolled
  // under the mouse meanwhile (an auto-expanding tree opens the node pressed
  // on and moves the rows).
  TTreeNode* PressedNode() const { return FPressedNode; }

protected:
  void Delete(TTreeNode* node) override;

private:
  // Builds the palette of a book's chapters or a chapter's verses.
  void BuildPalette(TTreeNode* node, int count);
  void DetachHandlers();
  void AttachHandlers();
  int FTestament = -1;
  bool FShowGreek = false;
  int FBookAlias = 1;
  bool FUseNumbers = false;
  std::wstring FNumberingFormat = L"%s %d";
  TPoint FDragStart{-1, -1};
  bool FDragging = false;
  TTreeNode* FPressedNode = nullptr;
  TCbxPopupMenu* FPaletteMenu = nullptr;
  TMyToolPalette* FPalette = nullptr;
  bool FUserHandlersTaken = false;
  TMouseMoveEvent FUserMouseMove;
  TKeyEvent FUserKeyDown;
  TTVChangedEvent FUserChange;
};
