// The main window's extra Bible views (each on a dockable panel at the right
// or bottom multi-dock, or floating) and the services it renders to every
// view: activation, titles, and passing one view's module changes on to the
// others.
#include <algorithm>
#include <charconv>

#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxStatusBar.h"
#include "ui/mainwindow/LayoutResource.h"
#include "ui/mainwindow/Layouts.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesEditor.h"
#include "ui/notes/NotesPane.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/bibleview/VerseList.h"

namespace {

const std::string PanelPrefix = "_bible_view_dock_";
const std::string ViewPrefix = "_bible_view_";

// The number after the name's last "_"; raises for anything else.
int ViewNumber(const std::string& name) {
  const size_t underscore = name.rfind('_');
  const std::string digits = underscore == std::string::npos ? name : name.substr(underscore + 1);
  int n = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || n < 1)
    throw EConvertError("'" + digits + "' is not a valid view number");
  return n;
}

// The hourglass and the docks' redraw held for a scope, given back also
// when a step fails.
class TViewDockScope {
public:
  explicit TViewDockScope(std::initializer_list<TWinControl*> docks) : FSaved(Screen->Cursor()) {
    Screen->SetCursor(crHourGlass);
    for (TWinControl* d : docks)
      if (d && d->HandleAllocated()) {
        Utils::LockRedraw(d->Handle(), true);
        FLocked.push_back(d);
      }
  }
  ~TViewDockScope() {
    for (TWinControl* d : FLocked) Utils::LockRedraw(d->Handle(), false);
    Screen->SetCursor(FSaved);
  }
  TViewDockScope(const TViewDockScope&) = delete;
  TViewDockScope& operator=(const TViewDockScope&) = delete;

private:
  TCursor FSaved;
  std::vector<TWinControl*> FLocked;
};

} // namespace

TfmBibleView* TMainReaderForm::CreateBibleViewDock(const std::string& panelName, bool activate) {
  TViewDockScope scope({mdckBottom, mdckRight});
  int n = 0;
  if (!panelName.empty()) {
    n = ViewNumber(panelName);
  } else {
    do ++FViewCounter;
    while (FindComponent(PanelPrefix + std::to_string(FViewCounter)));
    n = FViewCounter;
  }
  const std::string number = std::to_string(n);
  if (FindComponent(PanelPrefix + number)) throw EComponentError("A view numbered " + number + " exists already");

  auto* panel = new TCbxDockablePanel(this);
  panel->SetHideWhenInactive(false);
  panel->SetBorderStyle(bsNone);
  panel->SetText(LangMessage("rc_bibleview_title"));
  panel->SetSmoothDockedResize(false);
  panel->SetSmoothDrag(true);
  panel->SetName(PanelPrefix + number);
  panel->OnClose = [this](TObject* sender) { CloseBibleViewDock(sender); };
  panel->OnDockChanged = [this](TObject* sender) { GeneralDockChanged(sender); };
  panel->SetDblClickUndock(true);
  panel->SetSupportedDocks(dkMultiDock);
  panel->SetShowCaptionWhenDocked(actShowHideDockCaptions && actShowHideDockCaptions->Checked());

  auto* view = new TfmBibleView(this);
  view->SetName(ViewPrefix + number);
  // The panel has no colour of its own (the theme paints it): the view's
  // parts that take their parent's, its scroll bars' tracks among them,
  // get the main view's.
  view->SetColor(pnlBibleMain->Color());
  view->SetAlign(alClient);
  view->SetModules(ViewModules(), FDefaultVolume, this);
  view->SetHint(LangMessage("rc_bibleview_title") + " " + number);
  view->SetTabStop(false);
  FViews.push_back(view);
  WireBibleView(view);
  view->SetParent(panel);

  // The right dock takes it when the bottom one is clearly fuller.
  if (mdckRight->GetVisibleWindowCount() < mdckBottom->GetVisibleWindowCount() - 1) {
    if (mdckRight->GetVisibleWindowCount() == 0) panel->SetDockedWidth(std::min(pnlBibleMain->Width() / 2, 300));
    panel->SetParent(mdckRight);
  } else {
    if (auto* notes = dynamic_cast<TCbxDockablePanel*>(FindComponent("dckpnlNotes"))) {
      panel->SetDockPos(notes->DockPos() + notes->Width() / 2);
      notes->SetSplitWidth(notes->SplitWidth() / 2);
    } else {
      panel->SetDockPos(mdckBottom->Width());
    }
    panel->SetParent(mdckBottom);
  }
  if (activate) {
    if (FActiveView && FActiveView != view) view->CopySettingsFrom(*FActiveView);
    view->SetActive(true);
  }
  return view;
}

void TMainReaderForm::actNewBibleViewExecute(TObject*) { CreateBibleViewDock("", true); }

void TMainReaderForm::WireBibleView(TfmBibleView* view) {
  view->SetRefreshLocked(true);
  view->OnViewChanged = [this](TObject* sender, const TVsRef& ref, TVolume* volume, TViewType viewType) {
    ViewChanged(sender, ref, volume, viewType);
  };
  view->OnActivate = [this](TObject* sender) { ViewActivate(sender); };
  view->OnSetDefaultVolume = [this](TObject* sender, TVolume* module) { ViewSetDefaultVolume(sender, module); };
  view->OnVolumeColor = [this](TObject* sender, TVolume* module, int index) { ViewVolumeColor(sender, module, index); };
  view->OnVolumeRenamed = [this](TObject* sender, TVolume* module) { ViewVolumeRenamed(sender, module); };
  view->OnCopyVerse = [this](TObject* sender) { ViewCopyVerse(sender); };
  view->OnEditFootNotes = [this](int verse) {
    if (NotesPane) NotesPane->EditFootnote(verse);
  };
  view->OnVolumeInfo = [this](TObject* sender, TVolume* module) { ViewVolumeInfo(sender, module); };
  view->OnReorderVolumes = [this](TObject* sender) { ViewReorderVolumes(sender); };
  view->OnSearch = [this](bool unicode, const std::string& pattern, const std::wstring& patternW) {
    ViewSearch(unicode, pattern, patternW);
  };
  view->OnVerseListChanged = [this](TObject* sender, int kind, const std::wstring& title, int id) {
    VerseListChanged(sender, kind, title, id);
  };
  view->OnMoveContentToNotes = [this](const std::string& text, bool html) { ViewMoveContentToNotes(text, html); };
  view->SetTextFont(ConfigReadFontName("font.name", "", "tahoma"), ConfigReadSetting(Settings::TextFontSize));
  view->SetRefreshLocked(false);
}

void TMainReaderForm::CloseBibleViewDock(TObject* sender) {
  auto* panel = dynamic_cast<TCbxDockablePanel*>(sender);
  if (!panel) return;
  const auto at = std::find_if(FViews.begin(), FViews.end(), [panel](TfmBibleView* v) { return v->Parent() == panel; });
  if (at != FViews.end()) {
    TfmBibleView* view = *at;
    const size_t index = static_cast<size_t>(at - FViews.begin());
    FViews.erase(at);
    if (view == FActiveView) {
      FActiveView = nullptr;
      if (index > 0) FViews[index - 1]->SetActive(true);
    }
    // The view must not come back at the next start.
    if (TIniFile* ini = ConfigIni()) {
      ini->EraseSection("tlbx." + view->Name());
      ini->EraseSection("tlbx." + panel->Name());
    }
  }
  // The panel may be inside its own close: it goes once that has ended.
  // Until then it is none of the window's components, whose docked windows
  // the layouts read and write by name.
  panel->SetName("");
  panel->Hide();
  if (panel->HandleAllocated()) {
    if (panel->Owner() == this) RemoveComponent(panel);
    PostMessageW(panel->Handle(), CM_RELEASE, 0, 0);
  } else {
    delete panel;
  }
}

void TMainReaderForm::ViewActivate(TObject* sender) {
  auto* view = dynamic_cast<TfmBibleView*>(sender);
  if (!view) return;
  FActiveView = view;
  FActiveViewName = view->Name();
  for (TfmBibleView* other : FViews)
    if (other != view && other->Active()) other->SetActive(false);
  // A layout being applied sizes the panel after this: a blink would frame
  // the old size over the new content.
  if (!FCreating && !(Layouts && Layouts->Applying()) && ConfigReadBool("view.blink.active", "", true) && view->Parent() &&
      view->Parent()->HandleAllocated())
    Utils::BlinkControl(view->Parent()->Handle());
}

void TMainReaderForm::ViewSetDefaultVolume(TObject* sender, TVolume* module) {
  if (!module) return;
  if (TIniFile* ini = ConfigIni()) ini->WriteString("general", "vol.default", module->Id());
  for (TfmBibleView* view : FViews)
    if (view != sender) view->SetDefaultVolume(module);
  FDefaultVolume = module;
}

void TMainReaderForm::ViewVolumeColor(TObject* sender, TVolume* module, int index) {
  if (!module) return;
  if (TIniFile* ini = ConfigIni()) ini->WriteString("bible:" + module->Id(), "color.index", std::to_string(index));
  for (TfmBibleView* view : FViews)
    if (view != sender) view->SetModuleTabColor(module, index);
}

void TMainReaderForm::ViewVolumeRenamed(TObject* sender, TVolume* module) {
  if (!module) return;
  if (TIniFile* ini = ConfigIni()) ini->WriteStringW("bible:" + module->Id(), "short.title", module->ShortTitleW());
  for (TfmBibleView* view : FViews)
    if (view != sender) view->UpdateModuleTabCaption(module);
  // The title and the status bar name the module too, not only its tabs.
  if (module == FCurrentVolume) ShowPlace();
}

void TMainReaderForm::ViewCopyVerse(TObject*) {
  if (actCopyVerses) actCopyVerses->Execute();
}

void TMainReaderForm::ViewMoveContentToNotes(const std::string& text, bool html) {
  auto* editor = NotesPane ? dynamic_cast<TfrmEditNotes*>(NotesPane->Editor) : nullptr;
  auto* memo = editor ? dynamic_cast<TWinControl*>(editor->FindComponent("memComments")) : nullptr;
  if (!memo) return;
  // A selection the user has in the note stays: the text goes before it,
  // and the caret is put back where it was.
  DWORD start = 0, end = 0;
  SendMessageW(memo->Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  SendMessageW(memo->Handle(), EM_SETSEL, start, start);
  editor->InsertText(text, html);
  SendMessageW(memo->Handle(), EM_SETSEL, start, start);
}

void TMainReaderForm::ExtractPredefinedLayout(const std::string& name, std::string& fileName) {
  fileName = ExtractLayoutResource(name, ExeDir(), nullptr);
}

void TMainReaderForm::ShowViewTitle(const std::wstring& title, TfmBibleView* view) {
  if (!view) return;
  if (auto* panel = dynamic_cast<TCbxDockablePanel*>(view->Parent()))
    panel->SetTextW(title + AnsiToWide(" [" + view->Hint() + "] (" + LangMessage("rc_bible_view_title_ctrl") + "+F11)"));
  else
    SetTextW(title);
  if (view != FActiveView) return; // the status line names the active view
  stBar->Panels()->Items(1)->SetCaption(LangMessage("rc_statusbar_active") + ": [" + ViewName(view) + "]");
}

std::string TMainReaderForm::ViewName(TfmBibleView* view) const {
  return view == MainView ? LangMessage("rc_statusbar_main") : view->Hint();
}

void TMainReaderForm::RefreshInactiveViews() {
  for (TfmBibleView* view : FViews)
    if (!view->Active()) view->ApplyInactiveLook();
}

void TMainReaderForm::SetViewsFont(const std::string& name, double size) {
  for (TfmBibleView* view : FViews) view->SetTextFont(name, size);
}

std::vector<TVolume*> TMainReaderForm::ViewModules() const {
  if (!VolumeManager) return {};
  return VolumeManager->VisibleCount() > 0 ? VolumeManager->VisibleVolumes() : VolumeManager->Volumes();
}

void TMainReaderForm::ModulesChangedForViews() {
  if (!VolumeManager) return;
  const std::vector<TVolume*> modules = VolumeManager->Volumes();
  // A hidden default gives way to the first module the user still sees.
  if ((!FDefaultVolume || !VolumeManager->IsVisible(FDefaultVolume)) && !modules.empty()) {
    FDefaultVolume = VolumeManager->VisibleCount() > 0 ? VolumeManager->VisibleVolumes().front() : modules.front();
    // Stored too: the next start would otherwise begin on the hidden one, and
    // a user who chose this very module as the new default would lose it.
    if (TIniFile* ini = ConfigIni()) ini->WriteString("general", "vol.default", FDefaultVolume->Id());
  }
  // A module unticked "Visible" leaves every view's tabs.
  const std::vector<TVolume*> shown = ViewModules();
  for (TfmBibleView* view : FViews) {
    view->SetModules(shown, FDefaultVolume, this);
    view->ModulesChanged();
  }
  if (QuickSearch && QuickSearch->SearchModule() && !VolumeManager->IsVisible(QuickSearch->SearchModule()))
    QuickSearch->cmdQuickSearchCloseClick(nullptr);
}

void TMainReaderForm::RefreshViewsShowingModule(TVolume* module) {
  for (TfmBibleView* view : FViews) view->RefreshIfShowsModule(module);
}

void TMainReaderForm::ViewVolumeInfo(TObject*, TVolume* module) {
  if (!module) return;
  TfrmHtmlView* dialog = frmHtmlView();
  dialog->HideVersionLine();
  dialog->LoadPage("");
  const std::string text = module->InfoHtml();
  // An information text may name a document instead of being the page.
  if (!text.empty() && text[0] == '@') dialog->LoadPageFile(text.substr(1));
  else dialog->LoadPage(text);
  dialog->ShowModal();
}

void TMainReaderForm::BibleInfoItemClick(TObject* sender) {
  if (auto* item = dynamic_cast<TCbCustomItem*>(sender)) ViewVolumeInfo(nullptr, reinterpret_cast<TVolume*>(item->Tag()));
}

void TMainReaderForm::ViewReorderVolumes(TObject*) { ShowPreferences(*this, 2); }

void TMainReaderForm::ViewSearch(bool unicode, const std::string& pattern, const std::wstring& patternW) {
  if (!QuickSearch) return;
  ISearchBox& box = QuickSearch->Box();
  box.SetTextW(L"");
  box.SetTextColor(clWindowText);
  const std::string moduleFont = FCurrentVolume ? FCurrentVolume->TextFont() : std::string();
  const std::string ownFont = Font()->Name();
  if (unicode) {
    box.SetTextW(patternW);
    box.SetTextFont(moduleFont.empty() ? ownFont : moduleFont, 10);
  } else {
    // The pattern is shown in the module's own script: with the module's
    // font when its charset is not the system's and it has one.
    box.SetTextW(Utf8ToWide(pattern));
    const bool systemCharset = !FCurrentVolume || Utils::CharsetToCodePage(FCurrentVolume->Charset) == SystemCodePage();
    if (systemCharset || moduleFont.empty()) box.SetTextFont(ownFont, 8);
    else box.SetTextFont(moduleFont, 10);
  }
  if (TWinControl* control = box.Control(); control && control->HandleAllocated())
    RedrawWindow(control->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  QuickSearch->RunSearch();
}

void TMainReaderForm::VerseListChanged(TObject* sender, int kind, const std::wstring& title, int id) {
  for (TfmBibleView* view : FViews)
    if (view->VerseList() && view->VerseList() != sender) view->VerseList()->ListChangedElsewhere(kind, id, title);
}

bool TMainReaderForm::QueryLeaveVerseLists() {
  for (TfmBibleView* view : FViews) {
    if (!view->VerseList()) continue;
    SetActiveView(view);
    if (!view->VerseList()->QuerySaveVerseList()) return false;
  }
  return true;
}
