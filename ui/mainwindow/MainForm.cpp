#include "ui/mainwindow/MainForm.h"

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <tuple>

#include "commandbars/CbCommon.h"
#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbLayoutStore.h"
#include "commandbars/CbToolbar.h"
#include "core/lang/LangManager.h"
#include "core/lang/LangTranslator.h"
#include "core/lang/Languages.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "ui/common/NotesStoreFacade.h"
#include "core/settings/Globals.h"
#include "core/settings/Versification.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Shell.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "themes/CbxBars.h"
#include "themes/CbxDockPanel.h"
#include "themes/CbxItems.h"
#include "themes/CbxPopups.h"
#include "themes/CbxStatusBar.h"
#include "ui/navigation/BibleTree.h"
#include "ui/dialogs/CopyVerses.h"
#include "ui/notes/ExportNotes.h"
#include "ui/bibleview/HtmlViewEx.h"
#include "ui/update/AutoUpdateForm.h"
#include "ui/dialogs/SmallWindows.h"
#include "ui/notes/CategoriesPane.h"
#include "ui/common/PopupForm.h"
#include "ui/mainwindow/Layouts.h"
#include "ui/mainwindow/LookAndFeel.h"
#include "ui/mainwindow/AppToolbar.h"
#include "ui/mainwindow/ToolbarsMenu.h"
#include "ui/notes/NotesPane.h"
#include "ui/mainwindow/PreferencesHost.h"
#include "ui/update/UpdateThread.h"

// ---- Shared operations ------------------------------------------------------------------

TCbxItem* AddMenuItem(TCbPopupMenu* popup, const std::string& caption, const std::string& name, int helpContext,
                      const TNotifyEvent& onClick, bool enabled, bool checked) {
  auto* item = new TCbxItem(popup);
  item->SetCaption(caption);
  if (!name.empty()) item->SetName(name);
  item->SetHelpContext(helpContext);
  item->OnClick = onClick;
  item->SetEnabled(enabled);
  item->SetChecked(checked);
  return item;
}

std::string HelpFileFor(const std::string& pattern, const std::string& language) {
  // Only "%s" is a placeholder: any other "%" stays as written, so that no
  // pattern from the settings can make the formatting fail.
  const std::string& p = pattern.empty() ? std::string("lexaro.%s.hlp") : pattern;
  std::string result;
  for (size_t i = 0; i < p.size(); ++i) {
    if (p[i] == '%' && i + 1 < p.size() && p[i + 1] == 's') {
      result += language;
      ++i;
    } else {
      result += p[i];
    }
  }
  return result;
}

TRect FitWindowBounds(const TRect& wanted, const TRect& workArea, int minWidth, int minHeight) {
  const int areaWidth = std::max(workArea.Width(), minWidth);
  const int areaHeight = std::max(workArea.Height(), minHeight);
  const int w = std::clamp(wanted.Width(), minWidth, areaWidth);
  const int h = std::clamp(wanted.Height(), minHeight, areaHeight);
  int left = wanted.Left;
  int top = wanted.Top;
  // Within the work area as a whole: no part of the window beyond its edges.
  left = std::clamp(left, workArea.Left, workArea.Left + areaWidth - w);
  top = std::clamp(top, workArea.Top, workArea.Top + areaHeight - h);
  return TRect{left, top, left + w, top + h};
}

TRect ReadWindowBounds(TCustomIniFile& ini, const TRect& current, const TRect& workArea, int minWidth, int minHeight) {
  // Far beyond any screen, a value only has to stay clear of overflow.
  const auto read = [&ini](const char* key, int defaultValue) {
    return std::clamp(ini.ReadInteger("general", key, defaultValue), -1000000, 1000000);
  };
  const auto size = [&read](const char* key, int currentSize, int least) {
    const int value = read(key, currentSize);
    return value < least ? currentSize : value;
  };
  TRect bounds{read("pos.Left", current.Left), read("pos.Top", current.Top), 0, 0};
  bounds.Right = bounds.Left + size("pos.Width", current.Width(), minWidth);
  bounds.Bottom = bounds.Top + size("pos.Height", current.Height(), minHeight);
  return FitWindowBounds(bounds, workArea, minWidth, minHeight);
}

namespace {

// The settings or layout a dock layout is read from, with the places along
// a multi-dock its panels get.
struct TReaderLayoutData {
  TCustomIniFile* Ini = nullptr;
  // By upper-cased window name.
  std::map<std::string, int> MultiDockPlaces;
};

int ReadLayoutInt(const std::string& window, const std::string& key, int def, void* data) {
  auto* layout = static_cast<TReaderLayoutData*>(data);
  // The menu bar has no command that would show it again: a layout or a
  // settings file cannot hide it.
  if (SameText(window, "tlbxMainMenu") && SameText(key, "Visible")) return 1;
  if (SameText(key, "DockPos"))
    if (const auto at = layout->MultiDockPlaces.find(UpperCase(window)); at != layout->MultiDockPlaces.end())
      return at->second;
  return layout->Ini->ReadInteger("tlbx." + window, key, def);
}

std::string ReadLayoutString(const std::string& window, const std::string& key, const std::string& def, void* data) {
  const std::string value = static_cast<TReaderLayoutData*>(data)->Ini->ReadString("tlbx." + window, key, def);
  const bool dockName = SameText(key, "DockedTo") || SameText(key, "LastDock");
  return dockName && SameText(value, "cbxdckBkm") ? std::string("dckBkm") : value;
}

// A multi-dock lays its panels out in one line, ordered by their positions
// alone; panels of equal position keep the order they came in, which is
// whatever arrangement was there before. A layout may give two panels of
// one multi-dock the same position and tell them apart by their rows (the
// predefined ones do: the tree in row 0, the search below it in row 1), so
// the places read are made distinct in the order of position, then row:
// one layout, one arrangement, whatever came before it.
void PlaceMultiDockPanels(TComponent* form, TReaderLayoutData& layout) {
  struct TPlace {
    std::string Window;
    int Pos, Row, Index;
  };
  std::map<std::string, std::vector<TPlace>> docks;
  for (int i = 0; i < form->ComponentCount(); ++i) {
    auto* window = dynamic_cast<TCbCustomDockableWindow*>(form->Components(i));
    if (!window || window->Name().empty()) continue;
    const std::string& name = window->Name();
    TCbDock* dock = FindDockByName(form, ReadLayoutString(name, "DockedTo", "", &layout));
    if (!dynamic_cast<TCbxMultiDock*>(dock)) continue;
    docks[UpperCase(dock->Name())].push_back(
        {name, layout.Ini->ReadInteger("tlbx." + name, "DockPos", window->DockPos()),
         layout.Ini->ReadInteger("tlbx." + name, "DockRow", window->DockRow()), i});
  }
  for (auto& [dock, places] : docks) {
    std::sort(places.begin(), places.end(), [](const TPlace& a, const TPlace& b) {
      return std::tie(a.Pos, a.Row, a.Index) < std::tie(b.Pos, b.Row, b.Index);
    });
    int last = INT_MIN;
    for (const TPlace& place : places) {
      const int at = last == INT_MIN ? place.Pos : std::max(place.Pos, last + 1);
      layout.MultiDockPlaces[UpperCase(place.Window)] = at;
      last = at;
    }
  }
}

} // namespace

void ReadReaderDockLayout(TComponent* form, TCustomIniFile& ini) {
  TReaderLayoutData layout;
  layout.Ini = &ini;
  PlaceMultiDockPanels(form, layout);
  TCbLayoutReadAccess access;
  access.ReadInt = ReadLayoutInt;
  access.ReadString = ReadLayoutString;
  access.Data = &layout;
  ReadDockLayout(form, access);
}

std::vector<std::string> ExtraViewDockNames(TCustomIniFile& ini) {
  static const std::string prefix = "tlbx._bible_view_dock_";
  TStringList sections;
  ini.ReadSections(sections);
  std::vector<std::string> names;
  for (int i = 0; i < sections.Count(); ++i) {
    const std::string& section = sections.Strings(i);
    if (section.compare(0, prefix.size(), prefix) != 0 || section.size() == prefix.size()) continue;
    const std::string number = section.substr(prefix.size());
    if (!std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    if (!ini.ReadBool(section, "Visible", false)) continue;
    names.push_back(section.substr(5));
    if (names.size() == MaxRestoredExtraViews) break;
  }
  return names;
}

// ---- The window ----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TMainReaderForm, TForm) {}

TMainReaderForm::TMainReaderForm(TComponent* owner) : TForm(owner) {
  // The main form before any window exists, so that every window made from
  // here on is owned as the main form's.
  if (owner == Application && !Application->MainForm()) Application->SetMainForm(this);
  FCreating = true;
  SetName("MainReaderForm");
  SetCaption(LangMessage("rc_app_message_title"));
  SetKeyPreview(true);
  Constraints()->SetMinWidth(84);
  Constraints()->SetMinHeight(160);
  // Until the settings say otherwise: centred in the work area.
  const TRect area = Screen->WorkAreaRect();
  const int width = std::min(1024, area.Width());
  const int height = std::min(720, area.Height());
  SetBounds(area.Left + (area.Width() - width) / 2, area.Top + (area.Height() - height) / 2, width, height);
  SetPosition(poDesigned);
  OnShow = [this](TObject* sender) { FormShow(sender); };
  OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { FormKeyDown(sender, key, shift); };

  // The settings the window is made with, read from the file at once: the
  // dock layout and the extra views list sections, and each list read
  // through the system's profile functions opens the file again.
  // Nothing below writes them before they are read.
  // A file that cannot be read whole is read as before, value by value.
  std::unique_ptr<TMemIniFile> snapshot;
  TCustomIniFile* stored = ConfigIni();
  if (stored) {
    try {
      snapshot = std::make_unique<TMemIniFile>(stored->FileName());
      stored = snapshot.get();
    } catch (const std::exception&) {
    }
  }
  FPaneSettings = stored ? ReadPaneSettings(*stored) : TPaneSettings{};
  // The stored look before any bar is made: each is then built and measured
  // once as it will show, rather than dressed again and laid out anew by a
  // switch of theme. Showing finds the theme current and only ticks its
  // action.
  SelectLookAndFeelTheme(FPaneSettings.Theme);
  // The form's children are aligned once, when the panes stand, rather than
  // at each of the few hundred changes on the way (a quarter of the time the
  // window took to make). The dock layout below is fitted to the docks, so
  // they are aligned before it is read.
  DisableAlign();
  CreateActions();
  // The docks: the top one holds the menu bar, the four multi-docks the
  // panes and extra views the other parts of the reader place there.
  const auto place = [this](auto* dock, const char* name, TCbDockPosition position) {
    dock->SetName(name);
    dock->SetPosition(position);
    dock->SetParent(this);
    return dock;
  };
  dckTop = place(new TCbxDock(this), "dckTop", dpTop);
  // Made before the multi-docks, so that they lie at the window's edges.
  CbxDock1 = place(new TCbxDock(this), "CbxDock1", dpBottom);
  CbxDock2 = place(new TCbxDock(this), "CbxDock2", dpLeft);
  CbxDock3 = place(new TCbxDock(this), "CbxDock3", dpRight);
  mdckTop = place(new TCbxMultiDock(this), "mdckTop", dpTop);
  mdckBottom = place(new TCbxMultiDock(this), "mdckBottom", dpBottom);
  mdckLeft = place(new TCbxMultiDock(this), "mdckLeft", dpLeft);
  mdckRight = place(new TCbxMultiDock(this), "mdckRight", dpRight);
  CreateMenus();
  RefBox = new TVerseRefBox(this, *this, dckTop);
  RefBox->SetPlaceholder(LangMessage("rc_verse_ref_text"));
  BibleMenu = new TBibleMenu(this);
  BibleMenu->SetName("BibleMenu");
  // The program's own cursor for dragging items to where they are added; the
  // system's drag cursor where the program file does not carry it.
  if (HCURSOR dragAdd = LoadCursorW(Application->Instance(), L"IDC_DADD")) Screen->SetCursors(crDragAdd, dragAdd);
  else Screen->SetCursors(crDragAdd, Screen->Cursors(crDrag));
  RefBox->cmdGo2Verse->OnClick = [this](TObject* sender) { cmdGo2VerseClick(sender); };
  // The open suggestions stay under the box when the window moves.
  HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    next(msg);
    if (msg.Msg == WM_MOVE && RefBox) RefBox->WMMove();
  });
  InstallUpdateHandling();

  stBar = new TCbxStatusBar(this);
  stBar->SetName("stBar");
  stBar->SetParent(this);
  // Below the bottom dock and the views it takes.
  stBar->SendToBack();
  // Bottom-aligned children stack from the edge in child order: the bottom
  // dock comes after the status bar, so that panes dock above it.
  mdckBottom->SetParent(nullptr);
  mdckBottom->SetParent(this);
  // The hint line takes what the two fixed panels leave.
  const auto addPanel = [this](int size, int stretchPriority, TTextTruncation truncation) {
    TCbxStatusPanel* panel = stBar->Panels()->Add();
    panel->SetSize(size);
    panel->SetStretchPriority(stretchPriority);
    panel->SetTextTruncation(truncation);
  };
  addPanel(50, 100, ttEndEllipsis);
  addPanel(115, 0, ttNone);
  addPanel(150, 0, ttEndEllipsis);

  pnlBibleMain = new TPanel(this);
  pnlBibleMain->SetName("pnlBibleMain");
  pnlBibleMain->SetParent(this);
  pnlBibleMain->SetAlign(alClient);
  pnlBibleMain->SetBevelOuter(bvNone);
  pnlBibleMain->SetCaption("");

  Application->OnShortCut = [this](TWMKey& msg, bool& handled) { ApplicationShortCut(msg, handled); };
  SharedPopup = new TCbxPopupMenu(this);
  SharedPopup->SetName("SharedPopup");
  // The bookmarks' toolbar stands at the left edge of the Bible area.
  dckBkm = new TCbxDock(this);
  dckBkm->SetName("dckBkm");
  dckBkm->SetPosition(dpLeft);
  dckBkm->SetParent(pnlBibleMain);
  Bookmarks = new TBookmarks(this, *this, actListMain, actAddBkm, dckBkm, SharedPopup);
  QuickSearch = new TQuickSearch(this, *this, mdckLeft, SharedPopup);

  const std::string language = LangManager ? LangManager->CurrentLang() : std::string("english");
  const std::string helpFile = HelpFileFor(ConfigReadString("help.file", "", ""), language);
  if (FileExists(helpFile)) Application->SetHelpFile(helpFile);
  actLXHelp->SetVisible(!Application->HelpFile().empty());

  BibleTree = new TBibleTreePane(this, *this, mdckLeft);
  BibleTree->SetName("BibleTreePane");
  BibleTree->bTree->OnKeyDown = [this](TObject* sender, WORD& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
  BibleTree->ApplySettings(FPaneSettings);
  BibleTree->bTree->SetShowGreekAbbrevForChapters(language == "greek");
  actShowHideDockCaptions->SetChecked(FPaneSettings.DockCaptions);
  QuickSearch->ResultLimit = FPaneSettings.MaxSearchResults;
  QuickSearch->BookNameForm = FPaneSettings.SearchListFullBookNames ? 1 : 3;
  QuickSearch->ShowIcons = FPaneSettings.SearchListIcons;
  InstallDockLimits();
  for (TCbxDockablePanel* panel : {BibleTree->dckPnlBibleTree, QuickSearch->dckPnlSearch})
    panel->OnDockChanged = [this](TObject* sender) { GeneralDockChanged(sender); };
  QuickSearch->SetImages(BibleTree->imgListBTree);
  UserFormatting = new TUserFormatting(this, *this, actListMain, actFmtToggle, dckTop, FPaneSettings.FormatColors);
  if (VolumeManager && VolumeManager->ModuleCount() > 0) {
    FDefaultVolume = VolumeManager->FindVolume(ConfigReadString("vol.default", "", ""));
    // The default is one the views show.
    if (!FDefaultVolume || (VolumeManager->VisibleCount() > 0 && !VolumeManager->IsVisible(FDefaultVolume)))
      FDefaultVolume = ViewModules().front();
  }
  FCurrentVolume = FDefaultVolume;
  FCurrentRef.Verse = 1;

  MainView = new TfmBibleView(this);
  MainView->SetName("MainBibleView");
  MainView->SetParent(pnlBibleMain);
  MainView->SetAlign(alClient);
  MainView->SetTabStop(false);
  MainView->SetModules(ViewModules(), FDefaultVolume, this);
  FViews = {MainView};

  // The extra views these name are made by the views' own code; the main
  // view is wired and reads its settings here.
  if (stored) FExtraViewsWanted = ExtraViewDockNames(*stored);
  // The main view is the active one until the settings name another.
  FActiveView = MainView;
  WireBibleView(MainView);
  for (const std::string& name : FExtraViewsWanted) {
    try {
      CreateBibleViewDock(name, false);
    } catch (const std::exception&) {
      // A view that cannot be made is left out; the others come.
    }
  }
  for (TfmBibleView* view : FViews) {
    if (stored) {
      try {
        view->ReadSettings(*stored, view == MainView ? "general" : "tlbx." + view->Name());
      } catch (const std::exception&) {
        // Unreadable view settings: the view shows its default module's start.
        view->ShowModuleVerse(1, FDefaultVolume);
      }
    } else {
      view->ShowModuleVerse(1, FDefaultVolume);
    }
  }
  FActiveViewName = stored ? stored->ReadString("general", "active.bible.view", "MainBibleView") : "MainBibleView";
  // The view named is activated, the main view too: its look, and the keys
  // in its text (or its verse list) once the window shows. Only a name of no
  // view leaves the main view active without activating it.
  FActiveView = nullptr;
  for (TfmBibleView* view : FViews)
    if (view->Name() == FActiveViewName) FActiveView = view;
  if (FActiveView) {
    FActiveView->SetActive(true);
  } else {
    FActiveView = MainView;
    FActiveViewName = MainView->Name();
  }

  ReadWindowPlacement(stored);

  const bool readOnly = ui::NotesDatabaseIsReadOnly();
  // A store standing in for a file that could not be opened was told with
  // its reason already.
  if (readOnly && !ui::NotesDatabaseIsStandIn())
    Application->MessageBox(LangMessage("rc_msg_readonly_body"), LangMessage("rc_msg_readonly_title"),
                            MB_OK | MB_ICONINFORMATION);
  actCompactDB->SetEnabled(!readOnly);

  Application->OnHint = [this](TObject* sender) { ApplicationHint(sender); };
  polTr = new TbsLangTranslator(this);
  polTr->SetName("polTr");
  polTr->AfterTranslate = [this](TObject* sender) { polTrAfterTranslate(sender); };
  polTr->SetManager(LangManager);
  polTr->Translate();

  BuildLanguageMenu();
  BuildBibleInfoMenu();
  CreateTrayIcon(ui::StartMinimized);
  if (ConfigReadBool("grkeyb", "", false)) LoadKeyboardLayoutA("00000408", KLF_ACTIVATE);

  NotesPane = new TNotesPane(*this);
  NotesPane->MenuImages = BibleTree->imgListBTree;
  CategoriesPane = new TCategoriesPane(*this, NotesPane);
  NotesPane->Categories = CategoriesPane;
  // The stored size, before a dock change of the notes panel sizes the roll-out.
  const int categoriesState = FPaneSettings.CategoriesState;
  InstallNotesDockHandling();
  // Every pane is built now: their panels take the captions setting.
  actShowHideDockCaptionsExecute(actShowHideDockCaptions);
  tlbxApp = CreateAppToolbar(*this);
  new TToolbarsMenu(*this);
  EnableAlign();
  // A damaged layout file is kept to what the docks can take; nothing in
  // it may stop the window from opening.
  if (stored) {
    try {
      ReadReaderDockLayout(this, *stored);
    } catch (const std::exception&) {
    }
    NotesPane->LayoutApplied();
  }
  // Once the notes panel is in its place: the roll-out's size is a width or a height by that place.
  CategoriesPane->ApplyState(categoriesState);
  MaximizedPanes = new TMaximizedPanes(this);
  Layouts = new TLayouts(this, mnuLayout);
  ShowViewTitle();
  // The views have their final sizes now.
  for (TfmBibleView* view : FViews) view->PlaceMarkersBeforeWindow();
}

TMainReaderForm::~TMainReaderForm() {
  UninstallNotesDockHandling();
  UninstallUpdateHandling();
  Application->OnHint = nullptr;
  Application->OnShortCut = nullptr;
}

TAction* TMainReaderForm::NewAction(const std::string& name, const std::string& caption, TShortCut shortCut,
                                    const TNotifyEvent& onExecute) {
  auto* action = new TAction(this);
  action->SetName(name);
  action->SetCaption(caption);
  action->SetShortCut(shortCut);
  action->SetActionList(actListMain);
  action->OnExecute = onExecute ? onExecute : TNotifyEvent([](TObject*) {});
  return action;
}

void TMainReaderForm::CreateActions() {
  actListMain = new TActionList(this);
  actListMain->SetName("actListMain");
  const TNotifyEvent none;
  actFile = NewAction("actFile", "&File", 0, [this](TObject* s) { actFileExecute(s); });
  actView = NewAction("actView", "&View", 0, [this](TObject* s) { actFileExecute(s); });
  actHelp = NewAction("actHelp", "&Help", 0, [this](TObject* s) { actFileExecute(s); });
  actOptions = NewAction("actOptions", "&Preferences...", 0, [this](TObject*) { ShowPreferences(*this, 0); });
  actExportNotes = NewAction("actExportNotes", "&Export notes...", 0, [](TObject*) {
    CreateExportNotesDialog()->ShowModal();
  });
  actWebUpdate = NewAction("actWebUpdate", "&Auto update...", 0, [this](TObject* s) { actWebUpdateExecute(s); });
  actExit = NewAction("actExit", "E&xit", 0, [this](TObject* s) { actExitExecute(s); });
  actLXHelp = NewAction("actLXHelp", "\"Lexaro\" Help", ShortCut(VK_F1, 0), [this](TObject* s) { actLXHelpExecute(s); });
  actInternetHelp =
      NewAction("actInternetHelp", "Help on the &Internet...", 0, [this](TObject* s) { actInternetHelpExecute(s); });
  actInternetBibles = NewAction("actInternetBibles", "Get more &Bible translations...", 0,
                                [this](TObject* s) { actInternetBiblesExecute(s); });
  actCompactDB = NewAction("actCompactDB", "&Compact notes file", 0, [this](TObject* s) { actCompactDBExecute(s); });
  actAbout = NewAction("actAbout", "&About...", 0, [this](TObject* s) { actAboutExecute(s); });
  actCopyVerses = NewAction("actCopyVerses", "&Copy verses...", ShortCut(VK_F5, 0), [this](TObject*) {
    TfrmCopyVerses* dialog = CreateCopyVersesDialog();
    dialog->Prepare(FCurrentRef.Verse, FCurrentVolume, ConfigIni(),
                    VolumeManager ? VolumeManager->VisibleVolumes() : std::vector<TVolume*>{});
    dialog->ShowModal();
  });
  actMaximizeBibleView = NewAction("actMaximizeBibleView", "Maximize Bible view", ShortCut(VK_F7, 0), none);
  actMaximizeNotes = NewAction("actMaximizeNotes", "Maximize notes", ShortCut(VK_F8, 0), none);
  actNewBibleView = NewAction("actNewBibleView", "&New Bible view", ShortCut('N', ssCtrl),
                              [this](TObject* s) { actNewBibleViewExecute(s); });
  actShowHideDockCaptions = NewAction("actShowHideDockCaptions", "Show/hide windows captions", ShortCut(VK_F12, ssCtrl),
                                      [this](TObject* s) { actShowHideDockCaptionsExecute(s); });
  actShowHideDockCaptions->SetAutoCheck(true);
  actFmtToggle = NewAction("actFmtToggle", "Formatting", ShortCut('F', ssCtrl), none);
  actAddBkm = NewAction("actAddBkm", "Add bookmark", ShortCut('B', ssCtrl), none);
  const auto paneCommand = [this](const char* name, const char* caption, int pane) {
    TAction* action = NewAction(name, caption, 0, [this, pane](TObject*) {
      ShowOrHideViewPane(pane);
      ViewPaneCommand(pane)->Update();
    });
    // The tick in the View menu and the pressed button on the Application bar
    // follow the pane however it came or went: its own close button, a layout,
    // a maximised pane. Asked again whenever the program is idle.
    action->OnUpdate = [this, pane](TObject*) { ViewPaneCommand(pane)->SetChecked(ViewPaneShown(pane)); };
    return action;
  };
  cmdViewBibleTree = paneCommand("cmdViewBibleTree", "Bible &tree\tF9", 0);
  cmdViewSearch = paneCommand("cmdViewSearch", "Quick &search\tF10", 1);
  cmdViewMainBibleView = paneCommand("cmdViewMainBibleView", "&Main Bible view\tF11", 2);
  cmdViewNotes = paneCommand("cmdViewNotes", "&Notes\tF12", 3);
}

TCbxItem* TMainReaderForm::NewMenuItem(TCbCustomItem* parent, TAction* action) {
  auto* item = new TCbxItem(this);
  item->SetAction(action);
  parent->Add(item);
  return item;
}

void TMainReaderForm::CreateMenus() {
  tlbxMainMenu = new TCbxToolbar(this);
  tlbxMainMenu->SetName("tlbxMainMenu");
  tlbxMainMenu->SetText("Menu");
  // Built item by item: a short bar hides its last items first.
  tlbxMainMenu->SetChevronPriorityForNewItems(cbcpLowest);
  const auto submenu = [this](TCbCustomItem* parent, const char* name, const char* caption) {
    auto* item = new TCbxSubmenuItem(this);
    item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  };
  tlbxMainMenu->BeginUpdate();
  mnuFile = submenu(tlbxMainMenu->Items(), "mnuFile", "&File");
  NewMenuItem(mnuFile, actOptions);
  NewMenuItem(mnuFile, actExportNotes);
  NewMenuItem(mnuFile, actWebUpdate);
  mnuLangs = submenu(mnuFile, "mnuLangs", "&Language");
  mnuFile->Add(new TCbxSeparatorItem(this));
  NewMenuItem(mnuFile, actExit);
  mnuView = submenu(tlbxMainMenu->Items(), "mnuView", "&View");
  for (TAction* a : {cmdViewBibleTree, cmdViewSearch, cmdViewMainBibleView, cmdViewNotes}) NewMenuItem(mnuView, a);
  mnuView->Add(new TCbxSeparatorItem(this));
  for (TAction* a : {actMaximizeBibleView, actMaximizeNotes, actNewBibleView, actShowHideDockCaptions})
    NewMenuItem(mnuView, a);
  LookAndFeel = new TLookAndFeel(this, actListMain, mnuView, this);
  mnuLayout = submenu(tlbxMainMenu->Items(), "mnuLayout", "&Layout");
  mnuHelp = submenu(tlbxMainMenu->Items(), "mnuHelp", "&Help");
  NewMenuItem(mnuHelp, actLXHelp)->SetName("cmdLXHelp");
  NewMenuItem(mnuHelp, actInternetHelp)->SetName("cmdOnlineHelp");
  mnuCompactDB = NewMenuItem(mnuHelp, actCompactDB);
  mnuCompactDB->SetName("mnuCompactDB");
  mnuBibleInfo = submenu(mnuHelp, "mnuBibleInfo", "&Bible information");
  mnuBibleInfo->SetVisible(false);
  mnuHelp->Add(new TCbxSeparatorItem(this));
  NewMenuItem(mnuHelp, actAbout)->SetName("mnuAbout");
  tlbxMainMenu->EndUpdate();
  tlbxMainMenu->SetMenuBar(true);
  // A menu bar takes a whole row by default; the layouts put the verse box
  // beside it.
  tlbxMainMenu->SetFullSize(false);
  tlbxMainMenu->SetDockRow(0);
  tlbxMainMenu->SetDockPos(0);
  tlbxMainMenu->SetCurrentDock(dckTop);
}

void TMainReaderForm::BuildLanguageMenu() {
  mnuLangs->Clear();
  FLanguageItems.clear();
  if (!LangManager) return;
  int count = 0;
  try {
    count = LangManager->GetLangCount();
  } catch (const std::exception&) {
    return; // no localisation core: no languages to offer
  }
  const std::string current = LangManager->CurrentLang();
  for (int i = 0; i < count; ++i) {
    const std::string language = LangManager->GetLangName(i);
    std::string caption =
        Utils::ReadIniFileValue(LangManager->LangsDir() + language + ".lng", "_main_", "name", language);
    // Language files quote their values.
    if (caption.size() >= 2 && caption.front() == '\'' && caption.back() == '\'')
      caption = caption.substr(1, caption.size() - 2);
    auto* item = new TLanguageMenuItem(this);
    item->Language = language;
    item->SetCaption(caption);
    item->SetChecked(SameText(language, current));
    item->OnClick = [this](TObject* sender) { LanguageItemClick(sender); };
    mnuLangs->Add(item);
    FLanguageItems.push_back(item);
  }
}

void TMainReaderForm::BuildBibleInfoMenu() {
  if (!VolumeManager) return;
  const std::vector<TVolume*>& volumes = VolumeManager->Volumes();
  for (size_t n = 0; n < volumes.size(); ++n) {
    if (!volumes[n]->HasInfo()) continue;
    mnuBibleInfo->SetVisible(true);
    auto* item = new TCbxItem(this);
    item->SetCaptionW(EscapeAmpersands(volumes[n]->ShortTitleW()) + L"...");
    item->SetName("mnuBibleInfo" + std::to_string(n));
    item->SetHint(std::to_string(n));
    item->SetTag(reinterpret_cast<intptr_t>(volumes[n]));
    item->OnClick = [this](TObject* sender) { BibleInfoItemClick(sender); };
    mnuBibleInfo->Add(item);
  }
}

void TMainReaderForm::ReadWindowPlacement(TCustomIniFile* stored) {
  // Hand-edited or damaged values fall back to what the window has and are
  // kept within the screen, so the window always opens where it can be used.
  try {
    if (stored && stored->ReadInteger("general", "pos.ws", 0) == 2) {
      SetWindowState(wsMaximized);
      return;
    }
    SetWindowState(wsNormal);
    const TRect current{Left(), Top(), Left() + Width(), Top() + Height()};
    const int minWidth = Constraints()->MinWidth(), minHeight = Constraints()->MinHeight();
    const TRect fitted = stored ? ReadWindowBounds(*stored, current, Screen->WorkAreaRect(), minWidth, minHeight)
                                : FitWindowBounds(current, Screen->WorkAreaRect(), minWidth, minHeight);
    SetBounds(fitted.Left, fitted.Top, fitted.Width(), fitted.Height());
  } catch (const std::exception&) {
  }
}

void TMainReaderForm::WriteWindowPlacement(TCustomIniFile& ini) {
  TRect bounds{Left(), Top(), Left() + Width(), Top() + Height()};
  int ws = 0;
  if (HandleAllocated()) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (GetWindowPlacement(Handle(), &placement)) {
      const RECT& r = placement.rcNormalPosition;
      bounds = TRect{r.left, r.top, r.right, r.bottom};
      if (placement.showCmd == SW_SHOWMAXIMIZED) ws = 2;
    }
    if (IsIconic(Handle()) || Application->Minimized()) ws = 1;
    else if (IsZoomed(Handle())) ws = 2;
  } else if (WindowState() == wsMaximized) {
    ws = 2;
  }
  ini.WriteInteger("general", "pos.ws", ws);
  ini.WriteInteger("general", "pos.Left", bounds.Left);
  ini.WriteInteger("general", "pos.Top", bounds.Top);
  ini.WriteInteger("general", "pos.Width", bounds.Width());
  ini.WriteInteger("general", "pos.Height", bounds.Height());
}

bool TMainReaderForm::IsNotesEditorVisible() {
  return NotesPane && NotesPane->Editor && NotesPane->Editor->EditorVisible();
}

void TMainReaderForm::EditNotes(bool verseNotes) {
  if (NotesPane) (verseNotes ? NotesPane->actNotesEdit : NotesPane->actSubEdit)->Execute();
}

void TMainReaderForm::CopyNotesSelection() {
  if (NotesPane) NotesPane->CopySelection();
}

void TMainReaderForm::SelectAllNotes() {
  if (NotesPane) NotesPane->htmlNotes->SelectAll();
}

void TMainReaderForm::ScrollNotesPage() {
  if (NotesPane) NotesPane->ScrollPage();
}

void TMainReaderForm::ShowNotesIndex(bool verseNotes) {
  if (NotesPane) (verseNotes ? NotesPane->actNotesIndex : NotesPane->actSubIndex)->Execute();
}

void TMainReaderForm::SetActiveView(TfmBibleView* view) {
  if (!view || std::find(FViews.begin(), FViews.end(), view) == FViews.end()) return;
  if (FActiveView && FActiveView != view) FActiveView->SetActive(false);
  FActiveView = view;
  FActiveViewName = view->Name();
  view->SetActive(true);
}

void TMainReaderForm::SetCurrentVerse(int verse) { FCurrentRef.Verse = static_cast<int16_t>(verse); }

void TMainReaderForm::FormShow(TObject*) {
  FCreating = false;
  pnlBibleMain->SetVisible(ConfigReadBool("visible.main.bible.view", "", true));
  LookAndFeel->SelectByActionName(FPaneSettings.Theme);
  // The notes tab of the last session, with the subject it showed; the
  // "Verses" page is of the verse being read whichever tab is up.
  NotesPane->FollowVerse(FCurrentRef.Verse);
  if (FPaneSettings.NotesWhich > 0 && FPaneSettings.NotesWhich <= 3)
    NotesPane->RestoreTab(FPaneSettings.NotesWhich, FPaneSettings.NotesSid);
  else
    NotesPane->ShowNotesPage(FCurrentRef.Verse, true);
  MaximizedPanes->SetMaximizedView(FPaneSettings.MaximizedView);
  // The active view was activated while the window was hidden, when nothing
  // could take the keys: its text (or list) takes them now, in its final place.
  if (FActiveView) FActiveView->TakeKeys();
  SendMessageW(Handle(), WM_ACTIVATEAPP, TRUE, 0);
  StartBackgroundUpdateCheck();
  if (WindowState() != wsMinimized) SetForegroundWindow(Handle());
}

void TMainReaderForm::FormCloseQuery(TObject*, bool& canClose) {
  FCreating = true;
  canClose = false;
  TfmBibleView* const active = FActiveView;
  // A note, footnote or subject text still being written is asked about as
  // its own window asks; Cancel there keeps the program open.
  if ((NotesPane && NotesPane->Editor && !NotesPane->Editor->CloseEditor()) || !QueryLeaveVerseLists()) {
    FCreating = false;
    return;
  }
  canClose = true;
  SetActiveView(active);
  // A category title still being typed is stored as typed.
  if (CategoriesPane) CategoriesPane->EndTitleEdit();
  Hide();
  TIniFile* ini = ConfigIni();
  if (!ini) return;
  try {
    ini->WriteInteger("general", "current.verse", MainView->CurrentRef().Verse);
    ini->WriteString("general", "current.volume",
                     MainView->ViewType() == vtSingle && MainView->ActiveVolume() ? MainView->ActiveVolume()->Id()
                                                                                 : std::string());
    WriteWindowPlacement(*ini);
    if (BibleTree) BibleTree->StoreSettings(FPaneSettings);
    if (const std::string theme = LookAndFeel->CheckedActionName(); !theme.empty()) FPaneSettings.Theme = theme;
    // Set once the window was shown: until then the stored states stand.
    if (MaximizedPanes->Applied()) {
      FPaneSettings.NotesWhich = NotesPane->Mode();
      FPaneSettings.NotesSid = NotesPane->ShownSubjectId();
      FPaneSettings.MaximizedView = MaximizedPanes->MaximizedView();
      MaximizedPanes->SetMaximizedView("none");
    }
    WritePaneSettings(*ini, FPaneSettings);
    WriteDocksAndViews(*ini);
    ini->WriteString("general", "active.bible.view", FActiveViewName);
    ini->WriteBool("general", "visible.main.bible.view", pnlBibleMain->Visible());
  } catch (const std::exception&) {
    // A settings file that cannot be written must not keep the program open.
  }
}

namespace {

void StagedWriteInt(const std::string& window, const std::string& key, int value, void* data) {
  static_cast<TCustomIniFile*>(data)->WriteInteger("tlbx." + window, key, value);
}

void StagedWriteString(const std::string& window, const std::string& key, const std::string& value, void* data) {
  static_cast<TCustomIniFile*>(data)->WriteString("tlbx." + window, key, value);
}

} // namespace

void TMainReaderForm::WriteDocksAndViews(TIniFile& ini) {
  // The system's profile functions write the whole file again for every
  // key: the docks' and the extra views' keys, some thirty a view, one by
  // one took seconds for a few dozen views and grew with the square of their
  // number. They are gathered here and written a section at a time, each
  // section whole (every key in them is the program's own); the main view's
  // go into [general] key by key, beside the other settings there.
  TMemIniFile staged("");
  TCbLayoutWriteAccess access;
  access.WriteInt = StagedWriteInt;
  access.WriteString = StagedWriteString;
  access.Data = static_cast<TCustomIniFile*>(&staged);
  WriteDockLayout(this, access);
  for (TfmBibleView* view : FViews)
    if (view != MainView) view->WriteSettings(staged, "tlbx." + view->Name());
  MainView->WriteSettings(ini, "general");
  TStringList sections;
  staged.ReadSections(sections);
  for (int i = 0; i < sections.Count(); ++i) {
    TStringList values;
    staged.ReadSectionValues(sections.Strings(i), values);
    std::string block;
    for (int k = 0; k < values.Count(); ++k) block += values.Strings(k) + '\0';
    block += '\0';
    WritePrivateProfileSectionA(sections.Strings(i).c_str(), block.c_str(), ini.FileName().c_str());
  }
  // Reads after this see the file as written.
  ini.UpdateFile();
}

void TMainReaderForm::FormClose(TObject*, TCloseAction&) {
  try {
    if (RefBox && RefBox->Popup) RefBox->Popup->ClosePopup();
  } catch (...) {
    // The database is closed whatever the pop-up does.
  }
  // A transfer still running would report to windows that are going.
  if (frmAutoUpdate) frmAutoUpdate->WaitForTransfers();
  try {
    ui::CloseNotesDatabase();
  } catch (...) {
  }
}

TKeyContext TMainReaderForm::KeyContext() const {
  TKeyContext context;
  TWinControl* focused = ActiveControl();
  context.EditFocused = dynamic_cast<TCustomEdit*>(focused) || dynamic_cast<TCustomComboBox*>(focused);
  for (TWinControl* c = focused; c; c = c->Parent())
    if (dynamic_cast<TfmBibleView*>(c)) context.ViewTextFocused = true;
  context.ViewInListMode = FActiveView && FActiveView->ViewType() == vtVerseList;
  context.SearchListFocused = QuickSearch && QuickSearch->IsResultList(focused);
  if (NotesPane) {
    for (TWinControl* c = focused; c; c = c->Parent())
      if (c == NotesPane->htmlNotes) context.NotesFocused = true;
    context.NotesTab = NotesPane->Mode();
    context.NotesHasSelection = context.NotesFocused && !NotesPane->htmlNotes->SelText().empty();
  }
  return context;
}

void TMainReaderForm::FormKeyDown(TObject*, WORD& key, TShiftState shift) {
  MainFormKeyDown(key, shift, KeyContext(), *this);
}

void TMainReaderForm::ApplicationShortCut(TWMKey& msg, bool& handled) {
  const WORD key = static_cast<WORD>(msg.CharCode);
  TShiftState shift = 0;
  if (GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
  if (GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
  if (msg.KeyData & 0x20000000) shift |= ssAlt;
  if (!IsViewAltShortCut(key, shift, Active())) return;
  handled = true;
  WORD viewKey = key;
  PassKeyToView(viewKey, ssAlt);
}

std::wstring StatusHintText(const std::wstring& hint) {
  const std::wstring trimmed = Trim(hint);
  std::wstring text;
  for (size_t i = 0; i < trimmed.size(); ++i) {
    if (trimmed[i] == '\r' || trimmed[i] == '\n') {
      if (trimmed[i] == '\r' && i + 1 < trimmed.size() && trimmed[i + 1] == '\n') ++i;
      text += L" - ";
    } else {
      text += trimmed[i];
    }
  }
  return text;
}

void TMainReaderForm::ApplicationHint(TObject*) {
  const std::wstring text = StatusHintText(Application->HintW());
  if (text.empty() && VolumeManager && VolumeManager->ModuleCount() > 0) return;
  // A panel's caption takes "&" for an accelerator, which a hint never means.
  stBar->Panels()->Items(0)->SetCaptionW(EscapeAmpersands(text));
}

void TMainReaderForm::ShowViewTitle() {
  // The view the last run left active may be an extra one, activated
  // before this: the line names it, not the main view.
  TfmBibleView* active = FActiveView ? FActiveView : MainView;
  stBar->Panels()->Items(1)->SetCaption(LangMessage("rc_statusbar_active") + ": [" + ViewName(active) + "]");
}

void TMainReaderForm::polTrAfterTranslate(TObject*) {
  if (!VolumeManager) return;
  Application->CancelHint();
  RefBox->SetPlaceholder(LangMessage("rc_verse_ref_text"));
  for (TfmBibleView* view : FViews) view->RetranslateTabs();
}

void TMainReaderForm::FocusVerseRefBox() { RefBox->Focus(); }

void TMainReaderForm::cmdGo2VerseMouseDown() {
  BibleMenu->SetTag(1);
  BibleMenu->ClearRange();
  if (FViewType == vtSingle && FCurrentVolume) {
    if (FCurrentVolume->Kind() == mkOldTestament) BibleMenu->RangeToVerseIndex = 23145;
    else if (FCurrentVolume->Kind() == mkNewTestament) BibleMenu->RangeFromVerseIndex = 23146;
  }
  BibleMenu->OnVerseClick = [this](TObject* sender, int16_t book, int16_t chapter, int16_t verse) {
    BibleMenuVerseClick(sender, book, chapter, verse);
  };
}

void TMainReaderForm::cmdGo2VerseClick(TObject*) {
  if (!BibleMenu) BibleMenu = new TBibleMenu(this);
  cmdGo2VerseMouseDown();
  // Under the box's toolbar, at its left.
  const TPoint at = RefBox->txtRef->ClientToScreen(TPoint{0, RefBox->txtRef->Height()});
  BibleMenu->Popup(at.X, at.Y);
}

void TMainReaderForm::BibleMenuVerseClick(TObject*, int16_t book, int16_t chapter, int16_t verse) {
  const int index = GlobalUtils::VerseIndex(book, chapter, verse);
  if (index > 0 && FActiveView) FActiveView->ShowVerseIndex(index);
}

void TMainReaderForm::ShowSearchHit(const TVsRef& ref, TVolume* module) {
  if (FActiveView) FActiveView->ShowModuleRef(ref, module, false);
}

bool TMainReaderForm::ActiveViewShowsModule(TVolume* module) {
  return FActiveView && FActiveView->ViewType() == vtSingle && FActiveView->ActiveVolume() == module;
}

void TMainReaderForm::FormatRefreshViews(TfmBibleView& active) {
  for (TfmBibleView* view : FViews) {
    if (view == &active) view->RefreshPage();
    else view->RefreshIfSameChapter(active);
  }
}

void TMainReaderForm::GoToBookmarkVerse(int verse) {
  if (FActiveView) FActiveView->ShowVerseIndex(verse);
}

void TMainReaderForm::ShowVerseFromRefBox(int verse) {
  if (FActiveView) FActiveView->ShowVerseIndex(verse);
}

void TMainReaderForm::FocusActiveViewText() {
  if (FActiveView && FActiveView->html && FActiveView->html->CanFocus()) FActiveView->html->SetFocus();
}

void TMainReaderForm::LanguageItemClick(TObject* sender) {
  auto* clicked = dynamic_cast<TLanguageMenuItem*>(sender);
  if (!clicked || !LangManager) return;
  // A file gone (or renamed) since the menu was made would leave the
  // program without a single text, and so every later start: the language
  // stays, the reader is told why, and the menu no longer offers it.
  const std::string file = LangManager->LangsDir() + clicked->Language + ".lng";
  if (!FileExists(file)) {
    std::string text = LangMessage("rc_msg_lang_file_missing");
    try {
      text = Format(text, {file});
    } catch (const std::exception&) {
      text += " " + file; // a translation that is no pattern for one name
    }
    Application->MessageBox(text, LangMessage("rc_app_message_title"), MB_OK | MB_ICONWARNING);
    clicked->SetVisible(false);
    return;
  }
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  try {
    for (TLanguageMenuItem* item : FLanguageItems) item->SetChecked(false);
    LangManager->SetCurrentLang(clicked->Language);
    clicked->SetChecked(true);
    if (TIniFile* ini = ConfigIni()) ini->WriteString("general", "lang", LangManager->CurrentLang());
    LoadBookNames();
    if (BibleTree) {
      BibleTree->bTree->SetShowGreekAbbrevForChapters(LangManager->CurrentLang() == "greek");
      BibleTree->bTree->Rebuild(BibleTree->bTree->Testament(), true);
    }
    const std::string helpFile = HelpFileFor("", LangManager->CurrentLang());
    Application->SetHelpFile(FileExists(helpFile) ? helpFile : std::string());
    actLXHelp->SetVisible(!Application->HelpFile().empty());
  } catch (...) {
    Screen->SetCursor(saved);
    throw;
  }
  Screen->SetCursor(saved);
}

void TMainReaderForm::actExitExecute(TObject*) { Close(); }

void TMainReaderForm::actCompactDBExecute(TObject*) {
  if (ui::NotesDatabaseIsReadOnly()) return;
  const TCursor saved = Screen->Cursor();
  Screen->SetCursor(crHourGlass);
  TfrmWait* wait = frmWait();
  try {
    wait->Show();
    Application->ProcessMessages();
    ui::RepairAndCompactNotesDatabase();
  } catch (...) {
    wait->Hide();
    Screen->SetCursor(saved);
    throw;
  }
  wait->Hide();
  Screen->SetCursor(saved);
}


void TMainReaderForm::ActivateNextView() {
  if (FViews.empty()) return;
  auto at = std::find(FViews.begin(), FViews.end(), FActiveView);
  TfmBibleView* next = (at == FViews.end() || at + 1 == FViews.end()) ? FViews.front() : *(at + 1);
  if (next == FActiveView) return;
  SetActiveView(next);
}

void TMainReaderForm::CopyViewSelection() {
  if (FActiveView) FActiveView->CopySelection();
}

void TMainReaderForm::SelectAllView() {
  if (FActiveView) FActiveView->SelectAllText();
}

void TMainReaderForm::PassKeyToView(WORD& key, TShiftState shift) {
  if (FActiveView) FActiveView->HandleKey(key, shift);
}

void TMainReaderForm::ShowPlace() {
  const TVsRef& ref = FCurrentRef;
  // The place in short book names with the module: after a dash on a
  // single page, in parentheses beside a parallel one.
  std::wstring place = ref.Verse > 0 ? AnsiToWide(GlobalUtils::FormatVerseRef(ref.Verse, 3, 0)) : std::wstring();
  if (FCurrentVolume)
    place += FViewType == vtParallel ? L" (" + FCurrentVolume->ShortTitleW() + L")" : L"-" + FCurrentVolume->ShortTitleW();
  if (FViewType == vtVerseList) place = AnsiToWide("[" + LangMessage("rc_vl_list") + "]");
  stBar->Panels()->Items(2)->SetCaptionW(EscapeAmpersands(place));
  const std::wstring title = ViewTitleText(ref, FCurrentVolume, FViewType);
  if (!title.empty()) ShowViewTitle(title, FActiveView);
}

std::wstring TMainReaderForm::ViewTitleText(const TVsRef& ref, TVolume* module, TViewType viewType) {
  const std::string verse = ref.Verse > 0 ? GlobalUtils::FormatVerseRef(ref.Verse, 1, 0) : std::string();
  if (viewType == vtVerseList) return AnsiToWide(LangMessage("rc_vl_list"));
  if (viewType == vtParallel) return AnsiToWide(verse + " (" + LangMessage("rc_tab_volumes_parallel") + ")");
  if (module) return AnsiToWide(verse + "-") + module->ShortTitleW();
  return std::wstring();
}

void TMainReaderForm::ViewChanged(TObject* sender, const TVsRef& ref, TVolume* volume, TViewType viewType) {
  if (sender != FActiveView) {
    // The window's place, tree and notes follow the active view only; any
    // other view's caption names its own page, even before it was active.
    auto* view = dynamic_cast<TfmBibleView*>(sender);
    const std::wstring title = ViewTitleText(ref, volume, viewType);
    if (view && !title.empty()) ShowViewTitle(title, view);
    return;
  }
  FCurrentRef = ref;
  FViewType = viewType;
  if (viewType == vtSingle && volume) FCurrentVolume = volume;
  ShowPlace();
  actFmtToggle->SetEnabled(viewType != vtVerseList);
  actFmtToggle->SetChecked(viewType != vtVerseList && FActiveView && FActiveView->ShowUserFormatting());
  if (UserFormatting) UserFormatting->actFmtToggleExecute(nullptr);
  // The tree shows the books of the module on a single page, else all.
  if (BibleTree) {
    int kind = 2;
    if (viewType == vtSingle && volume)
      kind = volume->Kind() == mkOldTestament ? 0 : volume->Kind() == mkNewTestament ? 1 : 2;
    BibleTree->bTree->Rebuild(kind, false);
  }
  if (NotesPane && viewType != vtVerseList && ref.Verse > 0) {
    if (NotesPane->Mode() == 0) NotesPane->ShowNotesPage(ref.Verse, false);
    else NotesPane->FollowVerse(ref.Verse);
  }
}

TAction* TMainReaderForm::ViewPaneCommand(int pane) const {
  TAction* const commands[] = {cmdViewBibleTree, cmdViewSearch, cmdViewMainBibleView, cmdViewNotes};
  return pane >= 0 && pane < 4 ? commands[pane] : nullptr;
}

bool TMainReaderForm::ViewPaneShown(int pane) const {
  switch (pane) {
  case 0: return BibleTree && BibleTree->dckPnlBibleTree->Visible();
  case 1: return QuickSearch && QuickSearch->dckPnlSearch->Visible();
  case 2: return pnlBibleMain && pnlBibleMain->Visible();
  // Maximised, the notes leave their panel, which is hidden, and fill the window.
  case 3:
    return NotesPane && (NotesPane->dckpnlNotes->Visible() ||
                         (MaximizedPanes && MaximizedPanes->NotesMaximized() && NotesPane->pnlNotes->Visible()));
  default: return false;
  }
}

// A pane's key clicks its command, as the menu item and the bar's button do.
void TMainReaderForm::ToggleViewPane(int pane) {
  if (TAction* command = ViewPaneCommand(pane)) command->Execute();
}

void TMainReaderForm::ShowOrHideViewPane(int pane) {
  // The command does what its tick says, whatever the window's state: a
  // shown pane is hidden, a hidden one shown. A maximised pane is restored
  // first: showing a pane beside it, or hiding it, ends the maximising.
  const bool shown = ViewPaneShown(pane);
  if (MaximizedPanes) MaximizedPanes->RestoreForPaneCommand();
  if (pane == 0 && BibleTree) BibleTree->dckPnlBibleTree->SetVisible(!shown);
  if (pane == 1 && QuickSearch && ViewPaneShown(1) == shown) QuickSearch->TogglePanel();
  if (pane == 2) pnlBibleMain->SetVisible(!shown);
  if (pane == 3 && NotesPane) NotesPane->dckpnlNotes->SetVisible(!shown);
}

// ---- Help commands and window captions ----

void TMainReaderForm::actLXHelpExecute(TObject*) {
  // At its contents, through the application's help.
  Application->HelpCommand(HELP_CONTENTS, 0);
}

void TMainReaderForm::actInternetHelpExecute(TObject*) {
  ShellOpen(MakerPageFor("/app/onlinehelp/", LangManager ? LangManager->CurrentLang() : std::string("english")));
}

void TMainReaderForm::actInternetBiblesExecute(TObject*) {
  ShellOpen(MakerPageFor("/app/getbibles/", LangManager ? LangManager->CurrentLang() : std::string("english")));
}

void TMainReaderForm::actAboutExecute(TObject*) { frmSplash()->ShowModal(); }

void TMainReaderForm::actShowHideDockCaptionsExecute(TObject*) {
  const bool shown = actShowHideDockCaptions->Checked();
  const auto apply = [shown](TWinControl* control) {
    auto* panel = dynamic_cast<TCbxDockablePanel*>(control);
    if (!panel) return;
    panel->SetShowCaptionWhenDocked(shown);
    if (panel->HandleAllocated()) RedrawWindow(panel->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
  };
  for (TfmBibleView* view : FViews) apply(view->Parent());
  if (BibleTree) apply(BibleTree->dckPnlBibleTree);
  // Panes built elsewhere (the notes pane among them) hang their panels on the form.
  for (int i = 0; i < ComponentCount(); ++i) apply(dynamic_cast<TWinControl*>(Components(i)));
  FPaneSettings.DockCaptions = shown;
}
