#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "commandbars/CbItem.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Application.h"
#include "tests/GuiTesting.h"

namespace {

struct TNoticeLog {
  std::vector<int> Codes;
  void Listen(TCbCustomItem* item) {
    item->AddChangeListener(this, [this](TCbCustomItem*, bool, TCbItemChangeKind k, int, TCbCustomItem*) {
      Codes.push_back(k);
    });
  }
};

// Holds the Ctrl key down in the thread's keyboard state while it lives.
class TCtrlDown {
public:
  TCtrlDown() {
    GetKeyboardState(FSaved);
    BYTE keys[256];
    memcpy(keys, FSaved, sizeof(keys));
    keys[VK_CONTROL] = 0x80;
    SetKeyboardState(keys);
  }
  ~TCtrlDown() { SetKeyboardState(FSaved); }
  TCtrlDown(const TCtrlDown&) = delete;
  TCtrlDown& operator=(const TCtrlDown&) = delete;

private:
  BYTE FSaved[256] = {};
};

} // namespace

TEST(CbItem, TreeOperationsAndTheirErrors) {
  TCbRootItem root(nullptr);
  auto* a = new TCbItem(nullptr);
  auto* b = new TCbItem(nullptr);
  root.Insert(0, a);
  root.Insert(1, b); // Count appends
  EXPECT_EQ(root.Count(), 2);
  EXPECT_EQ(root.IndexOf(b), 1);
  auto* c = new TCbItem(nullptr);
  EXPECT_THROW(root.Insert(3, c), ECbItemError);
  try {
    root.Insert(0, a);
    FAIL();
  } catch (const ECbItemError& e) {
    EXPECT_STREQ(e.what(), "Toolbar item already inserted");
  }
  try {
    root.Items(2);
    FAIL();
  } catch (const ECbItemError& e) {
    EXPECT_STREQ(e.what(), "Toolbar item index out of range");
  }
  EXPECT_EQ(root.Count(), 2); // unchanged by the failures
  root.Move(0, 1);
  EXPECT_EQ(root.Items(0), b);
  root.Remove(a);
  EXPECT_EQ(a->Parent(), nullptr);
  delete a;
  delete c;
  delete b; // leaves the tree in its destructor
  EXPECT_EQ(root.Count(), 0);
}

TEST(CbItem, NoticeSequences) {
  TCbRootItem root(nullptr);
  TNoticeLog log;
  log.Listen(&root);
  auto* a = new TCbItem(nullptr);
  auto* b = new TCbItem(nullptr);
  root.Add(a);
  EXPECT_EQ(log.Codes, (std::vector<int>{3, 0, 4}));
  root.Add(b);
  log.Codes.clear();
  root.Move(0, 1);
  EXPECT_EQ(log.Codes, (std::vector<int>{3, 1, 3, 0, 4, 4}));
  struct Case {
    const char* Name;
    std::function<void()> Change;
    std::vector<int> Codes;
  } cases[] = {
      {"image 2 to 5 repaints", [&] { a->SetImageIndex(2); log.Codes.clear(); a->SetImageIndex(5); }, {5}},
      {"image 5 to -1 re-lays out", [&] { a->SetImageIndex(-1); }, {6}},
      {"image -1 to 0 re-lays out", [&] { a->SetImageIndex(0); }, {6}},
      {"same value: nothing", [&] { a->SetImageIndex(0); }, {}},
      {"caption", [&] { a->SetCaption("x"); }, {6}},
      {"checked", [&] { a->SetChecked(true); }, {5}},
      {"link", [&] { root.SetLinkSubitems(&root); }, {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    log.Codes.clear();
    c.Change();
    EXPECT_EQ(log.Codes, c.Codes);
  }
  EXPECT_EQ(root.LinkSubitems(), nullptr); // a link to itself counts as none
  root.RemoveChangeListener(&log);
}

TEST(CbItem, ANewNameTellsTheParent) {
  TCbRootItem root(nullptr);
  auto* item = new TCbItem(nullptr);
  root.Add(item);
  TNoticeLog log;
  log.Listen(&root);
  item->SetName("first");
  EXPECT_EQ(log.Codes, (std::vector<int>{ickNameChanged}));
  item->SetName("first");
  EXPECT_EQ(log.Codes.size(), 1u) << "the same name again";
  item->SetName("");
  EXPECT_EQ(log.Codes, (std::vector<int>{ickNameChanged, ickNameChanged}));
  EXPECT_EQ(item->Name(), "");
  root.RemoveChangeListener(&log);
  delete item;
}

TEST(CbItem, AListenerThatUnregistersItselfDuringDeliveryIsSafe) {
  TCbRootItem root(nullptr);
  int calls = 0;
  // The only listener goes away while it is called: the list it was in is
  // freed under the delivery loop.
  root.AddChangeListener(&calls, [&](TCbCustomItem*, bool, TCbItemChangeKind, int, TCbCustomItem*) {
    ++calls;
    root.RemoveChangeListener(&calls);
  });
  auto* a = new TCbItem(nullptr);
  root.Add(a);
  EXPECT_EQ(calls, 1);
  // With two, the one after a self-removing listener is not skipped.
  int first = 0, second = 0;
  root.AddChangeListener(&first, [&](TCbCustomItem*, bool, TCbItemChangeKind, int, TCbCustomItem*) {
    ++first;
    root.RemoveChangeListener(&first);
  });
  root.AddChangeListener(&second, [&](TCbCustomItem*, bool, TCbItemChangeKind, int, TCbCustomItem*) { ++second; });
  a->SetCaption("changed");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1);
  root.RemoveChangeListener(&second);
}

TEST(CbItem, OptionsAreDerivedFromTheParent) {
  TCbRootItem root(nullptr);
  auto* child = new TCbItem(nullptr);
  root.Add(child);
  root.SetOptions(cboToolbarSize);
  EXPECT_EQ(root.Options(), 0); // size without style is dropped
  TNoticeLog log;
  log.Listen(&root);
  root.SetOptions(cboDefault | cboToolbarStyle);
  EXPECT_EQ(child->EffectiveOptions(), cboToolbarStyle); // the default mark is not inherited
  log.Codes.clear();
  child->SetOptions(cboShowHint);
  EXPECT_TRUE(log.Codes.empty()); // hint options send nothing
  EXPECT_EQ(child->EffectiveOptions(), cboToolbarStyle | cboShowHint);
  child->SetMaskOptions(cboToolbarStyle);
  EXPECT_EQ(child->EffectiveOptions(), cboShowHint);
  EXPECT_EQ(log.Codes, (std::vector<int>{6}));
  child->SetInheritOptions(false);
  child->SetMaskOptions(0);
  EXPECT_EQ(child->EffectiveOptions(), cboShowHint);
  root.RemoveChangeListener(&log);
}

TEST(CbItem, RadioGroups) {
  TCbRootItem root(nullptr);
  TCbItem* items[4];
  int groups[4] = {3, 3, 0, 3};
  for (int i = 0; i < 4; ++i) {
    items[i] = new TCbItem(nullptr);
    items[i]->SetGroupIndex(groups[i]);
    items[i]->SetChecked(true);
    root.Add(items[i]);
  }
  items[0]->SetChecked(false);
  items[0]->SetChecked(true);
  EXPECT_TRUE(items[0]->Checked());
  EXPECT_FALSE(items[1]->Checked());
  EXPECT_TRUE(items[2]->Checked()); // group 0 is no group
  EXPECT_FALSE(items[3]->Checked());
}

TEST(CbItem, ClickRunsOnClickOrTheActionOnce) {
  TCbItem item(nullptr);
  int clicks = 0;
  item.OnClick = [&](TObject*) { ++clicks; };
  item.SetEnabled(false);
  item.Click();
  EXPECT_EQ(clicks, 0);
  item.SetEnabled(true);
  item.SetAutoCheck(true);
  item.Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(item.Checked());

  TAction action(nullptr);
  action.SetCaption("&Open");
  action.SetAutoCheck(true);
  int executed = 0;
  action.OnExecute = [&](TObject*) { ++executed; };
  TCbItem linked(nullptr);
  linked.SetAction(&action);
  EXPECT_EQ(linked.Caption(), "&Open");
  linked.Click();
  EXPECT_EQ(executed, 1);
  // The action toggles itself; the item follows it, never toggled twice.
  EXPECT_TRUE(action.Checked());
  EXPECT_TRUE(linked.Checked());
  action.SetCaption("&Close");
  EXPECT_EQ(linked.Caption(), "&Close");
}

namespace {
std::vector<int> HandlerLog;
void FirstHandler(TObject*) { HandlerLog.push_back(1); }
void SecondHandler(TObject*) { HandlerLog.push_back(2); }
} // namespace

// Menus built in a loop give every item a handler of one kind (one lambda
// type, or plain functions); the item's own handler must still win over its
// action's.
TEST(CbItem, ClickRunsTheItemsOwnHandlerRatherThanItsActions) {
  auto make = [](int n) { return [n](TObject*) { HandlerLog.push_back(n); }; };
  struct Case {
    const char* Name;
    std::function<void(TAction&, TCbItem&)> Setup;
    std::vector<int> Ran;
  } cases[] = {
      {"handlers from one factory", [&](TAction& a, TCbItem& i) {
         a.OnExecute = make(1);
         i.SetAction(&a);
         i.OnClick = make(2);
       }, {2}},
      {"plain functions", [](TAction& a, TCbItem& i) {
         a.OnExecute = &FirstHandler;
         i.SetAction(&a);
         i.OnClick = &SecondHandler;
       }, {2}},
      {"the handler taken over from the action", [&](TAction& a, TCbItem& i) {
         a.OnExecute = make(1);
         i.SetAction(&a);
       }, {1}},
      {"an own handler set before the action is replaced by the action's", [&](TAction& a, TCbItem& i) {
         a.OnExecute = make(1);
         i.OnClick = make(2);
         i.SetAction(&a);
       }, {1}},
      {"the action's handler changed later reaches the item", [&](TAction& a, TCbItem& i) {
         a.OnExecute = make(1);
         i.SetAction(&a);
         a.SetOnExecute(make(3));
       }, {3}},
      {"an action without handler", [&](TAction& a, TCbItem& i) {
         i.SetAction(&a);
         i.OnClick = make(2);
       }, {2}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TAction action(nullptr);
    TCbItem item(nullptr);
    c.Setup(action, item);
    HandlerLog.clear();
    item.Click();
    EXPECT_EQ(HandlerLog, c.Ran);
  }
}

TEST(CbItem, ShortCutsSearchTheTreeAndSkipDisabledSubmenus) {
  TCbRootItem root(nullptr);
  auto* sub = new TCbSubmenuItem(nullptr);
  auto* deep = new TCbItem(nullptr);
  deep->SetShortCut(ShortCut('O', ssCtrl));
  int clicks = 0, popups = 0;
  deep->OnClick = [&](TObject*) { ++clicks; };
  sub->OnPopup = [&](TCbCustomItem*, bool) { ++popups; };
  sub->Add(deep);
  root.Add(sub);
  TCtrlDown ctrl;
  TWMKey msg{WM_KEYDOWN, 'O', 0, 0};
  EXPECT_TRUE(root.IsShortCut(msg));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(popups, 1); // the submenu is told it is about to show
  sub->SetEnabled(false);
  EXPECT_FALSE(root.IsShortCut(msg));
  EXPECT_EQ(clicks, 1);
  TWMKey other{WM_KEYDOWN, 'P', 0, 0};
  EXPECT_FALSE(root.IsShortCut(other));
}

TEST(CbItem, ShortCutTextComesFromTheCaptionOrTheShortCut) {
  TCbItem item(nullptr);
  item.SetShortCut(ShortCut('S', ssCtrl));
  EXPECT_EQ(item.GetShortCutText(), ShortCutToText(ShortCut('S', ssCtrl)));
  item.SetCaption("&Save\tCtrl+Alt+S");
  EXPECT_EQ(item.GetShortCutText(), "Ctrl+Alt+S");
}

TEST(CbItem, LinkedSubitemsAndFreedTargets) {
  auto* target = new TCbRootItem(nullptr);
  target->Add(new TCbItem(nullptr));
  TCbRootItem root(nullptr);
  root.SetLinkSubitems(target);
  EXPECT_EQ(ResolveLinkedItem(&root), target);
  delete target;
  EXPECT_EQ(root.LinkSubitems(), nullptr);
}

TEST(CbItem, DeferredClicksRunOnceAndNotForAFreedItem) {
  int a = 0, b = 0;
  auto* first = new TCbItem(nullptr);
  auto* second = new TCbItem(nullptr);
  first->OnClick = [&](TObject*) { ++a; };
  second->OnClick = [&](TObject*) { ++b; };
  PostDeferredClick(first);
  PostDeferredClick(second);
  delete first;
  Application->ProcessMessages();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 1);
  delete second;
}

TEST(CbImageList, CompanionListsByState) {
  TCbImageList main(nullptr, 16, 16), hot(nullptr, 16, 16), disabled(nullptr, 16, 16), checked(nullptr, 16, 16);
  struct Case {
    const char* Name;
    bool Enabled, Selected, Checked;
    TCustomImageList* List;
    bool DrawEnabled;
  };
  bool drawEnabled = true;
  EXPECT_EQ(main.ListForState(0, false, false, false, drawEnabled), &main);
  EXPECT_FALSE(drawEnabled); // greyed by the list itself without a disabled list
  main.SetHotImages(&hot);
  main.SetCheckedImages(&checked);
  main.SetDisabledImages(&disabled);
  Case cases[] = {
      {"plain", true, false, false, &main, true},
      {"hot", true, true, false, &hot, true},
      {"hot and checked", true, true, true, &checked, true},
      {"disabled and checked", false, false, true, &disabled, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(main.ListForState(0, c.Enabled, c.Selected, c.Checked, drawEnabled), c.List);
    EXPECT_EQ(drawEnabled, c.DrawEnabled);
  }
  main.SetHotImages(&main);
  EXPECT_EQ(main.HotImages(), nullptr); // not its own companion
  {
    TCbImageList gone(nullptr, 16, 16);
    main.SetCheckedImages(&gone);
  }
  EXPECT_EQ(main.CheckedImages(), nullptr);
}

TEST(CbImageList, ImagesAreCutFromAStrip) {
  TCbImageList list(nullptr, 16, 16);
  EXPECT_EQ(list.ImagesBitmapMaskColor(), static_cast<TColor>(0xFF00FF));
  TBitmap strip(64, 16, pf24bit);
  strip.Canvas()->Brush()->SetColor(static_cast<TColor>(0xFF00FF));
  strip.Canvas()->FillRect(Rect(0, 0, 64, 16));
  strip.Canvas()->Brush()->SetColor(static_cast<TColor>(0x0000FF));
  strip.Canvas()->FillRect(Rect(2, 2, 14, 14));
  list.SetImagesBitmap(&strip);
  EXPECT_EQ(list.Count(), 4);
  // The mask colour is transparent: drawn on white, the corner stays white.
  TBitmap target(16, 16, pf32bit);
  target.Canvas()->Brush()->SetColor(static_cast<TColor>(0xFFFFFF));
  target.Canvas()->FillRect(Rect(0, 0, 16, 16));
  list.DrawState(target.Canvas()->Handle(), 0, 0, 0, true, false, false);
  GdiFlush();
  EXPECT_EQ(BitmapPixel(target, 0, 0), static_cast<TColor>(0xFFFFFF));
  EXPECT_EQ(BitmapPixel(target, 8, 8), static_cast<TColor>(0x0000FF));
}

// A disabled item's image without disabled companions is the image's shape
// embossed in the button shades (highlight one pixel down and right, shadow
// in place), with none of its own colour and no dither of the selection
// colour.
TEST(CbImageList, ADisabledImageIsItsShapeInTheButtonShades) {
  TCbImageList list(nullptr, 16, 16);
  TBitmap strip(16, 16, pf24bit);
  strip.Canvas()->Brush()->SetColor(static_cast<TColor>(0xFF00FF));
  strip.Canvas()->FillRect(Rect(0, 0, 16, 16));
  strip.Canvas()->Brush()->SetColor(static_cast<TColor>(0x0000FF));
  strip.Canvas()->FillRect(Rect(2, 2, 14, 14));
  list.SetImagesBitmap(&strip);
  TBitmap target(16, 16, pf32bit);
  target.Canvas()->Brush()->SetColor(static_cast<TColor>(0xFFFFFF));
  target.Canvas()->FillRect(Rect(0, 0, 16, 16));
  list.DrawState(target.Canvas()->Handle(), 0, 0, 0, false, false, false);
  GdiFlush();
  const TColor shadow = static_cast<TColor>(GetSysColor(COLOR_BTNSHADOW));
  const TColor highlight = static_cast<TColor>(GetSysColor(COLOR_BTNHIGHLIGHT));
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool shape = x >= 2 && x < 14 && y >= 2 && y < 14;
      const bool lit = !shape && x >= 3 && x < 15 && y >= 3 && y < 15;
      const TColor want = shape ? shadow : lit ? highlight : static_cast<TColor>(0xFFFFFF);
      ASSERT_EQ(BitmapPixel(target, x, y), want) << "at " << x << "," << y;
    }
}

// Every child of the root links back to the root: a programming error, but
// one key must still cost work in proportion to the tree, not to the number
// of paths through it (three children and 25 link steps are 3^25 paths).
TEST(CbItem, ShortCutSearchOverALinkCycleIsBoundedByTheTreesSize) {
  TCbRootItem root(nullptr);
  TCbRootItem other(nullptr);
  int clicks = 0;
  for (int i = 0; i < 3; ++i) {
    auto* sub = new TCbSubmenuItem(nullptr);
    sub->SetLinkSubitems(&root);
    root.Add(sub);
  }
  // A shared group shown from two places is searched, and found, as before.
  auto* shared = new TCbItem(nullptr);
  shared->SetShortCut(ShortCut('K', ssCtrl));
  shared->OnClick = [&](TObject*) { ++clicks; };
  other.Add(shared);
  auto* viaLink = new TCbSubmenuItem(nullptr);
  viaLink->SetLinkSubitems(&other);
  root.Add(viaLink);

  TCtrlDown ctrl;
  TWMKey unused{};
  unused.CharCode = 'J';
  TWMKey used{};
  used.CharCode = 'K';
  auto start = std::chrono::steady_clock::now();
  bool unusedAnswered = root.IsShortCut(unused);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  bool usedAnswered = root.IsShortCut(used);
  EXPECT_FALSE(unusedAnswered);
  // Far above what the bounded search takes, far below the unbounded one.
  EXPECT_LT(ms, 2000.0);
  EXPECT_TRUE(usedAnswered);
  EXPECT_EQ(clicks, 1);
}

// A view on P, where P links to L1 and L1 to L2, shows L2's children; when
// L2 goes, the view must follow the chain to L1 rather than keep the freed
// item, and a change of L1's link is followed too.
TEST(CbItem, AViewFollowsEveryLinkOfItsChain) {
  TCbRootItem p(nullptr), l1(nullptr), l3(nullptr);
  auto* l2 = new TCbRootItem(nullptr);
  l1.Add(new TCbItem(nullptr));
  l2->Add(new TCbItem(nullptr));
  l2->Add(new TCbItem(nullptr));
  for (int i = 0; i < 3; ++i) l3.Add(new TCbItem(nullptr));
  p.SetLinkSubitems(&l1);
  l1.SetLinkSubitems(l2);
  TCbView view(nullptr, nullptr, &p, nullptr, true, false, false);
  EXPECT_EQ(view.ShownItem(), l2);
  EXPECT_EQ(view.ViewerCount(), 2);
  delete l2;
  EXPECT_EQ(view.ShownItem(), &l1);
  EXPECT_EQ(view.ViewerCount(), 1);
  l1.SetLinkSubitems(&l3);
  EXPECT_EQ(view.ShownItem(), &l3);
  EXPECT_EQ(view.ViewerCount(), 3);
  l1.SetLinkSubitems(nullptr);
  EXPECT_EQ(view.ShownItem(), &l1);
}

// An embedded group that links back to the level showing it adds its
// viewer once and does not repeat the level inside itself.
TEST(CbItem, AnEmbeddedGroupLinkingToItsOwnLevelIsNotExpandedAgain) {
  TCbRootItem root(nullptr);
  for (int i = 0; i < 3; ++i) {
    auto* group = new TCbItem(nullptr);
    group->SetItemStyle(static_cast<TCbItemStyleFlags>(group->ItemStyle() | tsEmbeddedGroup));
    group->SetLinkSubitems(&root);
    root.Add(group);
  }
  root.Add(new TCbItem(nullptr));
  TCbView view(nullptr, nullptr, &root, nullptr, true, false, false);
  EXPECT_EQ(view.ViewerCount(), 4);
}

// Items and viewers count themselves per thread; the deferred-click queue
// and its window exist only while the thread has any. Every earlier test
// has freed its items, so the count starts at zero.
TEST(CbItem, TheDeferredQueueLivesAsLongAsTheThreadsItemsAndViewers) {
  ASSERT_EQ(CbLiveObjectCount(), 0) << "items or viewers outlived their test";
  int clicks = 0;
  {
    TCbRootItem root(nullptr);
    auto* item = new TCbItem(nullptr);
    item->OnClick = [&](TObject*) { ++clicks; };
    root.Add(item);
    TCbView view(nullptr, nullptr, &root, nullptr, true, false, false);
    EXPECT_EQ(CbLiveObjectCount(), 3) << "two items and a viewer";
    PostDeferredClick(item);
    EXPECT_TRUE(CbDeferredQueueExists());
    Application->ProcessMessages();
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(CbDeferredQueueExists());
  }
  EXPECT_EQ(CbLiveObjectCount(), 0);
  EXPECT_FALSE(CbDeferredQueueExists());
}

// The help done action asks the application's help: a pop-up when the
// active form carries the help border icon, the topic otherwise.
TEST(CbItem, TheHelpDoneActionAsksTheApplicationsHelp) {
  TInputLock lock;
  std::vector<std::pair<UINT, ULONG_PTR>> asked;
  Application->OnHelp = [&](UINT command, ULONG_PTR data, bool& callHelp) {
    asked.emplace_back(command, data);
    callHelp = false;
    return true;
  };
  const struct {
    TBorderIcons Icons;
    UINT Command;
  } cases[] = {{biSystemMenu | biHelp, HELP_CONTEXTPOPUP}, {biSystemMenu | biMinimize | biMaximize, HELP_CONTEXT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Command);
    TForm form(nullptr);
    form.SetBorderIcons(c.Icons);
    form.SetBounds(50, 50, 200, 120);
    form.Show();
    SetForegroundWindow(form.Handle());
    ASSERT_TRUE(PumpUntil([&] { return Screen->ActiveCustomForm() == &form; }));
    asked.clear();
    TCbDoneActionInfo info;
    info.Kind = dakHelp;
    info.HelpContext = 40;
    ExecuteDoneAction(info);
    EXPECT_EQ(asked, (std::vector<std::pair<UINT, ULONG_PTR>>{{c.Command, 40}}));
  }
  Application->OnHelp = nullptr;
}
