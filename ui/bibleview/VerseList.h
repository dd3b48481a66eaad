// TfmVerseList: a named, ordered list of verses or passages, each in a
// module of its own, shown as a page and kept in the notes store. The frame
// holds the list on screen, the combo box of all lists and the toolbar to
// make, save, rename, erase and lay out lists.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Frames.h"

class TBibleMenu;
class TCbxDock;
class TCbxToolbar;
class TCbxItem;
class TComboBox;
class TDraggedVerses;
class THtmlViewEx;
class TObjectList;
class TPanel;
class TPopupMenu;
class TStringList;
class TVolume;

class TfmVerseList : public TFrame {
  LEXARO_CLASS(TfmVerseList)

public:
  static constexpr int MaxRows = 1000;
  // Kinds of OnListChanged.
  enum { lcNew = 0, lcDeleted = 1, lcSaved = 2, lcRenamed = 3 };

  explicit TfmVerseList(TComponent* owner);
  ~TfmVerseList() override;

  THtmlViewEx* html = nullptr;
  TPanel* pnlCmb = nullptr;
  TComboBox* cmbVL = nullptr;
  TCbxDock* cbxdcLeft = nullptr;
  TCbxToolbar* tlbxVsList = nullptr;
  TCbxItem *cmdVLNew = nullptr, *cmdVLSave = nullptr, *cmdVLRename = nullptr, *cmdVLClear = nullptr,
           *cmdVLContents = nullptr, *cmdVL1Column = nullptr, *cmdVL2Column = nullptr, *cmdVL3Column = nullptr,
           *cmdVLZoomIn = nullptr, *cmdVLZoomOut = nullptr, *cmdPrint = nullptr;

  // The modules the owning view offers; the first is the default module.
  void SetModules(const std::vector<TVolume*>& modules);
  // -1 the empty page, -2 the contents page, else the stored list of that id.
  void LoadVerseListById(int id);
  // The id of the list chosen in the combo box, else the page kind (-1, -2).
  int CurrentListId() const;
  // True when nothing is unsaved, after No, or after a save that worked;
  // false on Cancel, or when the save was cancelled or failed (the list
  // then stays, with Save enabled).
  bool QuerySaveVerseList();
  // Rows added at the end, as if the verses had been dropped.
  void AddVerses(const std::vector<int>& verses, TVolume* module);
  void AddVerse(int verse, TVolume* module) { AddVerses({verse}, module); }
  // Dropped verses become rows, each in the module it was dragged in.
  void DropVerses(const TDraggedVerses& verses);
  void RefreshVerseList();
  // A link of the page: "vl:" + id opens that list (once the list on screen
  // may be left); a row's reference with Ctrl held at the press grows its
  // passage by a verse, with Ctrl+Alt shrinks it.
  void htmlHotSpotClick(const std::string& link, bool& handled);
  // The viewer's font (an empty name keeps the current one); the page is
  // built again when something changed and it is on screen.
  void SetListFont(const std::string& name, double size);
  void CopySelection();
  void SelectAll();
  // Zoom by one step (6..30); OnFontChange tells the new size.
  void Zoom(bool in);

  // Where a row goes in MoveRow.
  enum TRowMove { rmUp, rmDown, rmTop, rmBottom };
  // The row moved (nothing at the limits); the page is built again and
  // scrolled to the row's new place, and Save enabled. Returns the new index.
  int MoveRow(int row, TRowMove move);
  void DeleteRow(int row);
  // The row's passage ends at last (a single verse when last is its first).
  void SetRowLast(int row, int last);
  // The row shown in module (only one that holds its first verse).
  void SetRowModule(int row, TVolume* module);
  // Every row in module, once the user agreed.
  void SetAllRowsModule(TVolume* module);
  // The menu of a row, made anew: view in, move, passage, delete, change
  // module, change the module of all rows.
  TPopupMenu* BuildVerseMenu(int row);
  TPopupMenu* VerseMenu() const { return FVerseMenu; }
  // The Bible menu of a row's passage: from its first verse to 200 later.
  TBibleMenu* BuildPassageMenu(int row);
  int CurrentRow() const { return FCurrentRow; }
  // Ctrl+W the contents page; Ctrl+Up/Down/Home/End move the current row;
  // Space scrolls a screen down.
  void htmlKeyDown(WORD& key, TShiftState shift);
  void cmdPrintClick(TObject* sender);
  // Scrolls the row to the top of the viewer, with a little room above it.
  void ScrollToRow(int row);

  // How the menus are shown, at a screen point (tests look at them instead).
  std::function<void(TPopupMenu* menu, TPoint screen)> PopupMenu;

  // The titles' box spans the frame beside the toolbar, less room for the
  // viewer's scroll bar.
  void FrameResize(TObject* sender);
  void cmdVLNewClick(TObject* sender);
  // True when the list was stored.
  bool cmdVLSaveClick(TObject* sender);
  void cmdVLRenameClick(TObject* sender);
  void cmdVLClearClick(TObject* sender);
  void cmdVLContentsClick(TObject* sender);
  void SetColumns(int columns);
  void cmbVLChange(TObject* sender);
  // Another frame changed a list: keeps this one in step. Rows of that
  // list not saved here go only when the user says so: a save elsewhere
  // asks as closing does (Cancel keeps them unsaved); an erase asks too,
  // and kept rows stay as a new list without a title.
  void ListChangedElsewhere(int kind, int id, const std::wstring& title);

  bool Modified() const;
  int RowCount() const;
  // Row i: its module, first and last verse (0: a single verse).
  TVolume* RowModule(int i) const;
  int RowFirst(int i) const;
  int RowLast(int i) const;
  int Columns() const { return FColumns; }
  const TStringList& PageLines() const { return *FPageLines; }
  // The titles in cmbVL, in its order.
  std::vector<std::wstring> Titles() const;

  // The input box (title, prompt, value of any script in and out; false for
  // Cancel).
  std::function<bool(const std::string&, const std::string&, std::wstring&)> InputQuery;
  std::function<void(TObject* sender, int kind, const std::wstring& title, int id)> OnListChanged;
  std::function<void(TObject* sender, double size)> OnFontChange;
  std::function<void(TObject* sender, int verse, TVolume* module)> OnShowVerse;
  TNotifyEvent OnActivate;

private:
  void ShowVerseList();
  // Appends rows (module, verse), asking first when they would pass the limit.
  void AddRows(const std::vector<std::pair<TVolume*, int>>& rows);
  void LoadTitles();
  void SetModified(bool modified);
  // Presses the column button of the count shown and releases the others.
  void CheckColumnButton();
  // The question about unsaved rows: IDNO drops them, IDYES stores them
  // (IDCANCEL when that save did not happen), IDCANCEL keeps them.
  int AskToSaveRows();
  int ComboIndexOfId(int id) const;
  // In any letter case; the list at index except (if any) not counted.
  bool TitleExists(const std::wstring& title, int except = -1) const;
  // Tells of a store that refused a change: "read-only" when it is, else
  // the store's own words.
  void ReportStoreFailure(const std::string& readOnlyKey, const std::exception& e);

  std::unique_ptr<TObjectList> FRows;
  std::unique_ptr<TStringList> FPageLines;
  std::vector<TVolume*> FModules;
  std::string FComments;
  int FColumns = 1;
  int FPageKind = -1;
  int FShownId = -1; // the stored list on screen, -1 for none
  bool FTitlesLoaded = false;
  TShiftState FMouseShift = 0; // at the last press in the viewer
  int FCurrentRow = -1;
  TPopupMenu* FVerseMenu = nullptr;
  TBibleMenu* FPassageMenu = nullptr;
  int FMenuRow = -1;
};
