/*
 * Assembles the docked Bible pane, a toolbar with an options menu above a book tree, and connects
 * it to its host. Picks in the tree are reduced to a verse number and handed to the host, while
 * the synchronise command goes the other way and selects the host's current verse. Painting asks
 * the notes store whether a node's verses have notes or footnotes. The tree has no nodes until
 * ApplySettings runs, and most option commands store a value and then force a rebuild, which
 * closes all open nodes. A verse drag is held in one pointer from its start until it is finished.
 */
#include "ui/bibleview/VerseDrag.h"
#include "ui/navigation/BibleTreePane.h"

#include "commandbars/CbDock.h"
#include "commandbars/CbExtItems.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "core/modules/Model.h"
#include "core/modules/Volume.h"
#include "core/pages/HtmlPages.h"
#include "core/settings/Versification.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Win.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "ui/navigation/BibleTree.h"
#include "ui/common/DrawnImages.h"
#include "ui/common/PaneSettings.h"
#include "ui/common/NotesStoreFacade.h"
#include "ui/bibleview/VerseTooltip.h"

namespace {

// Background colour of the drawn images, handed to AddDrawnImages as the mask; no image may use it
// as ink.
constexpr TColor MaskColor = 0xFF00FF;
constexpr TColor OldColor = 0x2E6FB0;
constexpr TColor NewColor = 0x2A7A2A;
// Used both for the edit box's first text and by the restore command, so the two cannot drift
// apart.
constexpr const wchar_t* DefaultNumberingFormat = L"%d. %s";

// Image n (0..5): a closed book, a page with lines, a single line; the
// first three in the Old Testament's colour, the others in the New's.
void DrawTreeImage(TBitmap& bitmap, int image) {
  TCanvas& c = *bitmap.Canvas();
  // The whole square starts in the mask colour, so whatever is not drawn over stays background.
  c.Brush()->SetColor(MaskColor);
  c.FillRect(TRect(0, 0, 16, 16));
  const TColor ink = image < 3 ? OldColor : NewColor;
  c.Brush()->SetColor(ink);
  c.Pen()->SetColor(ink);
  // The remainder picks the shape and the half picks the ink: image 4 is a page with lines in the
  // New Testament's colour.
  switch (image % 3) {
  case 0:
    c.Rectangle(3, 2, 13, 14);
    c.Brush()->SetColor(0xFFFFFF);
    c.Pen()->SetColor(0xFFFFFF);
    c.Rectangle(5, 4, 11, 5);
    break;
  case 1:
    c.Brush()->SetColor(0xFFFFFF);
    c.Rectangle(3, 2, 13, 14);
    c.Brush()->SetColor(ink);
    for (int y : {5, 8, 11}) c.FillRect(TRect(5, y, 11, y + 1));
    break;
  default:
    c.FillRect(TRect(4, 7, 12, 9));
  }
}

TCustomImageList* MakeTreeImages(TComponent* owner) {
  auto* list = new TCbImageList(owner, 16, 16);
  list->SetName("imgListBTree");
  // The order is a contract with the tree, which computes a node's image as its level, plus 3 for
  // a New Testament book.
  AddDrawnImages(*list, 6, MaskColor, DrawTreeImage);
  return list;
}

// The toolbar's buttons: collapse all, synchronise, highlight, options.
TCustomImageList* MakeBarImages(TComponent* owner) {
  auto* list = new TCbImageList(owner, 16, 16);
  list->SetName("imgListBTreeBar");
  constexpr TColor ink = 0x6B4A2A;
  // These images are in the order of the toolbar's buttons, which take indexes 0 to 3 in a loop in
  // the constructor.
  AddDrawnImages(*list, 4, MaskColor, [](TBitmap& bitmap, int image) {
    TCanvas& c = *bitmap.Canvas();
    c.Brush()->SetColor(MaskColor);
    c.FillRect(TRect(0, 0, 16, 16));
    c.Brush()->SetColor(ink);
    c.Pen()->SetColor(ink);
    switch (image) {
    case 0: // a box with a minus
      c.FrameRect(TRect(2, 2, 14, 14));
      c.FillRect(TRect(5, 7, 11, 9));
      break;
    case 1: { // two arrows, right and back
      c.FillRect(TRect(2, 4, 11, 6));
      TPoint right[3] = {{10, 1}, {14, 5}, {10, 9}};
      c.Polygon(right, 3);
      c.FillRect(TRect(5, 10, 14, 12));
      TPoint left[3] = {{6, 7}, {2, 11}, {6, 15}};
      c.Polygon(left, 3);
      break;
    }
    case 2: // a marked line of text
      c.Brush()->SetColor(RGB(0, 102, 0));
      c.FillRect(TRect(1, 5, 15, 11));
      c.Brush()->SetColor(0xFFFFFF);
      c.FillRect(TRect(3, 7, 13, 9));
      break;
    default: // a list of options
      for (int y : {3, 7, 11}) c.FillRect(TRect(2, y, 14, y + 2));
    }
  });
  return list;
}

} // namespace

// Two images for a list of testaments: index 0 is the Old Testament's book and index 1 the New's,
// which is number 3 among the tree's images.
TCustomImageList* MakeTestamentBookImages(TComponent* owner) {
  auto* list = new TCbImageList(owner, 16, 16);
  AddDrawnImages(*list, 2, MaskColor, [](TBitmap& bitmap, int image) { DrawTreeImage(bitmap, image == 0 ? 0 : 3); });
  return list;
}

// The border is the last Old Testament book: 39 gives green, 40 gives dark red.
TColor TreeHighlightColor(int book) { return book <= OldTestamentBooks ? RGB(0, 102, 0) : RGB(128, 0, 0); }

LEXARO_CLASS_IMPL(TBibleTreePane, TComponent) {}

// Builds the toolbar, then the tree, then the default check marks. The visible parts belong to the
// form, while the image lists and handlers belong to this object.
TBibleTreePane::TBibleTreePane(TCustomForm* form, IBibleTreeHost& host, TCbDock* dock)
    : TComponent(form), FHost(host) {
  dckPnlBibleTree = new TCbxDockablePanel(form);
  dckPnlBibleTree->SetName("dckPnlBibleTree");
  dckPnlBibleTree->SetText("Bible");
  dckPnlBibleTree->SetDockedWidth(200);

  tlbxBibleTree = new TCbxToolbar(form);
  tlbxBibleTree->SetName("tlbxBibleTree");
  tlbxBibleTree->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbxBibleTree->SetDragHandleStyle(dhNone);
  // Built item by item: a short bar hides its last items first.
  tlbxBibleTree->SetChevronPriorityForNewItems(cbcpLowest);
  // The bar is held in update until its items, images and hints are complete, so it is laid out
  // once.
  tlbxBibleTree->BeginUpdate();
  // Makes a named item with its click handler; with a null parent it is created but not placed.
  const auto item = [form](TCbCustomItem* parent, const char* name, const char* caption, const TNotifyEvent& click) {
    auto* it = new TCbxItem(form);
    it->SetName(name);
    it->SetCaption(caption);
    it->OnClick = click;
    if (parent) parent->Add(it);
    return it;
  };
  cmdCollapseAll = item(tlbxBibleTree->Items(), "cmdCollapseAll", "Collapse all",
                        [this](TObject* s) { cmdCollapseAllClick(s); });
  cmdSyncTree = item(tlbxBibleTree->Items(), "cmdSyncTree", "Synchronise", [this](TObject* s) { cmdSyncTreeClick(s); });
  cmdTreeHighlight = item(tlbxBibleTree->Items(), "cmdTreeHighlight", "Highlight",
                          [this](TObject* s) { cmdTreeHighlightClick(s); });
  cmdTreeHighlight->SetAutoCheck(true);
  cmdBibleTreeOptions = new TCbxSubmenuItem(form);
  cmdBibleTreeOptions->SetName("cmdBibleTreeOptions");
  cmdBibleTreeOptions->SetCaption("Options");
  tlbxBibleTree->Items()->Add(cmdBibleTreeOptions);
  // Items sharing a group number act as radio buttons: group 1 is the kind of highlighting, group
  // 2 the book names.
  const auto radio = [](TCbxItem* it, int group) {
    it->SetAutoCheck(true);
    it->SetGroupIndex(group);
  };
  cmdTreeHighlightVerseNotes = item(cmdBibleTreeOptions, "cmdTreeHighlightVerseNotes", "Verses with notes",
                                    [this](TObject* s) { cmdTreeHighlightClick(s); });
  cmdTreeHighlightFootNotes = item(cmdBibleTreeOptions, "cmdTreeHighlightFootNotes", "Verses with footnotes",
                                   [this](TObject* s) { cmdTreeHighlightClick(s); });
  radio(cmdTreeHighlightVerseNotes, 1);
  radio(cmdTreeHighlightFootNotes, 1);
  cmdBibleTreeOptions->Add(new TCbxSeparatorItem(form));
  cmdBibleTreeNamesFull = item(cmdBibleTreeOptions, "cmdBibleTreeNamesFull", "Full book names",
                               [this](TObject* s) { cmdBibleTreeNamesDefaultClick(s); });
  // The tag is the name column that the click handler passes to SetBookAlias: 1 for full names,
  // and 3 for short ones below.
  cmdBibleTreeNamesFull->SetTag(1);
  cmdBibleTreeNamesShort = item(cmdBibleTreeOptions, "cmdBibleTreeNamesShort", "Short book names",
                                [this](TObject* s) { cmdBibleTreeNamesDefaultClick(s); });
  cmdBibleTreeNamesShort->SetTag(3);
  radio(cmdBibleTreeNamesFull, 2);
  radio(cmdBibleTreeNamesShort, 2);
  cmdBibleTreeShowIcons = item(cmdBibleTreeOptions, "cmdBibleTreeShowIcons", "Show icons",
                               [this](TObject* s) { cmdBibleTreeShowIconsClick(s); });
  cmdBibleTreeShowIcons->SetAutoCheck(true);
  cmdBibleTreeOptions->Add(new TCbxSeparatorItem(form));
  cmdBibleTreeNumberingActive = item(cmdBibleTreeOptions, "cmdBibleTreeNumberingActive", "Number the books",
                                     [this](TObject* s) { cmdBibleTreeNumberingActiveClick(s); });
  cmdBibleTreeNumberingActive->SetAutoCheck(true);
  edtBibleTreeNumberingFormat = new TCbxEditItem(form);
  edtBibleTreeNumberingFormat->SetName("edtBibleTreeNumberingFormat");
  edtBibleTreeNumberingFormat->SetEditCaption("Format:");
  edtBibleTreeNumberingFormat->SetTextW(DefaultNumberingFormat);
  edtBibleTreeNumberingFormat->OnAcceptTextW = [this](TObject* s, std::wstring& text, bool& accept) {
    edtBibleTreeNumberingFormatAcceptText(s, text, accept);
  };
  cmdBibleTreeOptions->Add(edtBibleTreeNumberingFormat);
  cmdBibleTreeNumberingFormatRestore = item(cmdBibleTreeOptions, "cmdBibleTreeNumberingFormatRestore",
                                            "Restore the format", [this](TObject* s) { cmdBibleTreeNumberingFormatRestoreClick(s); });
  tlbxBibleTree->SetImages(MakeBarImages(this));
  tlbxBibleTree->SetShowHint(true);
  // Images are dealt out in list order, so a button added or moved here needs the same change in
  // MakeBarImages. Each hint repeats the button's caption.
  int image = 0;
  for (TCbCustomItem* button : std::initializer_list<TCbCustomItem*>{cmdCollapseAll, cmdSyncTree, cmdTreeHighlight,
                                                                     cmdBibleTreeOptions}) {
    button->SetImageIndex(image++);
    button->SetHint(button->Caption());
  }
  tlbxBibleTree->EndUpdate();
  tlbxBibleTree->SetAlign(alTop);
  tlbxBibleTree->SetParent(dckPnlBibleTree);

  imgListBTree = MakeTreeImages(this);
  bTree = new TBibleTree(form);
  bTree->SetName("bTree");
  bTree->SetAlign(alClient);
  bTree->SetReadOnly(true);
  bTree->SetHotTrack(true);
  bTree->SetHideSelection(false);
  bTree->SetImages(imgListBTree);
  // The tree is parented after the toolbar, which is aligned to the top, and fills the space left
  // below it.
  bTree->SetParent(dckPnlBibleTree);
  bTree->OnShowBook = [this](TObject* s, int16_t v) { bTreeShowBook(s, v); };
  bTree->OnShowChapter = [this](TObject* s, int16_t v) { bTreeShowChapter(s, v); };
  bTree->OnShowVerse = [this](TObject* s, int16_t v) { bTreeShowVerse(s, v); };
  bTree->OnCustomDrawItem = [this](TCustomTreeView* s, TTreeNode* n, TCustomDrawState st, bool& d) {
    bTreeCustomDrawItem(s, n, st, d);
  };
  // Set before the first rebuild, when the tree saves this handler and calls it after its own. Set
  // later, it would replace the tree's handler and stop drags from starting.
  bTree->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { bTreeMouseMove(s, sh, x, y); };
  bTree->OnStartDrag = [this](TObject*, TDragObject*&) {
    // A drag still held from before is finished as not dropped, so its pointer is not simply
    // overwritten.
    if (FDragged) FDragged->Finished(nullptr, 0, 0, false);
    // The selection is only a fallback for a drag begun without a recorded press.
    FDragged = bTreeStartDrag(bTree->PressedNode() ? bTree->PressedNode() : bTree->Selected());
  };
  bTree->OnEndDrag = [this](TObject*, TObject* target, int x, int y) {
    if (!FDragged) return;
    TDraggedVerses* dragged = FDragged;
    // The member is cleared before Finished runs, so neither the destructor nor a new drag can
    // finish the same object twice.
    FDragged = nullptr;
    dragged->Finished(target, x, y, target != nullptr);
  };
  // The callback reads the member each time it is asked, so it returns null between drags.
  RegisterVerseDragSource(bTree, [this] { return FDragged; });

  // Starting marks for the options; ApplySettings later replaces them with the stored ones.
  cmdTreeHighlight->SetChecked(true);
  cmdTreeHighlightVerseNotes->SetChecked(true);
  cmdBibleTreeNamesFull->SetChecked(true);
  cmdBibleTreeShowIcons->SetChecked(true);
  // Without a dock the panel is left unparented for the caller to place.
  if (dock) {
    dckPnlBibleTree->SetDockPos(0);
    dckPnlBibleTree->SetParent(dock);
  }
}

// The drag source is unregistered first because its callback captures this object; a drag still
// open is then finished as not dropped.
TBibleTreePane::~TBibleTreePane() {
  UnregisterVerseDragSource(bTree);
  if (FDragged) FDragged->Finished(nullptr, 0, 0, false);
  FDragged = nullptr;
}

void TBibleTreePane::ApplySettings(const TPaneSettings& settings) {
  const int highlight = settings.TreeHighlight;
  cmdTreeHighlight->SetChecked(highlight > 0);
  // The number's size is the kind and its sign says whether highlighting is on: 2 is footnotes on,
  // -2 is footnotes chosen but off. Anything else, 0 included, selects notes.
  const bool byFootnotes = highlight == 2 || highlight == -2;
  cmdTreeHighlightFootNotes->SetChecked(byFootnotes);
  cmdTreeHighlightVerseNotes->SetChecked(!byFootnotes);
  cmdBibleTreeShowIcons->SetChecked(settings.TreeIcons);
  bTree->SetImages(settings.TreeIcons ? imgListBTree : nullptr);
  cmdBibleTreeNamesFull->SetChecked(settings.TreeFullBookNames);
  cmdBibleTreeNamesShort->SetChecked(!settings.TreeFullBookNames);
  // These setters only store their values, so they come before SetBookAlias, whose single rebuild
  // shows them all.
  bTree->SetUseNumbersForBooks(settings.TreeNumbering);
  cmdBibleTreeNumberingActive->SetChecked(settings.TreeNumbering);
  bTree->SetBookNumberingFormat(settings.TreeNumberingFormat);
  edtBibleTreeNumberingFormat->SetTextW(settings.TreeNumberingFormat);
  // Writing the name column rebuilds the tree; both testaments are shown.
  bTree->SetTestament(2, false);
  bTree->SetBookAlias(settings.TreeFullBookNames ? 1 : 3);
}

void TBibleTreePane::StoreSettings(TPaneSettings& settings) const {
  const int kind = cmdTreeHighlightFootNotes->Checked() ? 2 : 1;
  // Keeps the chosen kind while highlighting is off: footnotes unhighlighted is stored as -2,
  // which ApplySettings reads back to the same marks.
  settings.TreeHighlight = cmdTreeHighlight->Checked() ? kind : -kind;
  settings.TreeIcons = cmdBibleTreeShowIcons->Checked();
  // Any column but 3 counts as full names.
  settings.TreeFullBookNames = bTree->BookAlias() != 3;
  settings.TreeNumbering = bTree->UseNumbersForBooks();
  settings.TreeNumberingFormat = bTree->BookNumberingFormat();
}

void TBibleTreePane::bTreeShowBook(TObject* sender, int16_t book) {
  // Checked before the number indexes the chapter table. A valid book then opens at its first
  // chapter, and that at its first verse.
  if (book < 1 || book > BibleBooks) return;
  bTreeShowChapter(sender, BookStartChapters[book]);
}

void TBibleTreePane::bTreeShowChapter(TObject*, int16_t chapter) {
  // A chapter without a first verse gives 0 and the host is not called.
  if (const int verse = GlobalUtils::ChapterFirstVerse(chapter)) FHost.TreeShowVerse(verse);
}

void TBibleTreePane::bTreeShowVerse(TObject*, int16_t verse) {
  if (verse >= 1 && verse <= BibleVerses) FHost.TreeShowVerse(verse);
}

// Asks about the node's whole range, so a closed book or chapter is marked as soon as one verse
// inside it has a note.
bool TBibleTreePane::NodeHighlighted(TTreeNode* node) const {
  int from = 0, to = 0;
  TBibleTree::NodeVerseRange(node, from, to);
  // A null node has no range, and the store is not asked.
  if (from < 1) return false;
  return cmdTreeHighlightVerseNotes->Checked() ? ui::VerseNoteInRange(from, to, "default")
                                               : ui::FootnoteInRange(from, to, "default");
}

// Changes only the canvas colours and font and leaves the drawing to the control. It runs for each
// item painted, so with highlighting on each one costs a question to the store.
void TBibleTreePane::bTreeCustomDrawItem(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state,
                                         bool& defaultDraw) {
  defaultDraw = true;
  if (!node) return;
  bool highlighted = false;
  try {
    highlighted = cmdTreeHighlight->Checked() && NodeHighlighted(node);
  } catch (const std::exception&) {
    // No notes store: nothing is highlighted.
  }
  if (!highlighted) {
    // Synchronising selects a verse while the focus stays where it was; the
    // control's own unfocused selection, button face on white, is hardly seen.
    if (state & cdsSelected) {
      sender->Canvas()->Brush()->SetColor(clHighlight);
      sender->Canvas()->Font()->SetColor(clHighlightText);
    }
    return;
  }
  // The book by the root's place: a New Testament tree starts at book 40.
  TTreeNode* root = node;
  while (root->Parent()) root = root->Parent();
  // The index counts from 0: the third root of a full tree is book 3, and the first root of a New
  // Testament tree is book 40.
  const int book = root->Index() + (bTree->Testament() == 1 ? OldTestamentBooks + 1 : 1);
  const TColor color = TreeHighlightColor(book);
  TCanvas* canvas = sender->Canvas();
  TFontStyles style = static_cast<TFontStyles>(canvas->Font()->Style() | fsBold);
  if (state & cdsHot) style = static_cast<TFontStyles>(style | fsUnderline);
  canvas->Font()->SetStyle(style);
  // A selected node gets the testament's colour as background with white text; otherwise that
  // colour goes to the text.
  if (state & (cdsSelected | cdsDefault)) {
    canvas->Brush()->SetColor(color);
    canvas->Font()->SetColor(clWhite);
  }
  else {
    canvas->Font()->SetColor(color);
  }
}

// Returns an object in every case, so the caller need not test for null. It is empty for a book or
// for no node.
TDraggedVerses* TBibleTreePane::bTreeStartDrag(TTreeNode* node) {
  auto* dragged = new TDraggedVerses();
  if (!node || node->Level() == 0) return dragged;
  int from = 0, to = 0;
  TBibleTree::NodeVerseRange(node, from, to);
  TVolume* module = FHost.TreeModule();
  // A chapter becomes one item per verse, so 31 verses make 31 items. The lower bound stops an
  // empty range, which starts at 0.
  for (int verse = from; verse >= 1 && verse <= to; ++verse) {
    TVsRef ref;
    ref.Verse = static_cast<int16_t>(verse);
    dragged->Items.push_back(new TDisplayInfo(module, ref));
  }
  return dragged;
}

void TBibleTreePane::bTreeMouseMove(TObject*, TShiftState, int x, int y) {
  TToolTipForm* tip = ToolTipForm();
  if (!tip) return;
  TTreeNode* node = bTree->GetNodeAt(x, y);
  TVolume* module = FHost.TreeModule();
  // Only the item itself of a verse node shows a tip, and only when there is a module to take the
  // text from.
  if (node && node->Level() == 2 && module && (bTree->GetHitTestInfoAt(x, y) & htOnItem)) {
    TVsRef ref;
    int from = 0, to = 0;
    TBibleTree::NodeVerseRange(node, from, to);
    ref.Verse = static_cast<int16_t>(from);
    tip->ShowTip(HtmlPages::BuildSearchHitHtml(ref, *module, FHost.TreeUserFormatting()), bTree, module->Charset);
    return;
  }
  // Anywhere else the tip is given empty text, in place of the last verse's.
  tip->ShowTip("", bTree, 0);
}

void TBibleTreePane::cmdCollapseAllClick(TObject*) {
  // Only the books are told to collapse; the tree's collapsing handler deletes everything below
  // them, so open chapters go as well.
  for (TTreeNode* book = bTree->Items()->GetFirstNode(); book; book = book->GetNextSibling()) book->Collapse(false);
}

void TBibleTreePane::cmdSyncTreeClick(TObject*) {
  // The chapter comes from the page's verse and the row from the notes' verse, which may lie in
  // another chapter.
  const int chapter = GlobalUtils::VerseToChapter(FHost.TreeCurrentVerse());
  if (chapter < 1) return;
  // With a chapter starting at verse 32, notes verse 34 gives row 3. A verse past the chapter's
  // end becomes 0, and one before its start gives 0 or less; both lead to the first verse below.
  int row = FHost.TreeNotesVerse() - GlobalUtils::ChapterFirstVerse(chapter) + 1;
  if (row > VerseCounts[chapter]) row = 0;
  const int book = GlobalUtils::ChapterToBook(chapter);
  // The tree's own books, whatever module the page shows: a verse of a book
  // the tree does not hold selects nothing.
  TTreeNode* bookNode = bTree->Items()->GetFirstNode();
  while (bookNode && reinterpret_cast<intptr_t>(bookNode->Data()) != book) bookNode = bookNode->GetNextSibling();
  if (!bookNode) return;
  // Opening the book is what creates its chapter nodes, so it has to come before they are counted
  // or indexed; the same holds for the chapter and its verses.
  bookNode->Expand(false);
  // Chapter 53 in a book that starts at 51 is child 2.
  const int chapterIndex = chapter - BookStartChapters[book];
  if (chapterIndex < 0 || chapterIndex >= bookNode->Count()) return;
  TTreeNode* chapterNode = bookNode->Item(chapterIndex);
  chapterNode->Expand(false);
  // Row 3 becomes index 2, and rows of 0 or less become index 0.
  const int verseIndex = std::max(row, 1) - 1;
  if (verseIndex < chapterNode->Count()) {
    TTreeNode* verseNode = chapterNode->Item(verseIndex);
    bTree->SetSelected(verseNode);
    verseNode->MakeVisible();
  }
}

void TBibleTreePane::cmdTreeHighlightClick(TObject* sender) {
  // This only asks for a repaint, which comes after the check marks below are settled.
  bTree->Invalidate();
  // If a click leaves neither kind checked, the clicked item is checked again, because
  // NodeHighlighted needs one of them chosen.
  if (!cmdTreeHighlightVerseNotes->Checked() && !cmdTreeHighlightFootNotes->Checked())
    if (auto* clicked = dynamic_cast<TCbxItem*>(sender)) clicked->SetChecked(true);
}

void TBibleTreePane::cmdBibleTreeNamesDefaultClick(TObject* sender) {
  auto* clicked = dynamic_cast<TCbxItem*>(sender);
  if (!clicked) return;
  // Clicking the name style already in use must not leave both unchecked.
  if (!cmdBibleTreeNamesFull->Checked() && !cmdBibleTreeNamesShort->Checked()) clicked->SetChecked(true);
  // The tag is the name column, and setting it rebuilds the tree with the new captions.
  bTree->SetBookAlias(clicked->Tag());
}

void TBibleTreePane::cmdBibleTreeShowIconsClick(TObject*) {
  // Taking the image list away hides the icons; the nodes keep their image indexes, so no rebuild
  // is needed to bring them back.
  bTree->SetImages(cmdBibleTreeShowIcons->Checked() ? imgListBTree : nullptr);
}

void TBibleTreePane::cmdBibleTreeNumberingActiveClick(TObject*) {
  bTree->SetUseNumbersForBooks(cmdBibleTreeNumberingActive->Checked());
  // Forced, because the testament has not changed and an unforced call would return without
  // renaming the books.
  bTree->Rebuild(bTree->Testament(), true);
}

void TBibleTreePane::edtBibleTreeNumberingFormatAcceptText(TObject*, std::wstring& newText, bool& accept) {
  bTree->SetBookNumberingFormat(newText);
  bTree->Rebuild(bTree->Testament(), true);
  accept = true;
  // Entering a format also switches numbering on. The click handler is called directly to pass the
  // new state to the tree and rebuild it with numbers.
  if (!bTree->UseNumbersForBooks()) {
    cmdBibleTreeNumberingActive->SetChecked(true);
    cmdBibleTreeNumberingActiveClick(cmdBibleTreeNumberingActive);
  }
}

// Puts the default in both the edit box and the tree, which keep separate copies. Unlike entering
// a format, this leaves numbering on or off as it was.
void TBibleTreePane::cmdBibleTreeNumberingFormatRestoreClick(TObject*) {
  edtBibleTreeNumberingFormat->SetTextW(DefaultNumberingFormat);
  bTree->SetBookNumberingFormat(DefaultNumberingFormat);
  bTree->Rebuild(bTree->Testament(), true);
}
