// ui/mainwindow: the main window with its menus, toolbars, docks and layouts.
//
// TMainReaderForm: the program's main window. It owns the menus, the docks
// for the toolbars and panes, the main Bible view's place, the status bar
// and the window's settings (read at construction, written at close).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "commandbars/CbItem.h"
#include "themes/CbxItems.h"
#include "core/settings/Types.h"
#include "platform/gui/Forms.h"
#include "ui/common/BibleMenu.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/bibleview/BibleView.h"
#include "ui/navigation/Bookmarks.h"
#include "ui/mainwindow/KeyMap.h"
#include "ui/notes/NotesPane.h"
#include "ui/common/PaneSettings.h"
#include "ui/search/QuickSearch.h"
#include "ui/navigation/RefBox.h"
#include "ui/dialogs/SelectVerse.h"
#include "ui/bibleview/UserFormat.h"

class TAction;
class TActionList;
class TCbCustomItem;
class TCbDock;
class TCbxDock;
class TCbxMultiDock;
class TCbxStatusBar;
class TCbxToolbar;
class TLookAndFeel;
class TLayouts;
class TMaximizedPanes;
class TNotesPane;
class TCategoriesPane;
class TCbPopupMenu;
class TCbxPopupMenu;
class TCustomIniFile;
class TIniFile;
class TPanel;
class TVolume;
class TbsLangTranslator;
class TPopupMenu;
class TXcTrayIcon;

namespace ui {
// "-minimized" was on the command line (any letter case): the window starts
// in the tray.
extern bool StartMinimized;
}

// Screen cursor of the program's "IDC_DADD" resource (items dragged to be added).
constexpr TCursor crDragAdd = 55;

// A menu item owned by popup, with those properties; the caller adds it.
TCbxItem* AddMenuItem(TCbPopupMenu* popup, const std::string& caption, const std::string& name, int helpContext,
                     const TNotifyEvent& onClick, bool enabled, bool checked);

// The help file a "help.file" pattern names for a language: its "%s"
// stands for the language (every other character is kept as written); an
// empty pattern means "lexaro.%s.hlp".
std::string HelpFileFor(const std::string& pattern, const std::string& language);
// The window bounds to use for stored ones: at least the minimum size, at
// most the work area, and moved into the work area when they would leave
// the window out of reach.
TRect FitWindowBounds(const TRect& wanted, const TRect& workArea, int minWidth, int minHeight);
// The bounds [general] "pos.Left", "pos.Top", "pos.Width" and "pos.Height" of
// ini give, fitted as above; a missing value keeps current's. A width or
// height below the least the window takes is no size it ever had (a
// damaged or hand-edited file): the window keeps its current one for it.
TRect ReadWindowBounds(TCustomIniFile& ini, const TRect& current, const TRect& workArea, int minWidth, int minHeight);
// A hint as the status bar's hint line shows it: trimmed, each line break
// (CR LF, CR or LF) turned into " - ".
std::wstring StatusHintText(const std::wstring& hint);
// The most extra Bible views the settings or a layout bring back: far more
// than a reader opens by hand, and as many as the window makes and closes
// again in a moment (bench/ExtraViewsBench). A damaged or hand-edited file
// may name hundreds, each of which would cost the start and the close.
inline constexpr size_t MaxRestoredExtraViews = 64;
// The extra Bible views the settings name: sections "tlbx._bible_view_dock_"
// followed by a number whose "Visible" is on, in file order, each given
// without its first five characters ("_bible_view_dock_3"); sections with
// anything but digits after the prefix are left out, and so are those after
// the first MaxRestoredExtraViews.
std::vector<std::string> ExtraViewDockNames(TCustomIniFile& ini);
// Places the form's bars and panels as the settings' "tlbx." sections say.
// The bookmarks' dock is "dckBkm", as the program writes it; a layout may
// also call it "cbxdckBkm".
void ReadReaderDockLayout(TComponent* form, TCustomIniFile& ini);

// A menu item that selects a language, kept in the item rather than in its
// name: a language file's name need not be a valid component name.
class TLanguageMenuItem : public TCbxItem {
public:
  using TCbxItem::TCbxItem;
  std::string Language;
};

class TMainReaderForm : public TForm,
                        public IBibleViewHost,
                        private IMainKeySink,
                        private IVerseRefHost,
                        private IBibleTreeHost,
                        private IBookmarkHost,
                        private IQuickSearchHost,
                        private IUserFormatHost,
                        private INotesHost,
                        public ISelectVerseHost {
  LEXARO_CLASS(TMainReaderForm)

public:
  explicit TMainReaderForm(TComponent* owner);
  ~TMainReaderForm() override;

  // ---- components ----
  TCbxDock* dckTop = nullptr;
  TCbxMultiDock* mdckTop = nullptr;
  TCbxMultiDock* mdckLeft = nullptr;
  TCbxMultiDock* mdckRight = nullptr;
  TCbxMultiDock* mdckBottom = nullptr;
  // Toolbar docks along the bottom, left and right edges, outside the panes.
  TCbxDock *CbxDock1 = nullptr, *CbxDock2 = nullptr, *CbxDock3 = nullptr;
  TCbxToolbar* tlbxMainMenu = nullptr;
  TCbxToolbar* tlbxApp = nullptr; // the view commands, layouts and themes
  TCbxSubmenuItem* mnuFile = nullptr;
  TCbxSubmenuItem* mnuView = nullptr;
  TCbxSubmenuItem* mnuLayout = nullptr;
  TCbxSubmenuItem* mnuHelp = nullptr;
  TCbxSubmenuItem* mnuLangs = nullptr;
  TCbxSubmenuItem* mnuBibleInfo = nullptr;
  TCbxItem* mnuCompactDB = nullptr;
  TPanel* pnlBibleMain = nullptr;
  TCbxStatusBar* stBar = nullptr;
  TActionList* actListMain = nullptr;
  TAction *actOptions = nullptr, *actExportNotes = nullptr, *actWebUpdate = nullptr, *actExit = nullptr,
          *actLXHelp = nullptr, *actInternetHelp = nullptr, *actInternetBibles = nullptr, *actCompactDB = nullptr, *actAbout = nullptr,
          *actCopyVerses = nullptr, *actMaximizeBibleView = nullptr, *actMaximizeNotes = nullptr,
          *actNewBibleView = nullptr, *actShowHideDockCaptions = nullptr, *actFmtToggle = nullptr,
          *actAddBkm = nullptr, *actFile = nullptr, *actView = nullptr, *actHelp = nullptr,
          *cmdViewBibleTree = nullptr, *cmdViewSearch = nullptr, *cmdViewMainBibleView = nullptr,
          *cmdViewNotes = nullptr;
  TCbxPopupMenu* SharedPopup = nullptr;
  TfmBibleView* MainView = nullptr;
  TbsLangTranslator* polTr = nullptr;
  TVerseRefBox* RefBox = nullptr;
  TBibleMenu* BibleMenu = nullptr;
  TBibleTreePane* BibleTree = nullptr;
  TCbxDock* dckBkm = nullptr;
  TBookmarks* Bookmarks = nullptr;
  TQuickSearch* QuickSearch = nullptr;
  TUserFormatting* UserFormatting = nullptr;
  // The theme choice (its actions actLF1..actLF4 and the submenu cmdLF).
  TLookAndFeel* LookAndFeel = nullptr;
  // The Layout menu's layouts and the maximised panes (F7, F8).
  TLayouts* Layouts = nullptr;
  TMaximizedPanes* MaximizedPanes = nullptr;
  // The notes pane (dckpnlNotes).
  TNotesPane* NotesPane = nullptr;
  TCategoriesPane* CategoriesPane = nullptr;
  // The notification-area icon and its menu (MainFormTray.cpp).
  TXcTrayIcon* trayIcon = nullptr;
  TPopupMenu* mnuTray = nullptr;

  // ---- views ----
  // The main view first, then extra views in the order made.
  const std::vector<TfmBibleView*>& Views() const override { return FViews; }
  TfmBibleView* ActiveView() const override { return FActiveView; }
  // IBibleViewHost
  bool IsNotesEditorVisible() override;
  // The active view showed a new page: the current reference, module and
  // view type follow it, and the status bar names the place.
  void ViewChanged(TObject* sender, const TVsRef& ref, TVolume* volume, TViewType viewType);
  // The current place and module in the status bar and the active view's title.
  void ShowPlace();

  // ---- state ----
  TVolume* DefaultVolume() const override { return FDefaultVolume; }
  TCustomImageList* TreeImages() const override { return BibleTree ? BibleTree->imgListBTree : nullptr; }
  void SetDefaultVolume(TVolume* module) { FDefaultVolume = module; }
  TVolume* CurrentVolume() const override { return FCurrentVolume; }
  bool PagesWithMarkup() const override { return actFmtToggle && actFmtToggle->Checked(); }
  bool Creating() const { return FCreating; }
  // The name of the view "active.bible.view" asked for ("MainBibleView"
  // when it names none there is).
  const std::string& ActiveViewName() const { return FActiveViewName; }
  void SetCurrentVerse(int verse) override;
  // Makes view the active view (the one the keys and commands reach).
  void SetActiveView(TfmBibleView* view);
  // "pos.ws" and the normal bounds into [general] of ini.
  void WriteWindowPlacement(TCustomIniFile& ini);
  void GetCurrentVerseRef(TVsRef& ref) const { ref = FCurrentRef; }
  // The extra views the settings asked for, by their names.
  const std::vector<std::string>& ExtraViewsWanted() const { return FExtraViewsWanted; }
  const std::vector<TLanguageMenuItem*>& LanguageItems() const { return FLanguageItems; }
  TPaneSettings& PaneSettings() override { return FPaneSettings; }

  // ---- handlers ----
  void FormShow(TObject* sender);
  void FormCloseQuery(TObject* sender, bool& canClose);
  void FormClose(TObject* sender, TCloseAction& action);
  void FormKeyDown(TObject* sender, WORD& key, TShiftState shift);
  void ApplicationHint(TObject* sender);
  void ApplicationShortCut(TWMKey& msg, bool& handled);
  void polTrAfterTranslate(TObject* sender);
  void LanguageItemClick(TObject* sender);
  void BibleInfoItemClick(TObject* sender);
  void ShowViewTitle();
  void actExitExecute(TObject* sender);
  // The online update: the user's command, and the check's result
  // (WM_USER+23) offering corrections and a newer version.
  void actWebUpdateExecute(TObject* sender);
  void UpdateCheckDone(bool answered, bool interactive);
  void actCompactDBExecute(TObject* sender);
  // The help file with the system's viewer for its type; the maker's help
  // and module pages in the browser; the about box; dock captions of the
  // views and panes on or off.
  void actLXHelpExecute(TObject* sender);
  void actInternetHelpExecute(TObject* sender);
  void actInternetBiblesExecute(TObject* sender);
  void actAboutExecute(TObject* sender);
  void actShowHideDockCaptionsExecute(TObject* sender);
  void actFileExecute(TObject* sender) {}
  void mnuRestoreClick(TObject* sender);
  // Made at construction, active when [clipview] "trayicon" is on; with
  // "-minimized" the first activation hides the window into the tray.
  void CreateTrayIcon(bool startMinimized);
  void FirstActivation(TObject* sender);
  // The go-to menu of cmdGo2Verse: its range follows the current module's testament.
  void cmdGo2VerseMouseDown();
  void cmdGo2VerseClick(TObject* sender);
  void BibleMenuVerseClick(TObject* sender, int16_t book, int16_t chapter, int16_t verse);

  // Where the key handler finds the focus; tests may read it.
  TKeyContext KeyContext() const;

  // ---- extra Bible views (MainFormViews.cpp) ----
  // A view on a dockable panel "_bible_view_dock_" + n: n from the name's
  // number, or the next free one of the running counter when name is empty.
  TfmBibleView* CreateBibleViewDock(const std::string& panelName, bool activate);
  void actNewBibleViewExecute(TObject* sender);
  void WireBibleView(TfmBibleView* view);
  void CloseBibleViewDock(TObject* panel);
  int ViewCounter() const { return FViewCounter; }
  void ViewActivate(TObject* sender);
  void ViewSetDefaultVolume(TObject* sender, TVolume* module);
  void ViewVolumeColor(TObject* sender, TVolume* module, int index);
  void ViewVolumeRenamed(TObject* sender, TVolume* module);
  void ViewCopyVerse(TObject* sender);
  // Puts text (UTF-8, HTML or plain) into the note editor at its caret, in
  // the kind of the note there (TfrmEditNotes::InsertText); the caret stays.
  void ViewMoveContentToNotes(const std::string& text, bool html);
  // fileName := the predefined layout's file in the program's folder, made
  // from the program's resource when missing; empty when that failed.
  void ExtractPredefinedLayout(const std::string& name, std::string& fileName);
  // ---- dock limits (DockLimits.cpp) ----
  // A resized left or right dock limits the width of every visible panel in
  // both and sets the window's least width; the bottom dock does the same
  // for the heights of the top and bottom docks' panels.
  void VerticaldockResize(TObject* sender);
  void HorizontalDockResize(TObject* sender);
  // A panel docked elsewhere loses its limits (and gets those of the
  // window's dock it came to).
  void GeneralDockChanged(TObject* sender);
  // The notes panel moves: the categories roll-out follows (on top of the
  // viewer at a side, left of it elsewhere).
  void dckpnlNotesDockChanging(TObject* sender, bool floating, TCbDock* dockingTo);
  void dckpnlNotesDockChanged(TObject* sender);
  void InstallNotesDockHandling();
  // Before the panes go: the notes panel, freed later, tells them nothing more.
  void UninstallNotesDockHandling();
  void InstallDockLimits();
  void ShowViewTitle(const std::wstring& title, TfmBibleView* view);
  // A view's title: its verse and module, "(Parallel)" or the verse list; empty without a module.
  static std::wstring ViewTitleText(const TVsRef& ref, TVolume* module, TViewType viewType);
  // The view as the status bar names it: "Main view" or its hint ("Bible view 2").
  std::string ViewName(TfmBibleView* view) const;
  void RefreshInactiveViews();
  void SetViewsFont(const std::string& name, double size);
  void ModulesChangedForViews();
  // The modules the views offer: the visible ones (every module when the
  // settings hide them all).
  std::vector<TVolume*> ViewModules() const;
  void RefreshViewsShowingModule(TVolume* module);
  // The module's information page in the HTML viewer, modally.
  void ViewVolumeInfo(TObject* sender, TVolume* module);
  // The preferences on their page of modules, modally.
  void ViewReorderVolumes(TObject* sender);
  // A view's verse list changed a list: every other view's list follows.
  void VerseListChanged(TObject* sender, int kind, const std::wstring& title, int id);
  // Asks every view's verse list, each view made active in turn, whether
  // it may be left; false at the first refusal (that view stays active).
  bool QueryLeaveVerseLists();
  // A view's text put into the quick-search box and searched for in the
  // current module.
  void ViewSearch(bool unicode, const std::string& pattern, const std::wstring& patternW);

private:
  // The window answers the check's message and serves as the program's main
  // window to the update's hand-over.
  void InstallUpdateHandling();
  void UninstallUpdateHandling();
  void CreateActions();
  void CreateMenus();
  // From the settings the window is made with (null: none, the defaults).
  void ReadWindowPlacement(TCustomIniFile* stored);
  void BuildLanguageMenu();
  void BuildBibleInfoMenu();
  TAction* NewAction(const std::string& name, const std::string& caption, TShortCut shortCut,
                     const TNotifyEvent& onExecute);
  TCbxItem* NewMenuItem(TCbCustomItem* parent, TAction* action);
  // The View menu's command of a pane (0 Bible tree, 1 quick search, 2 main
  // Bible view, 3 notes; null for another number), whether that pane is
  // shown, and the command's work: the pane shown when hidden, else hidden.
  TAction* ViewPaneCommand(int pane) const;
  bool ViewPaneShown(int pane) const;
  // The dock layout and every view's settings into the settings file, as
  // the window closes.
  void WriteDocksAndViews(TIniFile& ini);
  void ShowOrHideViewPane(int pane);

  // IMainKeySink: the commands the key map runs.
  void ShowQuickSearch() override {
    if (QuickSearch) QuickSearch->ShowAndFocus();
  }
  // IQuickSearchHost
  TVolume* SearchCurrentModule() override { return FCurrentVolume; }
  void ShowSearchHit(const TVsRef& ref, TVolume* module) override;
  void ShowSearchVerse(int verse) override { GoToBookmarkVerse(verse); }
  bool ActiveViewShowsModule(TVolume* module) override;
  bool SearchWithMarkup() override { return actFmtToggle && actFmtToggle->Checked(); }
  void SearchResultsToVerseList(const std::vector<int>& verses, TVolume* module) override {
    if (FActiveView) FActiveView->AddToVerseList(verses, module);
  }
  // INotesHost
  TCustomForm* NotesForm() override { return this; }
  TCbxMultiDock* NotesPaneDock() override { return mdckBottom; }
  TActionList* NotesActions() override { return actListMain; }
  bool LayoutApplying() override;
  void NoteMarksChanged() override;
  // IUserFormatHost
  TfmBibleView* FormatActiveView() override { return FActiveView; }
  TVolume* FormatModule() override { return FCurrentVolume; }
  void FormatRefreshViews(TfmBibleView& active) override;
  // The window's key preview has run its key handler before the box or list saw the key.
  void SearchPassKey(WORD&, TShiftState) override {}
  void ActivateNextView() override;
  void FocusVerseRefBox() override;
  // IVerseRefHost
  TVolume* VerseRefModule() override { return FCurrentVolume; }
  void ShowVerseFromRefBox(int verse) override;
  void FocusActiveViewText() override;
  void CopyNotesSelection() override;
  void CopyViewSelection() override;
  void SelectAllNotes() override;
  void SelectAllView() override;
  bool GoToBookmark(int digit) override { return Bookmarks && Bookmarks->GoToSlot(digit); }
  void AddBookmark(int digit) override {
    if (Bookmarks) Bookmarks->AddBookmarkToSlot(digit);
  }
  // IBookmarkHost
  int BookmarkCurrentVerse() override { return FCurrentRef.Verse; }
  void GoToBookmarkVerse(int verse) override;
  void ToggleViewPane(int pane) override;
  void EditNotes(bool verseNotes) override;
  void ShowNotesIndex(bool verseNotes) override;
  void ScrollNotesPage() override;
  void PassKeyToView(WORD& key, TShiftState shift) override;
  // IBibleTreeHost
  void TreeShowVerse(int verse) override { ShowVerseFromRefBox(verse); }
  TVolume* TreeModule() override { return FViewType == vtSingle ? FCurrentVolume : nullptr; }
  int TreeCurrentVerse() override { return FCurrentRef.Verse; }
  int TreeNotesVerse() override { return FCurrentRef.Verse; }
  bool TreeUserFormatting() override { return !FActiveView || FActiveView->ShowUserFormatting(); }

  bool FCreating = true;
  TVolume* FDefaultVolume = nullptr;
  TVolume* FCurrentVolume = nullptr;
  TVsRef FCurrentRef;
  std::string FActiveViewName = "MainBibleView";
  std::vector<std::string> FExtraViewsWanted;
  std::vector<TLanguageMenuItem*> FLanguageItems;
  std::vector<TfmBibleView*> FViews;
  TfmBibleView* FActiveView = nullptr;
  TViewType FViewType = vtSingle;
  TPaneSettings FPaneSettings;
  int FViewCounter = 0;
  bool FIntoTrayPending = false;
};
