// The standard controls: panel, label, scroll bar, edit and memo, push
// button, check box, radio button, list box and combo box. Each window
// control subclasses the system's class (EDIT, BUTTON, LISTBOX, COMBOBOX,
// SCROLLBAR); what the user sees - text, selection, items, check state,
// position - is kept in the object as well, so a re-created window comes
// back as it was and properties can be set before any window exists. The
// system's notifications reach the control reflected by its parent (CN_*).
// Code: StdCtrls.cpp (panel, label, scroll bar), StdButtons.cpp,
// StdEdits.cpp, StdLists.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Controls.h"
#include "platform/gui/Forms.h"
#include "platform/gui/OwnerDraw.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/rtl/MarkBases.h"
#include "platform/rtl/StringList.h"

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
// The border of a control: bsNone or bsSingle of the forms' border styles.
using TBorderStyle = TFormBorderStyle;
// The bevels a panel paints inside its client area.
using TPanelBevel = TBevelCut;
enum TScrollBarKind { sbHorizontal, sbVertical };
enum TScrollCode { scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll };
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
enum TEditCharCase { ecNormal, ecUpperCase, ecLowerCase };
enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
// Owner-drawn lists paint their items through OnDrawItem; variable ones ask
// OnMeasureItem for each item's height.
enum TListBoxStyle { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
extern const TEnumInfo TAlignmentInfo;
extern const TEnumInfo TBorderStyleInfo;
extern const TEnumInfo TPanelBevelInfo;
extern const TEnumInfo TScrollBarKindInfo;
extern const TEnumInfo TScrollStyleInfo;
extern const TEnumInfo TEditCharCaseInfo;
extern const TEnumInfo TCheckBoxStateInfo;
extern const TEnumInfo TComboBoxStyleInfo;
extern const TEnumInfo TListBoxStyleInfo;

using TScrollEvent = std::function<void(TObject* sender, TScrollCode code, int& scrollPos)>;

// ---- Panel -----------------------------------------------------------------

// A container that paints a background, up to two bevels and a centred
// caption; descendants replace Paint.
// The accelerator of a caption: the character after a single "&"; 0 when none.
char AccelChar(const std::string& caption);
// True when the typed character (of a WM_CHAR or WM_SYSCHAR) is the caption's
// accelerator, compared without case.
bool IsAccelFor(const std::string& caption, WPARAM typed);

class TCustomPanel : public TCustomControl {
  LEXARO_CLASS(TCustomPanel)

public:
  explicit TCustomPanel(TComponent* owner);

  TPanelBevel BevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel v);
  TPanelBevel BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TPanelBevel v);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int v);
  // A window border: sunken with Ctl3D, a plain line without.
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  // A panel paints its BorderWidth itself, between its two bevels: only a
  // bevel of BevelKind lies outside its client area.
  TRect NonClientFrame() const override;

protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void HandleMessage(TMessage& msg) override;

private:
  TPanelBevel FBevelInner = bvNone;
  TPanelBevel FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  TBorderStyle FBorderStyle = bsNone;
  TAlignment FAlignment = taCenter;
};

class TPanel : public TCustomPanel {
  LEXARO_CLASS(TPanel)

public:
  explicit TPanel(TComponent* owner) : TCustomPanel(owner) {}
};

// Draws the sides of rect in two colours, width lines deep, and leaves rect
// inside what was drawn (the classic 3-D bevel).
void Frame3D(TCanvas& canvas, TRect& rect, TColor topLeft, TColor bottomRight, int width);

// ---- Label -------------------------------------------------------------------

// Text painted by its parent; an "&" marks the accelerator that moves the
// focus to FocusControl. A label sizes itself to its caption (AutoSize is on
// unless turned off): a right-justified one keeps its right edge, a
// word-wrapped one the width its caller gave it and only takes the height.
class TLabel : public TGraphicControl {
  LEXARO_CLASS(TLabel)

public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  // A transparent label leaves its background to the parent.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool v);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* v);

  void SetBounds(int left, int top, int width, int height) override;
  void AdjustSize() override;

protected:
  void Paint() override;
  void HandleMessage(TMessage& msg) override;
  void Notification(TComponent* component, TOperation operation) override;
  // With AutoSize: the caption's extent (a word-wrapped one keeps its width).
  bool CanAutoSize(int& newWidth, int& newHeight) override;

private:
  TAlignment FAlignment = taLeftJustify;
  bool FTransparent = false;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
  TWinControl* FFocusControl = nullptr;
  // The place the caller last asked for: a word-wrapped caption wraps in its
  // width and a right-justified one ends at its right edge, also when the
  // label was sized to another caption or alignment in between.
  int FAskedLeft = 0;
  int FAskedWidth = 0;
  bool FAdjusting = false;
};

// ---- Scroll bar --------------------------------------------------------------

class TScrollBar : public TWinControl {
  LEXARO_CLASS(TScrollBar)

public:
  explicit TScrollBar(TComponent* owner);

  TScrollBarKind Kind() const { return FKind; }
  void SetKind(TScrollBarKind v);
  int Min() const { return FMin; }
  void SetMin(int v) { SetParams(FPosition, v, FMax); }
  int Max() const { return FMax; }
  void SetMax(int v) { SetParams(FPosition, FMin, v); }
  // Kept within Min .. Max - PageSize + 1 (the last position the bar shows).
  int Position() const { return FPosition; }
  void SetPosition(int v) { SetParams(v, FMin, FMax); }
  int PageSize() const { return FPageSize; }
  void SetPageSize(int v);
  int SmallChange() const { return FSmallChange; }
  void SetSmallChange(int v) { FSmallChange = v; }
  int LargeChange() const { return FLargeChange; }
  void SetLargeChange(int v) { FLargeChange = v; }
  // Raises EInvalidOperation when min > max; OnChange fires when the
  // position moved.
  void SetParams(int position, int min, int max);

  TNotifyEvent OnChange;
  // The user scrolled: scrollPos is the position the code asks for, which
  // the handler may change before it is applied.
  TScrollEvent OnScroll;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;
  virtual void Change();
  virtual void Scroll(TScrollCode code, int& scrollPos);
  // The position the bar may show last.
  int MaxPosition() const;

private:
  void ApplyScrollInfo();
  void DoScroll(TMessage& msg);
  TScrollBarKind FKind = sbHorizontal;
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FPageSize = 0;
  int FSmallChange = 1;
  int FLargeChange = 1;
};

// ---- Edits -------------------------------------------------------------------

class TCustomEdit : public TWinControl {
  LEXARO_CLASS(TCustomEdit)

public:
  explicit TCustomEdit(TComponent* owner);

  // 0: no limit of our own.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int v);
  // 0: the text shows as typed.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char v);
  TEditCharCase CharCase() const { return FCharCase; }
  // Also changes the case of the current text.
  void SetCharCase(TEditCharCase v);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  // The user changed the text since it was last set or this was cleared.
  bool Modified() const;
  void SetModified(bool v);

  // Selection in characters of the 8-bit text.
  int SelStart() const;
  void SetSelStart(int v);
  int SelLength() const;
  void SetSelLength(int v);
  std::string SelText() const;
  // Replaces the selection.
  void SetSelText(const std::string& v);
  void SelectAll();
  void Clear() { SetText({}); }

  TNotifyEvent OnChange;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  virtual void Change();
  // With AutoSize the height follows the font (bordered edits only); a
  // height set by hand stays until the font or the border changes.
  void AdjustSize() override;

  bool FCreating = false; // the window is being set up: its notifications are ours
  // No change leaves a mark with no base in the text (see MarkBases.h):
  // the window's text as its positions count (a rich edit counts a line
  // break as one), as the program reads it, and a change made as the
  // reader's own (one step to undo, unless the change's maker says not).
  virtual std::wstring GuardedText();
  virtual std::wstring ReadBackText();
  virtual void GuardedReplace(const TTextChange& change, bool undo);
  // The text read back with the marks held back from a text set whole.
  std::wstring WithHeldMarks(const std::wstring& now) const;
  void HeldMarksChanged();
  // True when the message, which would change the text, was answered here.
  bool GuardMarks(TMessage& msg);
  // Every paste, however asked for, with the text it brings (a one-line
  // window's: its first line): true when the box has dealt with it in a way
  // of its own (put it in by its own rule for what is typed, or refused
  // it), false to have it put in as it stands.
  virtual bool TakePaste(const std::wstring& text);
  // The text a paste would bring, read from the clipboard as the window
  // takes it (format: the one asked for, 0 for the window's own choice):
  // false when the paste brings something the window puts in as it stands
  // (a picture, which carries no mark), not text. May throw while the
  // clipboard is busy.
  virtual bool PastedText(unsigned format, std::wstring& text);
  // Text put in at the selection: false when the window is to put it in as
  // asked (always: never; it is put in here).
  bool GuardInsertion(TMessage& msg, const std::wstring& inserted, bool undo, bool always = false);
  THeldMarks FHeldMarks;
  bool FCrLineBreaks = false; // the window ends its lines with CR alone

private:
  int FChanges = 0; // change notifications of the window so far
  int FTextsSet = 0; // texts set whole so far
  LPARAM FShownOnItsWay = 0; // the text shown in place of one set whole, while the window takes it
  // The change asked for, done as MendChange makes it (here when that is
  // not as asked, or always) or refused with a beep; true when answered
  // here, false when the window is to do it as asked.
  bool DoChange(TMessage& msg, std::wstring_view text, TTextChange change, bool always, bool undo);
  bool GuardDeletion(TMessage& msg, int step, bool word);
  bool GuardCut(TMessage& msg, bool copy);
  bool GuardPaste(TMessage& msg);
  bool ReadOnlyWindow() const;
  void GetSel(int& start, int& end) const;
  void SetSel(int start, int end);
  int FMaxLength = 0;
  char FPasswordChar = 0;
  TEditCharCase FCharCase = ecNormal;
  bool FReadOnly = false;
  TBorderStyle FBorderStyle = bsSingle;
  bool FModified = false;
  int FSelStart = 0; // the selection while there is no window
  int FSelLength = 0;
};

class TEdit : public TCustomEdit {
  LEXARO_CLASS(TEdit)

public:
  explicit TEdit(TComponent* owner) : TCustomEdit(owner) {}

  // The least blank between the frame and the text at each side, in pixels
  // at 96 dots per inch, whatever the font: what the system gives an outline
  // face of 8 points.
  static constexpr int LeastMargin = 3;

protected:
  void HandleMessage(TMessage& msg) override;
};

// An edit window the layer does not make itself (a system control's part:
// a combo box's edit, a tree's or a list's label edit; a box of a system
// dialog), kept by the same rule against marks with no base as every edit:
// its messages run GuardMarks first. It is made as the window is, by the
// creation hook GuardEveryEdit installs, and ends with the window.
class TEditPart : public TCustomEdit {
public:
  TEditPart(const TEditPart&) = delete;
  TEditPart& operator=(const TEditPart&) = delete;

  // The keeper of an edit window of another maker; null for none (an edit
  // of the layer's own keeps the rule itself).
  static TEditPart* Of(HWND wnd);
  // From now on every edit window this thread makes, whoever makes it,
  // keeps the rule: the layer's own edits by their class, every other by a
  // keeper of its own. The application's thread calls it (in
  // TApplication::Initialize); a second call changes nothing.
  static void GuardEveryEdit();

protected:
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;

private:
  TEditPart() : TCustomEdit(nullptr) {}
  ~TEditPart() override;
  void Adopt(HWND wnd);
  int FCalls = 0; // calls of the window procedure in hand
  static LRESULT CALLBACK CreationHook(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK WindowProcedure(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
};

class TMemoStrings;

class TCustomMemo : public TCustomEdit {
  LEXARO_CLASS(TCustomMemo)

public:
  explicit TCustomMemo(TComponent* owner);
  ~TCustomMemo() override;

  // The lines as the memo shows them: with WordWrap a long line counts as
  // the lines it wraps into. Changing them changes the text.
  TStrings* Lines() const;
  void SetLines(TStrings* v);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle v);
  // Enter types a line break; without it Enter is left to the dialog keys.
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool v);

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;

private:
  std::unique_ptr<TMemoStrings> FLines;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FWantReturns = true;
};

class TMemo : public TCustomMemo {
  LEXARO_CLASS(TMemo)

public:
  explicit TMemo(TComponent* owner) : TCustomMemo(owner) {}
};

// ---- Buttons -----------------------------------------------------------------

// Base of the BUTTON-class controls. Checked goes through two virtuals that
// descendants may replace; ClicksDisabled keeps a state change from firing
// OnClick.
class TButtonControl : public TWinControl {
  LEXARO_CLASS(TButtonControl)

public:
  explicit TButtonControl(TComponent* owner);

  bool Checked() const { return GetChecked(); }
  virtual void SetChecked(bool) {}
  bool ClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool v) { FClicksDisabled = v; }

protected:
  virtual bool GetChecked() const { return false; }
  // The state changed (before the click it may fire).
  virtual void Changed() {}

private:
  bool FClicksDisabled = false;
};

class TButton : public TButtonControl {
  LEXARO_CLASS(TButton)

public:
  explicit TButton(TComponent* owner);

  // Enter anywhere on the form presses a default button, Esc a cancel button.
  bool Default() const { return FDefault; }
  void SetDefault(bool v);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }
  // Given to the parent form when the button is clicked.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int v) { FModalResult = v; }
  void Click() override;

protected:
  void CreateParams(TCreateParams& params) override;
  void HandleMessage(TMessage& msg) override;

private:
  bool FDefault = false;
  bool FCancel = false;
  int FModalResult = 0;
};

class TCheckBox : public TButtonControl {
  LEXARO_CLASS(TCheckBox)

public:
  explicit TCheckBox(TComponent* owner);

  TCheckBoxState State() const { return FState; }
  // Fires OnClick on a change unless clicks are disabled.
  void SetState(TCheckBoxState v);
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool v) { FAllowGrayed = v; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  void SetChecked(bool v) override { SetState(v ? cbChecked : cbUnchecked); }

protected:
  bool GetChecked() const override { return FState == cbChecked; }
  // A user's click: the next state in the cycle.
  virtual void Toggle();
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;

private:
  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  TAlignment FAlignment = taRightJustify;
};

class TRadioButton : public TButtonControl {
  LEXARO_CLASS(TRadioButton)

public:
  explicit TRadioButton(TComponent* owner);

  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  // Checking unchecks the radio buttons beside it (same parent), makes it
  // the tab stop and fires OnClick unless clicks are disabled.
  void SetChecked(bool v) override;

protected:
  bool GetChecked() const override { return FChecked; }
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void HandleMessage(TMessage& msg) override;
  // Shows the object's state in the window.
  void ApplyCheck();

  bool FChecked = false;

private:
  TAlignment FAlignment = taRightJustify;
};

// ---- List box and combo box ----------------------------------------------------

// The items of a list or combo box. The strings and objects live here; the
// window holds a copy of the strings in the same order, loaded again when it
// is re-created. A sorted list keeps its order itself (by the 8-bit texts).
// Each item's text is kept as the window shows it, in UTF-16: the 8-bit
// calls read it in the system code page (characters it lacks come back as
// '?'), and text of any script goes in through the W calls.
class TListControlItems : public TStrings {
public:
  LEXARO_CLASS_NAME(TListControlItems)
  // Window messages of the control's class for inserting, deleting and
  // clearing.
  struct TMessages {
    UINT InsertString, DeleteString, ResetContent;
  };
  TListControlItems(TWinControl& control, const TMessages& messages);

  int GetCount() const override { return FList.Count(); }
  std::string Get(int index) const override { return FList.Get(index); }
  void* GetObjectAt(int index) const override { return FList.GetObjectAt(index); }
  void PutObjectAt(int index, void* object) override { FList.PutObjectAt(index, object); }
  void Put(int index, const std::string& s) override;
  void Insert(int index, const std::string& s) override { InsertObject(index, s, static_cast<void*>(nullptr)); }
  void InsertObject(int index, const std::string& s, void* object) override;
  using TStrings::InsertObject;
  int Add(const std::string& s) override { return AddObject(s, static_cast<void*>(nullptr)); }
  int AddObject(const std::string& s, void* object) override;
  using TStrings::AddObject;
  void Delete(int index) override;
  void Clear() override;
  int IndexOf(const std::string& s) const override { return FList.IndexOf(s); }
  // Texts move with their items, whatever their script.
  void Exchange(int index1, int index2) override;
  void Move(int curIndex, int newIndex) override;
  void Assign(const TStrings& source) override;

  // The W calls go through the 8-bit ones above (so a derived list sees
  // every item come and go) with the text kept whole.
  std::wstring GetW(int index) const;
  int AddObjectW(const std::wstring& s, void* object = nullptr);
  void InsertObjectW(int index, const std::wstring& s, void* object = nullptr);
  void PutW(int index, const std::wstring& s);

  bool Sorted() const { return FList.Sorted(); }
  // Sorting reloads the window.
  void SetSorted(bool v);
  // Fills a new window with the items.
  void LoadWindow();
  // The window's font in a face that has every item's letters, after the
  // control's own font changed.
  void FontChanged() { FollowFace(true); }

protected:
  void SetUpdateState(bool updating) override;
  // An item put in place as it stands, past the derived list's calls.
  void InsertKept(int index, const std::wstring& s, void* object);

private:
  // The wide text of the 8-bit text s that an 8-bit call was handed: the
  // text a W call is passing through, else s read in the code page.
  std::wstring WideOf(const std::string& s);
  void WindowInsert(int index, const std::wstring& s);
  // The window shows s now, or (s null) has lost texts.
  void TextShown(const std::wstring* s);
  void FollowFace(bool fontChanged);
  TWinControl& FControl;
  TWindowTextFace FFace;
  TMessages FMessages;
  TStringList FList;
  std::vector<std::wstring> FWide; // beside FList, item for item
  const std::wstring* FPassing = nullptr;
};

class TCustomListBox : public TWinControl {
  LEXARO_CLASS(TCustomListBox)

public:
  explicit TCustomListBox(TComponent* owner);
  ~TCustomListBox() override;

  TStrings* Items() const;
  void SetItems(TStrings* v);
  // The same items, with their texts in UTF-16 (TListControlItems).
  TListControlItems* ItemsW() const { return FItems.get(); }
  // -1: none. In a multi-select list it is the item with the focus frame.
  int ItemIndex() const;
  void SetItemIndex(int v);
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool v);
  // With MultiSelect: Shift and Ctrl extend the selection (else each click
  // toggles an item).
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool v);
  // EListError for a bad index.
  bool Selected(int index) const;
  void SetSelected(int index, bool v);
  int SelCount() const;
  int TopIndex() const;
  void SetTopIndex(int v);
  int ItemHeight() const;
  void SetItemHeight(int v);
  bool Sorted() const;
  void SetSorted(bool v);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle v);
  // The item at a client point; -1 there is none and existing is set,
  // otherwise the item count.
  int ItemAtPos(TPoint pos, bool existing) const;
  // The item's rectangle in client coordinates (empty without a window or
  // for a bad index).
  TRect ItemRect(int index) const;
  void Clear() { FItems->Clear(); }
  // Changing the style re-creates the window. ItemHeight is the height of
  // every item of a fixed list and the starting height OnMeasureItem gets.
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle v);
  // Draws the item being painted; valid inside OnDrawItem.
  TCanvas* Canvas() const { return FCanvas.get(); }

  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  // Without OnDrawItem: the background and the item's text.
  virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);
  // The height an owner-drawn item starts from.
  virtual int BaseItemHeight() const;
  // For descendants whose items keep more than strings and objects; only
  // before the window exists.
  void SetItemsObject(std::unique_ptr<TListControlItems> items) { FItems = std::move(items); }

private:
  std::unique_ptr<TListControlItems> FItems;
  std::unique_ptr<TControlCanvas> FCanvas;
  TListBoxStyle FStyle = lbStandard;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  TBorderStyle FBorderStyle = bsSingle;
  int FItemHeight = 0; // 0: the font's
  // Kept while there is no window.
  int FItemIndex = -1;
  int FTopIndex = 0;
  std::vector<bool> FSelected;
};

class TListBox : public TCustomListBox {
  LEXARO_CLASS(TListBox)

public:
  explicit TListBox(TComponent* owner) : TCustomListBox(owner) {}
};

class TCustomComboBox : public TWinControl {
  LEXARO_CLASS(TCustomComboBox)

public:
  explicit TCustomComboBox(TComponent* owner);
  ~TCustomComboBox() override;

  // Changing the style re-creates the window.
  TComboBoxStyle Style() const { return FStyle; }
  void SetStyle(TComboBoxStyle v);
  TStrings* Items() const;
  void SetItems(TStrings* v);
  // The same items, with their texts in UTF-16 (TListControlItems).
  TListControlItems* ItemsW() const { return FItems.get(); }
  // -1: none. Setting it shows the item's text.
  int ItemIndex() const;
  void SetItemIndex(int v);
  // How many items the dropped list shows at most.
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int v);
  bool Sorted() const;
  void SetSorted(bool v);
  bool DroppedDown() const;
  void SetDroppedDown(bool v);
  // Typing a character into a closed box drops its list first.
  bool AutoDropDown() const { return FAutoDropDown; }
  void SetAutoDropDown(bool v) { FAutoDropDown = v; }
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int v);
  void Clear();
  // The edit window of the edit styles while there is a window; else null.
  TCustomEdit* EditPart() const;
  // The height of the list's items in an owner-draw style (the starting
  // height OnMeasureItem gets); 0 while the font's is used.
  int ItemHeight() const;
  void SetItemHeight(int v);
  // Draws the item being painted; valid inside OnDrawItem.
  TCanvas* Canvas() const { return FCanvas.get(); }

  // The text in the edit part changed (typed, or an item was picked and no
  // OnSelect is assigned).
  TNotifyEvent OnChange;
  // An item was picked from the list.
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  // Only in the owner-draw styles. The selection field is drawn with
  // odComboBoxEdit and measured with index -1.
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWnd() override;
  void HandleMessage(TMessage& msg) override;
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  // Without OnDrawItem: the background and the item's text.
  virtual void DrawItem(int index, const TRect& rect, TOwnerDrawState state);
  virtual void MeasureItem(int index, int& height);

  // For descendants whose items keep more than strings and objects; only
  // before the window exists.
  void SetItemsObject(std::unique_ptr<TListControlItems> items) { FItems = std::move(items); }

private:
  void LoadState();
  int BaseItemHeight() const;
  void DropForTyping();
  std::unique_ptr<TListControlItems> FItems;
  std::unique_ptr<TControlCanvas> FCanvas;
  int FItemHeight = 0;
  int FFieldHeight = 0; // as measured for the window
  bool FCreating = false;
  bool FAutoDropDown = false;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  int FMaxLength = 0;
  int FItemIndex = -1; // kept while there is no window
};

class TComboBox : public TCustomComboBox {
  LEXARO_CLASS(TComboBox)

public:
  explicit TComboBox(TComponent* owner) : TCustomComboBox(owner) {}
};
