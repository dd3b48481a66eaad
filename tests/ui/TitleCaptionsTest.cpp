// Every caption, menu item and tab that shows a title the reader gave (a
// module's title, a subject's, a layout's) shows it as typed: each "&" as an
// "&" that takes no accelerator, and every letter of any script.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "commandbars/CbItem.h"
#include "core/lang/CoreLang.h"
#include "core/modules/Volume.h"
#include "core/modules/VolumeManager.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/TabControls.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"
#include "themes/CbxStatusBar.h"
#include "themes/CbxTheme.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/VerseList.h"
#include "ui/dialogs/SelectVerse.h"
#include "ui/mainwindow/Layouts.h"
#include "ui/mainwindow/MainForm.h"
#include "ui/notes/NotesPane.h"
#include "ui/notes/SubjectStore.h"

namespace titlecaptions {

// "&", "<" and ">", Greek with its breathing and pointed Hebrew.
const std::wstring Title = L"\u1F10\u03BD a<b & c>d \u05D1\u05BC\u05B0";

// What a caption shows by the system's rule: "&&" is one "&"; a single "&"
// is not shown and makes the next character the accelerator.
struct TShown {
  std::wstring Text;
  int Accelerators = 0;
};
TShown Shown(const std::wstring& caption) {
  TShown shown;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] != L'&') {
      shown.Text += caption[i];
    } else if (i + 1 < caption.size() && caption[i + 1] == L'&') {
      shown.Text += L'&';
      ++i;
    } else {
      ++shown.Accelerators;
    }
  }
  return shown;
}

// A caption as the theme draws it on a bar or in a menu.
std::vector<TColor> Drawn(const std::wstring& caption, UINT format, bool menu) {
  constexpr int width = 420, height = 24;
  TBitmap b(width, height, pf32bit);
  b.Canvas()->Brush()->SetColor(clWhite);
  b.Canvas()->FillRect(TRect{0, 0, width, height});
  b.Canvas()->Font()->SetName("Tahoma");
  b.Canvas()->Font()->SetSize(8);
  b.Canvas()->Font()->SetColor(clBlack);
  TCbxItemInfo info;
  info.ViewType = menu ? CBX_VT_POPUP : CBX_VT_TOOLBAR;
  info.ItemOptions = menu ? CBX_IO_APPACTIVE : CBX_IO_TOOLBARSTYLE | CBX_IO_APPACTIVE;
  info.Enabled = true;
  CurrentTheme->DrawCaptionText(*b.Canvas(), TRect{4, 0, width - 4, height}, info, caption,
                                DT_SINGLELINE | DT_VCENTER | DT_LEFT | format, false);
  GdiFlush();
  std::vector<TColor> pixels;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<TColor>(GetPixel(b.Canvas()->Handle(), x, y)));
  return pixels;
}

TCbCustomItem* ChildCaptioned(TCbCustomItem* parent, const std::string& key) {
  const std::wstring caption = AnsiToWide(LangMessage(key));
  for (int i = 0; i < parent->Count(); ++i)
    if (parent->Items(i)->CaptionW() == caption) return parent->Items(i);
  return nullptr;
}

class TitleCaptions : public TReaderWindowTest {};

TEST_F(TitleCaptions, EveryCaptionShowingAReadersTitleShowsItAsTyped) {
  Start("");
  // The module's title as the reader gave it, read as the program starts.
  {
    TIniFile ini(FProgram.File("config.ini"));
    ini.WriteStringW("bible:gen", "short.title", Title);
  }
  testmodules::TModuleLayout layout;
  layout.Info = {L"about=About it"};
  WithModule(layout);
  ASSERT_NE(WithKjv(), nullptr);
  TVolume* module = nullptr;
  for (TVolume* v : VolumeManager->Volumes())
    if (v->Id() == "gen") module = v;
  ASSERT_NE(module, nullptr);
  ASSERT_EQ(module->ShortTitleW(), Title);
  TVolume* kjv = VolumeManager->Volumes().front() == module ? VolumeManager->Volumes().back()
                                                            : VolumeManager->Volumes().front();
  OpenNotes();
  TMainReaderForm* form = NewForm();
  TfmBibleView* view = form->MainView;

  struct TRow {
    std::string Place;
    std::wstring Caption;
    bool WholeTitle; // the caption is the title and plain words around it, no accelerator of its own
    bool Menu;       // drawn in a menu, else on a bar
  };
  std::vector<TRow> rows;
  const auto add = [&rows](const std::string& place, TCbCustomItem* item, bool whole, bool menu) {
    rows.push_back({place, item ? item->CaptionW() : L"<no item>", whole, menu});
  };

  // The module's tab and the tab's menu.
  TCbCustomItem* tab = view->ModuleTab(module);
  add("module tab", tab, true, false);
  auto* tabMenu = new TCbxPopupMenu(form);
  view->FillTabMenu(tabMenu->Items(), tab);
  ASSERT_GE(tabMenu->Items()->Count(), 4);
  add("tab menu: options for", tabMenu->Items()->Items(0), false, true);
  add("tab menu: make the default", tabMenu->Items()->Items(1), false, true);
  add("tab menu: about", tabMenu->Items()->Items(3), false, true);

  // The information menu of the main window.
  TCbCustomItem* info = nullptr;
  for (int i = 0; i < form->mnuBibleInfo->Count(); ++i)
    if (reinterpret_cast<TVolume*>(form->mnuBibleInfo->Items(i)->Tag()) == module) info = form->mnuBibleInfo->Items(i);
  add("information menu", info, true, true);

  // The view's history and the status bar's place.
  view->ShowModuleVerse(1, module);
  add("status bar: place", nullptr, true, false);
  rows.back().Caption = form->stBar->Panels()->Items(2)->CaptionW();
  view->ShowModuleVerse(40, kjv);
  TCbCustomItem* back = nullptr;
  for (int i = 0; i < view->tlbxBible->Items()->Count(); ++i)
    if (view->tlbxBible->Items()->Items(i)->Name() == "cmdBibleHistoryBack") back = view->tlbxBible->Items()->Items(i);
  ASSERT_NE(back, nullptr);
  back->OnPopup(back, false);
  ASSERT_GE(back->Count(), 1);
  add("view history", back->Items(0), true, true);

  // The verse list's row menu, on a row of the other module.
  view->AddToVerseList({5}, kjv);
  auto* rowMenu = dynamic_cast<TCbxPopupMenu*>(view->VerseList()->BuildVerseMenu(0));
  ASSERT_NE(rowMenu, nullptr);
  for (const char* key : {"rc_vl_mnu_view", "rc_vl_mnu_change_bible", "rc_vl_mnu_change_bible_all"}) {
    TCbCustomItem* submenu = ChildCaptioned(rowMenu->Items(), key);
    ASSERT_NE(submenu, nullptr) << key;
    TCbCustomItem* item = nullptr;
    for (int i = 0; i < submenu->Count(); ++i)
      if (Shown(submenu->Items(i)->CaptionW()).Text != kjv->ShortTitleW()) item = submenu->Items(i);
    add(std::string("verse list: ") + key, item, true, true);
    // The question before every row changes names the module whole.
    if (std::string(key) == "rc_vl_mnu_change_bible_all" && item) {
      Boxes.clear();
      item->Click();
      ASSERT_EQ(Boxes.size(), 1u);
      EXPECT_NE(Boxes[0].Text.find(WideToUtf8(Title)), std::string::npos) << Boxes[0].Text;
    }
  }

  // A subject in the notes pane's history.
  const int subject = ui::AddSubject(Title, 'G');
  const int other = ui::AddSubject(L"Other", 'G');
  form->Show();
  PumpMessages();
  form->NotesPane->tabSubWChange(1);
  form->NotesPane->SelectSubject(subject, 'G');
  form->NotesPane->SelectSubject(other, 'G');
  form->NotesPane->cmdNotesHistoryBackPopup(form->NotesPane->cmdSubHistoryBack);
  ASSERT_GE(form->NotesPane->cmdSubHistoryBack->Count(), 1);
  add("notes history", form->NotesPane->cmdSubHistoryBack->Items(0), true, true);

  // A layout: its item, the save menu's item that replaces it, the delete
  // menu's item, and the status bar's hint while the replacing item is chosen.
  TLayouts& layouts = *form->Layouts;
  std::wstring typed = Title;
  bool accept = true;
  layouts.txtLtSaveAcceptText(layouts.txtLtSave, typed, accept);
  ASSERT_TRUE(accept);
  ASSERT_EQ(layouts.UserLayoutItems().size(), 1u);
  add("layout menu", layouts.UserLayoutItems()[0], true, true);
  layouts.cmdSaveCurrentLayoutPopup(layouts.cmdSaveCurrentLayout, false);
  ASSERT_EQ(layouts.cmdSaveCurrentLayout->Count(), 5);
  TCbCustomItem* replace = layouts.cmdSaveCurrentLayout->Items(4);
  add("layout save: replace", replace, true, true);
  layouts.cmdDeleteLayoutPopup(layouts.cmdDeleteLayout, false);
  ASSERT_EQ(layouts.cmdDeleteLayout->Count(), 1);
  add("layout delete", layouts.cmdDeleteLayout->Items(0), true, true);
  Application->SetHintText(replace->HintW());
  add("status bar: hint", nullptr, true, false);
  rows.back().Caption = form->stBar->Panels()->Items(0)->CaptionW();

  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Place + ": " + WideToUtf8(row.Caption));
    const TShown shown = Shown(row.Caption);
    EXPECT_NE(shown.Text.find(Title), std::wstring::npos) << "shows " << WideToUtf8(shown.Text);
    if (!row.WholeTitle) continue;
    EXPECT_EQ(shown.Accelerators, 0);
    // Drawn, it is the plain text: an "&" and no underline.
    EXPECT_TRUE(Drawn(row.Caption, 0, row.Menu) == Drawn(shown.Text, DT_NOPREFIX, row.Menu)) << "drawn otherwise";
  }

  // The system's tabs of the verse picker, by the same rule.
  auto* picker = new TFrmSelectVerse(form);
  picker->Modules = [] { return VolumeManager->Volumes(); };
  picker->DefaultModule = [kjv] { return kjv; };
  picker->Reset();
  bool listed = false;
  for (int i = 0; i < picker->tab->Tabs()->Count(); ++i) {
    const TShown shown = Shown(picker->tab->Tabs()->GetW(i));
    if (shown.Text == Title) listed = shown.Accelerators == 0;
  }
  EXPECT_TRUE(listed) << "the picker's tab of the module";
}

} // namespace titlecaptions
