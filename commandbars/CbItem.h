// The command bars' items and how they are shown: the item tree with its
// change notices, item viewers (one item in one window), views (one level of
// a tree in one window), pop-up windows and pop-up menus, the modal menu loop
// over a chain of views, the done actions that run after it, and the image
// lists with companion lists for checked, disabled and hot items.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "commandbars/CbLayout.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Controls.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/Menus.h"

LEXARO_EXCEPTION(ECbItemError, Exception);

class TCbCustomItem;
class TCbItemViewer;
class TCbView;
class TCbPopupWindow;
class TCbModalHandler;

// ---- Options, styles, notices ------------------------------------------------------

using TCbItemOptions = uint16_t;
enum : TCbItemOptions {
  cboDefault = 0x0001,
  cboDropdownArrow = 0x0002,
  cboImageAboveCaption = 0x0004,
  cboLongHintInMenuOnly = 0x0008,
  cboNoAutoHint = 0x0010,
  cboNoRotation = 0x0020,
  cboSameWidth = 0x0040,
  cboShowHint = 0x0080,
  cboToolbarStyle = 0x0100,
  cboToolbarSize = 0x0200,
};

enum TCbItemDisplayMode : uint8_t { nbdmDefault, nbdmTextOnly, nbdmTextOnlyInMenus, nbdmImageAndText };

using TCbItemStyleFlags = uint16_t;
enum : TCbItemStyleFlags {
  tsSubmenu = 0x0001,
  tsSelectable = 0x0002,
  tsSeparator = 0x0004,
  tsEmbeddedGroup = 0x0008,
  tsClicksTransparent = 0x0010,
  tsSplitButton = 0x0020,
  tsNoAutoOpen = 0x0040,
  tsSubitemsEditable = 0x0080,
  tsRedrawOnSelChange = 0x0800,
  tsRedrawOnMouseOverChange = 0x1000,
  tsStretch = 0x2000,
};

enum TCbItemChangeKind : uint8_t {
  ickInserted,
  ickDeleting,
  ickLinkSubitems,
  ickBeginUpdate,
  ickEndUpdate,
  ickChanged,
  ickChangedResize,
  ickRecreateViewers,
  ickNameChanged,
  ickSubMenuImages,
};

using TCbItemChangeProc = std::function<void(TCbCustomItem* ancestor, bool relayed, TCbItemChangeKind action,
                                             int index, TCbCustomItem* item)>;
using TCbPopupEvent = std::function<void(TCbCustomItem* sender, bool fromLink)>;
using TCbSelectEvent = std::function<void(TCbCustomItem* sender, TCbItemViewer* viewer, bool selecting)>;

// ---- Done actions ------------------------------------------------------------------

enum TCbDoneActionKind : uint8_t { dakNone, dakEnd, dakExecute, dakSysKeyMenu, dakHelp };

struct TCbDoneActionInfo {
  TCbDoneActionKind Kind = dakNone;
  TCbCustomItem* Item = nullptr; // execute
  HWND Wnd = nullptr;            // system key menu
  intptr_t HelpContext = 0;      // help
  uint32_t Extra = 0;            // execute: play the sound; system key menu: the key
};

void ExecuteDoneAction(const TCbDoneActionInfo& info);
// Runs the modal menu loop over the root pop-up open() makes and then carries
// out what the loop ended with.
void CbRunPopupLoop(const std::function<TCbPopupWindow*()>& open, bool trackRightButton);
// Clicks run from the thread's deferred-action queue after every pop-up is
// gone; a freed item's pending click is cancelled.
void PostDeferredClick(TCbCustomItem* item);
void CancelDeferredActions(const void* obj);
// The thread's live items and viewers, counted by their constructors and
// destructors: the deferred-action queue and its window go when it drops
// to 0.
void CountLiveObject(int delta);
int CbLiveObjectCount();
bool CbDeferredQueueExists();

// ---- Items -------------------------------------------------------------------------

class TCbImageChangeLink : public TChangeLink {
public:
  LEXARO_CLASS_NAME(TCbImageChangeLink)
  int LastWidth = -1;
  int LastHeight = -1;
};

class TCbCustomItemActionLink : public TActionLink {
public:
  explicit TCbCustomItemActionLink(TCbCustomItem* client);
  LEXARO_CLASS_NAME(TCbCustomItemActionLink)

  virtual bool IsAutoCheckLinked() const;
  bool IsCaptionLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsEnabledLinked() const override;
  bool IsHelpContextLinked() const override;
  bool IsHintLinked() const override;
  bool IsImageIndexLinked() const override;
  bool IsShortCutLinked() const override;
  bool IsVisibleLinked() const override;
  void SetAutoCheck(bool value) override;
  void SetCaption(const std::string& value) override;
  void SetChecked(bool value) override;
  void SetEnabled(bool value) override;
  void SetHelpContext(int value) override;
  void SetHint(const std::string& value) override;
  void SetImageIndex(int value) override;
  void SetShortCut(TShortCut value) override;
  void SetVisible(bool value) override;

protected:
  TCbCustomItem* FItem;
};

class TCbCustomItem : public TComponent {
  LEXARO_CLASS(TCbCustomItem)

public:
  explicit TCbCustomItem(TComponent* owner);
  ~TCbCustomItem() override;

  // Tree.
  int Count() const { return static_cast<int>(FChildren.size()); }
  TCbCustomItem* Items(int index) const;
  void Insert(int index, TCbCustomItem* item);
  void Add(TCbCustomItem* item) { Insert(Count(), item); }
  void Delete(int index);
  int IndexOf(const TCbCustomItem* item) const;
  void Remove(TCbCustomItem* item);
  void Move(int curIndex, int newIndex);
  void Clear();
  TCbCustomItem* Parent() const { return FParent; }
  TComponent* ParentComponent() const { return FParentComponent; }
  void SetParentComponent(TComponent* value) { FParentComponent = value; }

  // Notices. A listener is known by its key; registering a key again only
  // counts it once more.
  void AddChangeListener(const void* key, TCbItemChangeProc proc);
  void RemoveChangeListener(const void* key);
  void Notify(TCbItemChangeKind action, int index, TCbCustomItem* item);
  virtual void Change(bool needResize);

  // A new name tells the parent's views (notice ickNameChanged).
  void SetName(const std::string& name);

  // Properties.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* value);
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool v) { FAutoCheck = v; }
  // The caption as shown, in any script; Caption is its 8-bit form (a text
  // set in 8 bits and unchanged keeps the wide form it came from).
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& v);
  const std::wstring& CaptionW() const { return FCaptionW; }
  void SetCaptionW(const std::wstring& v);
  bool Checked() const { return FChecked; }
  void SetChecked(bool v);
  TCbItemDisplayMode DisplayMode() const { return FDisplayMode; }
  void SetDisplayMode(TCbItemDisplayMode v);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool v);
  TCbItemOptions EffectiveOptions() const { return FEffectiveOptions; }
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int v);
  int HelpContext() const { return FHelpContext; }
  void SetHelpContext(int v) { FHelpContext = v; }
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& v) { FHint = v; }
  // The hint whole in any script (a module's title); Hint() holds it in the
  // code page.
  std::wstring HintW() const;
  void SetHintW(const std::wstring& v);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int v);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* v);
  bool InheritOptions() const { return FInheritOptions; }
  void SetInheritOptions(bool v);
  TCbCustomItem* LinkSubitems() const { return FLinkSubitems; }
  void SetLinkSubitems(TCbCustomItem* v);
  TCbItemOptions MaskOptions() const { return FMaskOptions; }
  void SetMaskOptions(TCbItemOptions v);
  TCbItemOptions Options() const { return FOptions; }
  void SetOptions(TCbItemOptions v);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut v) { FShortCut = v; }
  TCustomImageList* SubMenuImages() const { return FSubMenuImages; }
  void SetSubMenuImages(TCustomImageList* v);
  bool Visible() const { return FVisible; }
  void SetVisible(bool v);
  TCbItemStyleFlags ItemStyle() const { return FItemStyle; }
  void SetItemStyle(TCbItemStyleFlags v) { FItemStyle = v; }
  std::string GetShortCutText() const;

  TNotifyEvent OnClick;
  TCbPopupEvent OnPopup;
  TCbSelectEvent OnSelect;

  // Behaviour derived classes change.
  virtual TCbItemViewer* CreateViewer(TCbView* view, int groupLevel);
  virtual bool ViewerNeedsRecreate(TCbItemViewer* viewer);
  virtual TCbPopupWindow* NewPopupWindow(TCbView* parentView, bool customizing);
  virtual TCbView* GetChevronParentView() { return nullptr; }
  virtual void DoPopup(TCbCustomItem* sender, bool fromLink);
  virtual void EnabledChanged() { Change(false); }
  virtual void Click();
  virtual void InitiateAction();
  virtual TCbPopupWindow* CreatePopup(TCbView* parentView, TCbItemViewer* parentViewer, bool positionAsSubmenu,
                                      bool selectFirstItem, bool customizing, TPoint popupPoint,
                                      uint8_t alignment);
  virtual void GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& placement);
  virtual void ActionChange(TBasicAction* sender, bool checkDefaults);

  // Shows the children as a pop-up at a screen point and returns when it has
  // closed and the chosen item has run.
  void Popup(int x, int y, bool trackRightButton, uint8_t alignment = cbpaLeft);
  void PopupAt(bool selectFirstItem, bool trackRightButton, TPoint p, uint8_t alignment);
  bool IsShortCut(const TWMKey& msg);

protected:
  void Notification(TComponent* component, TOperation operation) override;
  void Loaded() override;
  void DeriveOptions();

private:
  friend class TCbCustomItemActionLink;
  struct TListener {
    const void* Key;
    TCbItemChangeProc Proc;
    int Count;
  };
  void DispatchNotice(TCbCustomItem* ancestor, int depth, TCbItemChangeKind action, int index, TCbCustomItem* item);
  void UncheckGroupSiblings();
  bool ChangeImageList(TCustomImageList*& field, TCustomImageList* value, std::unique_ptr<TCbImageChangeLink>& link);
  void ImageListChanged(TObject* sender);
  TCbCustomItem* FindShortCutItem(TShortCut key, int depth, TCbCustomItem*& topChild);
  // Per search: the fewest link steps each level was searched at in vain.
  using TShortCutSearch = std::unordered_map<const TCbCustomItem*, int>;
  TCbCustomItem* FindShortCutItem(TShortCut key, int depth, TCbCustomItem*& topChild, TShortCutSearch& searched);
  struct TActionHandler;
  static TNotifyEvent TakenOverHandler(TCustomAction* action);
  bool OnClickIsActions() const;

  std::unique_ptr<TCbCustomItemActionLink> FActionLink;
  bool FAutoCheck = false;
  std::string FCaption;
  std::wstring FCaptionW;
  bool FChecked = false;
  TCbItemDisplayMode FDisplayMode = nbdmDefault;
  bool FEnabled = true;
  TCbItemOptions FEffectiveOptions = 0;
  int FGroupIndex = 0;
  int FHelpContext = 0;
  std::string FHint;
  std::wstring FHintW; // whole, while FHint still says the same
  int FImageIndex = -1;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TCbImageChangeLink> FImagesLink;
  std::vector<TCbCustomItem*> FChildren;
  TCbItemStyleFlags FItemStyle = tsSelectable | tsRedrawOnSelChange | tsRedrawOnMouseOverChange;
  std::vector<TCbCustomItem*> FLinkParents;
  TCbItemOptions FMaskOptions = 0;
  TCbItemOptions FOptions = 0;
  bool FInheritOptions = true;
  // Freed when its last listener goes, also while a notice is being
  // delivered: delivery checks for that.
  std::unique_ptr<std::vector<std::shared_ptr<TListener>>> FNotifyList;
  TCbCustomItem* FParent = nullptr;
  TComponent* FParentComponent = nullptr;
  TShortCut FShortCut = 0;
  TCustomImageList* FSubMenuImages = nullptr;
  std::unique_ptr<TCbImageChangeLink> FSubMenuImagesLink;
  TCbCustomItem* FLinkSubitems = nullptr;
  bool FVisible = true;
};

// The item whose children an item shows: the end of its LinkSubitems chain.
TCbCustomItem* ResolveLinkedItem(TCbCustomItem* item);

class TCbRootItem : public TCbCustomItem {
  LEXARO_CLASS(TCbRootItem)
public:
  explicit TCbRootItem(TComponent* owner) : TCbCustomItem(owner) {}
};

class TCbItem : public TCbCustomItem {
  LEXARO_CLASS(TCbItem)
public:
  explicit TCbItem(TComponent* owner) : TCbCustomItem(owner) {}
};

// An item with children shown as a submenu.
class TCbSubmenuItem : public TCbCustomItem {
  LEXARO_CLASS(TCbSubmenuItem)
public:
  explicit TCbSubmenuItem(TComponent* owner);
};

class TCbSeparatorItem : public TCbCustomItem {
  LEXARO_CLASS(TCbSeparatorItem)
public:
  explicit TCbSeparatorItem(TComponent* owner);
  bool Blank() const { return FBlank; }
  void SetBlank(bool v);
  TCbItemViewer* CreateViewer(TCbView* view, int groupLevel) override;

private:
  bool FBlank = false;
};

class TCbControlItem : public TCbCustomItem {
  LEXARO_CLASS(TCbControlItem)
public:
  explicit TCbControlItem(TComponent* owner);
  TCbControlItem(TComponent* owner, TControl* control);
  ~TCbControlItem() override;
  TControl* Control() const { return FControl; }
  void SetControl(TControl* v);

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TControl* FControl = nullptr;
};

// ---- Image lists ---------------------------------------------------------------------

// An image list that can carry companion lists with the same indexes for
// checked, disabled and hot items.
class TCbCustomImageList : public TCustomImageList {
  LEXARO_CLASS(TCbCustomImageList)
public:
  explicit TCbCustomImageList(TComponent* owner);
  TCbCustomImageList(TComponent* owner, int width, int height);
  ~TCbCustomImageList() override;

  TCustomImageList* CheckedImages() const { return FCheckedImages; }
  void SetCheckedImages(TCustomImageList* v) { SetCompanion(FCheckedImages, FCheckedLink, v); }
  TCustomImageList* DisabledImages() const { return FDisabledImages; }
  void SetDisabledImages(TCustomImageList* v) { SetCompanion(FDisabledImages, FDisabledLink, v); }
  TCustomImageList* HotImages() const { return FHotImages; }
  void SetHotImages(TCustomImageList* v) { SetCompanion(FHotImages, FHotLink, v); }
  // A strip the images are cut from instead of the list's own data; the
  // value is copied and the images rebuilt.
  TBitmap* ImagesBitmap() const { return FImagesBitmap.get(); }
  void SetImagesBitmap(const TBitmap* v);
  TColor ImagesBitmapMaskColor() const { return FMaskColor; }
  void SetImagesBitmapMaskColor(TColor v);

  // The list an image in this state is drawn from, and whether it is drawn
  // enabled (a disabled image without a disabled companion is greyed).
  TCustomImageList* ListForState(int index, bool enabled, bool selected, bool checked, bool& drawEnabled) const;
  void DrawState(HDC dc, int x, int y, int index, bool enabled, bool selected, bool checked);

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  void SetCompanion(TCustomImageList*& field, TChangeLink& link, TCustomImageList* value);
  void RebuildFromBitmap();
  std::unique_ptr<TBitmap> FImagesBitmap;
  TColor FMaskColor = 0xFF00FF; // clFuchsia
  TCustomImageList* FCheckedImages = nullptr;
  TCustomImageList* FDisabledImages = nullptr;
  TCustomImageList* FHotImages = nullptr;
  TChangeLink FCheckedLink, FDisabledLink, FHotLink;
};

class TCbImageList : public TCbCustomImageList {
  LEXARO_CLASS(TCbImageList)
public:
  using TCbCustomImageList::TCbCustomImageList;
};

// ---- Viewers ----------------------------------------------------------------------------

class TCbItemViewer : public TObject {
public:
  TCbItemViewer(TCbView* view, TCbCustomItem* item, int groupLevel);
  ~TCbItemViewer() override;
  TCbItemViewer(const TCbItemViewer&) = delete;
  TCbItemViewer& operator=(const TCbItemViewer&) = delete;
  LEXARO_CLASS_NAME(TCbItemViewer)

  TRect BoundsRect;
  bool ScrolledOut = false;
  bool BehindChevron = false;
  bool Shown = false;
  bool WrapSeparator = false;
  bool RepaintRequested = false;
  int GroupDepth = 0;
  TCbCustomItem* Item() const { return FItem; }
  TCbView* View() const { return FView; }

  virtual void CalcSize(HDC dc, int& width, int& height);
  virtual bool DoExecute();
  virtual void DrawItemCaption(HDC dc, TRect r, const std::wstring& caption, bool embossed, UINT format);
  virtual void Entering(TCbItemViewer* oldSelected);
  virtual void Leaving();
  // The caption shown (up to a tab); the 8-bit form serves accelerators
  // and hints.
  virtual std::string GetCaptionText() const;
  virtual std::wstring GetCaptionTextW() const;
  virtual void GetCursor(TPoint p, HCURSOR& cursor) {}
  virtual bool IsToolbarSize() const;
  virtual bool IsToolbarStyle() const;
  virtual bool IsPtInButtonPart(int x, int y) const;
  virtual void KeyDown(WORD& key, TShiftState shift) {}
  virtual void MouseDown(TShiftState shift, int x, int y, bool& mouseDownOnMenu);
  virtual void MouseMove(int x, int y) {}
  virtual void MouseUp(int x, int y, bool mouseWasDownOnMenu);
  virtual void MouseWheel(int delta, int x, int y) {}
  virtual void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow);
  virtual bool UsesSameWidth() const;
  virtual bool CaptionShown() const;
  // The role an accessibility client hears (ROLE_SYSTEM_*).
  virtual long GetAccRole() const;
  // Answers the hint window for a point of the view (info.CursorPos): the
  // text and the rectangle it holds for; by default the item's hint over
  // the whole viewer.
  virtual void HintShow(THintInfo& info);

  void Execute(bool givePriority);
  int GetIndex() const;
  TCustomImageList* GetImageList() const;
  bool ShowsImage() const;
  bool CaptionRotated() const;
  std::string GetHintText() const;
  TPoint ScreenToViewer(TPoint screen) const;
  void Invalidate();

protected:
  TCbView* FView;
  TCbCustomItem* FItem;
};

class TCbSeparatorItemViewer : public TCbItemViewer {
public:
  using TCbItemViewer::TCbItemViewer;
  LEXARO_CLASS_NAME(TCbSeparatorItemViewer)
  void CalcSize(HDC dc, int& width, int& height) override;
  void Paint(HDC dc, TRect r, bool selected, bool pushed, bool disabledShadow) override;
  bool UsesSameWidth() const override { return false; }
};

// ---- Views ---------------------------------------------------------------------------------

using TCbViewTraits = uint8_t;
enum : TCbViewTraits { trMenuBar = 0x1, trHiddenAccels = 0x2, trAllHints = 0x4 };
using TCbViewStatus = uint8_t;
enum : TCbViewStatus {
  stInLoop = 0x01,
  stMouseInside = 0x02,
  stPaintInOrder = 0x04,
  stFlippedSide = 0x08,
  stSkipNextRelease = 0x10,
  stAccelsShown = 0x20,
  stMenuMode = 0x40,
  stNoOpenAnimation = 0x80,
};
enum TCbViewTimerKind : uint8_t { tiOpen, tiClose, tiScrollUp, tiScrollDown };
constexpr UINT_PTR CbViewTimerBase = 9000;

// The cursor position the menu loop acted on last; X = INT32_MIN asks the loop
// to refresh hot tracking after the current message.
extern TPoint ModalLastPos;
// The screen position of the message being handled: the menu loop sets it
// from each mouse message itself, so that hot tracking follows the message
// rather than wherever the cursor is now.
TPoint CbMessagePos();
void SetCbMessagePos(const TPoint* p);

class TCbView : public TComponent {
  LEXARO_CLASS(TCbView)

public:
  TCbView(TComponent* owner, TCbView* parentView, TCbCustomItem* parentItem, TWinControl* window, bool isToolbar,
          bool customizing, bool trackPriority);
  ~TCbView() override;

  // Fields the owners set.
  TColor BackColor = clDefault;
  TPoint BaseSize;
  int ChevronLimit = 0;
  int ChevronLength = 0;
  TCbView* ChevronSourceView = nullptr;
  int MaxPopupHeight = 0;
  TRect MonitorBounds;
  TCbViewAxis Orientation = axHorizontal;
  int WrapLimit = 0;
  TCbViewTraits Style = 0;
  TCbViewStatus State = 0;
  int ScrollPos = 0;
  bool UpArrowShown = false, DownArrowShown = false;
  bool IsToolbar, IsPopup;
  bool Customizing;
  bool NewItemsFirstInPriority = true;

  TCbView* ParentView() const { return FParentView; }
  TCbCustomItem* ParentItem() const { return FParentItem; }
  TCbCustomItem* ShownItem() const { return FShownItem; }
  TWinControl* Window() const { return FWindow; }
  int ViewerCount() const { return static_cast<int>(FViewers.size()); }
  TCbItemViewer* Viewers(int i) const { return FViewers[static_cast<size_t>(i)]; }
  TCbItemViewer* Selected() const { return FSelected; }
  bool MouseOverSelection() const { return FMouseOverSelection; }
  bool MouseCaptured() const { return FMouseCaptured; }
  TCbItemViewer* OpenedViewer() const { return FOpenedViewer; }
  TCbView* OpenedView() const { return FOpenedView; }
  TCbPopupWindow* OpenedPopup() const { return FOpenedPopup; }
  const std::vector<TCbItemViewer*>& PriorityOrder() const { return FPriority; }
  bool LayoutValid() const { return FLayoutValid; }
  TCbDoneActionInfo& DoneAction() { return FDoneAction; }
  uint32_t RunningTimers() const { return FRunningTimers; }

  virtual void ResizeToContent(int width, int height) {}
  virtual TPoint UpdatePositions();
  virtual TCbCustomItem* GetChevronItem() { return nullptr; }
  virtual void KeyDown(WORD& key, TShiftState shift);
  virtual TFont* GetFont();
  virtual void InvalidatePositions();
  // The room left around the viewers (left, top, right, bottom); themed
  // views ask their theme.
  virtual TRect GetMargins(TCbViewAxis orientation);

  void BeginUpdate() { ++FUpdateCount; }
  // The images the viewers draw with changed: lay out again, down the open
  // child pop-ups.
  void ImagesChanged();
  // Lets every viewer's item bring itself up to date from its action.
  void UpdateItemActions();
  void EndUpdate();
  void EnsureLayout();
  void EnsureLayoutIfIdle();
  TCbItemViewer* Find(TCbCustomItem* item) const;
  int IndexOf(const TCbItemViewer* viewer) const;
  TCbItemViewer* ViewerFromPoint(TPoint p);
  TCbView* GetRootView();
  TCbView* NearestToolbarView();
  void Select(TCbItemViewer* value, bool viaMouse = false);
  void TrackMouse(const TPoint* p, bool allowNewSelection);
  bool OpenChildPopup(bool selectFirstItem);
  void CloseSubmenus();
  void CancelDropDowns();
  void GivePriority(TCbItemViewer* viewer);
  TCbItemViewer* TopPriorityViewer();
  void InvalidateViewer(TCbItemViewer* viewer);
  void SetCaptureFlag();
  void EndPressTracking();
  void ArmTimer(TCbViewTimerKind id, UINT elapse);
  void DisarmTimer(TCbViewTimerKind id);
  void DisarmAllTimers();
  void Scroll(bool down);
  void RevealSelection();
  void RebuildViewers();
  void DrawViewers(HDC dc);
  void DrawViewer(TCbItemViewer* viewer, HDC dc, bool offscreen);
  // Layout without touching anything: the sizes the view would take.
  bool ComputeLayout(bool canMoveControls, TCbViewAxis orientation, int wrapLimit, int chevronLimit,
                     int chevronLength, TPoint& baseSize, TPoint& totalSize, int& wrappedLines);

  // Keyboard and loop support.
  void EndLoop();
  void SetDoneActionExecute(TCbItemViewer* viewer);
  void SetDoneActionHelp(int helpContext);
  void SetDoneActionSysKeyMenu(HWND wnd, char key);
  bool LoopEnding();
  HWND LoopWindow();
  void SetLoopWindow(HWND wnd) { FCaptureWnd = wnd; }
  TCbItemViewer* StepToSelectable(TCbItemViewer* current, bool goForward);
  TCbItemViewer* FirstSelectableViewer() { return StepToSelectable(nullptr, true); }
  void SelectStep(bool goForward);
  TCbItemViewer* FindAccelViewer(TCbItemViewer* start, char key, bool requirePrimaryAccel, bool& isOnly);
  void ExecuteSelection(bool givePriority);
  void RunToolbarLoop(uint8_t options);
  void CancelLoop();
  void ShowAccelUnderlines(bool show);
  // Tells accessibility clients which viewer has the focus.
  void RaiseFocusEvent();
  // Adds the window controls of control items hidden behind the chevron.
  void GetHiddenControlList(std::vector<TControl*>& list);
  void SetTrackPriority(bool value);

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  friend class TCbCustomItem;
  void ResolveShownItem();
  void ItemChanged(TCbCustomItem* ancestor, bool relayed, TCbItemChangeKind action, int index, TCbCustomItem* item);
  int AddItemViewers(int index, TCbCustomItem* item, int groupDepth, bool addToPriority, bool top);
  void DeleteViewer(int index);
  void ShowHelpForSelection();

  TCbView* FParentView;
  TCbCustomItem* FParentItem;
  TCbCustomItem* FShownItem = nullptr;
  std::vector<TCbCustomItem*> FLinkChain;
  std::vector<TCbCustomItem*> FExpanding;
  TWinControl* FWindow;
  bool FTrackPriority;
  std::vector<TCbItemViewer*> FViewers;
  std::vector<TCbItemViewer*> FPriority;
  TCbItemViewer* FSelected = nullptr;
  bool FSelectionByMouse = false;
  bool FMouseOverSelection = false;
  bool FMouseCaptured = false;
  TCbItemViewer* FOpenedViewer = nullptr;
  TCbView* FOpenedView = nullptr;
  TCbPopupWindow* FOpenedPopup = nullptr;
  TCbDoneActionInfo FDoneAction;
  HWND FCaptureWnd = nullptr;
  uint32_t FRunningTimers = 0;
  int FUpdateCount = 0;
  bool FLayoutValid = false;
  bool FDestroying = false;
};

// ---- Pop-up windows and pop-up menus -------------------------------------------------------

class TCbPopupView : public TCbView {
  LEXARO_CLASS(TCbPopupView)
public:
  using TCbView::TCbView;
  void ResizeToContent(int width, int height) override;
  TFont* GetFont() override;
};

// The window messages a pop-up sends itself: showing notifications (WParam
// 1 animation about to start, 2 animation finished, 3 shown without
// animation), the animation's steps and its end.
constexpr UINT CM_CBPOPUPSHOWING = WM_USER + 554;
constexpr UINT CM_CBANIMATIONSTEP = 2389;
constexpr UINT CM_CBANIMATIONENDED = 2390;

class TCbPopupWindow : public TCustomControl {
  LEXARO_CLASS(TCbPopupWindow)

public:
  // Makes the pop-up's view (the window's constructor makes it, before a
  // derived class could choose its class through a virtual function).
  using TViewFactory =
      std::function<TCbView*(TCbPopupWindow* window, TCbView* parentView, TCbCustomItem* item, bool customizing)>;
  TCbPopupWindow(TComponent* owner, TCbView* parentView, TCbCustomItem* item, bool customizing)
      : TCbPopupWindow(owner, parentView, item, customizing, nullptr) {}
  // newView null: a plain TCbPopupView.
  TCbPopupWindow(TComponent* owner, TCbView* parentView, TCbCustomItem* item, bool customizing,
                 const TViewFactory& newView);
  ~TCbPopupWindow() override;

  TCbView* View() const { return FView.get(); }
  TCbSlideDirections AnimationDirection = 0;
  virtual TPoint GetNCSize() const { return Point(3, 3); }
  virtual void PaintScrollArrows(HDC dc);
  // Shows or hides the window without activating it (the opening animation
  // runs when the settings ask for it).
  void SetPopupVisible(bool visible);
  bool PopupVisible() const { return FPopupVisible; }

protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void DestroyWindowHandle() override;
  void Paint() override;
  void HandleMessage(TMessage& msg) override;

private:
  void DrawFrame(HDC dc);
  static void NCPaintProc(HWND wnd, HDC dc, void* data);
  std::unique_ptr<TCbView> FView;
  bool FPopupVisible = false;
  bool FAccelsQueried = false;
};

class TCbPopupMenu : public TPopupMenu {
  LEXARO_CLASS(TCbPopupMenu)

public:
  explicit TCbPopupMenu(TComponent* owner) : TCbPopupMenu(owner, nullptr) {}
  // rootItem makes the menu's root item (themed menus make their own kind);
  // null: a plain one.
  TCbPopupMenu(TComponent* owner, const std::function<TCbRootItem*(TComponent*)>& rootItem);
  ~TCbPopupMenu() override;

  TCbRootItem* Items() const { return FItems; }
  TCustomImageList* Images() const { return FItems->SubMenuImages(); }
  void SetImages(TCustomImageList* v) { FItems->SetSubMenuImages(v); }
  TCbCustomItem* LinkSubitems() const { return FItems->LinkSubitems(); }
  void SetLinkSubitems(TCbCustomItem* v) { FItems->SetLinkSubitems(v); }
  TCbItemOptions Options() const { return FItems->Options(); }
  void SetOptions(TCbItemOptions v) { FItems->SetOptions(v); }
  void Popup(int x, int y) override;
  bool IsShortCut(TWMKey& msg) override { return FItems->IsShortCut(msg); }

private:
  TCbRootItem* FItems;
};

// The process-wide menu font (the system's menu font).
TFont* CbMenuFont();
// Makes the menu font again from the system's current metrics (after the
// system's menu font changed).
void CbRecreateMenuFont();
// The system's menu check-mark size (SM_CXMENUCHECK, SM_CYMENUCHECK), asked
// once: the system measures its menu font for it. The menu font's
// re-creation asks again.
TPoint CbMenuCheckSize();

// ---- The modal menu loop --------------------------------------------------------------------

// Whether item hints name the item's shortcut ("Open (Ctrl+O)"): the
// application's choice, on unless it turns it off.
extern bool CbHintShortCuts;

class TCbModalHandler : public TObject {
public:
  explicit TCbModalHandler(HWND existingWnd);
  ~TCbModalHandler() override;
  TCbModalHandler(const TCbModalHandler&) = delete;
  TCbModalHandler& operator=(const TCbModalHandler&) = delete;
  LEXARO_CLASS_NAME(TCbModalHandler)

  HWND Wnd() const { return FWnd; }
  TCbPopupWindow* RootPopup = nullptr;
  void Loop(TCbView* rootView, bool mouseDown, bool executeSelected, bool fromAccessibility, bool trackRightButton);

private:
  std::unique_ptr<class TUtilityWindow> FWindow;
  HWND FWnd = nullptr;
};
