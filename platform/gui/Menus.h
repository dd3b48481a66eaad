// Menu item trees (TMenuItem under a TMenu) and the pop-up menu shown by the
// system at a screen point. A chosen item comes back as WM_COMMAND with the
// item's command number on the menus' utility window; its click runs once,
// after the system's menu is gone and before Popup returns. Items are
// components, so a form can own and name them for translation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Actions.h"
#include "platform/gui/Component.h"
#include "platform/gui/Messages.h"
#include "platform/gui/OwnerDraw.h"
#include "platform/rtl/Types.h"

class TCanvas;
class TMenu;
class TMenuItem;
class TCustomImageList;

// Where an item starts: in the column of the item before it, at the top of a
// new column, or at the top of a new column with a bar before it.
enum TMenuBreak { mbNone, mbBreak, mbBarBreak };
extern const TEnumInfo TMenuBreakInfo;
// Whether accelerator letters ("&") are added to shown captions that lack
// one: maAutomatic adds them, maManual shows captions as given, maParent
// (items) asks the item above, up to the menu.
enum TMenuAutoFlag { maAutomatic, maManual, maParent };
extern const TEnumInfo TMenuAutoFlagInfo;

// An owner-drawn item: its size (width and height come in as the default
// measure), and its painting in rect of canvas.
using TMenuMeasureItemEvent = std::function<void(TObject* sender, TCanvas* canvas, int& width, int& height)>;
using TMenuDrawItemEvent = std::function<void(TObject* sender, TCanvas* canvas, const TRect& rect, bool selected)>;
using TAdvancedMenuDrawItemEvent =
    std::function<void(TObject* sender, TCanvas* canvas, const TRect& rect, TOwnerDrawState state)>;

LEXARO_EXCEPTION(EMenuError, Exception); // bad index, item inserted twice

// Keeps a menu item in step with its action: a value the item still shows
// as the action had it follows the action's change.
class TMenuActionLink : public TClientActionLink<TMenuItem> {
public:
  explicit TMenuActionLink(TMenuItem* client);
  LEXARO_CLASS_NAME(TMenuActionLink)
};

class TMenuItem : public TComponent {
  LEXARO_CLASS(TMenuItem)

public:
  explicit TMenuItem(TComponent* owner);
  // Frees the subitems, then leaves the parent item.
  ~TMenuItem() override;

  // "-" makes a separator line. The caption in the system code page
  // (characters it lacks come back as '?'), and as it is kept and shown:
  // text of any script reaches the menu through the wide pair.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& value);
  const std::wstring& CaptionW() const { return FCaptionW; }
  void SetCaptionW(const std::wstring& value);
  bool Checked() const { return FChecked; }
  void SetChecked(bool value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  // The item shown in bold that a double-click on the menu's owner runs.
  bool Default() const { return FDefault; }
  void SetDefault(bool value);
  // A hidden item is left out of the system menu and of shortcut search.
  bool Visible() const { return FVisible; }
  void SetVisible(bool value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& value) { FHint = value; }
  // Linking an action copies its caption, state, shortcut and execution.
  TBasicAction* Action() const;
  void SetAction(TBasicAction* value);
  bool IsLine() const { return FCaption == "-"; }
  TMenuBreak Break() const { return FBreak; }
  void SetBreak(TMenuBreak value);
  TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(TMenuAutoFlag value) { FAutoHotkeys = value; }
  // Whether this item's subitems are shown with automatic accelerators (its
  // own flag, else the first one above it that is not maParent, else the
  // menu's).
  bool IsAutoHotkeys() const;

  // Owner drawing, used when the menu's OwnerDraw is set: OnMeasureItem may
  // change the default size; OnAdvancedDrawItem paints the item, else
  // OnDrawItem, else the default look (DrawDefault).
  TMenuMeasureItemEvent OnMeasureItem;
  TMenuDrawItemEvent OnDrawItem;
  TAdvancedMenuDrawItemEvent OnAdvancedDrawItem;
  // The size and painting the system asks for (the menu's font is on canvas).
  virtual void MeasureItem(TCanvas* canvas, int& width, int& height);
  virtual void AdvancedDrawItem(TCanvas* canvas, const TRect& rect, TOwnerDrawState state);
  // The look of an owner-drawn item without handlers: the menu's colours,
  // the caption with its accelerator and shortcut, a check mark.
  void DrawDefault(TCanvas* canvas, const TRect& rect, TOwnerDrawState state);

  // The subitems; Items(i) raises EMenuError for a bad index.
  int Count() const { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int index) const;
  int IndexOf(const TMenuItem* item) const;
  TMenuItem* Parent() const { return FParent; }
  // The menu whose root this item hangs under; null for a loose tree.
  TMenu* GetParentMenu() const;
  // Takes the item into this one's subitems (index Count appends). An item
  // that already has a parent, or this item or one of its ancestors, raises
  // EMenuError and nothing changes.
  void Add(TMenuItem* item);
  void Insert(int index, TMenuItem* item);
  // Delete frees the subitem; Remove gives it back without parent.
  void Delete(int index);
  void Remove(TMenuItem* item);
  void Clear();

  // The number WM_COMMAND carries for this item, unique in the process.
  uint16_t Command() const { return FCommand; }
  // The click of a chosen item: the action's execution, or OnClick. An item
  // with subitems is clicked just before its submenu opens, so that handlers
  // can fill it then.
  virtual void Click();
  TNotifyEvent OnClick;

  // The item whose Command is command, anywhere in the process; null when
  // none is (the item may be gone since its menu was shown).
  static TMenuItem* FindByCommand(uint16_t command);

protected:
  virtual void MenuChanged();

private:
  friend class TMenu;
  friend class TMenuActionLink;
  void CheckInsert(const TMenuItem* item) const;

  std::string FCaption;
  std::wstring FCaptionW; // what is shown; FCaption is its 8-bit form
  std::string FHint;
  bool FChecked = false;
  bool FEnabled = true;
  bool FDefault = false;
  bool FVisible = true;
  TMenuBreak FBreak = mbNone;
  TMenuAutoFlag FAutoHotkeys = maParent;
  int FImageIndex = -1;
  TShortCut FShortCut = 0;
  uint16_t FCommand = 0;
  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr; // set on a menu's root item
  std::vector<TMenuItem*> FItems;
  std::unique_ptr<TMenuActionLink> FActionLink;
};

class TMenu : public TComponent {
  LEXARO_CLASS(TMenu)

public:
  explicit TMenu(TComponent* owner);
  ~TMenu() override;

  // The root of the tree; its subitems are the menu's entries.
  TMenuItem* Items() const { return FItems; }
  // The pictures of the items (ImageIndex); forgotten when freed.
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* value);
  // Items are measured and painted by the program (see TMenuItem); so are
  // the items of a menu with Images, whose default look shows the pictures.
  bool OwnerDraw() const { return FOwnerDraw; }
  void SetOwnerDraw(bool value) { FOwnerDraw = value; }
  // maManual by default: captions are shown as given.
  TMenuAutoFlag AutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(TMenuAutoFlag value) { FAutoHotkeys = value == maParent ? maManual : value; }

  // The item in this menu's tree with the given command; null when none.
  TMenuItem* FindItem(uint16_t command) const;
  // Runs the item with the given command when it is in this tree and
  // enabled; true when one ran.
  bool DispatchCommand(uint16_t command);
  // After an item of the tree changed (caption, state, subitems added or
  // taken away); source is the item that changed.
  std::function<void(TObject* sender, TMenuItem* source, bool rebuild)> OnChange;
  // A key message whose shortcut belongs to a visible item of the tree: the
  // item is clicked when it and every item above it are enabled. True when
  // the key was taken.
  virtual bool IsShortCut(TWMKey& message);

protected:
  void Notification(TComponent* component, TOperation operation) override;

private:
  TMenuItem* FItems;
  TCustomImageList* FImages = nullptr;
  bool FOwnerDraw = false;
  TMenuAutoFlag FAutoHotkeys = maManual;
};

// The captions of sibling items as shown with automatic accelerators: an
// item with its own "&" keeps it; the others get one before the first
// letter or digit no sibling has taken (none when every one is taken).
// Lines are left alone.
std::vector<std::string> AutoHotkeyCaptions(const std::vector<std::string>& captions);
std::vector<std::wstring> AutoHotkeyCaptions(const std::vector<std::wstring>& captions);

enum TPopupAlignment { paLeft, paRight, paCenter };
enum TTrackButton { tbRightButton, tbLeftButton };
extern const TEnumInfo TPopupAlignmentInfo;
extern const TEnumInfo TTrackButtonInfo;

class TPopupMenu : public TMenu {
  LEXARO_CLASS(TPopupMenu)

public:
  explicit TPopupMenu(TComponent* owner);
  ~TPopupMenu() override;

  TPopupAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment value) { FAlignment = value; }
  TTrackButton TrackButton() const { return FTrackButton; }
  void SetTrackButton(TTrackButton value) { FTrackButton = value; }
  // Controls show the menu themselves on a context-menu request.
  bool AutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool value) { FAutoPopup = value; }
  // The control the menu was last shown for (set by whoever shows it).
  TComponent* PopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* value);
  // The screen point of the last Popup.
  TPoint PopupPoint() const { return FPopupPoint; }

  // Shows the menu with its top-left (by Alignment) at the screen point and
  // returns when it has closed and the chosen item, if any, has been run.
  virtual void Popup(int x, int y);
  // Fires before the menu is shown, with the menu as Sender.
  TNotifyEvent OnPopup;

protected:
  void Notification(TComponent* component, TOperation operation) override;
  // Fires OnPopup with sender.
  virtual void DoPopup(TObject* sender);
  void SetPopupPoint(TPoint value) { FPopupPoint = value; }

private:
  std::shared_ptr<int> FAlive = std::make_shared<int>(0); // OnPopup may free the menu
  TPopupAlignment FAlignment = paLeft;
  TTrackButton FTrackButton = tbRightButton;
  bool FAutoPopup = true;
  TComponent* FPopupComponent = nullptr;
  TPoint FPopupPoint{-1, -1};
};
