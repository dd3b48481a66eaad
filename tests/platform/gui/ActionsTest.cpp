/*
 * Checks shortcuts and hints as plain values, then actions together with their lists and the links
 * that carry their values to clients. A change to an action goes through its links into a fake
 * menu item, while a key press goes the other way: the list updates its actions, picks one with
 * that shortcut and runs it. The fixture's log records which handlers ran and in what order.
 * Several tests free an action, list or component in the middle of this, as the others must then
 * let go of it.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Actions.h"

namespace {

constexpr TShiftState Shift = ssShift, Alt = ssAlt, Ctrl = ssCtrl, LeftButton = ssLeft;

// The text puts modifiers in the fixed order Ctrl, Shift, Alt, however the flags were combined.
// The way back to key and shift state must lose nothing either.
TEST(ShortCuts, TextRoundTrips) {
  struct TCase {
    uint16_t Key;
    uint16_t Shift;
    const char* Text;
  };
  const TCase cases[] = {
      {'N', Ctrl, "Ctrl+N"},
      {'0', Ctrl | Shift, "Ctrl+Shift+0"},
      {VK_F1, 0, "F1"},
      {VK_F12, Ctrl, "Ctrl+F12"},
      {VK_F24, Alt, "Alt+F24"},
      {'P', Alt, "Alt+P"},
      {VK_DELETE, Ctrl | Alt | Shift, "Ctrl+Shift+Alt+Del"},
      {VK_INSERT, Ctrl, "Ctrl+Ins"},
      {VK_SPACE, 0, "Space"},
      {VK_NEXT, 0, "PgDn"},
      {VK_PRIOR, Shift, "Shift+PgUp"},
      {VK_BACK, Alt, "Alt+BkSp"},
      {VK_RETURN, 0, "Enter"},
      {VK_ESCAPE, 0, "Esc"},
      {VK_TAB, Shift, "Shift+Tab"},
      {VK_LEFT, 0, "Left"},
      {VK_DOWN, Ctrl, "Ctrl+Down"},
      {VK_HOME, 0, "Home"},
      {VK_END, 0, "End"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TShortCut sc = ShortCut(c.Key, c.Shift);
    EXPECT_EQ(ShortCutToText(sc), c.Text);
    EXPECT_EQ(TextToShortCut(c.Text), sc);
    uint16_t key = 0;
    TShiftState shift = 0;
    ShortCutToKey(sc, key, shift);
    EXPECT_EQ(key, c.Key);
    EXPECT_EQ(shift, c.Shift);
  }
}

TEST(ShortCuts, ValuesAndMouseBits) {
  EXPECT_EQ(ShortCut('N', Ctrl), 'N' | scCtrl);
  EXPECT_EQ(ShortCut('A', Shift | Alt), 'A' | scShift | scAlt);
  // Mouse buttons held with a key are no part of the shortcut.
  EXPECT_EQ(ShortCut('A', Ctrl | LeftButton), ShortCut('A', Ctrl));
  // Modifiers without a key make no shortcut, so the result is 0 and not the bare Ctrl flag.
  EXPECT_EQ(ShortCut(0, Ctrl), 0);
  // The key code is larger than a byte. It is refused as a whole; cutting it to its low byte would
  // give 0xFF, a different key.
  EXPECT_EQ(ShortCut(0x1FF, 0), 0); // no such key
}

TEST(ShortCuts, OfAKeyMessage) {
  // Alt comes with the key data; Shift and Ctrl are not held in a test run.
  TWMKey key;
  key.Msg = WM_SYSKEYDOWN;
  key.CharCode = VK_F4;
  // Bit 29 of a key message's data is its context code, set while Alt is held down. The second
  // message has only a repeat count of 1, so no Alt is found.
  key.KeyData = 1 << 29;
  EXPECT_EQ(ShortCutOf(key), ShortCut(VK_F4, Alt));
  key.Msg = WM_KEYDOWN;
  key.KeyData = 1;
  EXPECT_EQ(ShortCutOf(key), VK_F4);
}

TEST(ShortCuts, TextsThatAreNoShortCut) {
  // Modifiers in any order and case are accepted; anything else gives 0.
  EXPECT_EQ(TextToShortCut("shift+ctrl+n"), ShortCut('N', Ctrl | Shift));
  EXPECT_EQ(TextToShortCut("ALT+f4"), ShortCut(VK_F4, Alt));
  // Covers a missing key, a missing or doubled modifier part, an unknown modifier, two letters for
  // one key, function keys outside F1 to F24, a blank as separator and a trailing plus.
  for (const char* bad : {"", "Ctrl+", "Ctrl", "+N", "Ctrl++", "Ctrl+Ctrl+N", "Hyper+N", "Ctrl+NN", "F25", "F0",
                          "Ctrl N", "Ctrl+N+"}) {
    EXPECT_EQ(TextToShortCut(bad), 0) << bad;
  }
  // Keys without a name have no text, and so no shortcut text.
  EXPECT_EQ(ShortCutToText(0), "");
  // The modifier is dropped with the unnamed key: a lone "Ctrl+" would be a text that cannot be
  // read back.
  EXPECT_EQ(ShortCutToText(ShortCut(VK_OEM_1, Ctrl)), "");
}

// The first bar divides the hint, so later bars belong to the long part. Without a bar the whole
// text serves as both parts, while a bar with nothing on one side leaves that part empty.
TEST(Hints, ShortAndLongParts) {
  struct TCase {
    const char* Hint;
    const char* Short;
    const char* Long;
  };
  const TCase cases[] = {
      {"", "", ""},
      {"Open", "Open", "Open"},
      {"Open|Opens a module", "Open", "Opens a module"},
      {"|Only long", "", "Only long"},
      {"Only short|", "Only short", ""},
      {"a|b|c", "a", "b|c"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(GetShortHint(c.Hint), c.Short) << c.Hint;
    EXPECT_EQ(GetLongHint(c.Hint), c.Long) << c.Hint;
  }
}

// A client with the values an action link copies, as a menu item has them;
// the link copies only while the client still shows the action's value.
struct TFakeItem {
  std::string Caption;
  bool Enabled = true;
  bool Checked = false;
  bool Visible = true;
  TShortCut ShortCut = 0;
  int ImageIndex = -1;
  std::string Hint;
  int Changes = 0;
};

// Writes the action's values into a TFakeItem as a menu item's link would. It keeps a reference,
// so the item must outlive the link; the tests declare the item first for that reason.
class TFakeItemLink : public TActionLink {
public:
  explicit TFakeItemLink(TFakeItem& item) : TActionLink(nullptr), FItem(item) {}
  // Counts as linked only while the item's caption equals the action's current one, which is how a
  // client with its own caption is left alone.
  bool IsCaptionLinked() const override {
    return TActionLink::IsCaptionLinked() && FItem.Caption == CustomAction()->Caption();
  }
  void SetCaption(const std::string& value) override { FItem.Caption = value; }
  void SetEnabled(bool value) override { FItem.Enabled = value; }
  void SetChecked(bool value) override { FItem.Checked = value; }
  void SetVisible(bool value) override { FItem.Visible = value; }
  void SetShortCut(TShortCut value) override { FItem.ShortCut = value; }
  void SetImageIndex(int value) override { FItem.ImageIndex = value; }
  void SetHint(const std::string& value) override { FItem.Hint = value; }

protected:
  // Counts notifications, so a test can tell that setting a value again unchanged sends none.
  void Change() override { ++FItem.Changes; }

private:
  TFakeItem& FItem;
};

// Form comes before List because List's initializer passes Form to a constructor, which needs it
// already built. List and the actions are made with Form as owner, and tests may delete them
// earlier.
struct ActionFixture : testing::Test {
  TComponent Form{nullptr};
  TActionList* List = new TActionList(&Form);
  std::vector<std::string> Log;

  // Makes a named action in the list whose handler logs "execute" and the name. The name is read
  // from the sender, so the log also shows that the action passes itself.
  TAction* NewAction(const std::string& name, TShortCut shortCut = 0) {
    auto* a = new TAction(&Form);
    a->SetName(name);
    a->SetShortCut(shortCut);
    a->SetActionList(List);
    a->OnExecute = [this](TObject* s) { Log.push_back("execute " + static_cast<TAction*>(s)->Name()); };
    return a;
  }
};

TEST_F(ActionFixture, ChangesReachLinkedClientsThatStillShowTheActionsValue) {
  TAction* a = NewAction("actOpen");
  a->SetCaption("&Open");
  TFakeItem item, renamed;
  TFakeItemLink link(item), link2(renamed);
  item.Caption = renamed.Caption = "&Open";
  renamed.Caption = "Mine";
  link.SetAction(a);
  link2.SetAction(a);
  EXPECT_EQ(a->ClientCount(), 2);

  // The item follows because its link compares captions while the action still holds the old
  // "&Open". If the action stored the new text first, no client would match any more and none
  // would be updated.
  a->SetCaption("&Open...");
  EXPECT_EQ(item.Caption, "&Open...");
  EXPECT_EQ(renamed.Caption, "Mine"); // its own caption stays
  a->SetEnabled(false);
  a->SetVisible(false);
  a->SetShortCut(ShortCut('O', Ctrl));
  a->SetImageIndex(3);
  a->SetHint("Open|Opens a module");
  EXPECT_FALSE(item.Enabled);
  EXPECT_FALSE(item.Visible);
  EXPECT_EQ(item.ShortCut, ShortCut('O', Ctrl));
  EXPECT_EQ(item.ImageIndex, 3);
  EXPECT_EQ(item.Hint, "Open|Opens a module");
  // One notification for each of the six properties set since linking: caption, enabled, visible,
  // shortcut, image index and hint. Linking itself added none.
  EXPECT_EQ(item.Changes, 6);
  a->SetImageIndex(3); // the same value: nothing
  EXPECT_EQ(item.Changes, 6);

  // A freed action leaves its clients their values and no dangling link.
  delete a;
  EXPECT_EQ(link.Action(), nullptr);
  EXPECT_FALSE(link.Execute());
  EXPECT_EQ(List->ActionCount(), 0);
  EXPECT_EQ(item.Caption, "&Open...");
}

TEST_F(ActionFixture, ExecuteGoesThroughTheListFirstAndNotWhenDisabled) {
  TAction* a = NewAction("actCopy");
  EXPECT_TRUE(a->Execute());
  List->OnExecute = [this](TBasicAction* action, bool& handled) {
    Log.push_back("list " + action->Name());
    // Leaving handled false lets the action's own OnExecute run next; true ends the matter there.
    handled = action->Tag() == 1;
  };
  EXPECT_TRUE(a->Execute());
  a->SetTag(1);
  EXPECT_TRUE(a->Execute());
  a->SetEnabled(false);
  EXPECT_FALSE(a->Execute());
  // The first run has no list handler. The second asks the list, which declines, so both entries
  // appear. The third is handled by the list once Tag is 1, and the disabled fourth logs nothing.
  EXPECT_EQ(Log, (std::vector<std::string>{"execute actCopy", "list actCopy", "execute actCopy", "list actCopy"}));

  auto* plain = new TAction(&Form);
  EXPECT_FALSE(plain->Execute()); // nothing handles it
}

TEST_F(ActionFixture, LinkExecuteRecordsTheClientUntilItIsFreed) {
  TAction* a = NewAction("actSave");
  TFakeItem item;
  TFakeItemLink link(item);
  link.SetAction(a);
  auto* button = new TComponent(&Form);
  // The component passed in is remembered as the one that set the action off. The action does not
  // own it, so the pointer must be cleared when the button is freed.
  EXPECT_TRUE(link.Execute(button));
  EXPECT_EQ(a->ActionComponent(), button);
  delete button;
  EXPECT_EQ(a->ActionComponent(), nullptr);
}

TEST_F(ActionFixture, AutoCheckAndGroups) {
  TAction* left = NewAction("actLeft");
  TAction* right = NewAction("actRight");
  TAction* other = NewAction("actOther");
  // Only left and right share group 2; other stays outside it until the end, so checking it at
  // first must not disturb left.
  for (TAction* a : {left, right}) a->SetGroupIndex(2);
  left->SetAutoCheck(true);
  TFakeItem item;
  TFakeItemLink link(item);
  link.SetAction(left);

  EXPECT_TRUE(left->Execute());
  EXPECT_TRUE(left->Checked());
  EXPECT_TRUE(item.Checked);
  other->SetChecked(true);
  right->SetChecked(true); // unchecks its group only
  EXPECT_FALSE(left->Checked());
  EXPECT_FALSE(item.Checked);
  EXPECT_TRUE(other->Checked());
  left->Execute(); // the action toggles itself, once
  EXPECT_TRUE(left->Checked());
  EXPECT_FALSE(right->Checked());
  // A checked action joining a group unchecks that group's others.
  other->SetGroupIndex(2);
  EXPECT_TRUE(other->Checked());
  EXPECT_FALSE(left->Checked());
}

TEST_F(ActionFixture, ShortCutsRunTheFirstVisibleEnabledActionAfterUpdating) {
  TAction* help = NewAction("actHelp", ShortCut(VK_F1, 0));
  TAction* help2 = NewAction("actHelp2", ShortCut(VK_F1, 0));
  TAction* newView = NewAction("actNewView", ShortCut('N', Ctrl));
  bool helpFileExists = false;
  // The handler decides visibility at the moment the key arrives, which is why the list has to
  // update an action before it looks at whether it may run.
  help->OnUpdate = [&](TObject*) { help->SetVisible(helpFileExists); };
  help2->SetEnabled(false);

  // Hidden after its update, and the other one disabled: the key goes on.
  EXPECT_FALSE(List->IsShortCut(ShortCut(VK_F1, 0)));
  EXPECT_TRUE(Log.empty());
  helpFileExists = true;
  // The last call left help hidden, and only its own OnUpdate shows it again. A walk that skipped
  // hidden actions before updating them would not find it.
  EXPECT_TRUE(List->IsShortCut(ShortCut(VK_F1, 0)));
  EXPECT_TRUE(List->IsShortCut(ShortCut('N', Ctrl)));
  EXPECT_FALSE(List->IsShortCut(ShortCut('N', Ctrl | Shift)));
  EXPECT_FALSE(List->IsShortCut(0));
  EXPECT_EQ(Log, (std::vector<std::string>{"execute actHelp", "execute actNewView"}));

  // A handler that frees the action list's next action does not trip the walk.
  Log.clear();
  help->SetVisible(false);
  // help is hidden, so the walk goes on past it, and the next action, help2, has just been deleted
  // by this handler. Clearing the pointer makes a second run of the handler harmless.
  help->OnUpdate = [&](TObject*) { delete help2; help2 = nullptr; };
  EXPECT_FALSE(List->IsShortCut(ShortCut(VK_F1, 0)));
  EXPECT_EQ(List->ActionCount(), 2);
  (void)newView;
}

TEST_F(ActionFixture, AnActionMayFreeItselfInItsOwnHandler) {
  TAction* close = NewAction("actClose", ShortCut('W', Ctrl));
  TFakeItem item;
  TFakeItemLink link(item);
  link.SetAction(close);
  std::string seen;
  // The lambda uses its captures after deleting the action that stores it in OnExecute, so the
  // action must run a copy of the handler. After the delete, sender and close are compared only as
  // addresses and not followed.
  close->OnExecute = [&seen, close](TObject* sender) {
    delete close;
    seen = sender == close ? "freed itself" : "?"; // the capture outlives the action
  };
  EXPECT_TRUE(List->IsShortCut(ShortCut('W', Ctrl)));
  EXPECT_EQ(seen, "freed itself");
  EXPECT_EQ(link.Action(), nullptr);
  EXPECT_EQ(List->ActionCount(), 0);
}

TEST_F(ActionFixture, ListUpdateAndMembership) {
  TAction* a = NewAction("actA");
  TAction* b = NewAction("actB");
  int updatesA = 0;
  a->OnUpdate = [&](TObject*) { ++updatesA; };
  // The list's handler is asked first and takes only b. For a it declines, so a's own OnUpdate
  // runs and counts once.
  List->OnUpdate = [&](TBasicAction* action, bool& handled) { handled = action == b; };
  List->UpdateActions();
  EXPECT_EQ(updatesA, 1);
  EXPECT_TRUE(b->Update());

  EXPECT_EQ(b->Index(), 1);
  b->SetIndex(0);
  EXPECT_EQ(List->Actions(0), b);
  // With two actions the valid positions are 0 and 1; 2 is refused rather than taken as "append".
  EXPECT_THROW(b->SetIndex(2), EListError);
  EXPECT_THROW(List->Actions(2), EListError);
  std::vector<std::string> names;
  List->ForEach([&](TContainedAction* x) { names.push_back(x->Name()); });
  EXPECT_EQ(names, (std::vector<std::string>{"actB", "actA"}));

  // Freeing the list leaves the actions alive without list.
  delete List;
  List = nullptr;
  EXPECT_EQ(a->ActionList(), nullptr);
  EXPECT_EQ(a->Index(), -1);
  // With no list left to ask, the action goes straight to its own handler.
  EXPECT_TRUE(a->Execute());
}

TEST_F(ActionFixture, PublishedPropertiesForTranslation) {
  TAction* a = NewAction("actNew");
  // The path names a component by its Name under the form and then one of its properties, so a
  // translation can reach a caption without knowing the action's class.
  TPropPath caption = FindPropPath(Form, "actNew.Caption");
  ASSERT_NE(caption.Prop, nullptr);
  SetStrProp(*caption.Instance, *caption.Prop, "&New");
  EXPECT_EQ(a->Caption(), "&New");
  TPropPath p = FindPropPath(Form, "actNew.ShortCut");
  ASSERT_NE(p.Prop, nullptr);
  SetStrProp(*p.Instance, *p.Prop, "Ctrl+N");
  EXPECT_EQ(a->ShortCut(), ShortCut('N', Ctrl));
  EXPECT_EQ(GetStrProp(*p.Instance, *p.Prop), "Ctrl+N");
  // A text that is no shortcut must throw and leave the old value. Storing the 0 that
  // TextToShortCut gives for bad text would silently remove the shortcut.
  EXPECT_THROW(SetStrProp(*p.Instance, *p.Prop, "Ctrl+Nope"), EPropertyConvertError);
  EXPECT_EQ(a->ShortCut(), ShortCut('N', Ctrl));
}

TEST(CustomAction, HintHandlerMayChangeOrSuppressTheHint) {
  TCustomAction a(nullptr);
  std::string hint = "Copy";
  EXPECT_TRUE(a.DoHint(hint));
  a.OnHint = [](std::string& h, bool& canShow) {
    h += " (Ctrl+C)";
    // "Copy (Ctrl+C)" has 13 characters, so the limit of 12 suppresses the hint. The changed text
    // still comes back to the caller, although DoHint returns false.
    canShow = h.size() < 12;
  };
  EXPECT_FALSE(a.DoHint(hint));
  EXPECT_EQ(hint, "Copy (Ctrl+C)");
}

} // namespace
