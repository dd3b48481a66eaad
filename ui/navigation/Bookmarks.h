// The numbered bookmarks: ten slots (0..9) of verses kept in the settings
// file's [bookmarks] section, one action per slot on the "Bookmarks" toolbar,
// Ctrl+digit to go to one and Ctrl+Shift+digit to set one. The main window
// owns one and answers its host calls.
#pragma once

#include <functional>
#include <string>

#include "platform/gui/Component.h"
#include "platform/gui/Controls.h"

class TAction;
class TActionList;
class TCbDock;
class TCbPopupMenu;
class TCbxToolbar;
class TCustomIniFile;
class TPopupMenu;

// What the bookmarks need of the main window.
class IBookmarkHost {
public:
  virtual ~IBookmarkHost() = default;
  // The verse last shown in the active view or the notes pane.
  virtual int BookmarkCurrentVerse() = 0;
  // The active view shows the verse in its current display mode.
  virtual void GoToBookmarkVerse(int verse) = 0;
};

// The verse of slot n as the settings hold it: "Bookmark" + n, keys matched
// without regard to case; 0 for a missing key, a value <= 0 or one beyond
// the last verse.
int ReadBookmarkSlot(TCustomIniFile& ini, int slot);

class TBookmarks : public TComponent {
  LEXARO_CLASS(TBookmarks)

public:
  static constexpr int SlotCount = 10;

  // owner: the main window; actions go into its list, the toolbar to dock.
  TBookmarks(TComponent* owner, IBookmarkHost& host, TActionList* actions, TAction* addAction, TCbDock* dock,
             TCbPopupMenu* popup);
  ~TBookmarks() override;

  TAction *actAddBkm = nullptr, *actAddBkmTo = nullptr, *actDelAllBkm = nullptr, *actGotoBkm = nullptr;
  TCbxToolbar* tlbxBkm = nullptr;

  // The action of slot n; any other n raises "Invalid bookmark index".
  TAction* BookmarkAction(int n) const;
  // Reads all ten slots into their actions: tag (the verse), enabled, hint.
  void LoadBookmarks();

  // Sender a menu item or action whose Tag names the slot (Ctrl+Shift+digit,
  // "Add bookmark to"), or anything else for the first empty slot.
  void actAddBkmExecute(TObject* sender);
  // Ctrl+Shift+digit.
  void AddBookmarkToSlot(int slot);
  void actAddBkmToExecute(TObject* sender);
  void actDelAllBkmExecute(TObject* sender);
  // actGotoBkm: the menu of used slots; any other sender: the verse in its Tag.
  void actBkmExecute(TObject* sender);
  // The right button released on a used slot's button: the one-item delete menu.
  void tlbxBkmMouseUp(int slot);
  // The slot whose button lies at the bar's client point when it holds a
  // bookmark, else -1.
  int UsedSlotAt(int x, int y) const;
  // Ctrl+digit: true when the slot's action is enabled (it then ran).
  bool GoToSlot(int slot);
  void DeleteSlot(int slot);

  // The menus as the commands pop them up (built, not shown), for the
  // commands and for tests.
  void BuildAddToMenu();
  // False when no slot is used (nothing to pop up).
  bool BuildGotoMenu();
  // False when the slot is empty.
  bool BuildDeleteMenu(int slot);
  TCbPopupMenu* Popup() const { return FPopup; }
  // How the menus are shown at a screen point (tests look at them instead).
  std::function<void(TPopupMenu* menu, TPoint screen)> PopupMenu;

private:
  void PopupBelowMouse();
  TCustomIniFile* Ini() const;

  IBookmarkHost& FHost;
  TCbPopupMenu* FPopup;
  TAction* FSlots[SlotCount] = {};
};
