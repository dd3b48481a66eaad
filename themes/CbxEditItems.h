// Items that show a list of text rows inside a pop-up, and items that hold a
// text box: the themed edit item, the drop-down item whose pop-up holds other
// items, and the combo box whose pop-up is a string list, with completion
// while typing and selection with the arrow keys. Editing itself is the
// command bars' in-place edit loop.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "commandbars/CbExtItems.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/WideStringList.h"
#include "themes/CbxItems.h"
#include "themes/CbxScrollBar.h"

// Declared ahead because TCbxCustomList names this viewer, in PaintRow and as a friend, before the
// class itself is defined further down.
class TCbxCustomListViewer;

// ---- Lists ------------------------------------------------------------------------------

using TCbxLPaintEvent =
    std::function<void(TObject* sender, TCanvas* canvas, const TRect& r, int index, int hoverIndex, bool& drawDefault)>;
using TCbxLAdjustImageIndex = std::function<void(TObject* sender, int itemIndex, int& imageIndex)>;
using TCbxLMeasureHeight = std::function<void(TObject* sender, TCanvas* canvas, int& height)>;
using TCbxLMeasureWidth = std::function<void(TObject* sender, TCanvas* canvas, int index, int& width)>;

// The base of the pop-up lists. It holds the selection, the size limits and the events, and a
// derived class supplies the rows through the two pure virtual methods RowText and RowTotal.
// Scroll position, hover and mouse state sit in the viewer instead, so the same list can be shown
// by several viewers that each scroll on their own.
class TCbxCustomList : public TCbxCustomItem {
  LEXARO_CLASS(TCbxCustomList)

public:
  explicit TCbxCustomList(TComponent* owner);
  ~TCbxCustomList() override;

  int ItemIndex() const { return FItemIndex; }
  // Negative values become -1; every shown list moves its highlight there;
  // OnChange fires.
  void SetItemIndex(int v);
  int MinWidth() const { return FMinWidth; }
  // The limit setters store the value and nothing more: they fire no event and do not touch a
  // viewer that has already been laid out.
  void SetMinWidth(int v) { FMinWidth = v; }
  int MaxWidth() const { return FMaxWidth; }
  void SetMaxWidth(int v) { FMaxWidth = v; }
  int MaxVisibleItems() const { return FMaxVisibleItems; }
  void SetMaxVisibleItems(int v) { FMaxVisibleItems = v; }
  bool ShowImages() const { return FShowImages; }
  void SetShowImages(bool v) { FShowImages = v; }

  TNotifyEvent OnChange;
  TCbxLPaintEvent OnClearItem;
  TCbxLPaintEvent OnDrawItem;
  TCbxLAdjustImageIndex OnAdjustImageIndex;
  TCbxLMeasureHeight OnMeasureHeight;
  TCbxLMeasureWidth OnMeasureWidth;

  // The Fire methods are virtual so that a derived list can step in at the same points as the
  // events, without a handler having to be assigned.
  virtual bool FireClearItem(TCanvas& canvas, const TRect& r, int index, int hoverIndex);
  virtual bool FireDrawItem(TCanvas& canvas, const TRect& r, int index, int hoverIndex);
  virtual void FireMeasureHeight(TCanvas& canvas, int& height);
  virtual void FireMeasureWidth(TCanvas& canvas, int index, int& width);
  virtual void PaintRow(TCanvas& canvas, TCbxCustomListViewer* viewer, const TRect& r, int index, int hoverIndex);
  virtual int RowImageIndex(int index);
  virtual std::string RowText(int index) = 0;
  // The row's text as shown, in any script.
  virtual std::wstring RowTextW(int index);
  virtual int RowTotal() = 0;
  virtual void FireChange();
  virtual void HoverChanged(int index) {}

  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TCbxCustomListViewer;
  // Plain pointers, so destroying the vector deletes no viewer; an entry is valid just as long as
  // the viewer it points to lives.
  std::unique_ptr<std::vector<TCbItemViewer*>> FViewers;
  // Starts at -1, the value that SetItemIndex also folds negative numbers into, so a new list has
  // no row selected.
  int FItemIndex = -1;
  int FMinWidth = 32;
  int FMaxWidth = 0;
  int FMaxVisibleItems = 8;
  bool FShowImages = false;
};

// A list whose rows are stored strings. Strings() hands out the live store rather than a copy, and
// RowTotal counts it at each call, so rows added through that pointer are counted at once.
class TCbxStringList : public TCbxCustomList {
  LEXARO_CLASS(TCbxStringList)

public:
  explicit TCbxStringList(TComponent* owner) : TCbxCustomList(owner) {}
  TWideStringList* Strings() { return &FStrings; }
  // Replaces the rows and leaves the selected index as it was. After going from ten rows to three,
  // an index of 7 names no row until the caller sets a new one.
  void SetStrings(const TStrings& v) { FStrings.Assign(v); }
  std::string RowText(int index) override;
  std::wstring RowTextW(int index) override;
  int RowTotal() override { return FStrings.Count(); }

private:
  TWideStringList FStrings;
};

// What one view knows about a list it shows: the measured row sizes, the first shown row, the row
// under the pointer and the state of a mouse press. The selected index is not kept here but in the
// list, which the viewers share.
class TCbxCustomListViewer : public TCbxItemViewer {
public:
  TCbxCustomListViewer(TCbView* view, TCbCustomItem* item, int groupLevel);
  ~TCbxCustomListViewer() override;
  LEXARO_CLASS_NAME(TCbxCustomListViewer)

  int RowCount = 0;
  int RowHeight = 0;
  int VisibleRows = 0;
  // Change this through ScrollTo, which keeps the row within the list and repaints; a direct store
  // does neither.
  int TopRow = 0;
  // Starts at -1, the same value that RowAtPoint returns for a point outside the rows.
  int HoverRow = -1;
  int BarSpace = 0;
  TRect AreaRect;
  int AreaWidth = 0;
  int AreaHeight = 0;
  int WheelRemainder = 0;
  bool Pressing = false;
  bool PressingBar = false;
  bool HoverChanging = false;
  // Made by the first paint that needs one.
  std::unique_ptr<TCbxScrollBar> Bar;

  void CalcSize(HDC dc, int& width, int& height) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu) override;
  void MouseMove(int x, int y) override;
  void MouseUp(int x, int y, bool mouseWasDownOnMenu) override;
  void MouseWheel(int delta, int x, int y) override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;

  virtual int MeasureRowHeight(TCanvas& canvas);
  virtual int MeasureRowWidth(TCanvas& canvas, int index);
  // While the pointer drags past the list's edge.
  virtual void AutoScrollHoverRow(int& row, int step) { row = -1; }
  // Like AutoScrollHoverRow, this hook takes its arguments by reference so that an override can
  // change them. The defaults differ: the one above drops the highlighted row by setting -1, this
  // one leaves step and interval as they came.
  virtual void AutoScrollStepped(int& step, int& interval) {}

  // -1 for a point outside the rows, above them included.
  int RowAtPoint(int x, int y) const;
  TRect RowRect(int row) const;
  void SetHoverRow(int row);
  void ScrollRowIntoView(int row);
  // Moves the first shown row (kept within the list) and repaints.
  void ScrollTo(int topRow);

private:
  // The cast is unchecked, so the item given to the constructor has to be a TCbxCustomList.
  TCbxCustomList* List() const { return static_cast<TCbxCustomList*>(Item()); }
  void RepaintRows();
  void RepaintBar();
  void PaintRows(HDC dc);
};

// ---- Edit items ---------------------------------------------------------------------------

using TCbxEditChange = std::function<void(TObject* sender, const std::string& text)>;

// The in-place edit control of themed edit items: a single-line edit whose
// text sits left, right or centred (a style of the window, so a new
// alignment makes a new window).
class TCbxEdit : public TEdit {
  LEXARO_CLASS(TCbxEdit)

public:
  explicit TCbxEdit(TComponent* owner) : TEdit(owner) {}
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);

protected:
  void CreateParams(TCreateParams& params) override;

private:
  TAlignment FAlignment = taLeftJustify;
};

// A text box as an item on a bar or in a menu. The item keeps the settings and the text as typed,
// which outlast a single view, while TCbxEditItemViewer draws the box and makes the edit control
// for one view.
class TCbxEditItem : public TCbEditItem {
  LEXARO_CLASS(TCbxEditItem)

public:
  explicit TCbxEditItem(TComponent* owner);
  ~TCbxEditItem() override;

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  // A running count of the character keys that the viewer's HandleEditMessage has seen; two
  // readings that differ show that something was typed in between.
  int KeyCounter() const { return FKeyCounter; }
  // The item keeps ownership of both settings objects: a caller may change them through the
  // pointer but must not delete them, and the pointers end with the item.
  TFontSettings* EditorFontSettings() const { return FEditorFontSettings.get(); }
  TFontSettings* FontSettings() const { return FFontSettings.get(); }
  // The box's text as last typed (empty outside an edit).
  std::string LastEditText() const { return WideToAnsi(FLastEditText); }
  // The text in full. The narrow form above converts it with WideToAnsi, where a character outside
  // the ANSI code page can be lost, so code that must keep text of any script reads this one.
  const std::wstring& LastEditTextW() const { return FLastEditText; }
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool ShowImage() const { return FShowImage; }
  void SetShowImage(bool v);

  TCbxEditChange OnChange;

  void DoBeginEdit(TCbEditItemViewer* viewer) override;
  void DoTextChanged(int reason) override;
  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;
  bool ViewerNeedsRecreate(TCbItemViewer* viewer) override;
  TCbPopupWindow* NewPopupWindow(TCbView* parentView, bool customizing) override;
  void GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& placement) override;

  // A plain edit item completes nothing and leaves the text untouched. The argument is a reference
  // so that an override, such as the combo box item's, can hand the completed text back in it.
  virtual bool DoAutoComplete(std::wstring& text) { return false; }
  virtual void FireEditChange(const std::wstring& text);
  virtual int GetEditImageIndex() { return ImageIndex(); }
  virtual void HandleEditChange(TEdit* edit);

protected:
  // The hook for derived items: the drop-down and the combo box item override this to supply their
  // own viewers, while CreateViewer stays with this class.
  virtual TCbItemViewer* NewThemedViewer(TCbView* view, int groupLevel);
  bool WantsThemedViewer(TCbView* view) const;

private:
  friend class TCbxEditItemViewer;
  TAlignment FAlignment = taLeftJustify;
  int FKeyCounter = 0;
  std::unique_ptr<TFontSettings> FEditorFontSettings;
  std::unique_ptr<TFontSettings> FFontSettings;
  bool FChangeGuard = false;
  std::wstring FLastEditText;
  char FPasswordChar = 0;
  bool FReadOnly = false;
  bool FShowImage = false;
};

// Draws one view of an edit item and makes its edit control. Derived viewers change the layout
// through the virtual width and fill methods: here RightButtonWidth is 0, and the drop-down viewer
// overrides it to make room for its button.
class TCbxEditItemViewer : public TCbEditItemViewer {
public:
  using TCbEditItemViewer::TCbEditItemViewer;
  LEXARO_CLASS_NAME(TCbxEditItemViewer)

  bool DoExecute() override;
  void CalcSize(HDC dc, int& width, int& height) override;
  void GetEditControlBounds(TRect& r) override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;
  bool IsToolbarStyle() const override;
  bool IsToolbarSize() const override;
  // True when the message is taken; counts the character keys.
  virtual bool HandleEditMessage(TMessage& msg);
  virtual void FillItemInfo(TCbxItemInfo& info, bool isHoverItem, bool isPushed) const;
  // Takes the finished item record as input, so FillItemInfo has to run before it.
  virtual void FillEditFrameInfo(TCbxEditFrameInfo& editInfo, const TCbxItemInfo& info) const;
  virtual int LeftButtonWidth() const;
  virtual int RightButtonWidth() const { return 0; }
  virtual bool ShowsEditImage() const { return EditItemOf()->ShowImage(); }

protected:
  // A TCbxEdit.
  TEdit* NewEditControl() override;
  // An unchecked cast: this viewer and those derived from it must be made for a TCbxEditItem.
  TCbxEditItem* EditItemOf() const { return static_cast<TCbxEditItem*>(Item()); }
  // A metric of the current theme (0 when there is none, or it does not know it).
  static int M(int id);
  // The view's font with settings applied.
  void SettingsFont(TFont& font, const TFontSettings* settings) const;
  // The caption before the box in menus: its size in the item's font.
  TPoint CaptionSize(HDC dc) const;
  int CaptionPart(HDC dc) const;
};

// An edit item that opens a pop-up of other items. Its two flags are plain stores, so setting one
// does not alter a pop-up that is already open.
class TCbxCustomDropDownItem : public TCbxEditItem {
  LEXARO_CLASS(TCbxCustomDropDownItem)

public:
  explicit TCbxCustomDropDownItem(TComponent* owner);
  bool SelectFirstOnPopup() const { return FSelectFirstOnPopup; }
  void SetSelectFirstOnPopup(bool v) { FSelectFirstOnPopup = v; }
  bool DropDownList() const { return FDropDownList; }
  void SetDropDownList(bool v) { FDropDownList = v; }
  TCbPopupWindow* CreatePopup(TCbView* parentView, TCbItemViewer* parentViewer, bool positionAsSubmenu,
                              bool selectFirstItem, bool customizing, TPoint popupPoint, uint8_t alignment) override;

protected:
  TCbItemViewer* NewThemedViewer(TCbView* view, int groupLevel) override;

private:
  bool FSelectFirstOnPopup = true;
  bool FDropDownList = false;
};

// The edit viewer with a button at the right end. RightButtonWidth and FillEditFrameInfo have to
// agree on the width, as themes place the button by the width in the frame record, and
// IsPtInButtonPart must match both for a click to land on what is drawn.
class TCbxDropDownItemViewer : public TCbxEditItemViewer {
public:
  using TCbxEditItemViewer::TCbxEditItemViewer;
  LEXARO_CLASS_NAME(TCbxDropDownItemViewer)
  bool HandleEditMessage(TMessage& msg) override;
  bool IsPtInButtonPart(int x, int y) const override;
  void GetCursor(TPoint p, HCURSOR& cursor) override;
  void KeyDown(WORD& key, TShiftState shift) override;
  void FillEditFrameInfo(TCbxEditFrameInfo& editInfo, const TCbxItemInfo& info) const override;
  int RightButtonWidth() const override;
};

using TCbxCAdjustImageIndex = std::function<void(TObject* sender, const std::string& text, int index, int& imageIndex)>;

// Joins the edit box to a TCbxStringList shown in the pop-up. Rows, selection and the limit of
// visible rows are kept in that list and the accessors pass straight through to it, so there is no
// second copy to keep in step.
class TCbxComboBoxItem : public TCbxCustomDropDownItem {
  LEXARO_CLASS(TCbxComboBoxItem)

public:
  explicit TCbxComboBoxItem(TComponent* owner);
  ~TCbxComboBoxItem() override;

  bool AutoComplete() const { return FAutoComplete; }
  void SetAutoComplete(bool v) { FAutoComplete = v; }
  TCbxStringList* List() const { return FList; }
  TWideStringList* Strings() const { return FList->Strings(); }
  void SetStrings(const TStrings& v) { FList->SetStrings(v); }
  int ItemIndex() const { return FList->ItemIndex(); }
  // Goes to the list and so has the list's effects as well: a negative value becomes -1 and the
  // list's change event fires.
  void SetItemIndex(int v) { FList->SetItemIndex(v); }
  int MaxVisibleItems() const { return FList->MaxVisibleItems(); }
  void SetMaxVisibleItems(int v) { FList->SetMaxVisibleItems(v); }

  TNotifyEvent OnItemClick;
  TCbxCAdjustImageIndex OnAdjustImageIndex;

  virtual void AdjustImageIndex(const std::string& text, int index, int& imageIndex);
  virtual void ListChanged();
  virtual void ListItemClicked();

  void Loaded() override;
  void DoPopup(TCbCustomItem* sender, bool fromLink) override;
  bool DoAutoComplete(std::wstring& text) override;
  int GetEditImageIndex() override;
  void HandleEditChange(TEdit* edit) override;

protected:
  TCbItemViewer* NewThemedViewer(TCbView* view, int groupLevel) override;

private:
  int IndexOfText() const;
  bool FAutoComplete = true;
  // The accessors above use this pointer without a test, so it has to be set before the first of
  // them is called and stay valid as long as the item is in use.
  TCbxStringList* FList = nullptr;
  int FCachedImageIndex = -1;
  // A flag apart from the index, because -1 commonly stands for "no image" and so cannot also mean
  // "not worked out yet".
  bool FImageIndexValid = false;
};

// Differs from the drop-down viewer just in the messages it takes from the edit box; the drawing
// and the button are inherited.
class TCbxComboBoxItemViewer : public TCbxDropDownItemViewer {
public:
  using TCbxDropDownItemViewer::TCbxDropDownItemViewer;
  LEXARO_CLASS_NAME(TCbxComboBoxItemViewer)
  bool HandleEditMessage(TMessage& msg) override;
};

// Whether s starts with prefix under the user's locale, case ignored.
bool CbxStartsText(const std::string& prefix, const std::string& s);
bool CbxStartsText(const std::wstring& prefix, const std::wstring& s);
