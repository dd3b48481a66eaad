#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Frames.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"
#include "tests/platform/gui/DragInput.h"

namespace {

// A frame class of the program: it owns its controls and its action list.
class TfmSample : public TFrame {
  LEXARO_CLASS(TfmSample)

public:
  explicit TfmSample(TComponent* owner) : TFrame(owner) {
    List = new TActionList(this);
    List->SetName("actList");
    Act = new TAction(this);
    Act->SetName("actGo");
    Act->SetActionList(List);
    Act->SetShortCut(ShortCut('K', ssAlt));
    Act->OnExecute = [this](TObject*) { ++Runs; };
    Act->OnUpdate = [this](TObject*) { ++Updates; };
  }
  TActionList* List;
  TAction* Act;
  int Runs = 0;
  int Updates = 0;
};
LEXARO_CLASS_IMPL(TfmSample, TFrame) {}

// Alt+K as the pipeline hands it to the form (the Alt bit is in the key data).
TWMKey AltKey(WORD key) {
  TWMKey msg;
  msg.Msg = WM_SYSKEYDOWN;
  msg.CharCode = key;
  msg.KeyData = 0x20000000;
  return msg;
}

// Counts the application's idle passes while it lives; WaitIdle runs the
// pipeline until one more has passed (a timer ends each wait).
class TIdleWatch {
public:
  TIdleWatch() : FSaved(Application->OnIdle) {
    Application->OnIdle = [this](bool& done) {
      ++Count;
      done = true;
    };
    FTimer = SetTimer(nullptr, 0, 20, nullptr);
  }
  ~TIdleWatch() {
    KillTimer(nullptr, FTimer);
    Application->OnIdle = FSaved;
  }
  void WaitIdle() {
    int before = Count;
    for (int i = 0; i < 100 && Count == before; ++i) Application->HandleMessage();
  }
  int Count = 0;

private:
  std::function<void(bool&)> FSaved;
  UINT_PTR FTimer = 0;
};

class Frames : public TGuiTest {};

TEST_F(Frames, ActionListOfAFrameAnswersTheFormsShortCuts) {
  // On the form itself, in a panel, and in a frame inside another frame
  // (as a view inside a dockable panel): the form finds each frame's list.
  for (int placement = 0; placement < 3; ++placement) {
    SCOPED_TRACE(placement);
    TWinControl* host = Form;
    TFrame* outer = nullptr;
    if (placement == 1) {
      auto* panel = new TPanel(Form);
      panel->SetParent(Form);
      host = panel;
    } else if (placement == 2) {
      outer = new TFrame(Form);
      outer->SetParent(Form);
      host = outer;
    }
    auto* frame = new TfmSample(outer ? static_cast<TComponent*>(outer) : Form);
    frame->SetParent(host);
    TWMKey key = AltKey('K');
    EXPECT_TRUE(Form->IsShortCut(key));
    EXPECT_EQ(frame->Runs, 1);
    TWMKey other = AltKey('J');
    EXPECT_FALSE(Form->IsShortCut(other));
    // A disabled action leaves the key to others.
    frame->Act->SetEnabled(false);
    key = AltKey('K');
    EXPECT_FALSE(Form->IsShortCut(key));
    EXPECT_EQ(frame->Runs, 1);
    // Taken off the form, the frame no longer serves it.
    frame->Act->SetEnabled(true);
    frame->SetParent(nullptr);
    key = AltKey('K');
    EXPECT_FALSE(Form->IsShortCut(key));
    delete frame;
    delete outer;
  }
}

TEST_F(Frames, FormActionListsListsEachListOnce) {
  auto* own = new TActionList(Form);
  auto* frame = new TfmSample(Form); // owned by the form and placed on it
  frame->SetParent(Form);
  std::vector<TActionList*> lists = FormActionLists(*Form);
  ASSERT_EQ(lists.size(), 2u);
  EXPECT_EQ(lists[0], own);
  EXPECT_EQ(lists[1], frame->List);
}

// A floating piece of a form (as a dock frame floats a dockable panel): a
// window of its own that belongs to another form.
class TFloatingPiece : public TForm {
public:
  TFloatingPiece(TComponent* owner, TCustomForm* host) : TForm(owner), FHost(host) {}
  TCustomForm* FloatingHost() const override { return FHost; }

private:
  TCustomForm* FHost;
};

// One plain key typed in control's window, through the program's pipeline.
void TypeKey(TWinControl* control, WORD key) {
  MSG msg{control->Handle(), WM_KEYDOWN, key, 1, 0, {}};
  Application->RouteMessage(msg);
}

TEST_F(Frames, AFrameInAFloatingPieceServesTheFormItBelongsTo) {
  // The form's own action (F8) and a frame's action (F7), with the frame
  // placed on the form, on a floating piece of it, or on a plain second form.
  struct TCase {
    const char* Name;
    int Placement; // 0 on the form, 1 on a floating piece, 2 on another form
    bool TypedInFrame;
    WORD Key;
    int FrameRuns, FormRuns;
  } cases[] = {
      {"on the form, typed in the frame", 0, true, VK_F7, 1, 0},
      {"on the form, typed on the form", 0, false, VK_F7, 1, 0},
      {"floating, the frame's key typed on the form", 1, false, VK_F7, 1, 0},
      {"floating, the frame's key typed in the frame", 1, true, VK_F7, 1, 0},
      {"floating, the form's key typed in the frame", 1, true, VK_F8, 0, 1},
      {"another form's frame does not serve the form", 2, false, VK_F7, 0, 0},
      {"nor does the form's key reach in there", 2, true, VK_F8, 0, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* own = new TActionList(Form);
    auto* formAction = new TAction(Form);
    formAction->SetActionList(own);
    formAction->SetShortCut(ShortCut(VK_F8, 0));
    int formRuns = 0;
    formAction->OnExecute = [&](TObject*) { ++formRuns; };
    auto* formEdit = new TEdit(Form);
    formEdit->SetParent(Form);

    std::unique_ptr<TForm> other;
    if (c.Placement == 1) other = std::make_unique<TFloatingPiece>(nullptr, Form);
    if (c.Placement == 2) other = std::make_unique<TForm>(nullptr);
    auto* frame = new TfmSample(Form); // the form's, wherever it shows
    frame->Act->SetShortCut(ShortCut(VK_F7, 0));
    frame->SetParent(other ? static_cast<TWinControl*>(other.get()) : Form);
    auto* frameEdit = new TEdit(frame);
    frameEdit->SetParent(frame);

    const std::vector<TActionList*> lists = FormActionLists(*Form);
    EXPECT_EQ(std::count(lists.begin(), lists.end(), frame->List), c.Placement == 2 ? 0 : 1);
    TypeKey(c.TypedInFrame ? frameEdit : formEdit, c.Key);
    EXPECT_EQ(frame->Runs, c.FrameRuns);
    EXPECT_EQ(formRuns, c.FormRuns);
    delete frame;
    other.reset();
    delete formEdit;
    delete formAction;
    delete own;
  }
}

TEST(FrameIdle, ActionsOfAFrameUpdateWhenTheProgramIsIdle) {
  TForm form(nullptr);
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* frame = new TfmSample(&form);
  frame->SetParent(panel);
  TIdleWatch idle;
  idle.WaitIdle();
  EXPECT_EQ(frame->Updates, 0); // the form is hidden
  form.Show();
  idle.WaitIdle();
  EXPECT_GE(frame->Updates, 1);
}

TEST(ControlActionIdle, AnActionOfNoListUpdatesThroughItsControlWhenIdle) {
  TForm form(nullptr);
  auto* listed = new TActionList(&form);
  auto* inList = new TAction(&form);
  inList->SetActionList(listed);
  auto* loose = new TAction(&form);
  int looseUpdates = 0, listedUpdates = 0;
  loose->OnUpdate = [&](TObject*) {
    ++looseUpdates;
    loose->SetEnabled(false);
  };
  inList->OnUpdate = [&](TObject*) { ++listedUpdates; };
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* button = new TButton(&form);
  button->SetParent(panel);
  button->SetAction(loose);
  auto* other = new TButton(&form);
  other->SetParent(panel);
  other->SetAction(inList);
  TIdleWatch idle;
  form.Show();
  idle.WaitIdle();
  EXPECT_EQ(looseUpdates, 1);
  EXPECT_FALSE(button->Enabled()); // the update reached the control through the link
  EXPECT_EQ(listedUpdates, 1);     // once, by its list, not again through its control
}

// Keys typed on the keyboard, as the system queues them for the form in
// front: a frame's action runs on its shortcut wherever the focus is on
// the form, and with it a key of the same letter without the modifier
// reaches the focused edit as a character.
TEST_F(Frames, AFramesActionRunsOnItsShortCutTypedOnTheKeyboard) {
  TInputLock lock;
  auto* frame = new TfmSample(Form);
  frame->SetParent(Form);
  frame->SetBounds(0, 0, 200, 100);
  auto* frameEdit = new TEdit(frame);
  frameEdit->SetParent(frame);
  auto* formEdit = new TEdit(Form);
  formEdit->SetParent(Form);
  formEdit->SetTop(150);
  Form->Show();
  ASSERT_EQ(BringToFront(Form->Handle()), "");
  struct TCase {
    const char* Name;
    TEdit* Focus;
    TShortCut Key;
    std::vector<WORD> Modifiers;
  } const cases[] = {
      {"Alt+K in the frame's edit", frameEdit, ShortCut('K', ssAlt), {VK_MENU}},
      {"Alt+K in the form's edit", formEdit, ShortCut('K', ssAlt), {VK_MENU}},
      {"Ctrl+Shift+K in the frame's edit", frameEdit, ShortCut('K', ssCtrl | ssShift), {VK_CONTROL, VK_SHIFT}},
      {"F7 in the form's edit", formEdit, ShortCut(VK_F7, 0), {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    frame->Act->SetShortCut(c.Key);
    c.Focus->SetFocus();
    ASSERT_TRUE(PumpUntil([&] { return GetFocus() == c.Focus->Handle(); }));
    const int before = frame->Runs;
    for (WORD m : c.Modifiers) SendKey(m, false);
    const WORD key = static_cast<WORD>(c.Key & 0xFF);
    SendKey(key, false);
    SendKey(key, true);
    for (auto m = c.Modifiers.rbegin(); m != c.Modifiers.rend(); ++m) SendKey(*m, true);
    EXPECT_TRUE(PumpUntil([&] { return frame->Runs == before + 1; })) << "the action did not run";
    PumpMessages();
    EXPECT_EQ(frame->Runs, before + 1);
    EXPECT_EQ(c.Focus->Text(), "") << "the shortcut also reached the edit";
  }
}

TEST_F(Frames, AFrameIsARootOfItsOwnComponentsUnderItsClassName) {
  auto* frame = new TfmSample(Form);
  frame->SetParent(Form);
  // The language file's section is named after the class, as for forms.
  EXPECT_STREQ(frame->ClassName(), "TfmSample");
  EXPECT_TRUE(frame->ClassType().InheritsFromName("TFrame"));
  EXPECT_TRUE(frame->ClassType().InheritsFromName("TCustomFrame"));
  EXPECT_TRUE(frame->ClassType().InheritsFromName("TScrollingWinControl"));
  EXPECT_EQ(frame->FindComponent("actGo"), frame->Act);
  EXPECT_EQ(Form->FindComponent("actGo"), nullptr);
}

// ---- Action links on controls ------------------------------------------------

class ControlActions : public TGuiTest {};

TEST_F(ControlActions, AControlFollowsItsActionAndRunsItWhenClicked) {
  auto* action = new TAction(Form);
  action->SetCaption("&Open");
  action->SetHint("Open|Opens a module");
  action->SetEnabled(false);
  int runs = 0;
  action->OnExecute = [&](TObject*) { ++runs; };
  auto* button = new TButton(Form);
  button->SetParent(Form);
  button->SetAction(action);
  // Linked: the action's state shows at once.
  EXPECT_EQ(button->Action(), action);
  EXPECT_EQ(button->Caption(), "&Open");
  EXPECT_EQ(button->Hint(), "Open|Opens a module");
  EXPECT_FALSE(button->Enabled());
  // Changes follow.
  action->SetEnabled(true);
  action->SetCaption("Open &again");
  action->SetVisible(false);
  EXPECT_TRUE(button->Enabled());
  EXPECT_EQ(button->Caption(), "Open &again");
  EXPECT_FALSE(button->Visible());
  action->SetVisible(true);
  // A click runs the action, with the button as its component.
  button->Click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(action->ActionComponent(), button);
  // A caption set on the control itself stays its own.
  button->SetCaption("Mine");
  action->SetCaption("Theirs");
  EXPECT_EQ(button->Caption(), "Mine");
  // The control's own click handler wins over the action.
  int own = 0;
  button->OnClick = [&](TObject*) { ++own; };
  button->Click();
  EXPECT_EQ(own, 1);
  EXPECT_EQ(runs, 1);
  // The action gone, the control keeps what it showed.
  delete action;
  EXPECT_EQ(button->Action(), nullptr);
  EXPECT_EQ(button->Caption(), "Mine");
  button->OnClick = nullptr;
  button->Click(); // nothing to run, nothing breaks
  EXPECT_EQ(runs, 1);
}

TEST_F(ControlActions, AGraphicControlLinksToo) {
  auto* action = new TAction(Form);
  action->SetCaption("Label text");
  auto* label = new TLabel(Form);
  label->SetParent(Form);
  label->SetAction(action);
  EXPECT_EQ(label->Caption(), "Label text");
  action->SetCaption("Changed");
  EXPECT_EQ(label->Caption(), "Changed");
  label->SetAction(nullptr);
  action->SetCaption("Not any more");
  EXPECT_EQ(label->Caption(), "Changed");
}

} // namespace
