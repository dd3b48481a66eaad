// ui/navigation: ways to a verse: the Bible tree, the reference box, bookmarks.
//
// The main window's Bible tree pane: the dockable panel dckPnlBibleTree with
// the toolbar tlbxBibleTree (collapse all, synchronise, highlighting and the
// display options) over the tree bTree, and the main window's handlers of
// the tree: going to what was picked, highlighting the nodes whose verses
// have notes or footnotes, the verse tip over verse nodes, dragging verses.
#pragma once

#include <memory>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/TreeView.h"

class TBibleTree;
class TCbDock;
class TCbEditItem;
class TCbxItem;
class TCbxSubmenuItem;
class TCbxToolbar;
class TCbxDockablePanel;
class TCustomForm;
class TCustomImageList;
class TDraggedVerses;
class TVolume;
struct TPaneSettings;

// What the pane needs of the main window.
class IBibleTreeHost {
public:
  virtual ~IBibleTreeHost() = default;
  // The active view goes to a verse.
  virtual void TreeShowVerse(int verse) = 0;
  // The module of the active view's page (null on a parallel page).
  virtual TVolume* TreeModule() = 0;
  // The main window's current verse and the notes pane's verse.
  virtual int TreeCurrentVerse() = 0;
  virtual int TreeNotesVerse() = 0;
  // Whether user formatting shows in verse texts.
  virtual bool TreeUserFormatting() = 0;
};

// The colour a highlighted node of a book takes: green for the Old
// Testament, dark red for the New.
TColor TreeHighlightColor(int book);

// The tree's closed book of each testament, 16 x 16: image 0 the Old
// Testament's, 1 the New's (the clipboard viewer's reference list).
TCustomImageList* MakeTestamentBookImages(TComponent* owner);

class TBibleTreePane : public TComponent {
  LEXARO_CLASS(TBibleTreePane)

public:
  TBibleTreePane(TCustomForm* form, IBibleTreeHost& host, TCbDock* dock);
  ~TBibleTreePane() override;

  TCbxDockablePanel* dckPnlBibleTree = nullptr;
  TCbxToolbar* tlbxBibleTree = nullptr;
  TBibleTree* bTree = nullptr;
  TCustomImageList* imgListBTree = nullptr;
  TCbxItem* cmdCollapseAll = nullptr;
  TCbxItem* cmdSyncTree = nullptr;
  TCbxItem* cmdTreeHighlight = nullptr;
  TCbxSubmenuItem* cmdBibleTreeOptions = nullptr;
  TCbxItem* cmdTreeHighlightVerseNotes = nullptr;
  TCbxItem* cmdTreeHighlightFootNotes = nullptr;
  TCbxItem* cmdBibleTreeNamesFull = nullptr;  // tag 1
  TCbxItem* cmdBibleTreeNamesShort = nullptr; // tag 3
  TCbxItem* cmdBibleTreeShowIcons = nullptr;
  TCbxItem* cmdBibleTreeNumberingActive = nullptr;
  TCbEditItem* edtBibleTreeNumberingFormat = nullptr;
  TCbxItem* cmdBibleTreeNumberingFormatRestore = nullptr;

  // The "bible.tree." settings: ticks, icons, names, numbering; the tree
  // is rebuilt for both testaments.
  void ApplySettings(const TPaneSettings& settings);
  // The same settings as the pane shows them now.
  void StoreSettings(TPaneSettings& settings) const;

  void bTreeShowBook(TObject* sender, int16_t book);
  void bTreeShowChapter(TObject* sender, int16_t chapter);
  void bTreeShowVerse(TObject* sender, int16_t verse);
  void bTreeCustomDrawItem(TCustomTreeView* sender, TTreeNode* node, TCustomDrawState state, bool& defaultDraw);
  // The verses a drag from a node carries (none for a book node).
  TDraggedVerses* bTreeStartDrag(TTreeNode* node);
  void bTreeMouseMove(TObject* sender, TShiftState shift, int x, int y);
  void cmdCollapseAllClick(TObject* sender);
  void cmdSyncTreeClick(TObject* sender);
  void cmdTreeHighlightClick(TObject* sender);
  void cmdBibleTreeNamesDefaultClick(TObject* sender);
  void cmdBibleTreeShowIconsClick(TObject* sender);
  void cmdBibleTreeNumberingActiveClick(TObject* sender);
  void edtBibleTreeNumberingFormatAcceptText(TObject* sender, std::wstring& newText, bool& accept);
  void cmdBibleTreeNumberingFormatRestoreClick(TObject* sender);

  // Whether a node's verses have what the highlighting looks for.
  bool NodeHighlighted(TTreeNode* node) const;
  // The verses the last drag from the tree carried (freed when the drag ends).
  TDraggedVerses* DraggedVerses() const { return FDragged; }

private:
  IBibleTreeHost& FHost;
  TDraggedVerses* FDragged = nullptr;
};
