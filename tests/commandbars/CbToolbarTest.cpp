// Toolbars: the limits a place sets, the properties a new toolbar and a menu
// bar take, the chevron (what goes behind it, its pop-up, priority, tab
// order), control items, menu-bar keys and shortcut routing.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>

#include "commandbars/CbCommon.h"
#include "commandbars/CbToolbar.h"
#include "platform/gui/Application.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/commandbars/CbTesting.h"
#include "tests/platform/gui/ApplicationSeam.h"
#include "tests/ImageTesting.h"

namespace {

// Runs posted steps inside whatever loop dispatches them (the menu loop).
class TSteps {
public:
  // Each WM_USER + 78 message runs one step, the oldest. Other messages, and one that finds the
  // queue empty, do nothing.
  TSteps()
      : FWindow([this](TMessage& msg) {
          if (msg.Msg != WM_USER + 78 || FSteps.empty()) return;
          // The step is taken off the queue before it runs, so a step that dispatches messages
          // itself cannot start the same step again.
          auto step = std::move(FSteps.front());
          FSteps.pop_front();
          step();
        }) {}
  // Posted messages are fetched in the order they were posted, also across the windows of one
  // thread. A step posted between two PostKeyTo calls therefore runs after the first key was
  // handled and before the second, which is what the menu tests build their scripts on.
  void Post(std::function<void()> step) {
    FSteps.push_back(std::move(step));
    PostMessageW(FWindow.Handle(), WM_USER + 78, 0, 0);
  }

private:
  TUtilityWindow FWindow;
  std::deque<std::function<void()>> FSteps;
};

void PostKeyTo(HWND wnd, WORD key) {
  // The last argument is what Windows sends with a key: a repeat count of 1, and for the release
  // also the two top bits, which say that the key was down and is now going up.
  PostMessageW(wnd, WM_KEYDOWN, key, 1);
  PostMessageW(wnd, WM_KEYUP, key, 0xC0000001);
}

// Lays a toolbar on a form out as its dockable window does.
TPoint Arrange(TCbCustomToolbar* tb) {
  TPoint size;
  tb->ArrangeContents(true, plNone, false, nullptr, size);
  return size;
}

// The base class sets the menu animation and delay to zero, so a step posted right after the key
// that opens a menu can already look at the pop-up. Toolbars and items are owned by Form; a test
// that deletes one itself does so to check what goes with it.
class CbToolbar : public TCbGuiTest {
protected:
  TCbToolbar* NewToolbar(const std::string& name) {
    auto* tb = new TCbToolbar(Form);
    tb->SetName(name);
    tb->SetParent(Form);
    // The window is made at once, after the parent is set, because the tests send and post
    // messages to it without showing the form first.
    tb->HandleNeeded();
    return tb;
  }
  // The parent may be a toolbar's root item or a submenu item. The counter is kept by address, so
  // it must outlive the last click on the item.
  template <class T = TCbItem>
  T* AddItem(TCbCustomItem* parent, const std::string& caption, int* clicks = nullptr) {
    auto* item = new T(Form);
    item->SetCaption(caption);
    if (clicks) item->OnClick = [clicks](TObject*) { ++*clicks; };
    parent->Add(item);
    return item;
  }
  // Narrows a toolbar on its form so that the first `keep` viewers fit
  // beside the chevron.
  void CutAfter(TCbCustomToolbar* tb, int keep) {
    // With automatic sizing on, the toolbar would take its items' extent again and undo the widths
    // set here. It is first laid out 2000 wide, so that the items have their natural places and
    // the right edge of the last one to keep can be read. The final width is that edge, 12 for the
    // chevron, the toolbar's own frame and 2 to spare: an edge at 120 and no frame give 134. At
    // least one viewer must be kept, as keep - 1 is used as an index.
    tb->SetAutoResize(false);
    tb->SetBounds(0, 0, 2000, 26);
    Arrange(tb);
    int right = tb->View()->Viewers(keep - 1)->BoundsRect.Right;
    tb->SetBounds(0, 0, right + 12 + (tb->Width() - tb->ClientWidth()) + 2, 26);
    Arrange(tb);
  }
  TInputLock Lock;
  TSteps Steps;
};

} // namespace

TEST(CbToolbarPlace, OrientationAndLimitsFollowThePlace) {
  struct Case {
    const char* name;
    TCbToolbarPlace place;
    TCbViewAxis axis;
    int wrap, chevron;
  };
  // Every docked case has a dock of 600 by 400 and a toolbar frame of 13 by 4, and each limit is
  // the outer size less the frame along the toolbar's axis. Wrapping gives 600 - 13 = 587 in a top
  // dock and 400 - 4 = 396 in a right one; shrinking to 200 gives 187 across and 196 down.
  // Shrinking to 5 would give less than nothing and yields 0, which means no limit.
  auto docked = [](TCbDockPosition pos, TCbShrinkMode mode, int shrunk, bool current = true) {
    TCbToolbarPlace p;
    p.Docked = true;
    p.DockPosition = pos;
    p.ShrinkMode = mode;
    p.DockClient = Point(600, 400);
    p.ToolbarNC = Point(13, 4);
    p.ShrunkSize = shrunk;
    p.IsCurrentDock = current;
    return p;
  };
  TCbToolbarPlace onForm;
  TCbToolbarPlace floating;
  floating.Floating = true;
  floating.FloatingWrapWidth = 120;
  Case cases[] = {
      {"on a form: no limits", onForm, axHorizontal, 0, 0},
      {"floating wraps at its own width in every mode", floating, axFloating, 120, 0},
      {"top dock, chevron, not shrunk", docked(dpTop, cbsmChevron, 0), axHorizontal, 0, 0},
      {"top dock, chevron, shrunk to 200", docked(dpTop, cbsmChevron, 200), axHorizontal, 0, 187},
      {"left dock, chevron, shrunk to 200", docked(dpLeft, cbsmChevron, 200), axVertical, 0, 196},
      {"shrunk less than its frame", docked(dpTop, cbsmChevron, 5), axHorizontal, 0, 0},
      {"a dock it is not in", docked(dpTop, cbsmChevron, 200, false), axHorizontal, 0, 0},
      {"top dock, wrap: the dock's width", docked(dpTop, cbsmWrap, 200), axHorizontal, 587, 0},
      {"right dock, wrap: the dock's height", docked(dpRight, cbsmWrap, 0), axVertical, 396, 0},
      {"bottom dock, none", docked(dpBottom, cbsmNone, 200), axHorizontal, 0, 0},
  };
  for (const Case& c : cases) {
    TCbViewAxis axis = CbToolbarOrientation(c.place);
    EXPECT_EQ(axis, c.axis) << c.name;
    EXPECT_EQ(CbToolbarWrapLimit(c.place), c.wrap) << c.name;
    EXPECT_EQ(CbToolbarChevronLimit(c.place, axis), c.chevron) << c.name;
  }
}

// Menu-bar mode carries other properties with it: full size, wrapping, no close button and
// shortcut handling come with it and go back when it is turned off. Code that sets one of these
// itself must therefore mind whether it does so before or after SetMenuBar.
TEST_F(CbToolbar, NewToolbarAndMenuBarModes) {
  auto* tb = NewToolbar("tbNew");
  EXPECT_EQ(tb->Width(), 23);
  EXPECT_EQ(tb->Height(), 22);
  EXPECT_EQ(tb->ShrinkMode(), cbsmChevron);
  EXPECT_TRUE(tb->SystemFont());
  EXPECT_TRUE(tb->UpdateActions());
  EXPECT_TRUE(tb->ChevronMoveItems());
  EXPECT_FALSE(tb->ControlStyle() & csCaptureMouse);
  EXPECT_TRUE(tb->ControlStyle() & csAcceptsControls);
  EXPECT_EQ(tb->ChevronHint(), "More Buttons|");
  EXPECT_EQ(tb->ChevronItem()->Caption(), "More Buttons");
  EXPECT_FALSE(tb->ChevronHintStored());
  // The part before the bar becomes the chevron's caption, with its ampersand doubled so that it
  // is shown as a character and does not mark an accelerator. Once it differs from the default,
  // the hint is reported as one to store.
  tb->SetChevronHint("Mehr & mehr|Weitere Schaltflächen");
  EXPECT_EQ(tb->ChevronItem()->Caption(), "Mehr && mehr");
  EXPECT_TRUE(tb->ChevronHintStored());

  tb->SetMenuBar(true);
  EXPECT_TRUE(tb->FullSize());
  EXPECT_EQ(tb->ShrinkMode(), cbsmWrap);
  EXPECT_FALSE(tb->CloseButton());
  EXPECT_TRUE(tb->ProcessShortCuts());
  EXPECT_TRUE(tb->ControlStyle() & csMenuEvents);
  EXPECT_EQ(tb->View()->Style & (trMenuBar | trHiddenAccels), trMenuBar | trHiddenAccels);
  tb->Perform(CM_DIALOGKEY, VK_MENU, 0);
  EXPECT_TRUE(tb->View()->State & stAccelsShown) << "pressing Alt shows the menu bar's underlines";
  tb->View()->ShowAccelUnderlines(false);
  tb->SetMenuBar(false);
  EXPECT_FALSE(tb->FullSize());
  EXPECT_EQ(tb->ShrinkMode(), cbsmChevron);
  EXPECT_TRUE(tb->CloseButton());
  EXPECT_FALSE(tb->ProcessShortCuts());
  EXPECT_FALSE(tb->View()->Style & trMenuBar);

  // While loading only the styles change: the stored properties win.
  auto* loaded = new TCbToolbar(Form);
  loaded->BeginLoading();
  loaded->SetMenuBar(true);
  EXPECT_TRUE(loaded->View()->Style & trMenuBar);
  EXPECT_FALSE(loaded->FullSize());
  EXPECT_EQ(loaded->ShrinkMode(), cbsmChevron);
  loaded->EndLoading();
}

// The pop-up part is a script queued in advance: Down opens the chevron's pop-up, the step looks
// at it, Return runs the selected item. All of it must be in the queue before RunToolbarLoop,
// which dispatches it and comes back when the menu is done.
TEST_F(CbToolbar, ChevronTakesWhatDoesNotFitAndGivesPriorityToWhatIsChosen) {
  auto* tb = NewToolbar("tbChevron");
  // Items added later go behind the chevron first.
  tb->SetChevronPriorityForNewItems(cbcpLowest);
  const char* names[] = {"One", "Two", "Three", "Four", "Five", "Six"};
  int clicks[6] = {};
  TCbItem* items[6];
  for (int i = 0; i < 6; ++i) items[i] = AddItem(tb->Items(), names[i], &clicks[i]);
  CutAfter(tb, 3);
  TCbView* view = tb->View();
  // Each item must be in exactly one of the two states: the first three are on the bar, the last
  // three behind the chevron.
  for (int i = 0; i < 6; ++i) {
    TCbItemViewer* v = view->Find(items[i]);
    EXPECT_EQ(v->Shown, i < 3) << names[i];
    EXPECT_EQ(v->BehindChevron, i >= 3) << names[i];
  }
  TCbItemViewer* chevron = view->Find(tb->ChevronItem());
  ASSERT_TRUE(chevron->Shown);
  EXPECT_TRUE(tb->ChevronItem()->Enabled());
  EXPECT_LE(chevron->BoundsRect.Right, tb->ClientWidth());
  // Its double arrow: the top row of the pattern is 11001100.
  std::unique_ptr<TBitmap> image = PaintControlToBitmap(tb);
  TColor arrow = ColorToRGB(clBtnText);
  // The pattern starts 2 pixels right of and 4 below the chevron's corner. In 11001100 the pixels
  // 0 and 4 are set and 2 is clear; two rows further down, in 00110011, pixel 2 is set.
  int gx = chevron->BoundsRect.Left + 2, gy = chevron->BoundsRect.Top + 4;
  EXPECT_TRUE(testsupport::PixelIs(*image, gx, gy, arrow));
  EXPECT_TRUE(testsupport::PixelIs(*image, gx + 4, gy, arrow));
  EXPECT_FALSE(testsupport::PixelIs(*image, gx + 2, gy, arrow));
  EXPECT_TRUE(testsupport::PixelIs(*image, gx + 2, gy + 2, arrow)); // third row 00110011

  // The chevron's pop-up lists exactly the hidden items; Enter on the first
  // runs it and brings it onto the bar.
  std::vector<std::string> listed;
  view->Select(chevron);
  PostKeyTo(tb->Handle(), VK_DOWN);
  // The step runs while the pop-up is open; after the loop there is nothing left to list, so the
  // captions are copied out here.
  Steps.Post([&] {
    TCbView* popup = view->OpenedView();
    ASSERT_NE(popup, nullptr) << "the chevron did not open";
    for (int i = 0; i < popup->ViewerCount(); ++i)
      if (popup->Viewers(i)->Shown) listed.push_back(popup->Viewers(i)->Item()->Caption());
    ASSERT_NE(popup->Selected(), nullptr);
    EXPECT_EQ(popup->Selected()->Item(), items[3]);
  });
  PostKeyTo(tb->Handle(), VK_RETURN);
  view->RunToolbarLoop(0);
  // Whatever the loop left in the queue is handled before the clicks are counted.
  PumpMessages();
  EXPECT_EQ(listed, std::vector<std::string>({"Four", "Five", "Six"}));
  EXPECT_EQ(clicks[3], 1);
  EXPECT_EQ(clicks[0] + clicks[1] + clicks[2] + clicks[4] + clicks[5], 0);
  // Running the item changed which items have priority, so the layout is brought up to date before
  // Shown is read.
  view->EnsureLayout();
  EXPECT_TRUE(view->Find(items[3])->Shown) << "the chosen item did not come back onto the bar";
  // There is still room for only three, so bringing Four back sends one of the first three away
  // and the count behind the chevron stays at 3.
  int behind = 0;
  for (TCbItem* it : items) behind += view->Find(it)->BehindChevron ? 1 : 0;
  EXPECT_EQ(behind, 3);

  // Wide enough for everything: no chevron.
  tb->SetBounds(0, 0, 2000, 26);
  Arrange(tb);
  EXPECT_FALSE(view->Find(tb->ChevronItem())->Shown);
  for (TCbItem* it : items) EXPECT_TRUE(view->Find(it)->Shown);
}

// Here the dock does the shrinking that CutAfter imitates elsewhere: the form is narrowed, the
// dock is arranged and the toolbar has to give up items. Widening the form again must restore the
// full width measured at the start.
TEST_F(CbToolbar, NarrowingTheFormPutsADockedToolbarsItemsBehindItsChevron) {
  TCbDock* dock = NewDock(Form, "dockTop");
  auto* tb = new TCbToolbar(Form);
  tb->SetName("tbDocked");
  const char* names[] = {"Back", "Forward", "Home", "Search", "Print", "Notes"};
  TCbItem* items[6];
  int clicks[6] = {};
  for (int i = 0; i < 6; ++i) items[i] = AddItem(tb->Items(), names[i], &clicks[i]);
  tb->SetDockPos(0);
  tb->SetCurrentDock(dock);
  // As the reader does: its first button is the last to go.
  TCbView* view = tb->View();
  view->GivePriority(view->Find(items[0]));
  dock->ArrangeToolbars();
  for (TCbItem* it : items) ASSERT_TRUE(view->Find(it)->Shown) << it->Caption();
  EXPECT_FALSE(view->Find(tb->ChevronItem())->Shown);
  int fullWidth = tb->Width();

  // Captions are listed in item order, so the result can be compared directly with what the pop-up
  // shows from top to bottom.
  auto hidden = [&] {
    std::vector<std::string> list;
    for (TCbItem* it : items)
      if (view->Find(it)->BehindChevron) list.push_back(it->Caption());
    return list;
  };
  // The form narrows until the toolbar cannot keep all its items: the dock
  // shrinks it and what does not fit goes behind the chevron.
  Form->SetClientWidth(fullWidth * 6 / 10);
  dock->ArrangeToolbars();
  EXPECT_LE(tb->BoundsRect().Right, dock->ClientWidth()) << "the toolbar stays inside its dock";
  EXPECT_EQ(tb->Top(), 0) << "a chevron toolbar is shortened, not wrapped";
  std::vector<std::string> behind = hidden();
  ASSERT_FALSE(behind.empty());
  EXPECT_TRUE(view->Find(items[0])->Shown) << "the button given priority stays";
  TCbItemViewer* chevron = view->Find(tb->ChevronItem());
  ASSERT_TRUE(chevron->Shown);
  EXPECT_LE(chevron->BoundsRect.Right, tb->ClientWidth());

  // The chevron's pop-up lists exactly those items; choosing the last one
  // runs it and brings it onto the bar in place of another.
  std::vector<std::string> listed;
  TCbCustomItem* chosen = nullptr;
  view->Select(chevron);
  PostKeyTo(tb->Handle(), VK_DOWN);
  Steps.Post([&] {
    TCbView* popup = view->OpenedView();
    ASSERT_NE(popup, nullptr) << "the chevron did not open";
    for (int i = 0; i < popup->ViewerCount(); ++i)
      if (popup->Viewers(i)->Shown) listed.push_back(popup->Viewers(i)->Item()->Caption());
  });
  PostKeyTo(tb->Handle(), VK_END);
  // This runs between End and Return, the one moment when the last entry is selected and the
  // pop-up is still open. The item is noted here because the selection cannot be asked for after
  // the loop.
  Steps.Post([&] {
    TCbView* popup = view->OpenedView();
    if (popup && popup->Selected()) chosen = popup->Selected()->Item();
  });
  PostKeyTo(tb->Handle(), VK_RETURN);
  view->RunToolbarLoop(0);
  PumpMessages();
  EXPECT_EQ(listed, behind);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(chosen->Caption(), behind.back());
  // An item that is not in the array gives 6, which the next check stops before it is used as an
  // index into clicks.
  int chosenIndex = static_cast<int>(std::find(items, items + 6, chosen) - items);
  ASSERT_LT(chosenIndex, 6);
  EXPECT_EQ(clicks[chosenIndex], 1);
  dock->ArrangeToolbars();
  view->EnsureLayout();
  EXPECT_TRUE(view->Find(chosen)->Shown) << "the chosen item did not come back onto the bar";
  // One item came back and one left, so the number behind the chevron is unchanged though the
  // items are not the same.
  EXPECT_EQ(hidden().size(), behind.size()) << "another item made room for it";

  // Wide again: everything is back and the chevron goes.
  Form->SetClientWidth(400);
  Form->SetClientWidth(fullWidth + 100);
  dock->ArrangeToolbars();
  EXPECT_TRUE(hidden().empty());
  EXPECT_FALSE(view->Find(tb->ChevronItem())->Shown);
  EXPECT_EQ(tb->Width(), fullWidth);
}

// Deleting a control item deletes its control too. While the control is being destroyed, code it
// calls may walk the toolbar's items, and it must not find one that is half gone; the destructor's
// callback looks at the tree at just that moment.
TEST_F(CbToolbar, AControlItemLeavesItsTreeBeforeItsControlGoes) {
  class TWatched : public TCustomControl {
  public:
    using TCustomControl::TCustomControl;
    std::function<void()> OnGone;
    ~TWatched() override {
      if (OnGone) OnGone();
    }
  };
  auto* tb = NewToolbar("tbWatched");
  AddItem(tb->Items(), "One");
  auto* control = new TWatched(Form);
  control->SetParent(tb);
  // Giving the control the toolbar as its parent was enough to make an item for it, which comes
  // after the button at index 0.
  auto* ci = dynamic_cast<TCbControlItem*>(tb->Items()->Items(1));
  ASSERT_NE(ci, nullptr);
  // 99 is neither a place in the tree nor the -1 expected, so it would show that the callback
  // never ran.
  int indexWhenGone = 99;
  control->OnGone = [&] { indexWhenGone = tb->Items()->IndexOf(ci); };
  delete ci;
  EXPECT_EQ(indexWhenGone, -1);
  EXPECT_EQ(tb->Items()->Count(), 1);
}

TEST_F(CbToolbar, ControlsBehindTheChevronLeaveTheTabOrder) {
  auto* tb = NewToolbar("tbControls");
  tb->SetChevronPriorityForNewItems(cbcpLowest);
  AddItem(tb->Items(), "One");
  AddItem(tb->Items(), "Two");
  auto* edit = new TEdit(Form);
  edit->SetParent(tb);
  ASSERT_EQ(tb->Items()->Count(), 3) << "a control put on the toolbar gets a control item";
  auto* ci = dynamic_cast<TCbControlItem*>(tb->Items()->Items(2));
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(ci->Control(), edit);

  // The form is asked for its list anew on each call, as the answer changes when the layout does.
  auto inTabOrder = [&] {
    std::vector<TWinControl*> list;
    Form->GetTabOrderList(list);
    return std::find(list.begin(), list.end(), edit) != list.end();
  };
  tb->SetAutoResize(false);
  tb->SetBounds(0, 0, 2000, 30);
  Arrange(tb);
  EXPECT_TRUE(tb->View()->Find(ci)->Shown);
  EXPECT_TRUE(inTabOrder());
  // The two buttons stay and the edit, added last with the lowest priority, goes behind the
  // chevron.
  CutAfter(tb, 2);
  EXPECT_TRUE(tb->View()->Find(ci)->BehindChevron);
  EXPECT_FALSE(inTabOrder());
  // The chevron is disabled when only controls went behind it.
  EXPECT_FALSE(tb->ChevronItem()->Enabled());

  // Taking the control off frees its item, not the control.
  edit->SetParent(Form);
  EXPECT_EQ(tb->Items()->Count(), 2);
  EXPECT_EQ(edit->Parent(), Form);
  EXPECT_TRUE(inTabOrder());

  // A toolbar freed with a control on it frees the control with its item.
  auto* combo = new TEdit(Form);
  combo->SetParent(tb);
  ASSERT_EQ(tb->Items()->Count(), 3);
  // The watch is needed because the pointer itself must not be used once the toolbar has been
  // deleted.
  TControlWatch comboAlive(combo);
  delete tb;
  EXPECT_FALSE(comboAlive.Alive());
  EXPECT_EQ(edit->Parent(), Form);
}

// Each case sends the system's menu key and lets a queued script look at the menu loop from
// inside. The sending call returns only after the loop has ended, so the steps and the Esc keys
// that end it have to be posted first; without them the test would wait.
TEST_F(CbToolbar, MenuBarKeysOpenMenusByAccelerator) {
  Form->Show(); // keys reach only a showing menu bar
  auto* tb = NewToolbar("tbMenu");
  tb->SetMenuBar(true);
  tb->SetAutoResize(false);
  tb->SetBounds(0, 0, 300, 24);
  auto* file = AddItem<TCbSubmenuItem>(tb->Items(), "&File");
  int openClicks = 0;
  AddItem(file, "&Open", &openClicks);
  auto* options = AddItem<TCbSubmenuItem>(tb->Items(), "&Options");
  AddItem(options, "Fonts");
  auto* other = AddItem<TCbSubmenuItem>(tb->Items(), "&Other"); // shares O with Options
  AddItem(other, "Things");
  int helpClicks = 0;
  AddItem(tb->Items(), "&Help", &helpClicks);
  Arrange(tb);
  TCbView* view = tb->View();
  HWND wnd = tb->Handle();
  auto sysKey = [&](wchar_t key) { return SendMessageW(wnd, WM_SYSCOMMAND, SC_KEYMENU, key); };

  struct Case {
    const char* name;
    wchar_t key;
    TCbCustomItem* selected;  // in the loop
    bool submenuOpen;
  } cases[] = {
      {"Alt+F opens File", L'f', file, true},
      {"Alt alone selects the first title, nothing opens", 0, file, false},
      {"Alt+O shared: the first is selected, nothing opens", L'o', options, false},
  };
  for (const Case& c : cases) {
    bool ran = false;
    // For Alt+F the queue holds this step, Esc, the second step and Esc again: the first Esc
    // closes the submenu, the second ends the loop. The other cases open nothing and need only the
    // last Esc.
    Steps.Post([&] {
      ran = true;
      EXPECT_TRUE(view->State & stInLoop) << c.name;
      ASSERT_NE(view->Selected(), nullptr) << c.name;
      EXPECT_EQ(view->Selected()->Item(), c.selected) << c.name;
      EXPECT_EQ(view->OpenedView() != nullptr, c.submenuOpen) << c.name;
      EXPECT_TRUE(view->State & stAccelsShown) << c.name;
    });
    // Esc closes one level: twice when a submenu is open.
    if (c.submenuOpen) PostKeyTo(wnd, VK_ESCAPE);
    // One level must be closed and the loop still be running; an Esc that ended everything at once
    // would leave the last one with nothing to do.
    Steps.Post([&] {
      EXPECT_EQ(view->OpenedView(), nullptr) << c.name;
      EXPECT_FALSE(view->LoopEnding()) << c.name << ": Esc closed more than one level";
    });
    PostKeyTo(wnd, VK_ESCAPE);
    EXPECT_EQ(sysKey(c.key), 1) << c.name;
    // The flag shows that the step ran before the call returned, so its checks were made inside
    // the loop and not skipped.
    EXPECT_TRUE(ran) << c.name;
    EXPECT_FALSE(view->State & stInLoop) << c.name;
    EXPECT_EQ(view->Selected(), nullptr) << c.name;
    PumpMessages();
  }

  // A unique accelerator of a command runs it; a key nothing answers to is
  // taken (with a beep) and runs nothing.
  EXPECT_EQ(sysKey(L'h'), 1);
  PumpMessages();
  EXPECT_EQ(helpClicks, 1);
  EXPECT_EQ(sysKey(L'z'), 1);
  EXPECT_FALSE(view->State & stInLoop);
  // Opening File with its accelerator and closing it with Esc must not have run the command in it.
  EXPECT_EQ(openClicks, 0);
}

// The result of CM_DIALOGCHAR tells whether the toolbar took the character: 1 for s, which Save
// marks with an ampersand, and 0 for p, which is only the first letter of Print.
TEST_F(CbToolbar, PlainToolbarAnswersOnlyUniquePrimaryAccelerators) {
  Form->Show();
  auto* tb = NewToolbar("tbPlain");
  int saveClicks = 0, printClicks = 0;
  AddItem(tb->Items(), "&Save", &saveClicks);
  AddItem(tb->Items(), "Print", &printClicks);
  Arrange(tb);
  EXPECT_EQ(tb->Perform(CM_DIALOGCHAR, 's', 0), 1);
  PumpMessages();
  EXPECT_EQ(saveClicks, 1);
  // No accelerator: a first letter is not enough for a plain toolbar.
  EXPECT_EQ(tb->Perform(CM_DIALOGCHAR, 'p', 0), 0);
  PumpMessages();
  EXPECT_EQ(printClicks, 0);
  // A menu bar leaves plain characters alone.
  tb->SetMenuBar(true);
  // The same letter that ran Save a moment ago is now refused, and the click count stays at 1.
  EXPECT_EQ(tb->Perform(CM_DIALOGCHAR, 's', 0), 0);
  PumpMessages();
  EXPECT_EQ(saveClicks, 1);
}

// The system's menu font changed: the toolbars' font is made again from the
// system's metrics and the toolbars re-arrange; other setting changes leave
// the font alone.
TEST_F(CbToolbar, TheMenuFontIsMadeAgainWhenTheSystemsMenuFontChanges) {
  NONCLIENTMETRICSW ncm{};
  // Windows reads the structure's size from this field, so it must be set before the call.
  ncm.cbSize = sizeof(ncm);
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(ncm), &ncm, 0));
  auto* tb = NewToolbar("tbFont");
  auto* item = AddItem(tb->Items(), "A caption of some width");
  Arrange(tb);
  int width = tb->View()->Find(item)->BoundsRect.Width();
  // The height must differ from the system's and make the text wider. A negative height is
  // doubled, so -12 becomes -24; any other is replaced by -30.
  int stale = ncm.lfMenuFont.lfHeight < 0 ? ncm.lfMenuFont.lfHeight * 2 : -30;
  auto makeStale = [&] {
    // The font is changed behind the view's back, so the view has to be told that its positions
    // are out of date before it is laid out again.
    CbMenuFont()->SetHeight(stale);
    tb->View()->InvalidatePositions();
    Arrange(tb);
  };
  makeStale();
  // Proves that the wrong font really widens the item; without that, the return to the old width
  // at the end would show nothing.
  ASSERT_GT(tb->View()->Find(item)->BoundsRect.Width(), width);
  tb->Perform(CM_WININICHANGE, SPI_SETDESKWALLPAPER, 0);
  EXPECT_EQ(CbMenuFont()->Height(), stale) << "another setting changed";
  // The message goes to the toolbar alone and no setting of the system is touched. The height and
  // name expected are those read from the system at the start.
  tb->Perform(CM_WININICHANGE, SPI_SETNONCLIENTMETRICS, 0);
  EXPECT_EQ(CbMenuFont()->Height(), ncm.lfMenuFont.lfHeight);
  EXPECT_EQ(CbMenuFont()->Name(), WideToAnsi(ncm.lfMenuFont.lfFaceName));
  Arrange(tb);
  EXPECT_EQ(tb->View()->Find(item)->BoundsRect.Width(), width);
}

TEST_F(CbToolbar, ThePeriodicActionUpdateReachesTheItemsWhileUpdateActionsIsOn) {
  auto* tb = NewToolbar("tbActions");
  auto* action = new TAction(Form);
  action->SetCaption("&Go");
  int updates = 0;
  // Every update flips the action: it is enabled after an even number of updates and disabled
  // after an odd one, so an item that missed an update would show the wrong state.
  action->OnUpdate = [&](TObject*) {
    ++updates;
    action->SetEnabled(updates % 2 == 0);
  };
  auto* item = AddItem(tb->Items(), "");
  item->SetAction(action);
  Arrange(tb);
  // Attaching the action and arranging may already have updated it, so the count is taken here and
  // only the difference is checked.
  int before = updates;
  tb->InitiateAction();
  EXPECT_EQ(updates, before + 1);
  EXPECT_EQ(item->Enabled(), updates % 2 == 0) << "the item follows its action";
  tb->SetUpdateActions(false);
  tb->InitiateAction();
  EXPECT_EQ(updates, before + 1);
}

// Unlike the direct call to InitiateAction in the test before, the update has to come from the
// application's idle work, and for that the form must be shown.
TEST_F(CbToolbar, AShownFormsToolbarUpdatesItsItemsActionsWhenTheApplicationIsIdle) {
  auto* tb = NewToolbar("tbIdleActions");
  auto* action = new TAction(Form);
  action->SetCaption("&Go");
  bool allow = false;
  action->OnUpdate = [&](TObject*) { action->SetEnabled(allow); };
  auto* item = AddItem(tb->Items(), "");
  item->SetAction(action);
  Arrange(tb);
  Form->Show();
  // The item starts enabled although allow is false, so its being disabled after the idle call can
  // only come from the update.
  ASSERT_TRUE(item->Enabled());
  TApplicationTestSeam::Idle();
  EXPECT_FALSE(item->Enabled()) << "the item follows its action's update";
  allow = true;
  TApplicationTestSeam::Idle();
  EXPECT_TRUE(item->Enabled());
  tb->SetUpdateActions(false);
  allow = false;
  TApplicationTestSeam::Idle();
  EXPECT_TRUE(item->Enabled()) << "no update while UpdateActions is off";
  Form->Hide();
}

// A side held by opposite anchors or by the toolbar's alignment on the form
// keeps its extent while the toolbar sizes itself to its items, and never
// takes the items' extent on the way (each change moves the window, and an
// aligned one is given the form's extent back); the other sides take the
// items'.
TEST_F(CbToolbar, ASideHeldByAnchorsOrAlignmentKeepsItsExtentWhileTheToolbarSizesItself) {
  struct Case {
    const char* name;
    TAnchors anchors;
    TAlign align;
    bool keepWidth, keepHeight;
  };
  const TAnchors leftTop = akLeft | akTop;
  const Case cases[] = {
      {"left top", leftTop, alNone, false, false},
      {"left right", leftTop | akRight, alNone, true, false},
      {"top bottom", leftTop | akBottom, alNone, false, true},
      {"all four", leftTop | akRight | akBottom, alNone, true, true},
      {"aligned top", leftTop, alTop, true, false},
      {"aligned bottom", leftTop, alBottom, true, false},
      {"aligned left", leftTop, alLeft, false, true},
      {"aligned right", leftTop, alRight, false, true},
      {"aligned client", leftTop, alClient, true, true},
  };
  // The extent the items need, measured in the first case, where neither side is held. That case
  // must stay first, as all the others are compared with it.
  TPoint natural{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* tb = NewToolbar(std::string("tbHeld") + std::to_string(&c - cases));
    tb->SetAutoResize(true);
    tb->SetShrinkMode(cbsmChevron);
    for (const char* caption : {"One", "Two", "Three"}) AddItem(tb->Items(), caption);
    tb->SetAnchors(c.anchors);
    tb->SetBounds(0, 0, 400, 90);
    tb->SetAlign(c.align);
    // Read after the alignment is set, because an aligned side has by then taken the form's extent
    // in place of the 400 or 90 given above.
    const TPoint given{tb->Width(), tb->Height()};
    std::vector<TPoint> sizes;
    // Each size on the way is recorded, so a side that takes the items' extent and is then put
    // right is caught even though the final size is correct.
    tb->OnResize = [&](TObject*) { sizes.push_back(TPoint{tb->Width(), tb->Height()}); };
    Arrange(tb);
    if (&c == cases) {
      natural = TPoint{tb->Width(), tb->Height()};
      // If the items needed as much as the toolbar was given, a kept side and a fitted one would
      // look the same.
      ASSERT_LT(natural.X, 400);
      ASSERT_LT(natural.Y, 90);
    }
    EXPECT_EQ(tb->Width(), c.keepWidth ? given.X : natural.X);
    EXPECT_EQ(tb->Height(), c.keepHeight ? given.Y : natural.Y);
    EXPECT_EQ(tb->View()->ChevronLimit, c.keepWidth ? tb->ClientWidth() : 0) << "the content fits the kept width";
    for (const TPoint& size : sizes) {
      if (c.keepWidth) {
        EXPECT_EQ(size.X, given.X) << "the width left its extent on the way";
      }
      if (c.keepHeight) {
        EXPECT_EQ(size.Y, given.Y) << "the height left its extent on the way";
      }
    }
    // The toolbar goes before the next case, so that an aligned one does not take room on the form
    // from those that follow.
    delete tb;
  }
}

// The same key takes two ways: straight to the toolbar, which answers at once, and through the
// application's window, where ProcessShortCuts and the active form decide. The click count goes
// from 1 to 2 and then stays, as the handler keeps the last key for itself.
TEST_F(CbToolbar, ShortcutsReachTheItemsOfTheActiveFormsToolbars) {
  auto* tb = NewToolbar("tbShortcuts");
  int clicks = 0;
  auto* item = AddItem(tb->Items(), "Refresh", &clicks);
  item->SetShortCut(ShortCut(VK_F5, 0));
  TWMKey key{WM_KEYDOWN, VK_F5, 0, 0};
  EXPECT_TRUE(tb->HandleShortCut(key)); // offered directly, without the shortcut list
  PumpMessages();
  EXPECT_EQ(clicks, 1);

  // Through the application: only while ProcessShortCuts is on, and only
  // for the active form.
  Form->Show();
  SetForegroundWindow(Form->Handle());
  // The application route depends on which form is active, and activation arrives with messages,
  // so it is waited for.
  ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveCustomForm() == Form; }));
  auto appKey = [&] { return SendMessageW(Application->Handle(), CM_APPKEYDOWN, VK_F5, 0); };
  EXPECT_EQ(appKey(), 0);
  tb->SetProcessShortCuts(true);
  EXPECT_EQ(appKey(), 1);
  PumpMessages();
  EXPECT_EQ(clicks, 2);
  bool offered = false;
  // The toolbar's own handler is asked before its items, and setting handled ends the search while
  // the key still counts as taken.
  tb->OnShortCut = [&](TWMKey&, bool& handled) {
    offered = true;
    handled = true;
  };
  EXPECT_EQ(appKey(), 1);
  PumpMessages();
  EXPECT_TRUE(offered);
  EXPECT_EQ(clicks, 2) << "a key the handler took went on to the items";
  tb->OnShortCut = nullptr;
  tb->SetProcessShortCuts(false);
  EXPECT_EQ(appKey(), 0);
  Form->Hide();
}

TEST_F(CbToolbar, FloatingSizesAndTheSavedWrapWidth) {
  auto* tb = NewToolbar("tbSizes");
  for (int i = 0; i < 6; ++i) AddItem(tb->Items(), "Button");
  // A value unlike any default: trying out layouts at other widths must leave it as it is.
  tb->SetFloatingWrapWidth(77);
  std::vector<TPoint> sizes;
  tb->GetPotentialSizes(sizes);
  EXPECT_EQ(tb->FloatingWrapWidth(), 77) << "asking for the sizes changes nothing";
  // Six equal buttons: one, two, three and six rows (four and five rows
  // cannot be made narrower than three).
  ASSERT_EQ(sizes.size(), 4u);
  // The sizes run from widest to narrowest. Six equal buttons stand in rows of six, three, two and
  // one; four rows would still need two in the widest, a width that three rows already have.
  for (size_t i = 1; i < sizes.size(); ++i) {
    EXPECT_LT(sizes[i].X, sizes[i - 1].X) << i;
    EXPECT_GT(sizes[i].Y, sizes[i - 1].Y) << i;
  }

  // "FloatRightX" is written with the position and read back; a value a
  // hand-edited file made negative means no limit.
  std::map<std::string, int> store;
  TCbLayoutWriteAccess w;
  // The callbacks capture nothing and get the map through the data pointer. Name and key are
  // joined as in tbSizes/FloatRightX.
  w.WriteInt = [](const std::string& name, const std::string& key, int value, void* data) {
    (*static_cast<std::map<std::string, int>*>(data))[name + "/" + key] = value;
  };
  w.Data = &store;
  tb->WritePositionData(w);
  EXPECT_EQ(store["tbSizes/FloatRightX"], 77);
  TCbLayoutReadAccess r;
  // A missing key gives back the default the toolbar passes in, which the last case relies on:
  // with nothing stored the wrap width becomes 0.
  r.ReadInt = [](const std::string& name, const std::string& key, int def, void* data) {
    auto& m = *static_cast<std::map<std::string, int>*>(data);
    auto it = m.find(name + "/" + key);
    return it == m.end() ? def : it->second;
  };
  r.Data = &store;
  struct Case {
    int stored;
    bool present;
    int expected;
  } cases[] = {{120, true, 120}, {0, true, 0}, {-50, true, 0}, {0, false, 0}};
  for (const Case& c : cases) {
    store.clear();
    if (c.present) store["tbSizes/FloatRightX"] = c.stored;
    // Set before every read, so that an expected 0 cannot be left over from the case before; a
    // read that changed nothing would leave 33.
    tb->SetFloatingWrapWidth(33);
    tb->ReadPositionData(r);
    EXPECT_EQ(tb->FloatingWrapWidth(), c.expected) << c.stored;
  }
}

// The key is sent to the form and not to the toolbar, so it has to find its way to the menu bar in
// the dock. The results start as null and false, and a menu loop that never ran fails the check on
// the selected item.
TEST_F(CbToolbar, FormSystemKeysReachTheMenuBarInItsDock) {
  TCbDock* dock = NewDock(Form, "dockTop");
  auto* tb = new TCbToolbar(Form);
  tb->SetName("tbMenu");
  tb->SetMenuBar(true);
  auto* file = AddItem<TCbSubmenuItem>(tb->Items(), "&File");
  AddItem(file, "&Open");
  AddItem<TCbSubmenuItem>(tb->Items(), "&View");
  tb->SetCurrentDock(dock);
  Form->Show();
  SetForegroundWindow(Form->Handle());
  ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveCustomForm() == Form; }));
  TCbView* view = tb->View();

  // Alt+F as the system sends it to the form; then Alt (or F10) alone.
  struct Case {
    LPARAM key;
    bool submenu;
  } cases[] = {{'f', true}, {0, false}};
  for (const Case& c : cases) {
    TCbCustomItem* selected = nullptr;
    bool submenu = false;
    // The step only notes what it sees, and the checks follow after the call, when the menu loop
    // is over and the view itself no longer holds the answer.
    Steps.Post([&] {
      selected = view->Selected() ? view->Selected()->Item() : nullptr;
      submenu = view->OpenedView() != nullptr;
    });
    if (c.submenu) PostKeyTo(tb->Handle(), VK_ESCAPE);
    PostKeyTo(tb->Handle(), VK_ESCAPE);
    SendMessageW(Form->Handle(), WM_SYSCOMMAND, SC_KEYMENU, c.key);
    EXPECT_EQ(selected, file) << c.key;
    EXPECT_EQ(submenu, c.submenu) << c.key;
    EXPECT_FALSE(view->State & stInLoop);
  }
}

TEST_F(CbToolbar, HotTrackingAndHintsFollowThePointer) {
  Form->Show();
  auto* tb = NewToolbar("tbHot");
  auto* save = AddItem(tb->Items(), "Save");
  save->SetHint("Save|Saves the notes");
  auto* quiet = AddItem(tb->Items(), "Quiet");
  quiet->SetHint("Quiet|Only in menus");
  quiet->SetOptions(cboLongHintInMenuOnly);
  tb->SetAutoResize(false);
  tb->SetBounds(0, 0, 380, 26); // room after the items
  Arrange(tb);
  TCbView* view = tb->View();
  auto centre = [&](TCbCustomItem* item) {
    TRect r = view->Find(item)->BoundsRect;
    return Point((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  };
  // The real pointer is moved along with the message, so code that asks for the cursor's position
  // gets the same place. The message carries client coordinates, SetCursorPos needs those of the
  // screen.
  auto moveTo = [&](TPoint p) {
    POINT s{p.X, p.Y};
    ClientToScreen(tb->Handle(), &s);
    SetCursorPos(s.x, s.y);
    SendMessageW(tb->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(p.X, p.Y));
  };
  moveTo(centre(save));
  ASSERT_NE(view->Selected(), nullptr);
  EXPECT_EQ(view->Selected()->Item(), save);
  EXPECT_EQ(tb->Hint(), "Save|Saves the notes");
  moveTo(centre(quiet));
  EXPECT_EQ(view->Selected()->Item(), quiet);
  EXPECT_EQ(tb->Hint(), "") << "an item whose hint belongs in menus gives none on the toolbar";
  // The pointer leaves: nothing stays highlighted.
  SendMessageW(tb->Handle(), WM_MOUSELEAVE, 0, 0);
  EXPECT_EQ(view->Selected(), nullptr);
  moveTo(centre(save));
  // Moving onto the toolbar's border counts as leaving its items. The pointer was put back on Save
  // first, so there is a highlight and a hint to lose.
  SendMessageW(tb->Handle(), WM_NCMOUSEMOVE, HTBORDER, 0);
  EXPECT_EQ(view->Selected(), nullptr);
  EXPECT_EQ(tb->Hint(), "");

  // The hint window asks for the text of the item under the pointer.
  THintInfo info;
  info.CursorPos = centre(save);
  tb->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, view->Find(save)->GetHintText());
  EXPECT_EQ(info.CursorRect, view->Find(save)->BoundsRect);
  // The toolbar is 380 wide and the items end before that, so this point lies on no item and the
  // answer must be empty.
  info.CursorPos = Point(tb->ClientWidth() - 1, 1);
  tb->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.HintStr, "");
}

// A button drawn again alone (hot tracking) is drawn off the screen first,
// and a toolbar laid out anew paints itself the same way: the screen then
// shows what a repaint of the whole toolbar shows.
TEST_F(CbToolbar, AButtonDrawnAloneAndANewLayoutShowWhatAWholeRepaintShows) {
  Form->Show();
  // The pixels compared are those on the screen, so no other window may lie over the form.
  SetWindowPos(Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  auto* tb = NewToolbar("tbBuffered");
  auto* first = AddItem(tb->Items(), "First");
  auto* second = AddItem(tb->Items(), "Second");
  AddItem(tb->Items(), "Third");
  tb->SetAutoResize(false);
  tb->SetBounds(10, 10, 380, 26);
  Arrange(tb);
  const HWND wnd = tb->Handle();
  auto wholeRepaint = [wnd] {
    // RDW_UPDATENOW has the window painted before the call returns; otherwise the pixels could be
    // read while the paint was still waiting.
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    return testsupport::ShownPixels(wnd);
  };
  const std::vector<uint32_t> plain = wholeRepaint();
  TCbView* view = tb->View();
  view->Select(view->Find(second));
  // Read before the whole repaint, which would cover up any fault in the button drawn alone.
  const std::vector<uint32_t> hot = testsupport::ShownPixels(wnd);
  EXPECT_NE(hot, plain) << "the hot button is drawn apart from the others";
  EXPECT_EQ(hot, wholeRepaint());
  view->Select(nullptr);
  first->SetCaption("A much longer caption"); // the buttons after it move
  const std::vector<uint32_t> moved = testsupport::ShownPixels(wnd);
  EXPECT_NE(moved, plain);
  EXPECT_EQ(moved, wholeRepaint());
}

// The drag is scripted like the menus: a queued step moves the pointer and releases the button
// once the sizing that BeginSizing starts is dispatching messages.
TEST_F(CbToolbar, DraggingAFloatingFramesEdgeWrapsTheToolbar) {
  auto* tb = NewToolbar("tbFloatSize");
  for (int i = 0; i < 6; ++i) AddItem(tb->Items(), "Button");
  tb->SetFloatingPosition(Point(200, 200));
  tb->SetFloating(true);
  ASSERT_NE(tb->FloatFrame(), nullptr);
  TWinControl* frame = tb->FloatFrame();
  TRect start = frame->BoundsRect();
  int oneRowHeight = tb->Height();
  EXPECT_EQ(tb->FloatingWrapWidth(), 0);

  // Grab the right edge and drag it to 60 % of the width.
  SetCursorPos(start.Right - 1, (start.Top + start.Bottom) / 2);
  Steps.Post([&] {
    // A frame at 200 that is 300 wide has its edge dragged to 200 + 180 = 380. The height does not
    // change, as only the right edge is being moved.
    POINT p{start.Left + start.Width() * 6 / 10, (start.Top + start.Bottom) / 2};
    SetCursorPos(p.x, p.y);
    // The messages go to the toolbar and not to the frame, so the point is turned into the
    // toolbar's client coordinates.
    ScreenToClient(tb->Handle(), &p);
    PostMessageW(tb->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    PostMessageW(tb->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  });
  tb->BeginSizing(seRight);
  PumpMessages();

  EXPECT_GT(tb->FloatingWrapWidth(), 0) << "the chosen width limit is kept";
  EXPECT_LT(frame->Width(), start.Width());
  EXPECT_GT(tb->Height(), oneRowHeight) << "the toolbar wraps into more rows";
  EXPECT_EQ(frame->Left(), start.Left) << "the left edge stays";
  // The frame took one of the sizes the content lays out at exactly.
  std::vector<TPoint> sizes;
  tb->GetPotentialSizes(sizes);
  bool exact = false;
  for (TPoint s : sizes) {
    // The potential sizes are those of the toolbar alone; its frame is added to each copy before
    // it is compared with the outer size of the floating window.
    tb->AddFloatingNCSize(s);
    exact |= s.X == frame->Width() && s.Y == frame->Height();
  }
  EXPECT_TRUE(exact) << frame->Width() << " x " << frame->Height();
  tb->SetFloating(false);
}

TEST_F(CbToolbar, ARowOfDockedToolbarsTakesTheThickestOnesThickness) {
  TCbDock* dock = NewDock(Form, "dockTop");
  auto* plain = new TCbToolbar(Form);
  plain->SetName("tbPlainRow");
  AddItem(plain->Items(), "Plain");
  auto* tall = new TCbToolbar(Form);
  tall->SetName("tbTallRow");
  AddItem(tall->Items(), "Tall");
  auto* edit = new TEdit(Form);
  // An edit that sizes itself would take its height from its font and lose the 40 pixels that make
  // this toolbar the thicker one.
  edit->SetAutoSize(false);
  edit->SetBounds(0, 0, 60, 40);
  edit->SetParent(tall);
  plain->SetDockPos(0);
  plain->SetCurrentDock(dock);
  tall->SetDockPos(200);
  tall->SetCurrentDock(dock);
  dock->ArrangeToolbars();
  // The thickness is shared within a row, so the comparison means something only if both bars
  // ended up in the same one.
  ASSERT_EQ(plain->DockRow(), tall->DockRow());
  EXPECT_GE(tall->ClientHeight(), 40);
  EXPECT_EQ(plain->Height(), tall->Height());

  // The least it can be shrunk to: its most wanted item, its frame and the
  // chevron.
  int minSize = 0;
  plain->GetMinShrinkSize(minSize);
  TPoint tl, br;
  plain->GetDockedNCArea(tl, br, false);
  // The bar has one item, so that is the most wanted one. An item 40 wide, 13 of frame left and
  // right together and 12 for the chevron would give 65.
  EXPECT_EQ(minSize, plain->View()->Viewers(0)->BoundsRect.Width() + tl.X + br.X + 12);
}
