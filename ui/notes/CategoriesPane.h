// The categories pane of the notes pane: a tree of titles the user builds
// like a table of contents and links to subjects, kept in the notes store
// at every change and loaded a level at a time, with the vertical toolbar
// of its commands beside the tree.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/gui/Component.h"
#include "ui/notes/CategoryStore.h"
#include "ui/notes/NotesPane.h"

class TbsLangTranslator;
class TCbxDock;
class TCbxItem;
class TCbxToolbar;
class TCustomImageList;
class TNotesPane;
class TPanel;
class TSplitter;
class TTreeNode;
class TXcRollOut;
class TXcTreeView;

// What a node carries: its category, the subject it is linked to (-1: none),
// whether it had children when loaded, and its own title (without the
// subject part of the caption).
struct TCatInfo {
  int Id = 0;
  int SubjectId = -1;
  bool HasChildren = false;
  std::wstring Title;
};

// The caption of a category: its title, followed by the linked subject's
// text in parentheses when that text is not empty and differs (without
// regard to case) from the title. subjectText is the subject's title, a
// chapter's reference or a book's name.
std::wstring CategoryCaptionText(const std::wstring& title, const std::wstring& subjectText);

class TCategoriesPane : public TComponent, public ISubjectWatcher {
  LEXARO_CLASS(TCategoriesPane)

public:
  TCategoriesPane(INotesHost& host, TNotesPane* notes);
  ~TCategoriesPane() override;

  // The roll-out that holds the tree, left of the notes viewer.
  TXcRollOut* rolCat = nullptr;
  // Between the roll-out and the viewer while the roll-out is expanded.
  TSplitter* splCat = nullptr;
  TPanel* pnlCat = nullptr;
  // Linked categories show picture 1 of imgLstTreeCat, the others 0.
  TXcTreeView* tvCat = nullptr;
  TCustomImageList* imgLstTreeCat = nullptr;
  // The commands, on a vertical bar left of the tree.
  TCbxDock* cbxdckCategories = nullptr;
  TCbxToolbar* tlbxCategories = nullptr;
  TCbxItem* cmdLoadCat = nullptr;
  TCbxItem* cmdAddCat = nullptr;
  TCbxItem* cmdAddCatBelow = nullptr;
  TCbxItem* cmdDelCat = nullptr;
  TCbxItem* cmdRenameCat = nullptr;
  TCbxItem* cmdLinkCat = nullptr;
  TCbxItem* cmdUnlinkCat = nullptr;
  TCbxItem* cmdLinkCatAndAdd = nullptr;
  // Asks for a title of any script (the system's input box unless a test
  // sets it).
  std::function<bool(const std::string& caption, const std::string& prompt, std::wstring& value)> InputQuery;

  std::wstring CategoryCaption(const std::wstring& title, int subjectId) const;
  // "categories.state": 0 collapsed, else the expanded width (placed left)
  // or height (placed on top).
  int State() const;
  void ApplyState(int state);
  // Before the notes panel moves: the roll-out's height is kept in splCat's
  // tag while the panel is at a side (the roll-out on top), else its width
  // in its own tag.
  void RememberSize(bool atSide);
  // After it moved: on top of the viewer at a side, else left of it. Its
  // size follows the panel's room (FitToNotesPanel) until a size is given.
  void PlaceForNotesPanel(bool atSide);
  bool FitPending() const { return FFitPending; }
  // Sized from what was remembered and the panel's room.
  void FitToNotesPanel(int panelWidth, int panelHeight);
  void rolCatExpand(TObject* sender);
  void rolCatCollapse(TObject* sender);
  static TCatInfo* Info(TTreeNode* node);

  void cmdLoadCatClick(TObject* sender);
  void cmdAddCatClick(TObject* sender);
  void cmdAddCatBelowClick(TObject* sender);
  void cmdDelCatClick(TObject* sender);
  void cmdRenameCatClick(TObject* sender);
  void cmdLinkCatClick(TObject* sender);
  void cmdUnlinkCatClick(TObject* sender);
  void cmdLinkCatAndAddClick(TObject* sender);
  void tvCatClick(TObject* sender);
  // Linked categories in blue: the text, or the background when selected.
  void tvCatCustomDrawItem(TTreeNode* node, unsigned state);
  void tvCatExpanding(TObject* sender, TTreeNode* node, bool& allow);
  // Labels are edited in place only after the rename command.
  void tvCatEditing(TObject* sender, TTreeNode* node, bool& allow);
  // The in-place edit of a title: text empty after trimming keeps the old
  // title; otherwise it is stored as typed.
  void tvCatEdited(TObject* sender, TTreeNode* node, std::wstring& text);
  // Esc: the label shows its caption again, and editing is over.
  void tvCatEditCancelled(TObject* sender);
  // A title still being typed is ended as if Enter was pressed, so that it
  // is stored (the main window closes).
  void EndTitleEdit();
  // A category dragged within the tree: accepted over another node's item,
  // never over the dragged node or below it.
  bool AcceptsCategoryDrop(TTreeNode* target) const;
  // The dragged (selected) category moved below target, or with ctrl beside
  // it (a top-level target makes it top-level), and stored.
  void DropCategory(TTreeNode* target, bool ctrl);
  // A subject got a new title or was deleted: the nodes linked to it follow.
  void SubjectRenamed(int subjectId, const std::wstring& oldTitle, const std::wstring& newTitle) override;
  void SubjectDeleted(int subjectId) override;

private:
  bool FFitPending = false;
  // Sets the texts the language file gives, again at every language change.
  TbsLangTranslator* FTranslator = nullptr;
  void CreateToolbar();
  bool RefusedReadOnly();
  TTreeNode* AddNode(TTreeNode* parent, const ui::TCategoryRow& row);
  void LoadChildren(TTreeNode* node);
  void FreeInfos(TTreeNode* node);
  void SetLink(TTreeNode* node, int subjectId);
  // Every loaded node linked to the subject, then the tree sorted again.
  void ForEachLinked(int subjectId, const std::function<void(TTreeNode*, TCatInfo&)>& visit);
  bool AskTitle(const char* captionKey, const char* promptKey, std::wstring& title);

  INotesHost& FHost;
  TNotesPane* FNotes;
  // The nodes' infos belong to the pane, not to the tree: the form frees its
  // controls, the tree among them, before the components it owns, so the
  // pane's end must not need the tree.
  std::unordered_map<const TCatInfo*, std::unique_ptr<TCatInfo>> FInfos;
};
