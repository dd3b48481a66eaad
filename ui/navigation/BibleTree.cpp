/*
 * Fills a tree lazily and turns mouse and keyboard input into picks, palettes and drags. Rebuild
 * makes the book nodes, each with one placeholder child; opening a node swaps the placeholder for
 * real children, and closing it puts the placeholder back. Node data hold absolute book, chapter
 * or verse numbers, which captions, ranges and palettes are worked out from. A press, the moves
 * after it and the release share the pressed node, the drag start point and the drag flag. The
 * owner sets its own mouse move, key and change handlers before the first Rebuild, which saves
 * them and chains them behind the tree's.
 */
#include "ui/navigation/BibleTree.h"

#include <cstdlib>

#include "core/settings/Versification.h"
#include "platform/gui/ContextMenu.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"
#include "ui/navigation/BibleTreeRules.h"

namespace {

// Node data are small numbers kept in the pointer.
int NodeValue(const TTreeNode* node) { return static_cast<int>(reinterpret_cast<intptr_t>(node->Data())); }

// How many numbers the palette of a book (its chapters) or a chapter (its
// verses) offers; 0 where there is no palette: a verse, a book of one
// chapter, a chapter of one verse.
int PaletteCount(const TTreeNode* node) {
  // Verse nodes keep this zero, as neither branch below matches level 2.
  int count = 0;
  if (node->Level() == 0) count = Books[NodeValue(node)].ChapterCount;
  else if (node->Level() == 1) count = VerseCounts[NodeValue(node)];
  return count == 1 ? 0 : count;
}
void* AsData(int value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }

// The images of a node's level for a book's testament (0 Old, 1 New).
int LevelImage(int level, int book) { return level + (Books[book].Testament == 1 ? 3 : 0); }

// The code page the Greek numerals are made in.
constexpr unsigned GreekCodePage = 1253;

// A tree view draws a selected node with a separate image index, so both are set to keep the
// picture the same when the selection moves.
void SetNodeImages(TTreeNode* node, int image) {
  node->SetImageIndex(image);
  node->SetSelectedIndex(image);
}

} // namespace

LEXARO_CLASS_IMPL(TBibleTree, TTreeView) {}

TBibleTree::TBibleTree(TComponent* owner) : TTreeView(owner) {
  SetRightClickSelect(true);
  PopupPalette = [](TCbxPopupMenu* menu, TPoint screen) { menu->Popup(screen.X, screen.Y); };
  // The menu key opens the palette of the selected node, as the right
  // button does for the node under the mouse.
  HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg != WM_CONTEXTMENU || !IsKeyboardContextMenu(msg.LParam)) return next(msg);
    // Where no palette shows (a tree that shows none, as Select verse's, or
    // a node without one) the key is the window's, as for any control.
    TTreeNode* node = Selected();
    if (!node || !ShowPopupsOnRightClick || PaletteCount(node) == 0) return next(msg);
    msg.Result = 1;
    // The key brings no pointer position, so a point 2 pixels into the node's text and halfway
    // down its row stands in for one. TreeMouseDown then finds the same node there by its usual
    // hit test.
    const TRect r = node->DisplayRect(true);
    TreeMouseDown(this, mbRight, {}, r.Left + 2, (r.Top + r.Bottom) / 2);
  });
}

// The handlers capture this object, so they are cleared before the base class is torn down and
// could still raise events.
TBibleTree::~TBibleTree() { DetachHandlers(); }

void TBibleTree::SetShowGreekAbbrevForChapters(bool v) {
  if (FShowGreek == v) return;
  FShowGreek = v;
  // The open books' chapters take the new captions.
  for (TTreeNode* book = Items()->GetFirstNode(); book; book = book->GetNextSibling())
    for (int i = 0; i < book->Count(); ++i) {
      TTreeNode* chapter = book->Item(i);
      // A closed book has only its placeholder child, which carries no chapter number and must
      // keep its text to be recognised.
      if (chapter->Text() != Placeholder) chapter->SetTextW(ChapterCaption(NodeValue(chapter)));
    }
  Invalidate();
}

// Rebuilds even when the column is unchanged, and callers count on that to apply other settings
// they have just stored. All open nodes close.
void TBibleTree::SetBookAlias(int v) {
  FBookAlias = v;
  Rebuild(FTestament, true);
}

// Without rebuild only the number is stored. An unforced Rebuild of the same kind would then
// return at once, so the caller has to force one later.
void TBibleTree::SetTestament(int kind, bool rebuild) {
  if (rebuild) Rebuild(kind, true);
  else FTestament = kind;
}

std::wstring TBibleTree::BookCaption(int book) const {
  const TBookInfo& info = Books[book];
  // A column outside the book's name list falls back to the display name.
  const std::wstring name = AnsiToWide(FBookAlias >= 0 && FBookAlias < static_cast<int>(info.Names.size())
                                           ? info.Names[static_cast<size_t>(FBookAlias)].Name
                                           : info.DisplayName);
  return FUseNumbers ? NumberedBookCaption(FNumberingFormat, book, name) : name;
}

std::wstring TBibleTree::ChapterCaption(int chapter) const {
  // The node holds the chapter counted through the whole Bible, while the caption shows its number
  // within the book. The largest, 150 in Psalms, still fits the byte passed for the Greek numeral.
  const int number = GlobalUtils::ChapterNumber(chapter);
  std::wstring caption = std::to_wstring(number);
  // The numeral's letters are Greek whatever the system's code page.
  if (FShowGreek) caption += L"/" + AnsiToWide(GlobalUtils::GreekNumeral(static_cast<uint8_t>(number)), GreekCodePage);
  return caption;
}

// Clears the same events AttachHandlers sets, so that emptying and refilling the tree in Rebuild
// does not run them.
void TBibleTree::DetachHandlers() {
  OnExpanding = nullptr;
  OnCollapsing = nullptr;
  OnMouseDown = nullptr;
  OnMouseUp = nullptr;
  OnMouseMove = nullptr;
  OnChange = nullptr;
  OnKeyDown = nullptr;
}

// Puts the tree's own methods on its events. Mouse move, key and change also pass on to the
// owner's saved handlers; the other events are not chained.
void TBibleTree::AttachHandlers() {
  OnExpanding = [this](TObject*, TTreeNode* node, bool&) { ExpandNode(node); };
  OnCollapsing = [this](TObject*, TTreeNode* node, bool&) { CollapseNode(node); };
  OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { TreeMouseDown(s, b, sh, x, y); };
  OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { TreeMouseUp(s, b, sh, x, y); };
  OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { TreeMouseMove(s, sh, x, y); };
  OnChange = [this](TObject* s, TTreeNode* node) {
    if (FUserChange) FUserChange(s, node);
  };
  OnKeyDown = [this](TObject* s, WORD& key, TShiftState sh) { TreeKeyDown(s, key, sh); };
}

void TBibleTree::Rebuild(int kind, bool force) {
  if (!force && kind == FTestament) return;
  FTestament = kind;
  // Taken once only: from the first build on, these events hold the tree's own lambdas, and saving
  // those as the owner's would make them call themselves without end.
  if (!FUserHandlersTaken) {
    // What the owner set before the first build runs after the tree's own handlers.
    FUserMouseMove = OnMouseMove;
    FUserKeyDown = OnKeyDown;
    FUserChange = OnChange;
    FUserHandlersTaken = true;
  }
  DetachHandlers();
  // Kind 0 gives books 1 to 39, kind 1 gives 40 to 66, and any other kind gives 1 to 66.
  const int first = kind == 1 ? OldTestamentBooks + 1 : 1;
  const int last = kind == 0 ? OldTestamentBooks : BibleBooks;
  Items()->BeginUpdate();
  try {
    Items()->Clear();
    for (int book = first; book <= last; ++book) {
      TTreeNode* node = Items()->AddObject(nullptr, std::string(), AsData(book));
      // The caption is set as wide text after the node is made with an empty one, because names
      // and numbering formats may be in any script.
      node->SetTextW(BookCaption(book));
      SetNodeImages(node, LevelImage(0, book));
      Items()->AddChild(node, Placeholder);
    }
  } catch (...) {
    // A failed build must still end the update and restore the handlers, or the tree would stay
    // frozen and deaf to input.
    Items()->EndUpdate();
    AttachHandlers();
    throw;
  }
  Items()->EndUpdate();
  AttachHandlers();
}

// Fills a book with chapters or a chapter with verses; verse nodes have nothing below them and are
// left alone.
void TBibleTree::ExpandNode(TTreeNode* node) {
  if (!node) return;
  const int level = node->Level();
  if (level > 1) return;
  Items()->BeginUpdate();
  // Removes the placeholder, or children from an earlier fill, so that a second call makes no
  // duplicates.
  node->DeleteChildren();
  if (level == 0) {
    const int book = NodeValue(node);
    const int firstChapter = BookStartChapters[book];
    for (int i = 0; i < Books[book].ChapterCount; ++i) {
      // Chapters are stored by absolute index, so a node can later be resolved without asking its
      // parent.
      const int chapter = firstChapter + i;
      TTreeNode* child = Items()->AddChildObject(node, {}, AsData(chapter));
      child->SetTextW(ChapterCaption(chapter));
      SetNodeImages(child, LevelImage(1, book));
      Items()->AddChild(child, Placeholder);
    }
  }
  else {
    const int chapter = NodeValue(node);
    const int book = GlobalUtils::ChapterToBook(chapter);
    const int firstVerse = GlobalUtils::ChapterFirstVerse(chapter);
    for (int i = 0; i < VerseCounts[chapter]; ++i) {
      TTreeNode* child = Items()->AddChildObject(node, std::to_string(i + 1), AsData(firstVerse + i));
      SetNodeImages(child, LevelImage(2, book));
    }
  }
  Items()->EndUpdate();
}

// Closing a node frees everything below it, so pointers to its children must not be kept. The next
// opening fills it again with captions from the current settings.
void TBibleTree::CollapseNode(TTreeNode* node) {
  if (!node || node->Level() > 1) return;
  Items()->BeginUpdate();
  node->DeleteChildren();
  Items()->AddChild(node, Placeholder);
  Items()->EndUpdate();
}

// Forgets the pressed node as it goes, so that neither the release nor a drag uses a freed node.
void TBibleTree::Delete(TTreeNode* node) {
  if (node == FPressedNode) FPressedNode = nullptr;
  TTreeView::Delete(node);
}

// Climbs to the root, so it takes a node of any level; null gives 0.
int TBibleTree::NodeBook(TTreeNode* node) {
  while (node && node->Parent()) node = node->Parent();
  return node ? NodeValue(node) : 0;
}

// Gives 0 and 0 for a null node, which callers read as no verses.
void TBibleTree::NodeVerseRange(TTreeNode* node, int& fromVerse, int& toVerse) {
  fromVerse = toVerse = 0;
  if (!node) return;
  const int value = NodeValue(node);
  switch (node->Level()) {
  case 0:
    fromVerse = GlobalUtils::BookFirstVerse(value);
    // A book ends one verse before the next book begins; the last book has no next one and ends at
    // the last verse of the Bible.
    toVerse = value >= BibleBooks ? BibleVerses : GlobalUtils::BookFirstVerse(value + 1) - 1;
    break;
  case 1:
    fromVerse = GlobalUtils::ChapterFirstVerse(value);
    // Chapters end in the same way: if chapter 1 starts at verse 1 and chapter 2 at verse 32,
    // chapter 1 covers 1 to 31.
    toVerse = value >= BibleChapters ? BibleVerses : GlobalUtils::ChapterFirstVerse(value + 1) - 1;
    break;
  default:
    fromVerse = toVerse = value;
  }
}

void TBibleTree::PickNode(TTreeNode* node) {
  if (!node) return;
  switch (node->Level()) {
  case 0:
    if (OnShowBook) OnShowBook(this, static_cast<int16_t>(NodeValue(node)));
    break;
  case 1: {
    const int book = NodeValue(node->Parent());
    // The row's index counts from 0, so the book's first row gives its start chapter itself.
    if (OnShowChapter) OnShowChapter(this, static_cast<int16_t>(BookStartChapters[book] + node->Index()));
    break;
  }
  case 2: {
    const int book = NodeValue(node->Parent()->Parent());
    // VerseIndex is given numbers counted from 1: the second row under a book's third chapter row
    // asks for chapter 3, verse 2.
    const int verse = GlobalUtils::VerseIndex(book, node->Parent()->Index() + 1, node->Index() + 1);
    if (OnShowVerse) OnShowVerse(this, static_cast<int16_t>(verse));
    break;
  }
  default:
    break;
  }
}

// Enter picks the selected node, and nothing when none is selected; the owner's handler then runs
// for every key, Enter included.
void TBibleTree::TreeKeyDown(TObject* sender, WORD& key, TShiftState shift) {
  if (key == VK_RETURN) PickNode(Selected());
  if (FUserKeyDown) FUserKeyDown(sender, key, shift);
}

void TBibleTree::BuildPalette(TTreeNode* node, int count) {
  // The menu owns its label and palette, so deleting it frees both; FPalette is set anew below.
  delete FPaletteMenu;
  FPaletteMenu = new TCbxPopupMenu(this);
  auto* label = new TCbxLabelItem(FPaletteMenu);
  const bool book = node->Level() == 0;
  const int value = NodeValue(node);
  const std::string caption =
      book ? Books[value].DisplayName
           : Books[GlobalUtils::ChapterToBook(value)].DisplayName + " " + std::to_string(GlobalUtils::ChapterNumber(value));
  label->SetCaption("  " + caption + "  ");
  FPaletteMenu->Items()->Add(label);
  FPalette = new TMyToolPalette(FPaletteMenu);
  FPalette->SetAlignment(taCenter);
  const int first = book ? BookStartChapters[value] : GlobalUtils::ChapterFirstVerse(value);
  for (int i = 0; i < count; ++i)
    FPalette->AddItem(std::to_string(i + 1), reinterpret_cast<TObject*>(static_cast<intptr_t>(first + i)), -1);
  // The argument changes at 60 numbers: 59 of them pass 5, and 60 pass 10.
  FPalette->ArrangeInRows(count > 59 ? 10 : 5);
  // Each item carries its absolute chapter or verse index, so a click needs only the captured
  // level and not the node, which may be gone by then.
  FPalette->OnItemClick = [this, book](TObject*, const std::string&, TObject* object, int) {
    const auto picked = static_cast<int16_t>(reinterpret_cast<intptr_t>(object));
    if (book) {
      if (OnShowChapter) OnShowChapter(this, picked);
    }
    else if (OnShowVerse) OnShowVerse(this, picked);
  };
  FPaletteMenu->Items()->Add(FPalette);
}

void TBibleTree::TreeMouseDown(TObject*, TMouseButton button, TShiftState, int x, int y) {
  // The old press is cleared before the checks below can return, so a press beside the items
  // leaves nothing to pick or drag.
  FDragging = false;
  FDragStart = TPoint{-1, -1};
  FPressedNode = nullptr;
  TTreeNode* node = GetNodeAt(x, y);
  if (!node || node->Level() > 2 || !(GetHitTestInfoAt(x, y) & htOnItem)) return;
  const int level = node->Level();
  const int count = PaletteCount(node);
  if (button == mbLeft) FPressedNode = node;
  // Books cannot be dragged, so only chapters and verses record a start point.
  if (level > 0 && button == mbLeft && AutoDrag) FDragStart = TPoint{x, y};
  // The menu key arrives here as a right press, so both ways of asking share this path.
  if (count > 0 && button != mbLeft && ShowPopupsOnRightClick) {
    BuildPalette(node, count);
    const TPoint screen = ClientToScreen(TPoint{x + 5, y + 5});
    PopupPalette(FPaletteMenu, screen);
  }
}

void TBibleTree::TreeMouseUp(TObject*, TMouseButton button, TShiftState, int x, int y) {
  if (button != mbLeft) return;
  FDragStart = TPoint{-1, -1};
  // The press is ended before PickNode calls the owner, whose handler may rebuild the tree and
  // free its nodes.
  TTreeNode* pressed = FPressedNode;
  FPressedNode = nullptr;
  // The press was on the node's item; the rows under the mouse may have
  // moved since (the tree opens the node pressed on), so the node picked is
  // that one. A release outside the tree (a pull that started no drag)
  // picks nothing.
  if (!pressed || FDragging || !ClientRect().Contains(TPoint{x, y})) return;
  PickNode(pressed);
}

void TBibleTree::TreeMouseMove(TObject* sender, TShiftState shift, int x, int y) {
  if (!(shift & ssLeft)) {
    // The button came up where the tree did not see it: the press is over.
    FDragStart = TPoint{-1, -1};
    FPressedNode = nullptr;
  } else if (FDragStart.X > 0 && (std::abs(x - FDragStart.X) > 5 || std::abs(y - FDragStart.Y) > 5)) {
    // The pointer must move more than 5 pixels along one axis: from x 100, 105 is still a click
    // and 106 is a drag. The flag then keeps TreeMouseUp from picking the node.
    FDragging = true;
    // Cleared before the drag begins, so further moves do not begin a second one.
    FDragStart = TPoint{-1, -1};
    BeginDrag(true);
  }
  if (FUserMouseMove) FUserMouseMove(sender, shift, x, y);
}
