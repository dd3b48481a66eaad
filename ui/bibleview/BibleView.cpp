// The Bible view frame: its components, settings, activation and footnote
// state. Pages, navigation and history are in BibleViewPages.cpp, keys and
// the clipboard in BibleViewKeys.cpp.
#include "ui/bibleview/BibleView.h"

#include <algorithm>

#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/pages/Links.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbToolbar.h"
#include "platform/gui/Actions.h"
#include "platform/gui/ContextMenu.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxBars.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/bibleview/ParallelSelect.h"
#include "ui/bibleview/VerseDrag.h"
#include "ui/bibleview/VerseList.h"
#include "platform/gui/StdCtrls.h"
#include "commandbars/CbToolbar.h"

// Sets up a Bible view, keeps its settings and switches its active look, footnote state and the
// choice between page and verse list. The constructor builds the page viewer, actions, bars and
// markers; SetModules then supplies the modules and must run before ReadSettings, which looks up
// stored ids among them and may open the verse list. The page and the list share one place, and
// SetViewType swaps them. FCurrentRef, FActiveVolume and FViewType describe what is on show, and
// FireViewChanged passes them to the owner.
LEXARO_CLASS_IMPL(TfmBibleView, TFrame) {
  props.Boolean("RefreshLocked", &TfmBibleView::RefreshLocked, &TfmBibleView::SetRefreshLocked);
  props.Boolean("ParagraphMode", &TfmBibleView::ParagraphMode, &TfmBibleView::SetParagraphMode);
  props.Boolean("HighlightVersesWithNotes", &TfmBibleView::HighlightVersesWithNotes,
                &TfmBibleView::SetHighlightVersesWithNotes);
  props.Integer("FootNotesState", &TfmBibleView::FootNotesState, &TfmBibleView::SetFootNotesState);
  props.Boolean("ShowUserFormatting", &TfmBibleView::ShowUserFormatting, &TfmBibleView::SetShowUserFormatting);
  props.Boolean("Active", &TfmBibleView::Active, &TfmBibleView::SetActive);
  props.Integer("Verse", &TfmBibleView::Verse, &TfmBibleView::SetVerse);
  props.Integer("Chapter", &TfmBibleView::Chapter, &TfmBibleView::SetChapter);
  props.Integer("Book", &TfmBibleView::Book, &TfmBibleView::SetBook);
  // Given no setter, so it is read-only as a property, as is ActiveVolume.
  props.Integer("VerseAbsolute", &TfmBibleView::VerseAbsolute);
  props.Integer("Position", &TfmBibleView::Position, &TfmBibleView::SetPosition);
  props.Object("DefaultVolume", &TfmBibleView::DefaultVolume, &TfmBibleView::SetDefaultVolume);
  props.Object("ActiveVolume", &TfmBibleView::ActiveVolume);
}

namespace {

// Section used by CopySettingsFrom to pass settings between two views; it is erased after each
// copy.
constexpr const char* TempSection = "_tmp_new_bible_view_";

// Focus changes fail while a window cannot take the focus yet; that is not
// an error for a view.
void TryFocus(TWinControl* control) {
  try {
    // HandleAllocated is tested first, so a control without a window is skipped and no window is
    // created just to ask for the focus.
    if (control->HandleAllocated() && control->Visible() && control->CanFocus()) control->SetFocus();
  } catch (const Exception&) {
  }
}

// Redraw of a control switched off for a scope, and back on with a repaint.
class TRedrawLock {
public:
  // The handle is taken once. Without a window it stays null, and both the lock and the unlock do
  // nothing.
  explicit TRedrawLock(TWinControl* control)
      : FWindow(control->HandleAllocated() ? control->Handle() : nullptr) {
    if (FWindow) Utils::LockRedraw(FWindow, true);
  }
  ~TRedrawLock() {
    if (FWindow) Utils::LockRedraw(FWindow, false);
  }
  // A copy would switch the redraw back on a second time, so copying is ruled out.
  TRedrawLock(const TRedrawLock&) = delete;
  TRedrawLock& operator=(const TRedrawLock&) = delete;

private:
  TWindowHandle FWindow;
};

} // namespace

TfmBibleView::TfmBibleView(TComponent* owner) : TFrame(owner) {
  FPageLines = std::make_unique<TStringList>();
  // -1 means that no verse has been shown yet.
  FCurrentRef.Verse = -1;
  FTabBarLuminance = ConfigReadSetting(Settings::TabBarLuminance);

  html = new THtmlViewEx(this);
  html->SetName("html");
  html->SetParent(this);
  html->SetAlign(alClient);
  html->SetTabStop(true); // the page takes the keyboard when the window opens
  html->SetDefFontName("Tahoma");
  html->SetDefFontSize(10);
  html->SetDefPreFontName("Arial");
  html->SetDefHotSpotColor(clGreen);
  html->SetDefVisitedLinkColor(clGreen);
  html->SetDefOverLinkColor(clGray);
  html->SetDefBackground(clWindow);
  html->SetDefFontColor(clWindowText);
  html->SetBorderStyle(htNone);
  html->SetHtOptions(html->HtOptions() | htOverLinksActive);
  // The handlers may name actions that do not exist yet, because they read the members only when
  // an event arrives.
  BindViewer();
  CreateActions();
  CreateNavigationBar();
  CreateTabBar();

  // The frame of the current verse lies over the text, above the paint panel.
  for (uint8_t kind = 0; kind < 4; ++kind) {
    // The viewer is the parent, so the panels are positioned relative to the page. They start
    // hidden, and PlaceMarkers runs at each paint of the page.
    Markers[kind] = new TMarkerPanel(this, kind);
    Markers[kind]->SetVisible(false);
    Markers[kind]->SetParent(html);
  }

  auto* polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  // Runs after the components are made, so that their texts can be translated. Without a language
  // manager the English texts set in the code stay.
  if (LangManager) {
    polTr->SetManager(LangManager);
    polTr->Translate();
  }

  // Written false from true, so that the inactive look is applied.
  FActive = true;
  // Comes last because the inactive look colours the bars without testing for null, so they must
  // exist by now.
  SetActive(false);
}

TfmBibleView::~TfmBibleView() {
  // The components outlive this body: none of their events may reach the
  // view while the layer frees them.
  if (frmParallelSelect && frmParallelSelect->ClosedOwner == this) {
    frmParallelSelect->OnClosed = nullptr;
    frmParallelSelect->ClosedOwner = nullptr;
  }
  html->OnHtmlPaint = nullptr;
  html->OnKeyDown = nullptr;
  html->OnEnter = nullptr;
  html->OnHotSpotClick = nullptr;
  html->OnHotSpotCovered = nullptr;
  html->OnMouseDown = nullptr;
  html->OnMouseUp = nullptr;
  html->OnMouseWheel = nullptr;
  html->OnDragOver = nullptr;
  html->OnDragDrop = nullptr;
  // The list is missing if SetModules was never called.
  if (FVerseList) {
    FVerseList->OnFontChange = nullptr;
    FVerseList->OnShowVerse = nullptr;
    FVerseList->OnActivate = nullptr;
    FVerseList->OnListChanged = nullptr;
    FVerseList->cmbVL->OnClick = nullptr;
  }
  for (TControl* c : {static_cast<TControl*>(tlbxBible), static_cast<TControl*>(cmdBiblePrevVerse),
                      static_cast<TControl*>(cmdBibleNextVerse)})
    if (c) c->OnMouseDown = nullptr;
  if (tlbxBibles) {
    tlbxBibles->OnMouseDown = nullptr;
    tlbxBibles->OnMouseUp = nullptr;
    tlbxBibles->OnResize = nullptr;
  }
}

// Connects the viewer's events to the view's own methods. The destructor clears these handlers, so
// an event added here needs a matching line there.
void TfmBibleView::BindViewer() {
  html->OnHtmlPaint = [this](TObject* sender) { PlaceMarkers(sender); };
  html->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) { HandleKey(key, shift); };
  // Focus entering the page makes the view active, whether it came by mouse or by keyboard.
  html->OnEnter = [this](TObject*) { SetActive(true); };
  html->OnHotSpotClick = [this](TObject*, const std::string& link, bool& handled) { HotSpotClick(link, handled); };
  html->OnHotSpotCovered = [this](TObject*, const std::string& link) { htmlHotSpotCovered(link); };
  html->OnMouseDown = [this](TObject*, TMouseButton button, TShiftState, int x, int y) { htmlMouseDown(button, x, y); };
  html->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) { htmlMouseUp(button, x, y); };
  html->OnMouseWheel = [this](TObject*, TShiftState shift, int delta, TPoint, bool& handled) {
    // Without Ctrl, handled is left alone and the wheel scrolls the page as usual.
    if (!(shift & ssCtrl)) return;
    if (delta > 0) actBibleZoomIn->Execute();
    else actBibleZoomOut->Execute();
    handled = true;
  };
  html->OnDragOver = [this](TObject*, TObject* source, int, int, TDragState, bool& accept) {
    htmlDragOver(source, accept);
  };
  html->OnDragDrop = [this](TObject*, TObject* source, int, int) { htmlDragDrop(source); };
  // The right button opens the text menu on its press; the menu key sends
  // only the context-menu message.
  html->HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    // A context-menu message from the mouse falls through to next, since the press of the button
    // has already opened the menu.
    if (msg.Msg == WM_CONTEXTMENU && IsKeyboardContextMenu(msg.LParam)) {
      TextMenuAtCurrentVerse();
      // The message is marked as handled and next is skipped, so that no second menu follows.
      msg.Result = 1;
      return;
    }
    next(msg);
  });
}

// Creates the commands that menus, bars and keys share. Each one only calls a method of the view,
// so the rules for limits and refreshing stay in those methods.
void TfmBibleView::CreateActions() {
  actListBible = new TActionList(this);
  actListBible->SetName("actListBible");
  // The hint doubles as the caption, and the wrapper drops the sender, which none of these
  // commands needs.
  auto make = [this](TAction*& action, const char* name, const char* hint, std::function<void()> run) {
    action = new TAction(this);
    action->SetName(name);
    action->SetHint(hint);
    action->SetCaption(hint);
    action->SetActionList(actListBible);
    action->OnExecute = [run = std::move(run)](TObject*) { run(); };
  };
  make(actBibleHistoryBack, "actBibleHistoryBack", "Back", [this] { OpenHistoryAt(FHistoryIndex - 1); });
  make(actBibleHistoryNext, "actBibleHistoryNext", "Forward", [this] { OpenHistoryAt(FHistoryIndex + 1); });
  make(actBibleZoomIn, "actBibleZoomIn", "Zoom in", [this] { ZoomIn(); });
  make(actBibleZoomOut, "actBibleZoomOut", "Zoom out", [this] { ZoomOut(); });
  make(actBiblePrevBook, "actBiblePrevBook", "Previous book", [this] { SetBook(FBook - 1); });
  make(actBiblePrevChapter, "actBiblePrevChapter", "Previous chapter", [this] { SetChapter(Chapter() - 1); });
  make(actBibleNextChapter, "actBibleNextChapter", "Next chapter", [this] { SetChapter(Chapter() + 1); });
  make(actBibleNextBook, "actBibleNextBook", "Next book", [this] { SetBook(FBook + 1); });
  make(actEditFootnotes, "actEditFootnotes", "Footnotes", [this] {
    // Needs a real verse number: with -1, no verse yet, or 0 the command does nothing.
    if (FCurrentRef.Verse > 0 && OnEditFootNotes) OnEditFootNotes(FCurrentRef.Verse);
  });
  // Checking is automatic, so the handler sees the new state: checked returns to the remembered
  // placement, unchecked gives 0.
  make(actToggleFootnotes, "actToggleFootnotes", "Show footnotes",
       [this] { SetFootNotesState(actToggleFootnotes->Checked() ? FToggleFootnotesTag : 0); });
  make(actFootnotesBottom, "actFootnotesBottom", "Footnotes below the verse", [this] { SetFootNotesState(1); });
  make(actFootnotesRight, "actFootnotesRight", "Footnotes beside the verse", [this] { SetFootNotesState(2); });
  make(actParagraphMode, "actParagraphMode", "Paragraph mode",
       [this] { SetParagraphMode(actParagraphMode->Checked()); });
  make(actBiblePrintText, "actBiblePrintText", "Print", [this] { PrintText(); });
  make(actBiblePrevVerse, "actBiblePrevVerse", "Previous verse", [this] { SetVerse(Verse() - 1); });
  make(actBibleNextVerse, "actBibleNextVerse", "Next verse", [this] { SetVerse(Verse() + 1); });
  make(actParallelSelect, "actParallelSelect", "Select parallel Bibles", [this] { actParallelSelectExecute(); });
  actBibleHistoryBack->SetEnabled(false);
  actBibleHistoryNext->SetEnabled(false);
  actToggleFootnotes->SetAutoCheck(true);
  actToggleFootnotes->SetChecked(true);
  // Sharing group 1 makes the two placements exclude each other: checking one unchecks the other.
  actFootnotesBottom->SetGroupIndex(1);
  actFootnotesRight->SetGroupIndex(1);
  actFootnotesRight->SetChecked(true);
  actParagraphMode->SetAutoCheck(true);
  // SetViewType shows this command in the parallel view only.
  actParallelSelect->SetVisible(false);
}

// ---- modules --------------------------------------------------------------------------------------------------------

void TfmBibleView::SetModules(const std::vector<TVolume*>& modules, TVolume* defaultVolume, IBibleViewHost* host) {
  FHost = host;
  FModules = modules;
  FDefaultVolume = defaultVolume;
  RebuildTabs();
  // The list is created with the first set of modules; later calls hand it the new set.
  if (FVerseList) FVerseList->SetModules(modules);
  else CreateVerseList();
}

// Drops every reference to a module that is no longer in FModules, then redraws. SetModules must
// have stored the new set and default first, because both are used here.
void TfmBibleView::ModulesChanged() {
  // Compares pointers only and never reads the module, which may already have been freed.
  auto listed = [this](TVolume* m) { return m && std::find(FModules.begin(), FModules.end(), m) != FModules.end(); };
  if (FActiveVolume && !listed(FActiveVolume)) FActiveVolume = FDefaultVolume;
  if (FPreviousVolume && !listed(FPreviousVolume)) FPreviousVolume = nullptr;
  if (FPendingEntry && !listed(FPendingEntry->Module)) FPendingEntry = nullptr;
  std::erase_if(FHistory, [&](const std::unique_ptr<TBibleHistoryData>& e) { return !listed(e->Module); });
  // Keeps the index inside the shortened history: index 4 with three entries left becomes 2, and
  // an empty history gives -1.
  FHistoryIndex = std::min(FHistoryIndex, HistoryCount() - 1);
  UpdateHistoryActions();
  std::erase_if(FParallelList, [&](TVolume* m) { return !listed(m); });
  std::erase_if(FParallelShown, [&](TVolume* m) { return !listed(m); });
  // Only what is on screen is rebuilt, the list or the page.
  if (FViewType == vtVerseList && FVerseList) FVerseList->RefreshVerseList();
  else ShowCurrentRef();
}

// Turns a comma-separated list of ids into modules, in the order of the ids. Case is ignored,
// while empty, unknown and repeated ids are dropped: with modules A and B, "b,,A,x,B" gives B, A.
std::vector<TVolume*> TfmBibleView::ResolveParallelList(const std::string& ids, const std::vector<TVolume*>& modules) {
  std::vector<TVolume*> result;
  size_t start = 0;
  // The end of the text acts as a last comma. For "A,B" the start goes 0, 2, 4, and 4 is past the
  // size of 3, which ends the loop.
  while (start <= ids.size()) {
    size_t comma = ids.find(',', start);
    if (comma == std::string::npos) comma = ids.size();
    const std::string id = ids.substr(start, comma - start);
    start = comma + 1;
    if (id.empty()) continue;
    for (TVolume* m : modules) {
      if (m && SameText(m->Id(), id)) {
        if (std::find(result.begin(), result.end(), m) == result.end()) result.push_back(m);
        // The first module with a matching id wins.
        break;
      }
    }
  }
  return result;
}

// ---- settings -------------------------------------------------------------------------------------------------------

void TfmBibleView::ReadSettings(TCustomIniFile& ini, const std::string& section) {
  // Held while the options change one after another and released before the page is shown.
  FRefreshLocked = true;
  FParagraphMode = ini.ReadBool(section, "dbv.paragraph.mode", false);
  actParagraphMode->SetChecked(FParagraphMode);
  FHighlightVersesWithNotes = ini.ReadBool(section, "dbv.hl.vs.notes", true);
  FShowUserFormatting = ini.ReadBool(section, "dbv.show.fmt", true);
  FShowHeaderFooter = ini.ReadBool(section, "dbv.show.header.footer", true);
  // Sets the state without the refresh that SetFootNotesState would add, as the page is shown
  // further down.
  ApplyFootNotesState(ini.ReadInteger(section, "dbv.footnotes.state", 1));

  // The id texts are kept beside the resolved list and written back as text, so an id whose module
  // is absent now is not lost.
  FParallelVisibleIds = ini.ReadString(section, "dbv.par.vols.vis", "");
  FParallelOrderIds = ini.ReadString(section, "dbv.par.vols.order", "");
  FParallelList = ResolveParallelList(FParallelVisibleIds, FModules);

  FTabBarColor = static_cast<TColor>(ini.ReadInteger(section, "dbv.bibles.tlb.backcolor", static_cast<int>(clNone)));
  FToolbarVisible = ini.ReadBool(section, "dbv.tlb", true);
  FTabsMultiline = ini.ReadBool(section, "dbv.tab.multiline", false);
  FTabIcons = ini.ReadBool(section, "dbv.tab.icons", true);
  ApplyTabOptions();
  // A hand-edited size stays within what zoom reaches.
  TIntSetting fontSize = Settings::ViewFontSize;
  // Works on a copy of the setting, with the present size as default, so a missing key leaves the
  // font as it is.
  fontSize.Default = static_cast<int>(html->DefFontSize());
  html->SetDefFontSize(ReadIntSetting(ini, section, fontSize));

  FRefreshLocked = false;
  TVsRef ref;
  // Clamped before the cast, because int16_t ends at 32767: a stored 40000 becomes 31102 here,
  // where the bare cast would give -25536.
  ref.Verse = static_cast<int16_t>(std::clamp(ini.ReadInteger(section, "dbv.current.verse", 1), 0, 31102));
  const int type = ini.ReadInteger(section, "dbv.view.type", 1);
  if (type == vtParallel) {
    ShowParallelRef(ref, FParallelList, false);
  } else if (type == vtVerseList) {
    // The verse is where the view goes when it leaves the list.
    FCurrentRef = ref;
    // Verse 0 is looked up as verse 1 to get a chapter and a book, while FCurrentRef keeps the 0.
    FChapterIndex = GlobalUtils::VerseToChapter(std::max<int>(ref.Verse, 1));
    FBook = GlobalUtils::VerseToBook(std::max<int>(ref.Verse, 1));
    ShowVerseList();
    FVerseList->LoadVerseListById(ini.ReadInteger(section, "dbv.vlid", -1));
    // Leaves before the scroll position is set, because that belongs to the page and the list is
    // on show.
    return;
  } else {
    // The id must match exactly; the last module of that id wins.
    const std::string id = ini.ReadString(section, "dbv.current.volume", "");
    TVolume* module = nullptr;
    for (TVolume* m : FModules)
      if (m && m->Id() == id) module = m;
    // An id that matches no module falls back to the default module.
    ShowModuleRef(ref, module ? module : FDefaultVolume, false);
  }
  // Set last, since a scroll position has a meaning only once the page is loaded.
  SetPosition(ini.ReadInteger(section, "dbv.html.pos", 0));
}

// Writes the keys that ReadSettings reads. A new setting belongs in both, and CopySettingsFrom
// then carries it to other views as well.
void TfmBibleView::WriteSettings(TCustomIniFile& ini, const std::string& section) {
  ini.WriteInteger(section, "dbv.view.type", FViewType);
  ini.WriteString(section, "dbv.current.volume", FActiveVolume ? FActiveVolume->Id() : std::string());
  ini.WriteInteger(section, "dbv.html.pos", Position());
  ini.WriteInteger(section, "dbv.current.verse", FCurrentRef.Verse);
  ini.WriteBool(section, "dbv.paragraph.mode", FParagraphMode);
  ini.WriteBool(section, "dbv.hl.vs.notes", FHighlightVersesWithNotes);
  ini.WriteBool(section, "dbv.show.fmt", FShowUserFormatting);
  ini.WriteBool(section, "dbv.show.header.footer", FShowHeaderFooter);
  ini.WriteInteger(section, "dbv.footnotes.state", FFootNotesState);
  ini.WriteString(section, "dbv.par.vols.vis", FParallelVisibleIds);
  ini.WriteString(section, "dbv.par.vols.order", FParallelOrderIds);
  ini.WriteInteger(section, "dbv.bibles.tlb.backcolor", static_cast<int>(FTabBarColor));
  // Skipped when there is no list, so a list id already in the section stays untouched.
  if (FVerseList) ini.WriteInteger(section, "dbv.vlid", FVerseList->CurrentListId());
  ini.WriteBool(section, "dbv.tab.multiline", FTabsMultiline);
  ini.WriteBool(section, "dbv.tab.icons", FTabIcons);
  // Stored as a whole number: a size of 10.5 is written as 10.
  ini.WriteInteger(section, "dbv.font.size", static_cast<int>(html->DefFontSize()));
  ini.WriteBool(section, "dbv.tlb", FToolbarVisible);
}

// Copies by writing the other view's settings to a temporary section and reading them back here.
// It uses the file passed in, else the program's configuration, else a file held in memory only.
void TfmBibleView::CopySettingsFrom(TfmBibleView& other, TCustomIniFile* ini) {
  std::unique_ptr<TMemIniFile> scratch;
  if (!ini) ini = ConfigIni();
  if (!ini) {
    scratch = std::make_unique<TMemIniFile>("");
    ini = scratch.get();
  }
  other.WriteSettings(*ini, TempSection);
  try {
    ReadSettings(*ini, TempSection);
  } catch (...) {
    // The temporary section is removed on failure too, and the error then goes on to the caller.
    ini->EraseSection(TempSection);
    throw;
  }
  ini->EraseSection(TempSection);
  // Brings the current verse into view, overriding the scroll position that was copied.
  html->ScrollToAnchor(PageLinks::VerseAnchor(FCurrentRef.Verse));
}

void TfmBibleView::SetTextFont(const std::string& name, double size) {
  // Compared before the new values are set. A new name always counts, but a new size only while
  // the page is visible.
  const bool differs = name != html->DefFontName() || (size != html->DefFontSize() && html->Visible());
  html->SetDefFontName(name);
  html->SetDefFontSize(size);
  if (FVerseList) {
    FVerseList->SetListFont(name, size);
    // Tag 1 marks the list as out of date; SetViewType refreshes it when the list is next brought
    // up.
    FVerseList->SetTag(1);
  }
  // The list on screen has taken the font itself; showing the verse again
  // would leave it.
  if (differs && FViewType != vtNone && FViewType != vtVerseList) {
    // Showing the verse again moves the page, so the old scroll position is kept and restored,
    // with the scroll bar's drawing held meanwhile.
    const int position = Position();
    T32ScrollBar::THeldRedraw held(html->VerticalBar());
    ShowCurrentRef();
    SetPosition(position);
  }
}

// ---- activation and look --------------------------------------------------------------------------------------------

void TfmBibleView::SetActive(bool v) {
  // Activating an active view does nothing, so repeated focus events cost nothing and fire no
  // events.
  if (v == FActive) return;
  {
    // The inner block ends the lock before OnActivate runs, so that handlers work with drawing
    // switched back on.
    TRedrawLock lock(this);
    if (v) {
      cbxdcLeft->SetColor(clWindow);
      tlbxBible->SetColor(clWindow);
      ApplyTabBarLook(true);
      if (ConfigReadBool("view.shadebackground.nonactive", "", false)) html->SetDefBackground(clWindow);
      ApplyViewerBackground();
      // Set before TakeKeys, because focusing the page fires OnEnter, which calls SetActive(true)
      // again; that inner call must find the view already active and return.
      FActive = true;
      if (FVerseList) {
        FVerseList->html->SetDefBackground(html->DefBackground());
        FVerseList->cbxdcLeft->SetColor(clWindow);
        FVerseList->tlbxVsList->SetColor(clWindow);
      }
      TakeKeys();
    } else {
      ApplyInactiveLook();
    }
    FActive = v;
  }
  if (v) {
    // Only activation is announced; a view that becomes inactive changes its look silently.
    if (OnActivate) OnActivate(this);
    FireViewChanged();
  }
}

// Tries both controls. TryFocus skips a hidden one, so the focus ends on whichever of the page and
// the list is on show.
void TfmBibleView::TakeKeys() {
  TryFocus(html);
  // Shown in the text's place, the list takes them.
  if (FVerseList) TryFocus(FVerseList->html);
}

// The text and its navigation bar, or the verse list in their place.
void TfmBibleView::SetViewType(TViewType type) {
  actParallelSelect->SetVisible(type == vtParallel);
  const bool listShown = FVerseList && FVerseList->Visible();
  if (type == vtSingle || type == vtParallel) {
    // Going between single and parallel finds the page already visible and leaves the controls and
    // the focus alone.
    if (listShown || !html->Visible()) {
      TRedrawLock lock(this);
      if (FVerseList) FVerseList->SetVisible(false);
      // The navigation bar comes back only if the user's setting keeps it visible.
      cbxdcLeft->SetVisible(FToolbarVisible);
      html->SetVisible(true);
      if (FActive) TryFocus(html);
    }
  } else if (type == vtVerseList && FVerseList && !listShown) {
    TRedrawLock lock(this);
    // The list has no parent until it is first shown.
    if (!FVerseList->Parent()) FVerseList->SetParent(this);
    html->SetVisible(false);
    cbxdcLeft->SetVisible(false);
    // A font change made while the list was hidden takes effect here, before the list becomes
    // visible.
    if (FVerseList->Tag() == 1) {
      FVerseList->RefreshVerseList();
      FVerseList->SetTag(0);
    }
    FVerseList->SetVisible(true);
    if (FActive) TryFocus(FVerseList->html);
  }
  // Fires even if no control changed. It reports FViewType and not the argument, so a caller must
  // set that member first.
  FireViewChanged();
}

void TfmBibleView::ApplyInactiveLook() {
  const TColor shade = Utils::ColorWithLuminance(clBtnFace, 223);
  cbxdcLeft->SetColor(shade);
  tlbxBible->SetColor(shade);
  ApplyTabBarLook(false);
  // The bars are shaded in every inactive view, but the page only if the setting asks for it.
  html->SetDefBackground(ConfigReadBool("view.shadebackground.nonactive", "", false) ? shade : clWindow);
  ApplyViewerBackground();
  if (FVerseList) {
    FVerseList->html->SetDefBackground(html->DefBackground());
    FVerseList->cbxdcLeft->SetColor(shade);
    FVerseList->tlbxVsList->SetColor(shade);
  }
}

void TfmBibleView::HandleMessage(TMessage& msg) {
  TFrame::HandleMessage(msg);
  // The shade is made from a system colour: a new scheme shades anew.
  if (msg.Msg == CM_SYSCOLORCHANGE && !FActive) ApplyInactiveLook();
}

// The markers lie over the text and must match its background, so this follows each change of the
// page's default background.
void TfmBibleView::ApplyViewerBackground() {
  for (TMarkerPanel* m : Markers)
    if (m) m->SetFillColor(html->DefBackground());
}

void TfmBibleView::FireViewChanged() {
  if (OnViewChanged) OnViewChanged(this, FCurrentRef, FActiveVolume, FViewType);
}

// ---- footnotes and modes --------------------------------------------------------------------------------------------

void TfmBibleView::SetFootNotesState(int v) {
  ApplyFootNotesState(v);
  RefreshPage();
}

// State 0 hides the footnotes, 1 puts them below the verse and 2 beside it. The last placement
// stays in FToggleFootnotesTag: going from 2 to 0 keeps 2 there, so switching them on again
// returns to 2.
void TfmBibleView::ApplyFootNotesState(int v) {
  if (v == 0) {
    actToggleFootnotes->SetChecked(false);
    actFootnotesBottom->SetEnabled(false);
    actFootnotesRight->SetEnabled(false);
    // Ensures that switching on later has a valid placement to go to, with 1 as the fallback.
    if (FToggleFootnotesTag != 1 && FToggleFootnotesTag != 2) FToggleFootnotesTag = 1;
  } else if (v == 1 || v == 2) {
    actToggleFootnotes->SetChecked(true);
    actFootnotesBottom->SetEnabled(true);
    actFootnotesRight->SetEnabled(true);
    (v == 1 ? actFootnotesBottom : actFootnotesRight)->SetChecked(true);
    FToggleFootnotesTag = v;
  }
  FFootNotesState = v;
}

void TfmBibleView::ShowFootnotes() {
  // Footnotes already on show keep their placement, and the page is not redrawn.
  if (FFootNotesState != 0) return;
  actToggleFootnotes->SetChecked(true);
  SetFootNotesState(FToggleFootnotesTag);
}

void TfmBibleView::SetParagraphMode(bool v) {
  FParagraphMode = v;
  if (actParagraphMode) actParagraphMode->SetChecked(v);
  // Only the single view is rebuilt at once; in the other views the mode is just stored.
  if (FViewType == vtSingle) ShowCurrentRef();
}

// A drag is accepted only if verses can be obtained from its source.
bool TfmBibleView::AcceptsDrag(TObject* source) { return DraggedVersesOf(source) != nullptr; }
