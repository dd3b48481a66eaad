// Child windows of a form: shown and hidden with it by the system, and ended
// with it in one call.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/StageForm.h"

namespace {

// A panel that counts the moves, shows and hides of its window and the
// window ends it hears.
class TCountingPanel : public TPanel {
public:
  using TPanel::TPanel;
  int* PosChanges = nullptr;
  int* Destroys = nullptr;
  bool AskHandleWhenFreed = false;
  ~TCountingPanel() override {
    // A destructor that asks for its window must not bring the tree back.
    if (AskHandleWhenFreed) (void)Handle();
  }

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_WINDOWPOSCHANGING && PosChanges) ++*PosChanges;
    if (msg.Msg == WM_DESTROY && Destroys) ++*Destroys;
    TPanel::HandleMessage(msg);
  }
};

struct TTree {
  TForm* Form;
  std::vector<TCountingPanel*> Panels; // an outer panel, a panel in it, a panel in that
  TEdit* Edit;
};

TTree BuildTree(int* posChanges, int* destroys) {
  TTree t{new TForm(nullptr), {}, nullptr};
  t.Form->SetBounds(0, 0, 300, 200);
  TWinControl* parent = t.Form;
  for (int i = 0; i < 3; ++i) {
    auto* p = new TCountingPanel(t.Form);
    p->SetParent(parent);
    p->SetBounds(4, 4, 200 - 40 * i, 150 - 30 * i);
    p->PosChanges = posChanges;
    p->Destroys = destroys;
    t.Panels.push_back(p);
    parent = p;
  }
  t.Edit = new TEdit(t.Form);
  t.Edit->SetParent(parent);
  t.Edit->SetBounds(2, 2, 60, 20);
  t.Form->HandleNeeded();
  return t;
}

bool StyleVisible(HWND wnd) { return (GetWindowLongPtrW(wnd, GWL_STYLE) & WS_VISIBLE) != 0; }

TEST(ChildWindows, ShowingAndHidingAFormMovesNoneOfItsChildWindows) {
  int moves = 0;
  TTree t = BuildTree(&moves, nullptr);
  t.Form->Show();
  for (TCountingPanel* p : t.Panels) EXPECT_TRUE(IsWindowVisible(p->Handle()));
  EXPECT_TRUE(IsWindowVisible(t.Edit->Handle()));
  t.Form->Hide();
  for (TCountingPanel* p : t.Panels) {
    EXPECT_FALSE(IsWindowVisible(p->Handle()));
    EXPECT_FALSE(p->Showing());
  }
  t.Form->Show();
  EXPECT_TRUE(IsWindowVisible(t.Edit->Handle()));
  EXPECT_TRUE(t.Edit->Showing());
  // The system shows and hides a child window with its parent; no child
  // window of the form was moved, shown or hidden on its own.
  EXPECT_EQ(moves, 0);
  delete t.Form;
}

TEST(ChildWindows, AChildShowsAfterItsFormAsItsOwnVisibleSays) {
  // What happens to the middle panel, and whether it and the edit inside
  // it show once the form does.
  enum TWhen { Never, WhileFormHidden, WhileFormShown };
  struct TCase {
    bool StartsVisible;
    TWhen Toggled;
    bool Shows;
  } cases[] = {
      {true, Never, true},
      {true, WhileFormHidden, false},
      {false, WhileFormHidden, true},
      {true, WhileFormShown, false},
      {false, Never, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "starts visible " << c.StartsVisible << ", toggled " << c.Toggled);
    TTree t = BuildTree(nullptr, nullptr);
    TCountingPanel* middle = t.Panels[1];
    middle->SetVisible(c.StartsVisible);
    if (c.Toggled == WhileFormShown) t.Form->Show();
    if (c.Toggled != Never) middle->SetVisible(!c.StartsVisible);
    t.Form->Hide();
    t.Form->Show();
    EXPECT_EQ(IsWindowVisible(middle->Handle()) != FALSE, c.Shows);
    EXPECT_EQ(StyleVisible(middle->Handle()), c.Shows);
    EXPECT_EQ(middle->Showing(), c.Shows);
    EXPECT_EQ(IsWindowVisible(t.Edit->Handle()) != FALSE, c.Shows);
    EXPECT_EQ(t.Edit->Showing(), c.Shows);
    delete t.Form;
  }
}

TEST(ChildWindows, FreeingAParentEndsItsWholeWindowTreeWithoutHidingEachChild) {
  // The form freed whole, then a panel freed from a form that stays.
  for (bool wholeForm : {true, false}) {
    SCOPED_TRACE(wholeForm ? "form" : "panel");
    int windowsBefore = ThreadWindowCount();
    int moves = 0, destroys = 0;
    TTree t = BuildTree(&moves, &destroys);
    t.Form->Show();
    std::vector<HWND> tree{t.Edit->Handle()};
    for (TCountingPanel* p : t.Panels) tree.push_back(p->Handle());
    moves = 0;
    if (wholeForm) {
      delete t.Form;
    } else {
      delete t.Panels[0];
      EXPECT_EQ(t.Form->ControlCount(), 0);
      EXPECT_TRUE(IsWindowVisible(t.Form->Handle()));
    }
    for (HWND wnd : tree) {
      EXPECT_FALSE(IsWindow(wnd));
      EXPECT_EQ(FindControl(wnd), nullptr);
    }
    // The outer window is hidden by the system as it goes; the windows
    // inside it are not moved or hidden one by one.
    EXPECT_LE(moves, 1);
    // The inner panels were whole when their windows ended, and heard it.
    EXPECT_GE(destroys, 2);
    if (!wholeForm) delete t.Form;
    PumpMessages();
    EXPECT_EQ(ThreadWindowCount(), windowsBefore);
  }
}

TEST(ChildWindows, AControlAskingForItsWindowWhileItsFormIsFreedMakesNone) {
  int windowsBefore = ThreadWindowCount();
  TTree t = BuildTree(nullptr, nullptr);
  for (TCountingPanel* p : t.Panels) p->AskHandleWhenFreed = true;
  t.Form->Show();
  delete t.Form;
  PumpMessages();
  EXPECT_EQ(ThreadWindowCount(), windowsBefore);
}

// Two threads making child windows of one parent at once: each child gets
// an id no sibling has, within the range the parent tells them apart by.
TEST(ChildWindows, ChildrenMadeOnTwoThreadsAtOnceGetIdsOfTheirOwn) {
  TForm form(nullptr);
  form.HandleNeeded();
  const HWND parent = form.Handle();
  // The window class is registered once, here, before the threads start.
  auto* first = new TWinControl(nullptr);
  first->SetParentWindow(parent);
  first->HandleNeeded();
  const int perThread = 300;
  std::vector<UINT> ids[2];
  std::atomic<int> done{0}, ended{0};
  auto make = [&](std::vector<UINT>& out) {
    std::vector<TWinControl*> made;
    for (int i = 0; i < perThread; ++i) {
      auto* c = new TWinControl(nullptr);
      c->SetParentWindow(parent);
      c->HandleNeeded();
      made.push_back(c);
    }
    for (TWinControl* c : made)
      out.push_back(static_cast<UINT>(GetDlgCtrlID(c->Handle())));
    ++done;
    // Their windows are this thread's: ended here, once both sides have
    // looked at theirs.
    while (done < 3) Sleep(1);
    for (TWinControl* c : made) delete c;
    ++ended;
  };
  std::thread a(make, std::ref(ids[0])), b(make, std::ref(ids[1]));
  // The parent answers the notices of its new children.
  bool made = PumpUntil([&] { return done == 2; }, 30000);
  std::set<UINT> all{static_cast<UINT>(GetDlgCtrlID(first->Handle()))};
  for (const std::vector<UINT>& v : ids)
    for (UINT id : v) {
      EXPECT_GE(id, 100u);
      EXPECT_LE(id, 0xFFFFu);
      all.insert(id);
    }
  done = 3;
  PumpUntil([&] { return ended == 2; }, 30000);
  a.join();
  b.join();
  delete first;
  ASSERT_TRUE(made);
  EXPECT_EQ(all.size(), size_t(2 * perThread + 1)) << "children that share an id";
}

} // namespace
