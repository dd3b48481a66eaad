// The theme choice of the main window: the stored choice takes effect when
// the window is shown, the menu's actions switch the whole window and are
// remembered, and each theme repaints every bar of the window.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <functional>
#include <memory>
#include <vector>

#include "core/lang/CoreLang.h"
#include "core/modules/VolumeManager.h"
#include "core/settings/Globals.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/Win.h"
#include "platform/rtl/IniFiles.h"
#include "platform/rtl/Units.h"
#include "tests/GuiTesting.h"
#include "tests/TestSupport.h"
#include "tests/ui/MainWindowTesting.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"
#include "themes/CbxStatusBar.h"
#include "themes/CbxTheme.h"
#include "themes/RegisterUnits.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbExtItems.h"
#include "ui/bibleview/BibleView.h"
#include "ui/bibleview/ParallelSelect.h"
#include "ui/bibleview/VerseList.h"
#include "ui/navigation/BibleTreePane.h"
#include "ui/navigation/Bookmarks.h"
#include "ui/navigation/RefBox.h"
#include "ui/mainwindow/LookAndFeel.h"
#include "ui/mainwindow/MainForm.h"

namespace {

class LookAndFeelTest : public MainWindowFixture {
protected:
  void Start(const std::string& config) {
    // The pointer waits below right of the window: a window shown under it
    // hears of it when the system gets round to it, and a bar would then
    // show the button below it hot in one picture and plain in another.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    StartProgram("pos.Left=0\r\npos.Top=0\r\npos.Width=900\r\npos.Height=560\r\n" + config);
  }
  void Close() {
    bool canClose = false;
    FForm->FormCloseQuery(FForm, canClose);
    ASSERT_TRUE(canClose);
  }
  static std::string Current() { return CurrentTheme ? CurrentTheme->Name() : std::string(); }
  // Some themes draw an inactive window's menu bar grey: every picture is of
  // the active window, once the system has made it so.
  static void Activate(TMainReaderForm* form) {
    SetForegroundWindow(form->Handle());
    EXPECT_TRUE(PumpUntil([form] { return GetActiveWindow() == form->Handle(); }));
  }
};

// "Verse:" stands on the verse bar's own ground in every theme, plain,
// tinted or striped: each pixel of its place is either the ground of its row,
// as the bar's far end shows it, or the ink of its letters.
TEST_F(LookAndFeelTest, TheVerseBarsLabelStandsOnTheBarsOwnGroundInEveryTheme) {
  Start("theme=none\r\n");
  TMainReaderForm* form = NewForm();
  form->Show();
  const auto luma = [](TColor c) { return 76 * (c & 0xFF) + 150 * ((c >> 8) & 0xFF) + 29 * ((c >> 16) & 0xFF); };
  std::set<std::string> themes;
  for (const std::string& name : RegisteredThemeNames()) {
    SCOPED_TRACE(name);
    themes.insert(name);
    SelectTheme(name);
    Activate(form);
    PumpMessages();
    TCbxToolbar* bar = form->RefBox->tlbxVerseRef;
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(bar);
    SaveTestArtifact(*picture, "verse-bar-theme-" + name);
    TCbItemViewer* label = bar->View()->Find(bar->Items()->Items(0));
    ASSERT_NE(label, nullptr);
    const TRect r = label->BoundsRect;
    ASSERT_GT(r.Width(), 10);
    int ground = 0, other = 0;
    for (int y = r.Top; y < r.Bottom; ++y) {
      const TColor rowGround = BitmapPixel(*picture, picture->Width() - 1, y);
      for (int x = r.Left; x < r.Right; ++x) {
        const TColor c = BitmapPixel(*picture, x, y);
        if (c == rowGround) ++ground;
        else if (luma(c) > luma(rowGround) * 3 / 4) ++other; // not ink
      }
    }
    EXPECT_EQ(other, 0) << "pixels of a ground of the label's own";
    EXPECT_GT(ground, r.Width() * r.Height() / 2);
  }
  for (const char* name : {"NewFlatLX", "FlatLX", "VazerizUD", "StripesLX"}) EXPECT_EQ(themes.count(name), 1u) << name;
}

TEST_F(LookAndFeelTest, TheStoredChoiceTakesEffectWhenTheWindowIsShownAndIsWrittenBack) {
  // The action names and the themes they select, as the menu offers them.
  const std::map<std::string, std::string> themeOf = {
      {"actLF1", "NewFlatLX"}, {"actLF2", "FlatLX"}, {"actLF3", "VazerizUD"}, {"actLF4", "StripesLX"}};
  struct Case {
    const char* stored; // "" = no key
    const char* action; // the action ticked after showing; "" = none
  } cases[] = {
      {"", "actLF1"}, // the default choice
      {"actLF1", "actLF1"}, {"actLF2", "actLF2"}, {"actLF3", "actLF3"}, {"actLF4", "actLF4"},
      {"ACTLF4", ""},      // names are compared as written
      {"NewFlatLX", ""},   // a theme name is not an action name
      {"actLF9", ""},
  };
  for (const Case& c : cases) {
    SelectTheme("Default");
    Start(*c.stored ? std::string("theme=") + c.stored + "\r\n" : std::string());
    std::string expectedAction = c.action;
    std::string expectedTheme = "Default";
    if (!expectedAction.empty()) {
      if (IsThemeRegistered(themeOf.at(expectedAction))) expectedTheme = themeOf.at(expectedAction);
      else expectedAction.clear(); // not built into this program: nothing changes
    }
    TMainReaderForm* form = NewForm();
    // In use from the window's making, so that its bars are built in it once.
    EXPECT_EQ(Current(), expectedTheme) << c.stored;
    form->Show();
    EXPECT_EQ(Current(), expectedTheme) << c.stored;
    EXPECT_EQ(form->LookAndFeel->CheckedActionName(), expectedAction) << c.stored;
    Close();
    // What was stored goes back unchanged when nothing was chosen.
    EXPECT_EQ(ConfigIni()->ReadString("general", "theme", "?"), *c.stored ? c.stored : "actLF1") << c.stored;
  }
}

TEST_F(LookAndFeelTest, ChoosingFromTheMenuSwitchesTheWindowTicksOneAndIsRemembered) {
  Start("theme=actLF1\r\n");
  TMainReaderForm* form = NewForm();
  form->Show();
  ASSERT_EQ(Current(), "NewFlatLX");
  // The submenu lives in the View menu and holds the four actions in order.
  TCbxSubmenuItem* cmdLF = form->LookAndFeel->cmdLF;
  ASSERT_EQ(cmdLF->Parent(), form->mnuView);
  ASSERT_EQ(cmdLF->Count(), 4);
  TAction* stripes = form->LookAndFeel->Actions()[3];
  EXPECT_EQ(dynamic_cast<TCbxItem*>(cmdLF->Items(3))->Action(), stripes);
  cmdLF->Items(3)->Click();
  EXPECT_EQ(Current(), "StripesLX");
  int ticked = 0;
  for (TAction* action : form->LookAndFeel->Actions()) ticked += action->Checked();
  EXPECT_EQ(ticked, 1);
  EXPECT_TRUE(stripes->Checked());
  Close();
  EXPECT_EQ(ConfigIni()->ReadString("general", "theme", "?"), "actLF4");

  // The next start shows the window in the remembered theme.
  SelectTheme("Default");
  NewForm()->Show();
  EXPECT_EQ(Current(), "StripesLX");
  EXPECT_TRUE(FForm->LookAndFeel->Actions()[3]->Checked());
}

TEST_F(LookAndFeelTest, EachThemeRepaintsTheWholeWindowWithPictures) {
  // "theme" names no action: showing a window leaves the current theme.
  Start("theme=none\r\n");
  TMainReaderForm* form = NewForm();
  form->Show();
  // The window switched through every registered theme in turn looks as a
  // window made while that theme was already current: no bar keeps the look
  // of an earlier theme.
  std::map<std::string, std::unique_ptr<TBitmap>> pictures;
  for (const std::string& name : RegisteredThemeNames()) {
    SelectTheme(name);
    ASSERT_EQ(Current(), name);
    Activate(form);
    PumpMessages();
    pictures[name] = PaintControlToBitmap(form);
    SaveTestArtifact(*pictures[name], "main-window-theme-" + name);
  }
  ASSERT_GE(pictures.size(), 4u);
  delete FForm;
  FForm = nullptr;
  for (const auto& [name, switched] : pictures) {
    SelectTheme(name);
    TMainReaderForm* fresh = NewForm();
    fresh->Show();
    Activate(fresh);
    PumpMessages();
    std::unique_ptr<TBitmap> made = PaintControlToBitmap(fresh);
    ASSERT_EQ(made->Width(), switched->Width());
    ASSERT_EQ(made->Height(), switched->Height());
    int different = 0;
    for (int y = 0; y < made->Height(); ++y)
      for (int x = 0; x < made->Width(); ++x) different += BitmapPixel(*made, x, y) != BitmapPixel(*switched, x, y);
    EXPECT_EQ(different, 0) << name;
    if (different) SaveTestArtifact(*made, "main-window-theme-" + name + "-made");
  }
  // The flat and the striped themes draw the bars in their own colours.
  const auto barsDiffer = [&](const std::string& a, const std::string& b) {
    TBitmap& pa = *pictures.at(a);
    TBitmap& pb = *pictures.at(b);
    for (int y = 0; y < pa.Height(); ++y)
      for (int x = 0; x < pa.Width(); ++x)
        if (BitmapPixel(pa, x, y) != BitmapPixel(pb, x, y)) return true;
    return false;
  };
  EXPECT_TRUE(barsDiffer("Default", "FlatLX"));
  EXPECT_TRUE(barsDiffer("Default", "StripesLX"));
  EXPECT_TRUE(barsDiffer("FlatLX", "StripesLX"));
}

TEST_F(LookAndFeelTest, ChoosingTheThemeInUseTicksItWithoutLayingOutOrRepaintingTheWindow) {
  Start("theme=actLF1\r\n");
  TMainReaderForm* form = NewForm();
  form->Show();
  ASSERT_EQ(Current(), "NewFlatLX");
  PumpMessages();
  // Windows of the form still waiting to be painted, and where each lies.
  const auto probe = [form] {
    struct TState {
      int Invalid = 0;
      std::vector<RECT> Places;
    } state;
    EnumChildWindows(
        form->Handle(),
        [](HWND wnd, LPARAM data) -> BOOL {
          auto* s = reinterpret_cast<TState*>(data);
          RECT r{};
          if (IsWindowVisible(wnd) && GetUpdateRect(wnd, &r, FALSE)) ++s->Invalid;
          GetWindowRect(wnd, &r);
          s->Places.push_back(r);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&state));
    return state;
  };
  struct Case {
    int action;      // index of the action chosen
    bool repainted;  // the window has windows to paint afterwards
  } cases[] = {{0, false}, {3, true}, {3, false}, {0, true}};
  for (const Case& c : cases) {
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    const auto before = probe();
    ASSERT_EQ(before.Invalid, 0);
    form->LookAndFeel->cmdLookAndFeel(form->LookAndFeel->Actions()[c.action]);
    EXPECT_TRUE(form->LookAndFeel->Actions()[c.action]->Checked()) << c.action;
    const auto after = probe();
    EXPECT_EQ(after.Invalid > 0, c.repainted) << c.action;
    if (!c.repainted) {
      ASSERT_EQ(after.Places.size(), before.Places.size());
      for (size_t i = 0; i < after.Places.size(); ++i)
        EXPECT_TRUE(EqualRect(&after.Places[i], &before.Places[i])) << c.action << " window " << i;
    }
  }
  SelectTheme("Default");
}

} // namespace

// The bars built in code are the themed ones down to their drop-downs: the
// navigation bar's footnotes drop-down is drawn by the chosen theme, so its
// picture changes with the theme as the menus beside it do (Stripes stripes
// it).
TEST_F(LookAndFeelTest, TheNavigationBarsDropDownsFollowTheTheme) {
  Start("");
  TMainReaderForm* form = NewForm();
  form->Show();
  TfmBibleView* view = form->MainView;
  const auto itemNamed = [](TCbCustomToolbar* bar, const std::string& name) -> TCbCustomItem* {
    for (int i = 0; i < bar->Items()->Count(); ++i)
      if (bar->Items()->Items(i)->Name() == name) return bar->Items()->Items(i);
    return nullptr;
  };
  // Every item of the bars, and of their drop-downs, is a themed item.
  const std::function<void(TCbCustomItem*, const std::string&)> themedBelow = [&](TCbCustomItem* parent,
                                                                                 const std::string& bar) {
    for (int i = 0; i < parent->Count(); ++i) {
      TCbCustomItem* item = parent->Items(i);
      const bool themed = dynamic_cast<TCbxCustomItem*>(item) || dynamic_cast<TCbxSeparatorItem*>(item) ||
                          dynamic_cast<TCbControlItem*>(item) || dynamic_cast<TCbEditItem*>(item);
      EXPECT_TRUE(themed) << bar << ": " << item->Name() << " \"" << item->Caption() << "\" is "
                          << item->ClassName();
      themedBelow(item, bar);
    }
  };
  themedBelow(view->tlbxBible->Items(), "navigation");
  themedBelow(form->BibleTree->tlbxBibleTree->Items(), "Bible tree");
  themedBelow(form->Bookmarks->tlbxBkm->Items(), "bookmarks");

  TCbCustomItem* footnotes = itemNamed(view->tlbxBible, "cmdFootnotes");
  ASSERT_NE(nullptr, footnotes);
  std::map<std::string, std::unique_ptr<TBitmap>> pictures;
  for (const char* theme : {"NewFlatLX", "FlatLX", "VazerizUD", "StripesLX"}) {
    if (!IsThemeRegistered(theme)) continue;
    SelectTheme(theme);
    TCbToolbarView* bar = view->tlbxBible->View();
    bar->EnsureLayout();
    TCbItemViewer* viewer = bar->Find(footnotes);
    ASSERT_NE(nullptr, viewer) << theme;
    std::unique_ptr<TCbPopupWindow> popup(
        footnotes->CreatePopup(bar, viewer, false, false, false, TPoint{300, 200}, cbpaLeft));
    ASSERT_NE(nullptr, popup) << theme;
    EXPECT_NE(nullptr, dynamic_cast<TCbxPopupWindow*>(popup.get())) << theme << ": a plain pop-up";
    PumpMessages();
    pictures[theme] = PaintControlToBitmap(popup.get());
    SaveTestArtifact(*pictures[theme], std::string("footnotes-drop-down-") + theme);
  }
  ASSERT_EQ(pictures.size(), 4u) << "the program's four themes";
  // Drawn by each theme: no two pictures alike.
  for (auto a = pictures.begin(); a != pictures.end(); ++a)
    for (auto b = std::next(a); b != pictures.end(); ++b) {
      TBitmap& x = *a->second;
      TBitmap& y = *b->second;
      int differing = 0;
      if (x.Width() == y.Width() && x.Height() == y.Height()) {
        for (int py = 0; py < x.Height(); ++py)
          for (int px = 0; px < x.Width(); ++px) differing += BitmapPixel(x, px, py) != BitmapPixel(y, px, py);
      } else {
        differing = 1;
      }
      EXPECT_GT(differing, 0) << a->first << " and " << b->first << " draw the drop-down alike";
    }
  // Stripes: down the pop-up's right part, below its frame, more than one ground colour.
  TBitmap& stripes = *pictures["StripesLX"];
  std::set<TColor> grounds;
  for (int py = 3; py < stripes.Height() - 3; ++py) grounds.insert(BitmapPixel(stripes, stripes.Width() - 6, py));
  EXPECT_GE(grounds.size(), 2u) << "no stripes in the Stripes theme";
  SelectTheme("Default");
  view->ShowVerseList();
  ASSERT_NE(nullptr, view->VerseList());
  themedBelow(view->VerseList()->tlbxVsList->Items(), "verse list");
}

TEST_F(LookAndFeelTest, TheParallelSelectionShowsEveryButtonReadAcrossInEachTheme) {
  // The five commands stand on an upright bar beside the list; each is a
  // button whose caption reads across, and none is left behind the chevron.
  Start("");
  TMainReaderForm* form = NewForm();
  form->Show();
  for (const std::string& theme : RegisteredThemeNames()) {
    SelectTheme(theme);
    auto* select = new TfrmParallelSelect(form);
    select->ShowPopupAtCursor(form);
    TCbxToolbar* bar = select->tlbxSelPar;
    ASSERT_TRUE(PumpUntil([&] {
      bar->View()->EnsureLayout();
      TCbItemViewer* save = bar->View()->Find(select->cmdParSelOK);
      return save && (save->Shown || save->BehindChevron);
    })) << theme << ": the Save button is not laid out";
    const TRect client = bar->ClientRect();
    for (TCbxItem* button : {select->cmdParSelUp, select->cmdParSelDown, select->cmdParSelCheck,
                             select->cmdParSelUncheck, select->cmdParSelOK}) {
      TCbItemViewer* v = bar->View()->Find(button);
      ASSERT_NE(nullptr, v) << theme << ": " << button->Caption();
      const TRect r = v->BoundsRect;
      EXPECT_FALSE(v->BehindChevron) << theme << ": " << button->Caption() << " is behind the chevron";
      EXPECT_GT(r.Width(), r.Height()) << theme << ": " << button->Caption() << " is " << r.Width() << "x"
                                       << r.Height() << ": its caption is turned";
      EXPECT_LE(r.Bottom, client.Bottom) << theme << ": " << button->Caption() << " is cut at the bar's end";
    }
    std::unique_ptr<TBitmap> picture = PaintControlToBitmap(select);
    SaveTestArtifact(*picture, "parallel-select-" + theme);
    select->ClosePopup();
    delete select;
  }
}
