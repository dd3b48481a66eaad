// A list view over the system's list class. The window always runs as a
// virtual list: it keeps the count, the selection and the focus, and asks
// for what it shows. The items come from the object's own list, or, with
// OwnerData, from OnData one row at a time, so a list of any length costs
// only the rows on the screen. Columns, count and selection come back with
// a re-created window.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gui/Collection.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/TreeView.h" // TCustomDrawState
#include "platform/rtl/StringList.h"

class TCustomListView;
class TListItems;

enum TViewStyle { vsIcon, vsSmallIcon, vsList, vsReport };
extern const TEnumInfo TViewStyleInfo;

// How the item under the mouse looks while HotTrack is on (a set of bits).
using THotTrackStyles = uint8_t;
constexpr THotTrackStyles htHandPoint = 0x01;
constexpr THotTrackStyles htUnderlineCold = 0x02;
constexpr THotTrackStyles htUnderlineHot = 0x04;

// Item states GetNextItem looks for (a set of bits).
using TItemStates = uint8_t;
constexpr TItemStates isNone = 0x00;
constexpr TItemStates isCut = 0x01;
constexpr TItemStates isDropHilited = 0x02;
constexpr TItemStates isFocused = 0x04;
constexpr TItemStates isSelected = 0x08;
enum TSearchDirection { sdLeft, sdRight, sdAbove, sdBelow, sdAll };
// What a type-ahead search (OnDataFind) looks for.
enum TItemFind { ifData, ifPartialString, ifExactString, ifNearest };

class TListColumn : public TCollectionItem {
  LEXARO_CLASS(TListColumn)

public:
  explicit TListColumn(TCollection* collection) : TCollectionItem(collection) {}
  // As the item's caption: the system code page form, and the wide one shown.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  const std::wstring& CaptionW() const { return FCaptionW; }
  void SetCaptionW(const std::wstring& v);
  // The user may drag it between MinWidth and MaxWidth (0: no limit).
  int Width() const;
  void SetWidth(int v);
  int MinWidth() const { return FMinWidth; }
  void SetMinWidth(int v);
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  std::string DisplayName() const override { return FCaption.empty() ? ClassName() : FCaption; }

private:
  friend class TCustomListView;
  TCustomListView* ListView() const;
  int Clamp(int width) const;
  std::string FCaption;
  std::wstring FCaptionW; // what is shown; FCaption is its 8-bit form
  int FWidth = 50;
  int FMinWidth = 0;
  int FMaxWidth = 0;
  TAlignment FAlignment = taLeftJustify;
};

class TListColumns : public TCollectionOf<TListColumn> {
public:
  explicit TListColumns(TCustomListView* owner);
  TCustomListView* Owner() const { return FListView; }
  // The window shows a new column once it is whole.
  TListColumn* Add();
  TListColumn* Insert(int index);

protected:
  void Update(TCollectionItem* item) override;

private:
  TCustomListView* FListView;
  bool FMaking = false;
};

// One row. With OwnerData the list hands out one item object that OnData
// fills for whichever row is asked for.
class TListItem : public TPersistent {
  LEXARO_CLASS(TListItem)

public:
  explicit TListItem(TListItems* owner);
  ~TListItem() override;

  TListItems* Owner() const { return FOwner; }
  TCustomListView* ListView() const;
  int Index() const;
  // The caption in the system code page (characters it lacks come back as
  // '?'), and as it is kept and shown: text of any script goes in through
  // the wide pair.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  const std::wstring& CaptionW() const { return FCaptionW; }
  void SetCaptionW(const std::wstring& v);
  // The texts of the columns after the first, in the system code page.
  TStrings* SubItems() const { return FSubItems.get(); }
  // Sub-item index (0 is the second column) as shown: whole in any script
  // when it went in through SetSubItemW and SubItems() still holds its 8-bit
  // form, else SubItems()' text; empty past the last.
  std::wstring SubItemW(int index) const;
  // Sets sub-item index, adding empty ones before it, and its 8-bit form in SubItems().
  void SetSubItemW(int index, const std::wstring& v);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  // An image of the list's StateImages shown before the item's (-1 none;
  // the system shows the first 15).
  int StateIndex() const { return FStateIndex; }
  void SetStateIndex(int v);
  void* Data() const { return FData; }
  void SetData(void* v);
  bool Selected() const;
  void SetSelected(bool v);
  bool Focused() const;
  void SetFocused(bool v);
  // The row (or, with the item's label alone, the label) in client
  // coordinates; empty when there is no window.
  TRect DisplayRect(bool labelOnly = false) const;
  void MakeVisible();
  void Delete();
  // Starts editing the caption in place; false when the list refuses.
  bool EditCaption();
  void CancelEdit();

private:
  friend class TListItems;
  friend class TCustomListView;
  void Redraw() const;
  TListItems* FOwner;
  int FIndex = -1; // the row an owner-data item stands for
  void CaptionChanged();
  std::string FCaption;
  std::wstring FCaptionW; // what is shown; FCaption is its 8-bit form
  std::unique_ptr<TStringList> FSubItems;
  std::vector<std::wstring> FSubItemsW; // as SetSubItemW gave them
  int FImageIndex = -1;
  int FStateIndex = -1;
  void* FData = nullptr;
};

class TListItems : public TPersistent {
  LEXARO_CLASS(TListItems)

public:
  explicit TListItems(TCustomListView* owner);
  ~TListItems() override;

  TCustomListView* Owner() const { return FOwner; }
  int Count() const;
  // With OwnerData: the number of rows the list shows (and asks OnData for).
  void SetCount(int v);
  // EListError out of range; with OwnerData the item OnData filled for it.
  TListItem* Item(int index) const;
  TListItem* Add();
  // A new item at index (0..Count); EListError outside.
  TListItem* Insert(int index);
  void Delete(int index);
  void Clear();
  // Between these the window neither paints nor lays itself out.
  void BeginUpdate();
  void EndUpdate();

private:
  friend class TListItem;
  friend class TCustomListView;
  // The window's count, and the selection moved along after a row came or went.
  void CountChanged(int changedAt, int delta);
  TCustomListView* FOwner;
  std::vector<TListItem*> FItems;
  int FCount = 0; // owner data
  int FUpdateCount = 0;
  bool FCountPending = false;
};

using TLVOwnerDataEvent = std::function<void(TObject* sender, TListItem* item)>;
// index comes in -1; a handler that finds a row sets it.
using TLVOwnerDataFindEvent =
    std::function<void(TObject* sender, TItemFind find, const std::string& findString, TPoint findPosition,
                       void* findData, int startIndex, TSearchDirection direction, bool wrap, int& index)>;
// Draws with sender's Canvas, as the tree view's OnCustomDrawItem does.
using TLVCustomDrawItemEvent =
    std::function<void(TCustomListView* sender, TListItem* item, TCustomDrawState state, bool& defaultDraw)>;
using TLVCompareEvent =
    std::function<void(TObject* sender, TListItem* item1, TListItem* item2, intptr_t data, int& compare)>;
// Negative: item1 first; 0: equal; positive: item2 first.
using TLVCompare = std::function<int(TListItem* item1, TListItem* item2, intptr_t data)>;
using TLVEditingEvent = std::function<void(TObject* sender, TListItem* item, bool& allowEdit)>;
// s comes in as the text typed; the item takes s as the handler leaves it.
using TLVEditedEvent = std::function<void(TObject* sender, TListItem* item, std::string& s)>;
// item is null when every row changed at once.
using TLVSelectItemEvent = std::function<void(TObject* sender, TListItem* item, bool selected)>;

class TCustomListView : public TWinControl {
  LEXARO_CLASS(TCustomListView)

public:
  explicit TCustomListView(TComponent* owner);
  ~TCustomListView() override;

  TListItems* Items() const { return FItems.get(); }
  TListColumns* Columns() const { return FColumns.get(); }
  TViewStyle ViewStyle() const { return FViewStyle; }
  void SetViewStyle(TViewStyle v);
  // The rows come from OnData (and the count from Items()->SetCount).
  bool OwnerData() const { return FOwnerData; }
  void SetOwnerData(bool v);
  bool ShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool v);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool v);
  // No editing of captions in place.
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  bool HideSelection() const { return FHideSelection; }
  void SetHideSelection(bool v);
  // The row under the mouse is picked out (as HotTrackStyles say).
  bool HotTrack() const { return FHotTrack; }
  void SetHotTrack(bool v);
  THotTrackStyles HotTrackStyles() const { return FHotTrackStyles; }
  void SetHotTrackStyles(THotTrackStyles v);
  bool RowSelect() const { return FRowSelect; }
  void SetRowSelect(bool v);
  TCustomImageList* SmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* v);
  // The images of the icon view, and the state images before the items'.
  TCustomImageList* LargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* v);
  TCustomImageList* StateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* v);

  // The first selected item (null: none); setting one selects it alone.
  TListItem* Selected() const;
  void SetSelected(TListItem* v);
  // The row index of Selected, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int v);
  TListItem* ItemFocused() const;
  void SetItemFocused(TListItem* v);
  int SelCount() const;
  // The next item after start (null: from the beginning) in direction that
  // has all of states; null when none.
  TListItem* GetNextItem(TListItem* start, TSearchDirection direction, TItemStates states) const;
  // The item whose row holds the client point, or null.
  TListItem* GetItemAt(int x, int y) const;
  TListItem* TopItem() const;
  // Rows that fit in the client area.
  int VisibleRowCount() const;
  void SelectAll();
  void ClearSelection();
  // Repaints rows first..last, asking for them again.
  void UpdateItems(int first, int last);
  TCanvas* Canvas() const { return FCanvas.get(); }
  bool IsEditing() const;
  // stText and stBoth keep the items in caption order (OnCompare when set),
  // stData and stBoth sort again when an item's data changes.
  TSortType SortType() const { return FSortType; }
  void SetSortType(TSortType v);
  // Sorts the items by OnCompare, else by caption; selection and focus
  // stay with their items. False for owner data, whose owner keeps the order.
  bool AlphaSort();
  bool CustomSort(const TLVCompare& compare, intptr_t data);

  TLVOwnerDataEvent OnData;
  TLVOwnerDataFindEvent OnDataFind;
  TLVCustomDrawItemEvent OnCustomDrawItem;
  TLVSelectItemEvent OnSelectItem;
  TLVEditingEvent OnEditing;
  TLVCompareEvent OnCompare;
  TLVEditedEvent OnEdited;

protected:
  virtual void OwnerDataFetch(TListItem* item);
  virtual int OwnerDataFind(TItemFind find, const std::string& findString, TPoint findPosition, void* findData,
                            int startIndex, TSearchDirection direction, bool wrap);
  virtual bool IsCustomDrawn() const { return static_cast<bool>(OnCustomDrawItem); }
  virtual bool CustomDrawItem(TListItem* item, TCustomDrawState state);
  virtual void SelectItem(TListItem* item, bool selected);
  virtual bool CanEdit(TListItem* item);
  virtual void Edit(TListItem* item, std::string& s);

  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TListColumn;
  friend class TListColumns;
  friend class TListItem;
  friend class TListItems;
  void HandleNotify(TMessage& msg);
  LRESULT HandleCustomDraw(LPARAM lParam);
  // Puts into dc the row's font (FRowFont), or the same in a face that has
  // glyphs for text; the custom-draw answer for the cell.
  LRESULT SelectTextFace(HDC dc, std::wstring_view text);
  // The item for a row, filled by OnData when the list's items are owner data.
  TListItem* ItemOf(int index) const;
  void LoadColumns();
  // One column shown again in place; false when the window's columns do not
  // match the collection (then they are all loaded again).
  bool UpdateColumn(int index);
  void ApplyExtendedStyle();
  void RecreateIfMade();
  std::vector<int> RowsWith(UINT flags) const;
  int CompareItems(TListItem* item1, TListItem* item2, intptr_t data);
  TSortType FSortType = stNone;
  std::unique_ptr<TListItems> FItems;
  std::unique_ptr<TListColumns> FColumns;
  std::unique_ptr<TControlCanvas> FCanvas;
  std::unique_ptr<TChangeLink> FImageLink;
  std::unique_ptr<TListItem> FTempItem; // the owner-data row lent out
  mutable bool FTempValid = false;
  TViewStyle FViewStyle = vsIcon;
  bool FOwnerData = false;
  bool FShowColumnHeaders = true;
  bool FMultiSelect = false;
  bool FReadOnly = false;
  bool FHideSelection = true;
  bool FHotTrack = false;
  THotTrackStyles FHotTrackStyles = 0;
  bool FRowSelect = false;
  TCustomImageList* FSmallImages = nullptr;
  TCustomImageList* FLargeImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  std::unique_ptr<TChangeLink> FLargeLink;
  std::unique_ptr<TChangeLink> FStateLink;
  // Gives the window one of its image lists (LVSIL_*), kept in field.
  void SetImageList(int which, TCustomImageList*& field, TChangeLink& link, TCustomImageList* v);
  void LoadImageLists();
  // Kept while there is no window.
  std::vector<int> FSavedSelection;
  int FSavedFocus = -1;
  int FSavedTop = -1;
  int FQuietSelection = 0; // the control itself moves the selection
  bool FDestroyingWindow = false;
  std::wstring FTextBuffer;
  HFONT FRowFont = nullptr;    // the font of the row being drawn, not ours
  HFONT FScriptFont = nullptr; // the row's font in another face, kept for the next cell
  LOGFONTW FScriptLog{};       // what FScriptFont was made from
};

class TListView : public TCustomListView {
  LEXARO_CLASS(TListView)

public:
  explicit TListView(TComponent* owner) : TCustomListView(owner) {}
};
