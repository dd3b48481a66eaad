// The module tab bar of a Bible view: its tabs, the Alt keys and clicks that
// go through them, the bar's menu, the tab and bar colours, and the default
// module's underline.
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Unicode.h"
#include "tests/ui/BibleViewTesting.h"
#include "tests/ui/ReaderWindowTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"
#include "ui/bibleview/ModuleTabs.h"

using namespace bibleviewtest;

namespace {

struct TTabView {
  std::string Caption;
  int Kind;
  TVolume* Module;
};

std::vector<TTabView> Tabs(TfmBibleView& view) {
  std::vector<TTabView> tabs;
  for (int i = 1; i < view.tlbxBibles->Items()->Count(); ++i) {
    TCbCustomItem* item = view.tlbxBibles->Items()->Items(i);
    const TTlbxTabData* data = TfmBibleView::TabData(item);
    tabs.push_back({item->Caption(), data ? data->Kind : 0, data ? data->Module : nullptr});
  }
  return tabs;
}

// The index of the ticked tab item (the options drop-down is item 0); -1 none.
int TickedTab(TfmBibleView& view) {
  int ticked = -1;
  for (int i = 1; i < view.tlbxBibles->Items()->Count(); ++i)
    if (view.tlbxBibles->Items()->Items(i)->Checked()) {
      EXPECT_EQ(-1, ticked) << "two tabs ticked";
      ticked = i;
    }
  return ticked;
}

void PressAlt(TfmBibleView& view, WORD key) {
  WORD k = key;
  view.HandleKey(k, ssAlt);
  EXPECT_EQ(0, k) << "Alt+" << static_cast<char>(key) << " is the view's";
}

bool Underlined(TCbCustomItem* item) {
  return static_cast<TCbxItem*>(item)->FontSettings()->Underline() == tsTrue;
}

// Module fields the tests change, put back for the next test.
class TModuleRestore {
public:
  explicit TModuleRestore(std::vector<TVolume*> modules) : FModules(std::move(modules)) {
    for (TVolume* m : FModules) FSaved.push_back({m->ShortTitle, m->ColorIndex});
  }
  ~TModuleRestore() {
    for (size_t i = 0; i < FModules.size(); ++i) {
      FModules[i]->ShortTitle = FSaved[i].first;
      FModules[i]->ColorIndex = FSaved[i].second;
    }
  }

private:
  std::vector<TVolume*> FModules;
  std::vector<std::pair<std::string, int>> FSaved;
};

} // namespace

TEST_F(TBibleViewTest, TabsStandForTheModulesThenTheParallelAndListPages) {
  TModuleRestore restore({Alpha, Beta});
  const std::string parallel = LangMessage("rc_tab_volumes_parallel"), list = LangMessage("rc_tab_volumes_list");
  auto* first = View->tlbxBibles->Items()->Items(0);
  EXPECT_EQ(View->cbitemTabContext, first) << "the options drop-down comes first";
  const std::vector<TTabView> tabs = Tabs(*View);
  ASSERT_EQ(4u, tabs.size());
  EXPECT_EQ(Alpha->ShortTitle, tabs[0].Caption);
  EXPECT_EQ(Alpha, tabs[0].Module);
  EXPECT_EQ(Beta->ShortTitle, tabs[1].Caption);
  EXPECT_EQ(Beta, tabs[1].Module);
  EXPECT_EQ(parallel, tabs[2].Caption);
  EXPECT_EQ(2, tabs[2].Kind);
  EXPECT_EQ(list, tabs[3].Caption);
  EXPECT_EQ(3, tabs[3].Kind);
  TCbRootItem* items = View->tlbxBibles->Items();
  EXPECT_EQ(parallel + " (Alt+P)", items->Items(3)->Hint());
  EXPECT_EQ(list + " (Alt+L)", items->Items(4)->Hint());
  for (int i : {3, 4}) EXPECT_EQ(tsTrue, static_cast<TCbxItem*>(items->Items(i))->FontSettings()->Bold());
  // Only the default module's tab is underlined, and its hint says so.
  EXPECT_TRUE(Underlined(items->Items(1)));
  EXPECT_FALSE(Underlined(items->Items(2)));
  const std::string mark = "\r -[ " + LangMessage("rc_tab_hint_default") + " ]-";
  EXPECT_TRUE(items->Items(1)->Hint().ends_with(mark));
  EXPECT_FALSE(items->Items(2)->Hint().ends_with(mark));

  // A new module list rebuilds the bar; the tab of the page shown is ticked.
  View->ShowModuleVerse(Gen1_1, Beta);
  View->SetModules({Beta, Alpha, Beta}, Beta, nullptr);
  const std::vector<TTabView> again = Tabs(*View);
  ASSERT_EQ(5u, again.size());
  EXPECT_EQ(Beta, again[0].Module);
  EXPECT_EQ(Alpha, again[1].Module);
  EXPECT_EQ(1, TickedTab(*View));
  EXPECT_TRUE(Underlined(View->tlbxBibles->Items()->Items(1)));
  EXPECT_FALSE(Underlined(View->tlbxBibles->Items()->Items(2)));
}

TEST_F(TBibleViewTest, AltKeysAndClicksGoThroughTheTabs) {
  std::vector<TViewType> changes;
  View->ShowParallelRef(TVsRef{static_cast<int16_t>(Ps1_1 + 2)}, {Beta, Alpha}, false);
  View->ShowModuleVerse(Ps1_1 + 2, Alpha);
  View->OnViewChanged = [&](TObject*, const TVsRef&, TVolume*, TViewType type) { changes.push_back(type); };
  // Each step: the key (or 0: a click on tab item `Click`), then the page shown.
  struct TStep {
    WORD Key;
    int Click;
    TViewType Type;
    TVolume* Active;
    int Ticked;
    bool NewPage;
    bool Recorded = true; // a new page adds a history entry
  } const steps[] = {
      {'2', 0, vtSingle, Beta, 2, true},
      {'2', 0, vtSingle, Beta, 2, false},   // the module shown already
      {'P', 0, vtParallel, nullptr, 3, true},
      {'P', 0, vtParallel, nullptr, 3, false}, // the parallel page shown already
      {'1', 0, vtSingle, Alpha, 1, true},
      {'3', 0, vtSingle, Alpha, 1, false},  // two modules: item 3 is the parallel tab, not a module
      {'9', 0, vtSingle, Alpha, 1, false},
      {'L', 0, vtVerseList, nullptr, 4, true, false}, // the view's verse list: no history entry
      {'L', 0, vtVerseList, nullptr, 4, false},       // the list shown already
      {'1', 0, vtSingle, Alpha, 1, true, false},      // back to the page the history ends with
      {0, 2, vtSingle, Beta, 2, true},
      {0, 2, vtSingle, Beta, 2, false},
      {0, 3, vtParallel, nullptr, 3, true},
      {0, 1, vtSingle, Alpha, 1, true},
  };
  for (const TStep& s : steps) {
    const int history = View->HistoryCount();
    changes.clear();
    if (s.Key) PressAlt(*View, s.Key);
    else View->tlbxBibles->Items()->Items(s.Click)->Click();
    const std::string step = s.Key ? std::string("Alt+") + static_cast<char>(s.Key) : "click " + std::to_string(s.Click);
    EXPECT_EQ(s.Type, View->ViewType()) << step;
    EXPECT_EQ(s.Active, View->ActiveVolume()) << step;
    EXPECT_EQ(s.Ticked, TickedTab(*View)) << step;
    EXPECT_EQ(s.NewPage, !changes.empty()) << step;
    EXPECT_EQ(s.NewPage && s.Recorded ? history + 1 : history, View->HistoryCount()) << step;
    // The verse stays where the reader is.
    EXPECT_EQ(Ps1_1 + 2, View->VerseAbsolute()) << step;
  }
  // Pages shown by other means tick their tab too.
  View->ShowModuleVerse(Gen1_1, Beta);
  EXPECT_EQ(2, TickedTab(*View));
  View->ShowParallelRef(View->CurrentRef(), {Alpha, Beta}, false);
  EXPECT_EQ(3, TickedTab(*View));
}

TEST_F(TBibleViewTest, AltZeroReachesTheTenthModuleAndNoKeyGoesBeyond) {
  std::unique_ptr<TVolume> gamma = MakeModule(Folder->Path(), "gamma", false);
  std::unique_ptr<TVolume> delta = MakeModule(Folder->Path(), "delta", false);
  // Twelve tabs: the tenth is gamma, the eleventh delta.
  std::vector<TVolume*> modules;
  for (int i = 0; i < 9; ++i) modules.push_back(i % 2 ? Beta : Alpha);
  modules.push_back(gamma.get());
  modules.push_back(delta.get());
  modules.push_back(Alpha);
  View->SetModules(modules, Alpha, nullptr);
  View->ShowModuleVerse(Gen1_1, Alpha);
  PressAlt(*View, '0');
  EXPECT_EQ(gamma.get(), View->ActiveVolume());
  EXPECT_EQ(10, TickedTab(*View));
  EXPECT_EQ(std::string::npos, View->tlbxBibles->Items()->Items(11)->Hint().find("(Alt+")) << "no key names the 11th";
  PressAlt(*View, '2');
  EXPECT_EQ(Beta, View->ActiveVolume());
  View->SetModules({Alpha, Beta}, Alpha, nullptr); // before the modules go
}

namespace {

// What a menu shows, as "class:caption" lines; a tick adds "+", a disabled
// item "-".
std::vector<std::string> MenuLines(TCbCustomItem* menu) {
  std::vector<std::string> lines;
  for (int i = 0; i < menu->Count(); ++i) {
    TCbCustomItem* item = menu->Items(i);
    std::string kind = dynamic_cast<TCbxLabelItem*>(item)       ? "label"
                       : dynamic_cast<TMyToolPalette*>(item)     ? "palette"
                       : dynamic_cast<TCbSeparatorItem*>(item)   ? "separator"
                       : dynamic_cast<TCbxEditItem*>(item)       ? "edit"
                                                                 : "item";
    std::string caption = item->Caption();
    if (auto* edit = dynamic_cast<TCbxEditItem*>(item)) caption = edit->EditCaption() + "=" + edit->Text();
    if (auto* palette = dynamic_cast<TMyToolPalette*>(item)) caption = std::to_string(palette->ItemCount());
    lines.push_back(kind + ":" + caption + (item->Checked() ? "+" : "") + (item->Enabled() ? "" : "-"));
  }
  return lines;
}

template <class T>
T* Find(TCbCustomItem* menu, const std::string& name) {
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Name() == name) return dynamic_cast<T*>(menu->Items(i));
  return nullptr;
}

} // namespace

TEST_F(TBibleViewTest, TheBarsMenuOffersModuleParallelAndGeneralOptions) {
  const TMessageLookup m = [](const std::string& key) { return LangMessage(key); };
  const std::vector<std::string> general = {
      "label:" + m("rc_tabvolume_mnu_generaloptions"), "item:" + m("rc_tabvolume_selbibles"),
      "item:" + m("rc_tabvolume_multiline"),         "item:" + m("rc_tabvolume_useicons") + "+",
      "item:" + m("rc_tabvolume_toolbar") + "+",     "label:" + m("rc_tabvolume_mnu_tlbcolor"),
      "palette:9"};
  auto formatted = [&](const char* key) { return Format(m(key), {Beta->ShortTitle}); };
  std::vector<std::string> module = {"label:" + formatted("rc_tabvolume_mnu_optionsfor"),
                                     "item:" + formatted("rc_tabvolume_make_default"),
                                     "edit:" + m("rc_tabvolume_mnu_title") + "=" + Beta->ShortTitle,
                                     "item:" + formatted("rc_tabvolume_info") + "-", // the module has no about text
                                     "label:" + m("rc_tabvolume_mnu_tabcolor"),
                                     "palette:9",
                                     "separator:"};
  module.insert(module.end(), general.begin(), general.end());
  std::vector<std::string> parallel = {"item:" + m("rc_tabvolume_select_parallel_bible"), "separator:"};
  parallel.insert(parallel.end(), general.begin(), general.end());

  TCbRootItem* items = View->tlbxBibles->Items();
  struct TCase {
    TCbCustomItem* Tab;
    const std::vector<std::string>* Expected;
  } const cases[] = {{items->Items(2), &module}, {items->Items(3), &parallel}, {nullptr, &general}};
  for (const TCase& c : cases) {
    TCbxPopupMenu menu(nullptr);
    View->FillTabMenu(menu.Items(), c.Tab);
    EXPECT_EQ(*c.Expected, MenuLines(menu.Items())) << (c.Tab ? c.Tab->Caption() : "no tab");
  }
  // The options drop-down fills itself for the ticked tab.
  View->ShowModuleVerse(Gen1_1, Beta);
  View->cbitemTabContext->DoPopup(View->cbitemTabContext, false);
  EXPECT_EQ(module, MenuLines(View->cbitemTabContext));
}

TEST_F(TBibleViewTest, TabMenuCommandsChangeTheModuleAndTheBar) {
  TModuleRestore restore({Alpha, Beta});
  std::vector<std::string> events;
  View->OnSetDefaultVolume = [&](TObject*, TVolume* v) { events.push_back("default " + v->Id()); };
  View->OnVolumeRenamed = [&](TObject*, TVolume* v) { events.push_back("renamed " + v->Id()); };
  View->OnVolumeColor = [&](TObject*, TVolume* v, int c) { events.push_back("color " + v->Id() + " " + std::to_string(c)); };
  View->OnReorderVolumes = [&](TObject*) { events.push_back("reorder"); };
  TCbRootItem* items = View->tlbxBibles->Items();
  TCbxPopupMenu menu(nullptr);
  View->FillTabMenu(menu.Items(), items->Items(2));

  // Make default: the underline and the hint's mark move to beta.
  menu.Items()->Items(1)->Click();
  EXPECT_EQ(Beta, View->DefaultVolume());
  EXPECT_FALSE(Underlined(items->Items(1)));
  EXPECT_TRUE(Underlined(items->Items(2)));
  const std::string mark = "\r -[ " + LangMessage("rc_tab_hint_default") + " ]-";
  EXPECT_EQ(TfmBibleView::TabData(items->Items(1))->PlainHint, items->Items(1)->HintW());
  EXPECT_EQ(TfmBibleView::TabData(items->Items(2))->PlainHint + AnsiToWide(mark), items->Items(2)->HintW());

  // Rename through the edit item, which offers the title whole and takes a
  // Greek one whole.
  auto* rename = Find<TCbxEditItem>(menu.Items(), "cbitemRenameTab");
  ASSERT_NE(nullptr, rename);
  EXPECT_EQ(Beta->ShortTitleW(), rename->TextW());
  ASSERT_TRUE(rename->OnAcceptTextW) << "the edit item takes the title as 8-bit text";
  const std::wstring greek = L"\u039A\u03B1\u03B9\u03BD\u1F74 \u0394\u03B9\u03B1\u03B8\u03AE\u03BA\u03B7";
  std::wstring text = greek;
  bool accept = false;
  rename->OnAcceptTextW(rename, text, accept);
  EXPECT_TRUE(accept);
  EXPECT_EQ(greek, Beta->ShortTitleW());
  EXPECT_EQ(greek, items->Items(2)->CaptionW());
  // A blank title would leave a tab with no caption: the tab keeps its title.
  for (const std::wstring& blank : {std::wstring(), std::wstring(L"   ")}) {
    text = blank;
    accept = true;
    rename->OnAcceptTextW(rename, text, accept);
    EXPECT_FALSE(accept);
    EXPECT_EQ(greek, Beta->ShortTitleW());
    EXPECT_EQ(greek, items->Items(2)->CaptionW());
  }

  // Tab colours: cell 3 gives image and colour 3; the ninth cell takes them away and stores 8.
  auto* colors = Find<TMyToolPalette>(menu.Items(), "cbitemTabColors");
  ASSERT_NE(nullptr, colors);
  colors->OnItemClick(colors, "", nullptr, 3);
  EXPECT_EQ(3, Beta->ColorIndex);
  EXPECT_EQ(3, items->Items(2)->ImageIndex());
  colors->OnItemClick(colors, "", nullptr, 8);
  EXPECT_EQ(8, Beta->ColorIndex);
  EXPECT_EQ(-1, items->Items(2)->ImageIndex());

  // General options: 1 asks for the order, 2 wraps the tabs, 3 drops the images, 4 hides the left toolbar.
  auto option = [&](int tag) {
    for (int i = 0; i < menu.Items()->Count(); ++i)
      if (dynamic_cast<TCbxItem*>(menu.Items()->Items(i)) && menu.Items()->Items(i)->Tag() == tag)
        menu.Items()->Items(i)->Click();
  };
  option(1);
  option(2);
  EXPECT_EQ(cbsmWrap, View->tlbxBibles->ShrinkMode());
  option(3);
  EXPECT_EQ(nullptr, View->tlbxBibles->Items()->SubMenuImages());
  option(4);
  EXPECT_FALSE(View->tlbxBible->Visible());
  EXPECT_EQ((std::vector<std::string>{"default beta", "renamed beta", "color beta 3", "color beta 8", "reorder"}),
            events);
  // ... and are saved with the view, and read back.
  TMemIniFile ini("");
  View->WriteSettings(ini, "v");
  EXPECT_TRUE(ini.ReadBool("v", "dbv.tab.multiline", false));
  EXPECT_FALSE(ini.ReadBool("v", "dbv.tab.icons", true));
  EXPECT_FALSE(ini.ReadBool("v", "dbv.tlb", true));
  TfmBibleView* second = NewView();
  second->ReadSettings(ini, "v");
  EXPECT_EQ(cbsmWrap, second->tlbxBibles->ShrinkMode());
  EXPECT_EQ(nullptr, second->tlbxBibles->Items()->SubMenuImages());
  EXPECT_FALSE(second->tlbxBible->Visible());
}

TEST_F(TBibleViewTest, TabAndBarColoursShowAndTheBarsNoneIsSavedAsNone) {
  TModuleRestore restore({Alpha, Beta});
  // As the program paints: the Default theme current.
  if (!IsThemeRegistered("Default")) RegisterTheme("Default", MakeDefaultTheme);
  CreateThemeNexus("Default");
  struct TThemeEnd {
    ~TThemeEnd() { FreeThemeNexus(); }
  } themeEnd;
  View->SetBounds(0, 0, 500, 300);
  View->SetActive(true);
  View->ShowModuleVerse(Gen1_1, Alpha);
  const TColor red = 0x0000C2; // colour 0 of the table: C2, 00, 00
  auto bar = [&] { return PaintControlToBitmap(View->tlbxBibles); };
  auto box = [&](TBitmap& b, TColor c) { return ColorBox(b, TRect(0, 0, b.Width(), b.Height()), c); };
  std::unique_ptr<TBitmap> plain = bar();
  EXPECT_TRUE(box(*plain, red).IsEmpty());
  View->TabColorChange(Beta, 0);
  std::unique_ptr<TBitmap> coloured = bar();
  const TRect redBox = box(*coloured, red);
  ASSERT_FALSE(redBox.IsEmpty()) << "the square and the caption of beta's tab are red";
  // Beta's tab lies right of alpha's: the red is there.
  TCbItemViewer* alphaTab = View->tlbxBibles->View()->Find(View->tlbxBibles->Items()->Items(1));
  ASSERT_NE(nullptr, alphaTab);
  EXPECT_GE(redBox.Left, alphaTab->BoundsRect.Right);
  EXPECT_GT(redBox.Width(), 20) << "the caption is red beside the square";
  SaveTestArtifact(*coloured, "BibleView_TabBar");

  // The bar: a table colour made light; the ninth cell gives the theme's colour back.
  View->TabBarColorChange(2);
  const TColor light = View->TabBarColor();
  ASSERT_NE(clNone, light);
  EXPECT_EQ(light, View->cbxdc->Color());
  const int r = light & 0xFF, g = (light >> 8) & 0xFF, b = (light >> 16) & 0xFF;
  EXPECT_GT(b, r) << "still the blue of colour 2 (00, 2B, B6)";
  EXPECT_GT(std::min({r, g, b}), 150) << "light enough to read the tabs on";
  std::unique_ptr<TBitmap> tinted = bar();
  EXPECT_EQ(light, BitmapPixel(*tinted, tinted->Width() - 2, tinted->Height() / 2));
  View->TabBarColorChange(8);
  EXPECT_EQ(clNone, View->TabBarColor());
  TMemIniFile ini("");
  View->WriteSettings(ini, "v");
  EXPECT_EQ(536870911, ini.ReadInteger("v", "dbv.bibles.tlb.backcolor", 0));
  std::unique_ptr<TBitmap> back = bar();
  EXPECT_EQ(BitmapPixel(*plain, plain->Width() - 2, plain->Height() / 2),
            BitmapPixel(*back, back->Width() - 2, back->Height() / 2));
}

TEST_F(TBibleViewTest, OnlyTheActiveViewsBarHasABorderAndAnInactiveOneIsShadedUnlessColoured) {
  const TColor shade = Utils::ColorWithLuminance(clBtnFace, 223);
  ASSERT_FALSE(View->Active());
  EXPECT_EQ(bsNone, View->tlbxBibles->BorderStyle());
  EXPECT_EQ(shade, View->tlbxBibles->Color());
  EXPECT_EQ(shade, View->cbxdc->Color());
  View->SetActive(true);
  EXPECT_EQ(bsSingle, View->tlbxBibles->BorderStyle());
  EXPECT_EQ(clNone, View->tlbxBibles->Color()) << "the theme's colour";
  View->TabBarColorChange(3);
  const TColor own = View->TabBarColor();
  View->SetActive(false);
  EXPECT_EQ(bsNone, View->tlbxBibles->BorderStyle());
  EXPECT_EQ(own, View->tlbxBibles->Color());
  EXPECT_EQ(own, View->cbxdc->Color());
}

TEST_F(TBibleViewTest, ARightClickOnATabOpensItsMenuBelowTheMouse) {
  std::vector<std::pair<std::string, TPoint>> shown;
  auto saved = TfmBibleView::PopupTabMenu;
  TfmBibleView::PopupTabMenu = [&](TCbxPopupMenu* menu, TPoint at) {
    shown.push_back({menu->Items()->Items(0)->Caption(), at});
  };
  View->SetBounds(0, 0, 500, 300);
  TCbToolbarView* bar = View->tlbxBibles->View();
  TCbItemViewer* beta = bar->Find(View->tlbxBibles->Items()->Items(2));
  ASSERT_NE(nullptr, beta);
  const TPoint inside{(beta->BoundsRect.Left + beta->BoundsRect.Right) / 2, (beta->BoundsRect.Top + beta->BoundsRect.Bottom) / 2};
  auto rightClick = [&](TPoint p) {
    const LPARAM at = MAKELPARAM(p.X, p.Y);
    View->tlbxBibles->Perform(WM_RBUTTONDOWN, MK_RBUTTON, at);
    View->tlbxBibles->Perform(WM_RBUTTONUP, 0, at);
  };
  rightClick(inside);
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(Format(LangMessage("rc_tabvolume_mnu_optionsfor"), {Beta->ShortTitle}), shown[0].first);
  const TPoint expected = View->tlbxBibles->ClientToScreen(TPoint(inside.X, inside.Y + 5));
  EXPECT_EQ(expected.X, shown[0].second.X);
  EXPECT_EQ(expected.Y, shown[0].second.Y);
  EXPECT_TRUE(View->Active()) << "a press on the bar activates the view";
  // Beyond the last tab: no menu.
  rightClick(TPoint(View->tlbxBibles->ClientWidth() - 3, inside.Y));
  EXPECT_EQ(1u, shown.size());
  TfmBibleView::PopupTabMenu = saved;
}

TEST_F(TBibleViewTest, AModuleWithoutATabKeepsItsColourAndCannotBecomeTheDefault) {
  TModuleRestore restore({Alpha, Beta});
  View->SetModules({Alpha}, Alpha, nullptr);
  Beta->ColorIndex = 5;
  View->SetModuleTabColor(Beta, 2);
  EXPECT_EQ(5, Beta->ColorIndex);
  View->SetDefaultVolume(Beta);
  EXPECT_EQ(Alpha, View->DefaultVolume());
  EXPECT_TRUE(Underlined(View->tlbxBibles->Items()->Items(1)));
  EXPECT_EQ(nullptr, View->ModuleTab(Beta));
  View->SetModules({Alpha, Beta}, Alpha, nullptr);
  // A listed module's stored colour shows from the start.
  EXPECT_EQ(5, View->ModuleTab(Beta)->ImageIndex());
}

// A view too small for its bars hides their last items first: the side bar
// keeps the history and the book, chapter and verse arrows at its head and
// loses zoom and print; the tab bar keeps its options drop-down and the
// ticked first tab and loses the list and parallel tabs.
TEST_F(TBibleViewTest, ASmallViewHidesTheLastItemsOfItsBars) {
  Form->SetBounds(0, 0, 500, 400);
  Form->Show();
  View->SetBounds(0, 0, 400, 250);
  {
    SCOPED_TRACE("side bar");
    ExpectTheLastButtonsGoBehindTheChevron(*View->tlbxBible, 4);
  }
  View->SetBounds(0, 0, 90, 300);
  {
    SCOPED_TRACE("tab bar");
    ExpectTheLastButtonsGoBehindTheChevron(*View->tlbxBibles, 2);
  }
  SaveTestArtifact(*PaintControlToBitmap(View), "bible-view-small-bars");
  Form->Hide();
}
