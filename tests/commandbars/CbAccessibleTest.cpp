// What an accessibility client sees of toolbars, menu bars and menus,
// asked through the system's own calls (WM_GETOBJECT answered in process).
#include <gtest/gtest.h>

#include <oleacc.h>

#include <functional>

#include "commandbars/CbAccessible.h"
#include "commandbars/CbCommon.h"
#include "commandbars/CbToolbar.h"
#include "platform/gui/Ole.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"

namespace {

// A VT_I4 variant is how IAccessible calls name their target: children count from 1, and
// CHILDID_SELF is the object itself.
VARIANT Child(long id) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = id;
  return v;
}
const VARIANT Self = Child(CHILDID_SELF);

// Holds an interface and releases it.
template <class T>
struct TRef {
  T* P = nullptr;
  TRef() = default;
  // Takes over a reference the caller already owns. There is no AddRef, so the one Release in the
  // destructor balances it.
  explicit TRef(T* p) : P(p) {}
  ~TRef() {
    if (P) P->Release();
  }
  TRef(const TRef&) = delete;
  TRef& operator=(const TRef&) = delete;
  T* operator->() const { return P; }
  T** operator&() { return &P; }
};

// Uses up the caller's reference to d, whether or not the query succeeds. A null d or a failed
// query gives an empty TRef, which callers check through P.
TRef<IAccessible> AsAccessible(IDispatch* d) {
  TRef<IAccessible> a;
  if (d) {
    d->QueryInterface(__uuidof(IAccessible), reinterpret_cast<void**>(&a.P));
    d->Release();
  }
  // TRef cannot be copied, so the pointer is moved into a new one; a is left null and its
  // destructor releases nothing.
  return TRef<IAccessible>(std::exchange(a.P, nullptr));
}

// The getter is passed as a member pointer, so one helper reads names, shortcuts and default
// actions alike. A null string comes back as "<null>", which keeps "no action" apart from an empty
// name such as the separator's.
std::string Text(IAccessible* a, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*), HRESULT* hr = nullptr) {
  BSTR b = nullptr;
  HRESULT r = (a->*get)(Self, &b);
  if (hr) *hr = r;
  std::string s = b ? WideToAnsi(b) : std::string("<null>");
  SysFreeString(b);
  return s;
}

// Gives -1 when the call fails or answers with anything but a VT_I4, a value that equals none of
// the roles and states expected here.
long Number(IAccessible* a, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) {
  VARIANT v;
  VariantInit(&v);
  if (FAILED((a->*get)(Self, &v)) || v.vt != VT_I4) return -1;
  return v.lVal;
}

// Runs each test with OLE and accessibility started and the form shown and made active. Menu
// animation is set to 0 through the global CbSettingsOverride, which TearDown puts back so that
// later tests do not inherit it.
class CbAccessible : public TGuiTest {
protected:
  void SetUp() override {
    TGuiTest::SetUp();
    ASSERT_TRUE(OleInitializeMainThread());
    ASSERT_TRUE(InitAccessibility());
    Saved = CbSettingsOverride;
    CbSettingsOverride.MenuAnimation = 0;
    Form->Show();
    SetForegroundWindow(Form->Handle());
    SetActiveWindow(Form->Handle());
  }
  void TearDown() override {
    CbSettingsOverride = Saved;
    Form->Hide();
    TGuiTest::TearDown();
    OleUninitializeMainThread();
  }
  TCbToolbar* NewToolbar() {
    auto* tb = new TCbToolbar(Form);
    tb->SetParent(Form);
    // The chevron test narrows the toolbar through SetBounds and needs that width to stay.
    tb->SetAutoResize(false);
    tb->SetBounds(0, 0, 380, 26);
    tb->Show();
    return tb;
  }
  // The form owns the item, while Add puts it under parent, which may be the toolbar's root or a
  // submenu. The order of the calls sets the child numbers that the tests ask for.
  template <class T = TCbItem>
  T* AddItem(TCbCustomItem* parent, const std::string& caption) {
    auto* item = new T(Form);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
  }
  // The toolbar's client object, as a screen reader gets it.
  TRef<IAccessible> ClientObject(TWinControl* control) {
    // P stays null if the call fails. The check below only records the failure and goes on, so
    // each test asserts on P before using the object.
    TRef<IAccessible> a;
    HRESULT hr = AccessibleObjectFromWindow(control->Handle(), static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                            reinterpret_cast<void**>(&a.P));
    EXPECT_EQ(hr, S_OK);
    return TRef<IAccessible>(std::exchange(a.P, nullptr));
  }
  TRef<IAccessible> ChildObject(IAccessible* parent, long n) {
    IDispatch* d = nullptr;
    EXPECT_EQ(parent->get_accChild(Child(n), &d), S_OK) << n;
    return AsAccessible(d);
  }
  TCbSettingsOverride Saved;
  TInputLock Lock;
};

} // namespace

// Compares five items of different kinds with a table, then walks, hits and activates them through
// the same objects. The later steps build on the earlier ones: nav stays on "Open", and clicks
// carries on to the last line.
TEST_F(CbAccessible, ToolbarChildrenNamesRolesAndStatesMatchTheItems) {
  auto* tb = NewToolbar();
  int clicks = 0;
  auto* open = AddItem(tb->Items(), "&Open");
  open->OnClick = [&](TObject*) { ++clicks; };
  AddItem<TCbSeparatorItem>(tb->Items(), "");
  auto* bold = AddItem(tb->Items(), "Bold");
  bold->SetChecked(true);
  auto* gone = AddItem(tb->Items(), "Gone");
  gone->SetEnabled(false);
  auto* tools = AddItem<TCbSubmenuItem>(tb->Items(), "&Tools");
  AddItem(tools, "Options");
  TPoint size;
  tb->ArrangeContents(true, plNone, false, nullptr, size);
  // Activation may settle only once messages are pumped, so the form is waited for before any
  // state is read.
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == Form->Handle(); }));

  TRef<IAccessible> bar = ClientObject(tb);
  ASSERT_NE(bar.P, nullptr);
  EXPECT_EQ(Number(bar.P, &IAccessible::get_accRole), ROLE_SYSTEM_TOOLBAR);
  long count = 0;
  EXPECT_EQ(bar->get_accChildCount(&count), S_OK);
  ASSERT_EQ(count, 5) << "the chevron is not shown, so it is no child";

  // States are compared whole, not bit by bit, so an extra flag fails the test just as a missing
  // one does.
  const long focusable = STATE_SYSTEM_FOCUSABLE;
  struct Case {
    const char* name;
    long role;
    long state;
    const char* action; // "<null>": none
  } cases[] = {
      {"Open", ROLE_SYSTEM_PUSHBUTTON, focusable, "Press"},
      {"", ROLE_SYSTEM_SEPARATOR, focusable | STATE_SYSTEM_UNAVAILABLE, "<null>"},
      {"Bold", ROLE_SYSTEM_PUSHBUTTON, focusable | STATE_SYSTEM_CHECKED, "Press"},
      {"Gone", ROLE_SYSTEM_PUSHBUTTON, focusable | STATE_SYSTEM_UNAVAILABLE, "<null>"},
      {"Tools", ROLE_SYSTEM_BUTTONMENU, focusable | STATE_SYSTEM_HASPOPUP, "Open"},
  };
  // Child numbers start at 1 and the table at 0, hence cases[i - 1].
  for (long i = 1; i <= 5; ++i) {
    const Case& c = cases[i - 1];
    TRef<IAccessible> item = ChildObject(bar.P, i);
    ASSERT_NE(item.P, nullptr) << c.name;
    EXPECT_EQ(Text(item.P, &IAccessible::get_accName), c.name);
    EXPECT_EQ(Number(item.P, &IAccessible::get_accRole), c.role) << c.name;
    EXPECT_EQ(Number(item.P, &IAccessible::get_accState), c.state) << c.name;
    EXPECT_EQ(Text(item.P, &IAccessible::get_accDefaultAction), c.action) << c.name;
    IDispatch* parent = nullptr;
    EXPECT_EQ(item->get_accParent(&parent), S_OK);
    // Compares addresses, not contents: asking a child for its parent must give the very object
    // that bar holds. The temporary releases its own reference at the end of the line.
    EXPECT_EQ(AsAccessible(parent).P, bar.P) << c.name << ": the parent is the toolbar's own object";
  }
  TRef<IAccessible> first = ChildObject(bar.P, 1);
  EXPECT_EQ(Text(first.P, &IAccessible::get_accKeyboardShortcut), GetAltKeyName() + "+o");

  // Navigation, hit testing and location agree with the items.
  VARIANT v;
  // The variant comes back owning a reference, which AsAccessible takes over from pdispVal. That
  // is why v can be used again without being cleared.
  EXPECT_EQ(bar->accNavigate(NAVDIR_FIRSTCHILD, Self, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  TRef<IAccessible> nav = AsAccessible(v.pdispVal);
  EXPECT_EQ(Text(nav.P, &IAccessible::get_accName), "Open");
  EXPECT_EQ(nav->accNavigate(NAVDIR_NEXT, Self, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  EXPECT_EQ(Number(AsAccessible(v.pdispVal).P, &IAccessible::get_accRole), ROLE_SYSTEM_SEPARATOR);
  // Nothing comes before the first item, and S_FALSE says so without being an error.
  EXPECT_EQ(nav->accNavigate(NAVDIR_PREVIOUS, Self, &v), S_FALSE);
  long x = 0, y = 0, w = 0, h = 0;
  EXPECT_EQ(nav->accLocation(&x, &y, &w, &h, Self), S_OK);
  EXPECT_GT(w, 0);
  // accLocation and accHitTest both work in screen coordinates, so the item's middle needs no
  // conversion: x 100 and w 40 ask at 120.
  EXPECT_EQ(bar->accHitTest(x + w / 2, y + h / 2, &v), S_OK);
  ASSERT_EQ(v.vt, VT_DISPATCH);
  EXPECT_EQ(Text(AsAccessible(v.pdispVal).P, &IAccessible::get_accName), "Open");

  // Bad requests.
  BSTR b = nullptr;
  // Child 3 exists, but it has an object of its own, so the bar answers for a name only when asked
  // about itself.
  EXPECT_EQ(bar->get_accName(Child(3), &b), E_INVALIDARG);
  VARIANT text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.bstrVal = nullptr;
  EXPECT_EQ(nav->get_accName(text, &b), E_INVALIDARG);
  IDispatch* none = nullptr;
  // One past the last of the five children.
  EXPECT_EQ(bar->get_accChild(Child(6), &none), E_INVALIDARG);
  // Selecting without taking the focus is refused; SELFLAG_TAKEFOCUS is accepted further down.
  EXPECT_EQ(nav->accSelect(SELFLAG_TAKESELECTION, Self), E_INVALIDARG);
  // Child 4 is the disabled "Gone", which offered no default action in the table either.
  TRef<IAccessible> disabled = ChildObject(bar.P, 4);
  EXPECT_EQ(disabled->accDoDefaultAction(Self), E_FAIL);

  // The default action runs later, from a posted message, never inside the
  // client's call.
  EXPECT_EQ(nav->accDoDefaultAction(Self), S_OK);
  // Checked before any message is pumped, so a handler run inside the call would show here.
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(PumpUntil([&] { return clicks == 1; }));

  // Taking the focus selects the item and, later, puts the toolbar into
  // menu mode on it; Esc leaves.
  TRef<IAccessible> boldObject = ChildObject(bar.P, 3);
  TCbCustomItem* selectedInLoop = nullptr;
  // Menu mode runs a message loop of its own, so the test looks into it from a message that this
  // loop delivers. The handler notes the selected item and then posts Esc, without which the loop
  // would not end and PumpUntil could not go on.
  TUtilityWindow step([&](TMessage& msg) {
    // The window may get other messages too; only the one posted below counts.
    if (msg.Msg != WM_USER + 79) return;
    if (tb->View()->State & stInLoop) selectedInLoop = tb->View()->Selected()->Item();
    PostMessageW(tb->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
  });
  EXPECT_EQ(boldObject->accSelect(SELFLAG_TAKEFOCUS, Self), S_OK);
  // The selection is there as soon as the call returns, before menu mode has begun.
  ASSERT_NE(tb->View()->Selected(), nullptr);
  EXPECT_EQ(tb->View()->Selected()->Item(), bold);
  // Posted after accSelect has posted its own request, so it is handled when the loop is already
  // running.
  PostMessageW(step.Handle(), WM_USER + 79, 0, 0);
  // Both halves are needed: the handler saw an item inside the loop, and the loop has ended since.
  ASSERT_TRUE(PumpUntil([&] { return selectedInLoop && !(tb->View()->State & stInLoop); }));
  EXPECT_EQ(selectedInLoop, bold);
  // Only "Open" counts clicks, so its handler has not run again since the default action.
  EXPECT_EQ(clicks, 1);
}

// Follows one File menu from its title on a menu bar to a pop-up window built for it directly. The
// title is opened and closed through its default action alone, and the pop-up is then examined
// outside any menu loop.
TEST_F(CbAccessible, MenuBarsMenusAndHiddenItems) {
  auto* tb = NewToolbar();
  tb->SetMenuBar(true);
  auto* file = AddItem<TCbSubmenuItem>(tb->Items(), "&File");
  auto* open = AddItem(file, "&Open");
  // The shortcut's text is expected after a tab in the pop-up item's name below.
  open->SetShortCut(ShortCut('O', ssCtrl));
  TPoint size;
  tb->ArrangeContents(true, plNone, false, nullptr, size);
  TRef<IAccessible> bar = ClientObject(tb);
  ASSERT_NE(bar.P, nullptr);
  EXPECT_EQ(Number(bar.P, &IAccessible::get_accRole), ROLE_SYSTEM_MENUBAR);
  EXPECT_EQ(Text(bar.P, &IAccessible::get_accKeyboardShortcut), GetAltKeyName());
  TRef<IAccessible> title = ChildObject(bar.P, 1);
  // The "Tools" submenu on a plain toolbar reports ROLE_SYSTEM_BUTTONMENU; on a menu bar a submenu
  // title is a menu item.
  EXPECT_EQ(Number(title.P, &IAccessible::get_accRole), ROLE_SYSTEM_MENUITEM);
  EXPECT_EQ(Text(title.P, &IAccessible::get_accDefaultAction), "Open");

  // A client's default action on a closed title opens its menu (later, not
  // inside the call); on the open title it closes the menu and the loop.
  bool opened = false;
  // E_FAIL also means that the handler has not run yet, and the wait below relies on it.
  HRESULT second = E_FAIL;
  TUtilityWindow step([&](TMessage& msg) {
    if (msg.Msg != WM_USER + 79) return;
    opened = (tb->View()->State & stInLoop) && tb->View()->OpenedView() != nullptr;
    // Called from within the menu loop, while the title's menu is open, so this is the call that
    // closes it.
    second = title->accDoDefaultAction(Self);
  });
  EXPECT_EQ(title->accDoDefaultAction(Self), S_OK);
  // The first call has only asked for the menu; the loop starts when messages are pumped.
  EXPECT_FALSE(tb->View()->State & stInLoop);
  PostMessageW(step.Handle(), WM_USER + 79, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return second != E_FAIL && !(tb->View()->State & stInLoop); }));
  EXPECT_TRUE(opened);
  EXPECT_EQ(second, S_OK);

  // A pop-up of the File menu: its name is the title's caption, its item
  // names carry the shortcut, its keyboard shortcut is the bare letter.
  std::unique_ptr<TCbPopupWindow> popup(new TCbPopupWindow(nullptr, nullptr, file, false));
  // The pop-up is not shown here. Its window handle lets the system ask for the client object, and
  // the layout is made sure of before its items are read.
  popup->HandleNeeded();
  popup->View()->EnsureLayout();
  TRef<IAccessible> menu = ClientObject(popup.get());
  ASSERT_NE(menu.P, nullptr);
  EXPECT_EQ(Number(menu.P, &IAccessible::get_accRole), ROLE_SYSTEM_MENUPOPUP);
  TRef<IAccessible> item = ChildObject(menu.P, 1);
  EXPECT_EQ(Text(item.P, &IAccessible::get_accName), "Open\t" + open->GetShortCutText());
  EXPECT_EQ(Text(item.P, &IAccessible::get_accKeyboardShortcut), "o");
  EXPECT_EQ(Number(item.P, &IAccessible::get_accRole), ROLE_SYSTEM_MENUITEM);
  // Outside a menu loop a pop-up is nothing a client can act on.
  EXPECT_EQ(Text(item.P, &IAccessible::get_accDefaultAction), "<null>");
  // Destroys the window while menu and item still hold references to their objects.
  popup.reset();
  HRESULT hr = S_OK;
  // Only the result code matters here, so the text is dropped.
  Text(item.P, &IAccessible::get_accName, &hr);
  EXPECT_EQ(hr, E_FAIL) << "an object whose menu is gone answers E_FAIL";
}

// Narrows a toolbar until its last item moves behind the chevron, then deletes the toolbar while a
// client still holds its objects. The references keep those objects in memory, but each call made
// on them must fail.
TEST_F(CbAccessible, ItemsBehindTheChevronAreInvisibleAndObjectsOutliveTheirToolbar) {
  auto* tb = NewToolbar();
  tb->SetChevronPriorityForNewItems(cbcpLowest);
  for (const char* name : {"One", "Two", "Three", "Four"}) AddItem(tb->Items(), name);
  TPoint size;
  tb->ArrangeContents(true, plNone, false, nullptr, size);
  // Viewers count from 0, so this is the right edge of "Two". The new width adds the frame around
  // the client area and a little room: an edge at 80 and a frame of 4 give 80 + 12 + 4 + 2 = 98.
  int right = tb->View()->Viewers(1)->BoundsRect.Right;
  tb->SetBounds(0, 0, right + 12 + (tb->Width() - tb->ClientWidth()) + 2, 26);
  // Arranged again, so that the items are laid out for the narrower width.
  tb->ArrangeContents(true, plNone, false, nullptr, size);
  // Viewer 3 is "Four". Were it still in view, the check for the invisible state below would have
  // nothing to show.
  ASSERT_TRUE(tb->View()->Viewers(3)->BehindChevron);

  TRef<IAccessible> bar = ClientObject(tb);
  ASSERT_NE(bar.P, nullptr);
  long count = 0;
  bar->get_accChildCount(&count);
  EXPECT_EQ(count, 5) << "four items and the chevron";
  TRef<IAccessible> four = ChildObject(bar.P, 4);
  EXPECT_EQ(Text(four.P, &IAccessible::get_accName), "Four");
  // Tests the one bit and leaves the other flags open.
  EXPECT_TRUE(Number(four.P, &IAccessible::get_accState) & STATE_SYSTEM_INVISIBLE);
  // Items behind the chevron keep their child numbers, so the chevron comes after all four, as
  // child 5.
  TRef<IAccessible> chevron = ChildObject(bar.P, 5);
  EXPECT_EQ(Text(chevron.P, &IAccessible::get_accName), "More Buttons");

  int live = LiveAccObjectCount();
  EXPECT_GT(live, 0);
  // bar, four and chevron are released only at the end of the test, after the toolbar they came
  // from is gone.
  delete tb;
  HRESULT hr = S_OK;
  Text(four.P, &IAccessible::get_accName, &hr);
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(bar->get_accChildCount(&count), E_FAIL);
  IDispatch* parent = nullptr;
  EXPECT_EQ(four->get_accParent(&parent), E_FAIL);
}

// A screen reader caches the objects it was given; when the item behind one
// goes (and the toolbar makes new viewers, which may take the freed memory),
// the cached object must refuse rather than speak and act for another item.
TEST_F(CbAccessible, ObjectOfAFreedViewerAnswersEFailWhileItsToolbarLives) {
  auto* tb = NewToolbar();
  AddItem(tb->Items(), "Alpha");
  auto* beta = AddItem(tb->Items(), "Beta");
  TRef<IAccessible> bar = ClientObject(tb);
  ASSERT_NE(bar.P, nullptr);
  // Child 2 is "Beta"; this object is kept past the item's deletion, as a client's cache would
  // keep it.
  TRef<IAccessible> held = ChildObject(bar.P, 2);
  ASSERT_EQ(Text(held.P, &IAccessible::get_accName), "Beta");

  delete beta;
  int clicks = 0;
  // Several new items make it likelier that one viewer lands in the freed memory, where a stale
  // pointer would give a "Fresh" name or a click.
  for (int i = 0; i < 8; ++i) {
    auto* fresh = AddItem(tb->Items(), "Fresh " + std::to_string(i));
    fresh->OnClick = [&](TObject*) { ++clicks; };
  }
  // Makes the new viewers now, before the old object is asked anything.
  tb->View()->RebuildViewers();
  HRESULT hr = S_OK;
  EXPECT_EQ(Text(held.P, &IAccessible::get_accName, &hr), "<null>");
  EXPECT_EQ(hr, E_FAIL);
  EXPECT_EQ(held->accDoDefaultAction(Self), E_FAIL);
  long count = -1;
  EXPECT_EQ(held->get_accChildCount(&count), E_FAIL);
  IDispatch* parent = nullptr;
  EXPECT_EQ(held->get_accParent(&parent), E_FAIL);
  // Default actions run from a posted message, so the queue is emptied before clicks is checked;
  // without this a wrong click could go unseen.
  PumpMessages();
  EXPECT_EQ(clicks, 0);

  // The toolbar's own object still answers, and a new object speaks for
  // the new item.
  bar->get_accChildCount(&count);
  EXPECT_EQ(count, 10) << "Alpha, eight new items and the chevron";
  // "Fresh 0" now has the number "Beta" had, yet held fails and second answers: an object belongs
  // to its viewer, not to a child number.
  TRef<IAccessible> second = ChildObject(bar.P, 2);
  EXPECT_EQ(Text(second.P, &IAccessible::get_accName), "Fresh 0");
  // The new object must fail in the same way once the whole toolbar is gone.
  delete tb;
  EXPECT_EQ(Text(second.P, &IAccessible::get_accName, &hr), "<null>");
  EXPECT_EQ(hr, E_FAIL);
}
