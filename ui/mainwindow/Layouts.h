// Layouts of the main window: the arrangement (window placement, docked and
// floating bars and panels, the maximised pane, the categories pane, every
// Bible view's settings) saved as an INI text under a title the user gives,
// kept as rows of the notes store, applied again from the Layout menu,
// retitled and deleted. Also the maximised panes (F7 main view, F8 notes).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/gui/Component.h"

class TAction;
class TCbCustomItem;
class TCbxEditItem;
class TCbxItem;
class TCbxLabelItem;
class TCbxSeparatorItem;
class TCbxSubmenuItem;
class TControl;
class TCustomIniFile;
class TMainReaderForm;

// The proposed title of a new layout: pattern (holding one "%d") with the
// smallest number from 1 whose title is no caption of captions.
std::wstring ProposedLayoutTitle(const std::wstring& pattern, const std::vector<std::wstring>& captions);
// Whether title may name a layout beside those titled titles: not blank
// after trimming, and (case-sensitive) none of them.
enum class TLayoutTitleCheck { Accepted, Blank, Exists };
TLayoutTitleCheck CheckLayoutTitle(const std::wstring& title, const std::vector<std::wstring>& titles);
// "__userlayout__" + a number from random (below 2000000000), drawn again
// while the name is one of taken.
std::string NewUserLayoutName(const std::vector<std::string>& taken, const std::function<int()>& random);

// Names of a user layout's menu items.
inline constexpr const char* UserLayoutPrefix = "__userlayout__";
// The file that carries a layout text between the store and the INI code.
inline constexpr const char* TemporaryLayoutFile = "layout.82jb38djaqp08s.tmp";

// The maximised panes of the main window: F7 the main Bible view, F8 the
// notes pane (its content panel `pnlNotes` moved from `dckpnlNotes` onto the
// window). The panels hidden to maximise are shown again on restore.
class TMaximizedPanes : public TComponent {
  LEXARO_CLASS(TMaximizedPanes)

public:
  TMaximizedPanes(TMainReaderForm* form);

  // Whether a pane is maximised as the window shows it: the main view the
  // only pane (a pane shown beside it since, as a new view, ends it), the
  // notes filling the window.
  bool BibleViewMaximized() const;
  bool NotesMaximized() const;
  void actMaximizeBibleViewExecute(TObject* sender);
  void actMaximizeNotesExecute(TObject* sender);
  // Showing or hiding a pane while another is maximised restores it first.
  void RestoreForPaneCommand();
  // Restores whichever pane is maximised, then maximises "mbv", "notes" or
  // nothing (any other text).
  void SetMaximizedView(const std::string& view);
  // "mbv", "notes" or "none".
  std::string MaximizedView() const;
  // Whether a pane's state was set here since the window was made (until
  // then the stored state stands).
  bool Applied() const { return FApplied; }
  void ForgetHidden() { FHidden.clear(); }
  const std::vector<TControl*>& Hidden() const { return FHidden; }

private:
  void MaximizeBibleView(bool maximize);
  void MaximizeNotes(bool maximize);
  void Toggle(bool bibleView);
  void HideDockablePanels();
  void ShowHidden();
  // The actions' ticks from the window's state.
  void UpdateMarks();
  void Notification(TComponent* component, TOperation operation) override;

  TMainReaderForm* FForm;
  std::vector<TControl*> FHidden;
  bool FApplied = false;
  // Set by maximising, cleared by restoring.
  bool FBibleViewMaximized = false;
  bool FNotesMaximized = false;
};

class TLayouts : public TComponent {
  LEXARO_CLASS(TLayouts)

public:
  // Fills menu (the Layout menu) with its fixed items and the user layouts.
  TLayouts(TMainReaderForm* form, TCbxSubmenuItem* menu);

  TCbxSubmenuItem* cmdLayout = nullptr;
  TCbxLabelItem* lblLtUser = nullptr;
  TCbxSeparatorItem* sepLtUser = nullptr;
  // The four layouts that come with the program, each applied by its action.
  TCbxLabelItem* lblLtDefault = nullptr;
  TAction *actLtBeginner = nullptr, *actLtSimple = nullptr, *actLtFull = nullptr, *actLtStudy = nullptr;
  TCbxSeparatorItem* sepLtDefault = nullptr;
  TCbxLabelItem* lblLtActions = nullptr;
  TCbxSubmenuItem* cmdRenameLayout = nullptr;
  TCbxSubmenuItem* cmdDeleteLayout = nullptr;
  TCbxSeparatorItem* sepLtActions = nullptr;
  TCbxSubmenuItem* cmdSaveCurrentLayout = nullptr;
  TAction* actLtSaveAs = nullptr;
  TCbxEditItem* txtLtSave = nullptr;
  TCbxLabelItem* lblLtReplace = nullptr;

  // The user layouts' items of the menu, in menu order.
  std::vector<TCbxItem*> UserLayoutItems() const;
  // The title of a user layout's item (its caption shows it with every "&"
  // as typed).
  static std::wstring UserLayoutTitle(const TCbCustomItem* item);
  void LoadUserLayoutMenu();
  void cmdLayoutPopup(TCbCustomItem* sender, bool fromLink);
  void cmdSaveCurrentLayoutPopup(TCbCustomItem* sender, bool fromLink);
  void cmdRenameLayoutPopup(TCbCustomItem* sender, bool fromLink);
  void cmdDeleteLayoutPopup(TCbCustomItem* sender, bool fromLink);
  void txtLtSaveAcceptText(TObject* sender, std::wstring& newText, bool& accept);
  void actLtSaveAsExecute(TObject* sender);
  void RenameUserLayout(TObject* sender, std::wstring& newText, bool& accept);
  void DeleteUserLayout(TObject* sender);
  // Applies the layout of a user-layout menu item or of a predefined
  // layout's action (which leaves the window's place and size alone).
  void ApplyLayout(TObject* sender);
  // The name of the predefined layout an action applies ("beginner",
  // "simple", "full", "study"); empty for anything else.
  std::string PredefinedLayoutName(TObject* sender) const;
  // Set while a layout is being applied (the notes pane then shows nothing).
  bool Applying() const { return FApplying; }

  // The arrangement written into / read from a layout file (the INI parts
  // of saving and applying); public for the layouts' own tests.
  void WriteLayout(const std::string& fileName);
  void ReadLayout(const std::string& fileName, bool userLayout);

  // Draws the numbers of new layout names (tests make it predictable).
  std::function<int()> Random;

private:
  void RemoveItemsAfter(TCbCustomItem* menu, int keep);
  std::vector<std::wstring> MenuCaptions() const;
  TCbxItem* NewUserLayoutItem(const std::string& name, const std::wstring& title);
  std::string TemporaryFile() const;
  // The window, its status bar and the notes pane follow the active view again.
  void FollowActiveView();
  // A floating panel the layout showed may have taken the foreground.
  void BringWindowToFront();

  TMainReaderForm* FForm;
  bool FApplying = false;
};
