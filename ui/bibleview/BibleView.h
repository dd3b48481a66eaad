// ui/bibleview: the Bible views: tabs, pages, parallel texts, verse lists, tips.
//
// A Bible view: a frame that shows one chapter of one module, or of several
// modules side by side, moves by verse, chapter and book, keeps a history of
// the pages shown and frames the current verse.
//
// How a form hosts one:
//   auto* view = new TfmBibleView(form);          // owned and freed by the form
//   view->SetName("MainBibleView");
//   view->SetParent(form);                        // any window control
//   view->SetAlign(alClient);
//   view->SetModules(modules, defaultModule, host); // host may be null
//   view->ReadSettings(*ConfigIni(), "general");  // or ShowModuleVerse(verse, module)
//   ... keys the form previews go to view->HandleKey(key, shift);
//   ... Ctrl+A / Ctrl+C: view->SelectAllText(); view->CopySelection();
//   ... the form sets OnViewChanged, OnActivate, ... and makes a view active with SetActive(true)
//   view->WriteSettings(*ConfigIni(), "general"); // when the form closes
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/modules/Model.h"
#include "core/settings/Types.h"
#include "platform/gui/Frames.h"

class TAction;
class TActionList;
class TCbxDock;
class TCbImageList;
class TCbxToolbar;
class TCbCustomItem;
class TCbxDock;
class TCbxPopupMenu;
class TCbxSubmenuItem;
class TCbxToolbar;
class TCustomImageList;
class TCustomIniFile;
class THtmlViewEx;
class TMarkerPanel;
class TStringList;
class TTimer;
class TVolume;
class TfmVerseList;

// What a Bible view asks of the window that holds it.
class IBibleViewHost {
public:
  virtual ~IBibleViewHost() = default;
  virtual bool IsNotesEditorVisible() = 0;
};

// 1 one module, 2 modules side by side, 3 the view's verse list.
using TViewType = uint8_t;
enum : TViewType { vtNone = 0, vtSingle = 1, vtParallel = 2, vtVerseList = 3 };

// One page of a view's history.
struct TBibleHistoryData {
  TVolume* Module = nullptr; // none for a parallel page
  uint8_t Kind = 1;          // 1 one module, 2 parallel
  TVsRef Ref;
  int Position = -1;         // where the reader left the page; -1 none
};

// An entry of a navigation drop-down: the history entry or book it opens.
struct TBibleMenuEntry {
  std::wstring Caption; // a module title in it keeps every script
  int ImageIndex = 16; // 16 an Old Testament book, 17 a New Testament book
  int Target = 0;      // history index or book number
};

// An entry of the text menu; SeparatorAfter puts a line below it.
struct TTextMenuItem {
  int Tag = 0;
  std::wstring Caption; // module text in it keeps every script
  std::string ShortCut; // shown only; the view's keys do the work
  bool Enabled = true, Checked = false, SeparatorAfter = false;
  int Image = -1;
  std::wstring Hint;
  std::vector<int> UntilVerses; // the copy-until submenu: verse indexes
};
enum : int { TextMenuParallelSelect = 1000, TextMenuCopyUntil = 1001 };
// The rows of the copy-until menu's palette of verse numbers.
constexpr int UntilPaletteRows = 15;

// What a tab of the module tab bar stands for (owned by the bar; the tab
// item's Tag points to it).
class TTlbxTabData : public TComponent {
  LEXARO_CLASS(TTlbxTabData)

public:
  explicit TTlbxTabData(TComponent* owner) : TComponent(owner) {}
  TVolume* Module = nullptr; // none for the parallel and list tabs
  uint8_t Kind = 1;          // 1 module, 2 parallel, 3 verse list
  std::wstring PlainHint;    // the hint without the default mark
};

// A button of the navigation toolbar that runs its action when pressed and
// again and again while it is held (a first pause, then as fast as the
// timer runs): the verse steps.
class TVerseStepButton : public TCustomControl {
  LEXARO_CLASS(TVerseStepButton)

public:
  static constexpr unsigned RepeatDelay = 200, RepeatInterval = 1;
  TVerseStepButton(TComponent* owner, TAction* action, TCustomImageList* images, int image);
  bool Down() const { return FDown; }

protected:
  void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
  void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
  void HandleMessage(TMessage& msg) override;
  void Paint() override;

private:
  void Release();
  TAction* FAction;
  TCustomImageList* FImages;
  int FImage;
  TTimer* FTimer = nullptr;
  bool FDown = false;
};

class TfmBibleView : public TFrame {
  LEXARO_CLASS(TfmBibleView)

public:
  static constexpr int HistoryLimit = 20;

  explicit TfmBibleView(TComponent* owner);
  ~TfmBibleView() override;

  // ---- modules and settings ----
  void SetModules(const std::vector<TVolume*>& modules, TVolume* defaultVolume, IBibleViewHost* host);
  const std::vector<TVolume*>& Modules() const { return FModules; }
  // After the module list changed: pages and history of modules no longer
  // listed go, and the page is shown again.
  void ModulesChanged();
  void ReadSettings(TCustomIniFile& ini, const std::string& section);
  void WriteSettings(TCustomIniFile& ini, const std::string& section);
  // Takes over every setting of other, through a section of ini (the
  // program's settings file when null) that is erased afterwards.
  void CopySettingsFrom(TfmBibleView& other, TCustomIniFile* ini = nullptr);
  // The modules the comma-separated ids name (without regard to case), each
  // once, in the order of the ids; ids of no module are skipped.
  static std::vector<TVolume*> ResolveParallelList(const std::string& ids, const std::vector<TVolume*>& modules);
  void SetTextFont(const std::string& name, double size);

  // ---- pages ----
  void ShowModuleRef(const TVsRef& ref, TVolume* module, bool fromHistory);
  void ShowModuleVerse(int verse, TVolume* module);
  void RedrawModulePage();
  void ShowParallelRef(const TVsRef& ref, const std::vector<TVolume*>& modules, bool fromHistory);
  void ShowRef(const TVsRef& ref);
  void ShowVerseIndex(int verse);
  void ShowCurrentRef();
  // Shows the page again where the reader is, selection included.
  void RefreshPage();
  void RefreshIfShowsModule(TVolume* module);
  void RefreshIfSameChapter(TfmBibleView& other);
  // After a verse gained or lost its note: only a page that marks noted
  // verses and holds this one changes, so only that page is shown again.
  void RefreshIfMarksVerse(int verse);
  void SetViewType(TViewType type);
  TViewType ViewType() const { return FViewType; }

  // ---- place ----
  int Book() const { return FBook; }
  void SetBook(int book);
  int Chapter() const;        // number within the book
  void SetChapter(int chapter);
  int Verse() const;          // number within the chapter
  void SetVerse(int verse);
  int VerseAbsolute() const { return FCurrentRef.Verse; }
  int ChapterIndex() const { return FChapterIndex; }
  const TVsRef& CurrentRef() const { return FCurrentRef; }
  int Position() const;
  void SetPosition(int position);
  TVolume* ActiveVolume() const { return FActiveVolume; }
  TVolume* DefaultVolume() const { return FDefaultVolume; }
  void SetDefaultVolume(TVolume* module);
  const std::vector<TVolume*>& ParallelList() const { return FParallelList; }
  const std::vector<TVolume*>& ParallelShownList() const { return FParallelShown; }

  // ---- history ----
  int HistoryCount() const { return static_cast<int>(FHistory.size()); }
  int HistoryIndex() const { return FHistoryIndex; }
  const TBibleHistoryData& HistoryEntry(int i) const { return *FHistory[static_cast<size_t>(i)]; }
  void OpenHistoryEntry(const TBibleHistoryData& entry);
  void UpdateHistoryActions();
  void UpdateNavigationActions();
  // The drop-downs: back (index - 1 down to 0), forward (index + 1 up to the
  // last), previous books, next books. A click runs OpenHistoryAt or SetBook.
  std::vector<TBibleMenuEntry> HistoryMenu(bool back) const;
  std::vector<TBibleMenuEntry> BookMenu(bool previous) const;
  void OpenHistoryAt(int index);

  // ---- display ----
  bool RefreshLocked() const { return FRefreshLocked; }
  void SetRefreshLocked(bool v) { FRefreshLocked = v; }
  bool ParagraphMode() const { return FParagraphMode; }
  void SetParagraphMode(bool v);
  bool HighlightVersesWithNotes() const { return FHighlightVersesWithNotes; }
  void SetHighlightVersesWithNotes(bool v) { FHighlightVersesWithNotes = v; }
  bool ShowUserFormatting() const { return FShowUserFormatting; }
  void SetShowUserFormatting(bool v) { FShowUserFormatting = v; }
  bool ShowHeaderFooter() const { return FShowHeaderFooter; }
  void SetShowHeaderFooter(bool v) { FShowHeaderFooter = v; }
  int FootNotesState() const { return FFootNotesState; }
  void SetFootNotesState(int v);
  // Shows footnotes again (below the verse or beside it) when they are hidden.
  void ShowFootnotes();
  bool Active() const { return FActive; }
  void SetActive(bool v);
  // Gives the keys to what the view shows, its text or its verse list, when
  // that can take them.
  void TakeKeys();
  void ApplyInactiveLook();
  // The viewer's text size; zoom keeps it within 6..30.
  double FontSize() const;
  void ZoomIn();
  void ZoomOut();
  // Chooses the pages and prints them.
  void PrintText();
  // The source of a drag that the view accepts: dragged verses only.
  static bool AcceptsDrag(TObject* source);

  // ---- the verse list (BibleViewList.cpp) ----
  // The view's own verse list, made with the module list (hidden until the
  // view switches to it).
  TfmVerseList* VerseList() const { return FVerseList; }
  // Switches the view to its verse list (view type 3).
  void ShowVerseList();
  // Switches to the verse list and adds the verses there in module.
  void AddToVerseList(const std::vector<int>& verses, TVolume* module);
  // Dropped verses: the view switches to its list, which takes them.
  void htmlDragOver(TObject* source, bool& accept);
  void htmlDragDrop(TObject* source);

  // ---- keys, links and clipboard ----
  // A link of the page was clicked: chapter links, verse links ("v:" with
  // an optional module id) and references move the view; handled stays
  // false for anchors within the page, which the viewer follows.
  void HotSpotClick(const std::string& link, bool& handled);
  // The mouse came to rest on a link (empty: on none): a verse link or a
  // reference shows its verses in the verse tip, no link hides it.
  void htmlHotSpotCovered(const std::string& link);
  // The view's own keys; key becomes 0 when the view used it.
  void HandleKey(WORD& key, TShiftState shift);
  // The selection as plain text on the clipboard, verse numbers joined to
  // their lines; SelectAllText selects the whole page.
  void CopySelection();
  void SelectAllText();
  // The mouse on the text: a left press or release makes the verse under it
  // current; a right press opens the text menu for that verse.
  void htmlMouseDown(TMouseButton button, int x, int y);
  void htmlMouseUp(TMouseButton button, int x, int y);
  // The row of the page under a point of the viewer's paint panel: 0 the
  // header, n verse n of the chapter; -1 no text there. A blank of a verse's
  // row (after its last words, a line of the frame) is on that verse.
  int RowAtPoint(int x, int y);
  // A selection within one verse of a single-module page as a range of the
  // verse's tag-free text; false for any other selection.
  // The text menu for the row under the mouse (empty when the page offers
  // none), one of its commands, and the copy from the menu verse to verse.
  std::vector<TTextMenuItem> TextMenuItems(int row, const std::wstring& wordUnderMouse);
  void TextMenuClick(int tag);
  void CopyUntilVerse(int verse);
  int MenuVerse() const { return FMenuVerse; }
  TCbxPopupMenu* TextMenu() const { return FTextMenu; }
  // Opens the parallel selection window for this view; ParallelSelected
  // takes its choice and shows the parallel page of it.
  void actParallelSelectExecute();
  void ParallelSelected();
  const std::string& ParallelOrderIds() const { return FParallelOrderIds; }
  const std::string& ParallelVisibleIds() const { return FParallelVisibleIds; }
  // ---- module tabs ----
  // The bar holds the options drop-down, a tab per module, the parallel tab
  // and the list tab; the tab of the page shown is ticked.
  void RebuildTabs();
  void TabClick(TCbCustomItem* item);
  void SelectTab(TVolume* module, int kind);
  static TTlbxTabData* TabData(const TCbCustomItem* item);
  TCbCustomItem* ModuleTab(const TVolume* module) const;
  void SetModuleTabColor(TVolume* module, int index);
  void UpdateModuleTabCaption(TVolume* module);
  // The bar's menu: for the tab under a point of the bar (right button), or
  // for the ticked tab when the options drop-down opens.
  void TabMenu(int x, int y);
  void FillTabMenu(TCbCustomItem* menu, TCbCustomItem* tab);
  void tlbxBiblesMouseUp(TMouseButton button, int x, int y);
  void tlbxBiblesResize();
  void cbitemTabContextPopup();
  TCbxPopupMenu* TabPopupMenu() const { return FTabPopup; }
  void MakeDefaultClick(TVolume* module);
  // False, and nothing changes, for a blank title.
  bool RenameTab(TVolume* module, const std::wstring& text);
  void TabColorChange(TVolume* module, int cell);
  void TabOptionClick(int tag);
  void TabBarColorChange(int cell);
  void RetranslateTabs();
  TColor TabBarColor() const { return FTabBarColor; }
  bool TabsMultiline() const { return FTabsMultiline; }
  bool TabIcons() const { return FTabIcons; }
  bool ToolbarVisible() const { return FToolbarVisible; }
  // Clicks the tab of the index-th module (0-based) when there is one.
  void ClickModuleTab(size_t index);
  void ClickKindTab(int kind);
  TCbxDock* cbxdc = nullptr;
  TCbxToolbar* tlbxBibles = nullptr;
  TCbxSubmenuItem* cbitemTabContext = nullptr;
  TCbImageList* imgListTabs = nullptr;

  bool GetSelectionInVerse(int& verseIndex, int& start, int& displayLength, int& displayStart, int& textLength);
  void SetViewSelection(int displayStart, int displayLength);

  // ---- components ----
  THtmlViewEx* html = nullptr;
  TActionList* actListBible = nullptr;
  TAction *actBibleHistoryBack = nullptr, *actBibleHistoryNext = nullptr, *actBibleZoomIn = nullptr,
          *actBibleZoomOut = nullptr, *actBiblePrevBook = nullptr, *actBiblePrevChapter = nullptr,
          *actBibleNextChapter = nullptr, *actBibleNextBook = nullptr, *actEditFootnotes = nullptr,
          *actToggleFootnotes = nullptr, *actFootnotesBottom = nullptr, *actFootnotesRight = nullptr,
          *actParagraphMode = nullptr, *actBiblePrintText = nullptr, *actBiblePrevVerse = nullptr,
          *actBibleNextVerse = nullptr, *actParallelSelect = nullptr;
  TMarkerPanel* Markers[4] = {};
  // For a view whose window is not made yet: the frame of the current verse
  // where the viewer's first paint would place it, so that making the window
  // moves none of the markers.
  void PlaceMarkersBeforeWindow();
  TCbxDock* cbxdcLeft = nullptr;   // the navigation toolbar's dock, left of the text
  TCbxToolbar* tlbxBible = nullptr;
  TCbImageList* imgList16x16 = nullptr;
  TVerseStepButton *cmdBiblePrevVerse = nullptr, *cmdBibleNextVerse = nullptr;

  // ---- events ----
  std::function<void(bool unicode, const std::string& pattern, const std::wstring& patternW)> OnSearch;
  std::function<void(int verseIndex)> OnEditFootNotes;
  TNotifyEvent OnCopyVerse;
  // The text as UTF-8: HTML (a verse with its module's markup) or plain text.
  std::function<void(const std::string& text, bool html)> OnMoveContentToNotes;
  std::function<void(TObject* sender, TVolume* volume)> OnVolumeRenamed, OnSetDefaultVolume, OnVolumeInfo;
  TNotifyEvent OnReorderVolumes;
  std::function<void(TObject* sender, const TVsRef& ref, TVolume* volume, TViewType viewType)> OnViewChanged;
  TNotifyEvent OnActivate;
  std::function<void(TObject* sender, TVolume* volume, int colorIndex)> OnVolumeColor;
  // The verse list made, saved, renamed or erased a list (sender: the list).
  std::function<void(TObject* sender, int kind, const std::wstring& title, int id)> OnVerseListChanged;

  // Test seam: chooses the pages to print (first and last, preset to 1 and
  // count); false cancels. By default the system's print dialog asks.
  static std::function<bool(int pageCount, int& fromPage, int& toPage)> ChoosePrintPages;
  // Test seam: shows the tab bar's menu at a screen point; by default it
  // runs as a pop-up menu there.
  static std::function<void(TCbxPopupMenu* menu, TPoint at)> PopupTabMenu;
  // Opens the text menu at a screen point (tests look at it instead).
  static std::function<void(TCbxPopupMenu* menu, TPoint at)> PopupTextMenu;

protected:
  void HandleMessage(TMessage& msg) override;

private:
  void CreateActions();
  void CreateVerseList();
  void ListFollowsZoom();
  void CreateNavigationBar();
  void CreateTabBar();
  void ApplyTabOptions();
  void GiveOptionsPriority();
  // The active view's bar has a border and its own colour; an inactive one
  // is shaded unless it has a colour of its own.
  void ApplyTabBarLook(bool active);
  void BindViewer();
  void FireViewChanged();
  void ApplyFootNotesState(int v);
  int BeginPage(TViewType type, TVolume* module, const TVsRef& current);
  void AddHistoryEntry(TVolume* module, uint8_t kind);
  void TakePendingPosition(int position);
  void ScrollToVerse(int verse);
  void LoadPage();
  // A parallel page marks its current verse in the page itself: built again
  // at its place when the current verse moved within the chapter.
  void MarkParallelCurrentVerse();
  void PlaceMarkers(TObject* sender);
  void HideMarkers();
  // The document rows where the current verse's frame starts and where the
  // next verse starts; false when the page frames no verse.
  bool FramedVerseRows(int& rowY, int& nextY);
  void ApplyViewerBackground();
  int ChapterVerseCount() const;
  // The right button: the text menu of the row at the point, whose find
  // entry takes the word under the mouse.
  void TextMenuAt(int row, int x, int y);
  void ShowTextMenu(int row, const std::wstring& wordUnderMouse, int x, int y);
  // The menu key: the text menu of the current verse, at its row.
  void TextMenuAtCurrentVerse();
  TVolume* MenuModule() const;

  std::vector<TVolume*> FModules;
  TVolume* FDefaultVolume = nullptr;
  TVolume* FPreviousVolume = nullptr;
  TVolume* FActiveVolume = nullptr;
  TViewType FViewType = vtNone;
  TVsRef FCurrentRef;
  int FChapterIndex = 0;
  int FBook = 0;
  std::unique_ptr<TStringList> FPageLines;
  std::unique_ptr<TLineCounter> FLineCounter;
  bool FParagraphMode = false;
  bool FHighlightVersesWithNotes = true;
  int FFootNotesState = 0;
  bool FShowUserFormatting = true;
  bool FShowHeaderFooter = true;
  IBibleViewHost* FHost = nullptr;
  std::vector<TVolume*> FParallelList;
  std::vector<TVolume*> FParallelShown;
  int FParallelMarkedVerse = 0; // the verse the parallel page marks as current
  std::string FParallelVisibleIds;
  std::string FParallelOrderIds;
  TBibleHistoryData* FPendingEntry = nullptr; // one of FHistory, or none
  std::vector<std::unique_ptr<TBibleHistoryData>> FHistory;
  int FHistoryIndex = -1;
  bool FActive = false;
  bool FRefreshLocked = false;
  TColor FTabBarColor = clNone;
  int FTabBarLuminance = 220;
  bool FTabsMultiline = false;
  bool FTabIcons = true;
  bool FToolbarVisible = true;
  int FToggleFootnotesTag = 1;
  int FMenuVerse = 0;
  std::wstring FFindText;
  TCbxPopupMenu* FTextMenu = nullptr;
  TCbxPopupMenu* FTabPopup = nullptr;
  TfmVerseList* FVerseList = nullptr;
};

// The selected text of a page as lines: a line holding only a verse number
// is joined to the next line; every line ends in CR LF.
std::wstring JoinVerseNumberLines(const std::wstring& text);
