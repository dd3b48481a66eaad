// The extended dispatch: which operation and which of the class's own
// handlers run, in which order, for each message and each wrapper; the hint
// colour; the clipboard commands; dialog codes; and a control destroyed
// during its own focus change.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "controls/XcBase.h"
#include "controls/XcExTreeView.h"
#include "tests/GuiTesting.h"
#include "tests/ImageTesting.h"

namespace {

// One list for all logged controls and their events, so it shows the order across them. Creating
// and parenting controls may write to it too, hence the clear right before each step that is
// compared.
std::vector<std::string> Log;

// The messages that are logged. Others pass through HandleMessage without a trace, so the exact
// comparisons of Log are not upset by them. A message used in the dispatch table must be listed
// here, because the test looks its name up with at(), which throws for an unknown one.
const std::map<UINT, std::string>& Names() {
  static const std::map<UINT, std::string> names{
      {CM_VISIBLECHANGED, "CM_VISIBLECHANGED"}, {CM_COLORCHANGED, "CM_COLORCHANGED"},
      {CM_PARENTCOLORCHANGED, "CM_PARENTCOLORCHANGED"}, {CM_MOUSEENTER, "CM_MOUSEENTER"},
      {CM_MOUSELEAVE, "CM_MOUSELEAVE"}, {CM_HITTEST, "CM_HITTEST"}, {CM_DIALOGCHAR, "CM_DIALOGCHAR"},
      {CM_TEXTCHANGED, "CM_TEXTCHANGED"}, {WM_SIZE, "WM_SIZE"}, {CM_CURSORCHANGED, "CM_CURSORCHANGED"},
      {CM_CONTROLLISTCHANGE, "CM_CONTROLLISTCHANGE"}, {CM_CONTROLCHANGE, "CM_CONTROLCHANGE"},
      {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_CUT, "WM_CUT"}, {WM_COPY, "WM_COPY"}, {WM_PASTE, "WM_PASTE"}, {WM_CLEAR, "WM_CLEAR"}, {EM_UNDO, "EM_UNDO"},
      {WM_UNDO, "WM_UNDO"}, {CM_FOCUSCHANGED, "CM_FOCUSCHANGED"}, {WM_GETDLGCODE, "WM_GETDLGCODE"},
      {CM_SHOWHINTCHANGED, "CM_SHOWHINTCHANGED"}};
  return names;
}

// Logs each operation and each message its own handlers see.
template <class W>
class TLoggedCommon : public W {
public:
  // The handlers log as well, so the position of an event between the operation and the class's
  // own handler can be checked.
  explicit TLoggedCommon(TComponent* owner) : W(owner) {
    this->OnParentColorChange = [](TObject*) { Log.push_back("event ParentColorChange"); };
    this->OnMouseEnter = [](TObject*) { Log.push_back("event MouseEnter"); };
    this->OnMouseLeave = [](TObject*) { Log.push_back("event MouseLeave"); };
  }
  // These overrides log their name and then run the inherited operation. Whatever that one sets
  // off, such as the MouseEnter event, therefore stands after the name in Log.
  void VisibilityChanged() override { Op("VisibilityChanged", [&] { W::VisibilityChanged(); }); }
  void OwnColorChanged() override { Op("OwnColorChanged", [&] { W::OwnColorChanged(); }); }
  void CaptionTextChanged() override { Op("CaptionTextChanged", [&] { W::CaptionTextChanged(); }); }
  void ParentColorNotified() override { Op("ParentColorNotified", [&] { W::ParentColorNotified(); }); }
  void MouseEntered(TControl* c) override { Op("MouseEntered", [&] { W::MouseEntered(c); }); }
  void MouseExited(TControl* c) override { Op("MouseExited", [&] { W::MouseExited(c); }); }
  bool HitTestPoint(int x, int y) override {
    // The coordinates are logged to show that they come out of the message signed: the table sends
    // 3, -4 and wants to read the same.
    Log.push_back("HitTestPoint " + std::to_string(x) + "," + std::to_string(y));
    return W::HitTestPoint(x, y);
  }
  bool AcceptDialogChar(WORD key, TShiftState shift, const std::wstring& text) override {
    Log.push_back("AcceptDialogChar " + std::to_string(key));
    return W::AcceptDialogChar(key, shift, text);
  }
  void FocusMoved(TControl* c) override { Op("FocusMoved", [&] { W::FocusMoved(c); }); }
  void CutRequested() override { Op("CutRequested", [&] { W::CutRequested(); }); }
  void CopyRequested() override { Op("CopyRequested", [&] { W::CopyRequested(); }); }
  void PasteRequested() override { Op("PasteRequested", [&] { W::PasteRequested(); }); }
  void ClearRequested() override { Op("ClearRequested", [&] { W::ClearRequested(); }); }
  void UndoRequested() override { Op("UndoRequested", [&] { W::UndoRequested(); }); }
  using W::ExtendedDispatch;

protected:
  // Writes the name before it runs the step, which is what makes the order in Log the order of the
  // calls. The lambdas name W:: outright, so the call goes to the inherited version and not back
  // into the override.
  template <class F>
  static void Op(const char* name, F&& f) {
    Log.push_back(name);
    f();
  }
  void HandleMessage(TMessage& msg) override {
    auto it = Names().find(msg.Msg);
    // "own" marks the point at which the class's own handling gets the message, before or after
    // the operation as the dispatch has it.
    if (it != Names().end()) Log.push_back("own " + it->second);
    if (msg.Msg == CM_HITTEST) msg.Result = 1;
    if (msg.Msg == WM_GETDLGCODE) {
      // The fixed answer makes the result the same for each wrapped control. AdjustDialogCodes
      // runs after it and starts from this value.
      msg.Result = DLGC_WANTARROWS | DLGC_HASSETSEL; // answered here, before any system class
      return;
    }
    W::HandleMessage(msg);
  }
};

// Adds the operations that only controls with a window have. The graphic control uses the common
// class alone, so it has none of them.
template <class W>
class TLoggedWindowed : public TLoggedCommon<W> {
public:
  using TLoggedCommon<W>::TLoggedCommon;
  void WindowResized() override { this->Op("WindowResized", [&] { W::WindowResized(); }); }
  void CursorPropertyChanged() override { this->Op("CursorPropertyChanged", [&] { W::CursorPropertyChanged(); }); }
  void ChildListChanging(TControl* c, bool inserting) override {
    // The direction is logged along with the name, since the same operation serves insertion and
    // removal.
    Log.push_back(std::string("ChildListChanging ") + (inserting ? "in" : "out"));
    W::ChildListChanging(c, inserting);
  }
  void ChildListChanged(TControl* c, bool inserting) override {
    Log.push_back(std::string("ChildListChanged ") + (inserting ? "in" : "out"));
    W::ChildListChanged(c, inserting);
  }
  void FocusLost(HWND wnd) override { this->Op("FocusLost", [&] { W::FocusLost(wnd); }); }
  void AdjustDialogCodes(TDialogCodeSet& codes) override {
    this->Op("AdjustDialogCodes", [&] { W::AdjustDialogCodes(codes); });
    // Taking dkNative out asks for an answer built from the set instead of the one the control
    // gave. It is done after the inherited call, so that call cannot undo it.
    if (DropNative) codes = static_cast<TDialogCodeSet>((codes & ~dkNative) | dkChars);
  }
  bool DropNative = false;
  // Only for a control made with new, as the control deletes itself.
  bool DieOnKillFocus = false;

protected:
  void HandleMessage(TMessage& msg) override {
    if (msg.Msg == WM_KILLFOCUS && DieOnKillFocus) {
      // Logged first, while the control still exists; after the delete even the inherited handler
      // is out of bounds.
      Log.push_back("own WM_KILLFOCUS, freeing itself");
      delete this; // nothing may touch the control after this
      return;
    }
    TLoggedCommon<W>::HandleMessage(msg);
  }
};

using TLoggedGraphic = TLoggedCommon<TXcExGraphicControl>;
using TLoggedCustom = TLoggedWindowed<TXcExCustomControl>;
using TLoggedPanel = TLoggedWindowed<TXcExCustomPanel>;
using TLoggedCombo = TLoggedWindowed<TXcExCustomComboBox>;
using TLoggedMemo = TLoggedWindowed<TXcExCustomMemo>;
using TLoggedTree = TLoggedWindowed<TXcExTreeView>;
using TLoggedMaskEdit = TLoggedWindowed<TXcExCustomMaskEdit>;

class XcBaseTest : public TGuiTest {
protected:
  void TearDown() override {
    // Log outlives the single test, so it is emptied for the next one.
    Log.clear();
    TGuiTest::TearDown();
  }
};

using TLines = std::vector<std::string>;

// Sends each message to seven wrapped controls and compares the whole log. For most rows the
// operation comes before the class's own handler; for the loss of focus, the dialog codes and
// CM_FOCUSCHANGED it comes after, when the message has been dealt with.
TEST_F(XcBaseTest, DispatchTableOfMessagesAndWrappers) {
  // Serves only as the control named in the message parameters; it is given no parent.
  auto* child = new TPanel(Form);
  const LPARAM childParam = reinterpret_cast<LPARAM>(child);
  struct TRow {
    // The two child list messages swap roles with the direction. On insertion CM_CONTROLLISTCHANGE
    // announces the change and CM_CONTROLCHANGE reports it done; on removal, with 0 as the last
    // parameter, CM_CONTROLCHANGE announces and CM_CONTROLLISTCHANGE reports.
    UINT Msg;
    WPARAM WParam;
    LPARAM LParam;
    // The expected logs by kind of control. Memo differs in the edit commands only, which have an
    // operation there and none elsewhere; EM_UNDO moreover reaches the edit's own handler as
    // WM_UNDO. The mask edit shares this column.
    TLines Graphic, Windowed, Memo; // Memo empty: as Windowed
  } rows[] = {
      {CM_VISIBLECHANGED, 0, 0, {"VisibilityChanged", "own CM_VISIBLECHANGED"}, {"VisibilityChanged", "own CM_VISIBLECHANGED"}, {}},
      {CM_COLORCHANGED, 0, 0, {"OwnColorChanged", "own CM_COLORCHANGED"}, {"OwnColorChanged", "own CM_COLORCHANGED"}, {}},
      {CM_PARENTCOLORCHANGED, 0, 0,
       {"ParentColorNotified", "own CM_PARENTCOLORCHANGED", "event ParentColorChange"},
       {"ParentColorNotified", "own CM_PARENTCOLORCHANGED", "event ParentColorChange"}, {}},
      {CM_MOUSEENTER, 0, 0, {"MouseEntered", "event MouseEnter", "own CM_MOUSEENTER"},
       {"MouseEntered", "event MouseEnter", "own CM_MOUSEENTER"}, {}},
      {CM_MOUSEENTER, 0, childParam, {"MouseEntered", "own CM_MOUSEENTER"}, {"MouseEntered", "own CM_MOUSEENTER"}, {}},
      {CM_MOUSELEAVE, 0, 0, {"MouseExited", "event MouseLeave", "own CM_MOUSELEAVE"},
       {"MouseExited", "event MouseLeave", "own CM_MOUSELEAVE"}, {}},
      {CM_HITTEST, 0, PointToLParam({3, -4}), {"HitTestPoint 3,-4", "own CM_HITTEST"}, {"HitTestPoint 3,-4", "own CM_HITTEST"}, {}},
      {CM_DIALOGCHAR, 'K', 0, {"AcceptDialogChar 75", "own CM_DIALOGCHAR"}, {"AcceptDialogChar 75", "own CM_DIALOGCHAR"}, {}},
      {WM_SIZE, 0, 0, {"own WM_SIZE"}, {"WindowResized", "own WM_SIZE"}, {}},
      {CM_CURSORCHANGED, 0, 0, {"own CM_CURSORCHANGED"}, {"CursorPropertyChanged", "own CM_CURSORCHANGED"}, {}},
      {CM_CONTROLLISTCHANGE, static_cast<WPARAM>(childParam), 1, {"own CM_CONTROLLISTCHANGE"},
       {"ChildListChanging in", "own CM_CONTROLLISTCHANGE"}, {}},
      {CM_CONTROLCHANGE, static_cast<WPARAM>(childParam), 1, {"own CM_CONTROLCHANGE"},
       {"ChildListChanged in", "own CM_CONTROLCHANGE"}, {}},
      {CM_CONTROLCHANGE, static_cast<WPARAM>(childParam), 0, {"own CM_CONTROLCHANGE"},
       {"ChildListChanging out", "own CM_CONTROLCHANGE"}, {}},
      {CM_CONTROLLISTCHANGE, static_cast<WPARAM>(childParam), 0, {"own CM_CONTROLLISTCHANGE"},
       {"ChildListChanged out", "own CM_CONTROLLISTCHANGE"}, {}},
      {WM_KILLFOCUS, 0, 0, {"own WM_KILLFOCUS"}, {"own WM_KILLFOCUS", "FocusLost"}, {}},
      {WM_GETDLGCODE, 0, 0, {"own WM_GETDLGCODE"}, {"own WM_GETDLGCODE", "AdjustDialogCodes"}, {}},
      {CM_FOCUSCHANGED, 0, 0, {"own CM_FOCUSCHANGED", "FocusMoved"}, {"own CM_FOCUSCHANGED", "FocusMoved"}, {}},
      {WM_CUT, 0, 0, {"own WM_CUT"}, {"own WM_CUT"}, {"CutRequested", "own WM_CUT"}},
      {EM_UNDO, 0, 0, {"own EM_UNDO"}, {"own EM_UNDO"}, {"UndoRequested", "own WM_UNDO"}},
  };
  auto* graphic = new TLoggedGraphic(Form);
  graphic->SetParent(Form);
  auto* custom = new TLoggedCustom(Form);
  custom->SetParent(Form);
  auto* panel = new TLoggedPanel(Form);
  panel->SetParent(Form);
  auto* combo = new TLoggedCombo(Form);
  combo->SetParent(Form);
  auto* memo = new TLoggedMemo(Form);
  memo->SetParent(Form);
  auto* tree = new TLoggedTree(Form);
  tree->SetParent(Form);
  auto* mask = new TLoggedMaskEdit(Form);
  mask->SetParent(Form);
  for (const auto& row : rows) {
    // The last parameter tells apart the rows that send the same message, such as a mouse entering
    // the control itself (0) and one entering a child (1), where the operation runs but the event
    // does not.
    std::string name = Names().at(row.Msg) + " " + std::to_string(row.LParam != 0);
    struct TTarget {
      const char* Name;
      TControl* Control;
      const TLines& Want;
    } targets[] = {{"graphic", graphic, row.Graphic},
                   {"custom", custom, row.Windowed},
                   {"panel", panel, row.Windowed},
                   {"combo", combo, row.Windowed},
                   {"tree", tree, row.Windowed},
                   {"memo", memo, row.Memo.empty() ? row.Windowed : row.Memo},
                   {"mask edit", mask, row.Memo.empty() ? row.Windowed : row.Memo}};
    for (const auto& t : targets) {
      // Cleared for each target, since the control before it wrote to the same list.
      Log.clear();
      t.Control->Perform(row.Msg, row.WParam, row.LParam);
      EXPECT_EQ(t.Want, Log) << name << " to " << t.Name;
    }
  }
  // Through the interfaces, the same operations.
  TXcPtr<IWindowedControlNotifications> windowed = XcQuery<IWindowedControlNotifications>(
      static_cast<IControlNotifications*>(panel));
  ASSERT_TRUE(windowed);
  Log.clear();
  // An operation called directly also ends in the class's own handler, with the same log as when
  // the message is sent.
  windowed->CursorPropertyChanged();
  EXPECT_EQ((TLines{"CursorPropertyChanged", "own CM_CURSORCHANGED"}), Log);
  // A control answers only for the interfaces it can serve: the graphic one has no window
  // operations, and the edit commands belong to the memo and the mask edit, not to the panel or
  // the tree.
  EXPECT_FALSE(XcQuery<IWindowedControlNotifications>(static_cast<IControlNotifications*>(graphic)));
  EXPECT_FALSE(XcQuery<IEditCommandNotifications>(static_cast<IControlNotifications*>(panel)));
  EXPECT_TRUE(XcQuery<IEditCommandNotifications>(static_cast<IControlNotifications*>(memo)));
  EXPECT_TRUE(XcQuery<IEditCommandNotifications>(static_cast<IControlNotifications*>(mask)));
  EXPECT_TRUE(XcQuery<IWindowedControlNotifications>(static_cast<IControlNotifications*>(tree)));
  EXPECT_FALSE(XcQuery<IEditCommandNotifications>(static_cast<IControlNotifications*>(tree)));
}

// AutoSize written through the interface is the layer's own: the control
// takes the size its content asks for, now and after the content changes.
class TSizedByContent : public TXcExCustomControl {
public:
  using TXcExCustomControl::TXcExCustomControl;
  // The size the content is said to need. Changing these fields tells the control nothing; the
  // test calls AdjustSize afterwards.
  int ContentWidth = 40, ContentHeight = 30;

protected:
  bool CanAutoSize(int& newWidth, int& newHeight) override {
    newWidth = ContentWidth;
    newHeight = ContentHeight;
    return true;
  }
};

TEST_F(XcBaseTest, AutoSizeWrittenThroughTheInterface) {
  auto* c = new TSizedByContent(Form);
  c->SetParent(Form);
  c->SetBounds(5, 5, 100, 100);
  TXcPtr<IControlNotifications> notifications = XcQuery<IControlNotifications>(static_cast<IControlNotifications*>(c));
  ASSERT_TRUE(notifications);
  notifications->SetAutoSize(true);
  EXPECT_TRUE(c->AutoSize());
  // The 100 by 100 set above gives way to 40 by 30 as soon as AutoSize is switched on, without a
  // further call.
  EXPECT_EQ(40, c->Width());
  EXPECT_EQ(30, c->Height());
  c->ContentWidth = 55;
  c->AdjustSize();
  EXPECT_EQ(55, c->Width());
  notifications->SetAutoSize(false);
  EXPECT_FALSE(c->AutoSize());
  // With AutoSize off the bounds stick; the content still asks for 55 across and is no longer
  // heard.
  c->SetBounds(5, 5, 100, 100); // a size of its own again
  EXPECT_EQ(100, c->Width());
}

// A window resized by the system (a user dragging a border) tells
// WindowResized while the children still have their old layout; the layer
// realigns them afterwards.
class TResizeWatcher : public TXcExCustomPanel {
public:
  using TXcExCustomPanel::TXcExCustomPanel;
  // WindowResized reads this without a check, so the test sets it before it asks for the window
  // handle.
  TControl* Child = nullptr;
  std::vector<std::pair<int, int>> Seen; // (own client width, child's width) at each WindowResized
  void WindowResized() override {
    RECT r{};
    // Asked from the system, so it is the window's real width at that moment and does not depend
    // on what the control has stored.
    GetClientRect(Handle(), &r);
    Seen.push_back({r.right, Child->Width()});
    // Called last, so the widths are noted before the inherited step can change something.
    TXcExCustomPanel::WindowResized();
  }
};

TEST_F(XcBaseTest, WindowResizedRunsBeforeTheChildrenRealign) {
  auto* panel = new TResizeWatcher(Form);
  panel->SetParent(Form);
  // Without a bevel the child aligned to the client area gets the full width, which makes the
  // expected numbers 100 and 160.
  panel->SetBevelOuter(bvNone);
  panel->SetBounds(0, 0, 100, 60);
  auto* child = new TPanel(panel);
  child->SetParent(panel);
  child->SetAlign(alClient);
  panel->Child = child;
  panel->HandleNeeded();
  ASSERT_EQ(100, child->Width());
  // Drops the sizes reported while the window was created, so that the one resize below is counted
  // alone.
  panel->Seen.clear();
  // Goes past SetBounds to the window itself, as a user dragging the border would, so the control
  // learns of the new size from the message.
  SetWindowPos(panel->Handle(), nullptr, 0, 0, 160, 60, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  ASSERT_EQ(1u, panel->Seen.size());
  EXPECT_EQ(160, panel->Seen[0].first);   // the window already has its new size
  EXPECT_EQ(100, panel->Seen[0].second);  // the child not yet
  EXPECT_EQ(160, panel->Width());
  EXPECT_EQ(160, child->Width());         // realigned after the operation
}

// The tree and mask edit wrappers paint as the layer's own controls do,
// through the extended dispatch (the picture comes through WM_PRINTCLIENT).
TEST_F(XcBaseTest, TreeAndMaskEditWrappersPicture) {
  Form->SetBounds(0, 0, 260, 200);
  auto* tree = new TXcExTreeView(Form);
  tree->SetParent(Form);
  tree->SetBounds(10, 10, 140, 110);
  TTreeNode* gospels = tree->Items()->Add(nullptr, "Gospels");
  tree->Items()->AddChild(gospels, "Matthew");
  tree->Items()->AddChild(gospels, "Mark");
  tree->Items()->Add(nullptr, "Letters");
  gospels->Expand(false);
  auto* mask = new TXcExCustomMaskEdit(Form);
  mask->SetParent(Form);
  mask->SetBounds(10, 130, 140, 22);
  mask->SetEditMask("000-0000;1;_");
  Form->Show();
  PumpMessages();
  // One character message for each of the seven digits, each with a repeat count of 1. The dash is
  // not typed: the mask supplies it, and 5551234 reads 555-1234.
  for (char c : std::string("5551234")) SendMessageW(mask->Handle(), WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ("555-1234", mask->Text());
  std::unique_ptr<TBitmap> pic = PaintControlToBitmap(Form);
  auto crop = std::make_unique<TBitmap>(160, 160);
  // The 160 by 160 corner holds both controls: the tree ends at 150, 120 and the mask edit at 150,
  // 152.
  BitBlt(crop->Canvas()->Handle(), 0, 0, 160, 160, pic->Canvas()->Handle(), 0, 0, SRCCOPY);
  SaveTestArtifact(*crop, "xc-ex-tree-and-mask");
  // Text in both: the four node captions take dark pixels in the tree, the
  // masked number in the edit; the right part of each stays light.
  const TColor text = ColorToRGB(clWindowText);
  // Lower bounds and not exact counts, since the shapes of the letters differ with the font and
  // its smoothing.
  EXPECT_GT(testsupport::CountPixels(*crop, {tree->Left(), tree->Top(), tree->Left() + 100, tree->Top() + 80}, text, 60), 40);
  EXPECT_GT(testsupport::CountPixels(*crop, {mask->Left(), mask->Top(), mask->Left() + 80, mask->Top() + mask->Height()}, text, 60), 20);
  Form->Hide();
}

TEST_F(XcBaseTest, HintColourEnterAndLeave) {
  const TColor appColour = 0x123456;
  // An uncommon colour, so that finding it again later means it was restored and did not just
  // happen to be there.
  Application->SetHintColor(appColour);
  auto* c = new TXcExCustomControl(Form);
  EXPECT_EQ(appColour, c->HintColor()); // taken from the application
  c->SetHintColor(clLime);
  c->Perform(CM_MOUSELEAVE); // a leave without an enter restores nothing
  EXPECT_EQ(appColour, Application->HintColor());
  c->Perform(CM_MOUSEENTER, 0, reinterpret_cast<LPARAM>(Form)); // a child's enter changes nothing
  EXPECT_EQ(appColour, Application->HintColor());
  EXPECT_FALSE(c->MouseOver());
  c->Perform(CM_MOUSEENTER);
  EXPECT_EQ(clLime, Application->HintColor());
  // Someone else changes the colour while the mouse is over the control. The second enter must not
  // save this red: the first one saved 0x123456, and the leave puts that back.
  Application->SetHintColor(clRed);
  c->Perform(CM_MOUSEENTER); // saved once
  c->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(appColour, Application->HintColor());

  // With clNone an enter leaves the application's colour alone but still saves it. The leave then
  // writes it back, over the red set in between.
  c->SetHintColor(clNone);
  c->Perform(CM_MOUSEENTER);
  EXPECT_EQ(appColour, Application->HintColor());
  Application->SetHintColor(clRed);
  c->Perform(CM_MOUSELEAVE);
  EXPECT_EQ(appColour, Application->HintColor()); // saved and restored, never changed

  // Destroyed with the mouse over it: the colour goes back.
  c->SetHintColor(clAqua);
  c->Perform(CM_MOUSEENTER);
  EXPECT_EQ(clAqua, Application->HintColor());
  // The control still holds the saved colour at this point, so its destructor has to do the work
  // of the missing leave.
  delete c;
  EXPECT_EQ(appColour, Application->HintColor());
  // The application object is shared beyond this test, so it gets a system colour again: the high
  // byte marks the value as an index, here that of the tooltip background.
  Application->SetHintColor(static_cast<TColor>(0xFF000000u | COLOR_INFOBK));
}

TEST_F(XcBaseTest, ClipboardCommands) {
  auto* memo = new TLoggedMemo(Form);
  memo->SetParent(Form);
  EXPECT_EQ(caAll, memo->ClipboardCommands());
  // With no command allowed, each of the six messages still runs its operation but answers 1 and
  // stops there, before the class's own handler and so before the edit acts on it.
  memo->SetClipboardCommands(0);
  for (UINT msg : {WM_CUT, WM_COPY, WM_PASTE, WM_UNDO, EM_UNDO, WM_CLEAR}) {
    Log.clear();
    EXPECT_EQ(1, memo->Perform(msg)) << msg;
    ASSERT_EQ(1u, Log.size()) << msg; // the operation only: no own handler
  }
  // Clearing has no switch of its own and goes with cutting: caCut alone lets WM_CLEAR through,
  // while the other three together do not.
  memo->SetClipboardCommands(caCut);
  Log.clear();
  memo->Perform(WM_CLEAR);
  EXPECT_EQ((TLines{"ClearRequested", "own WM_CLEAR"}), Log);
  memo->SetClipboardCommands(caCopy | caPaste | caUndo);
  Log.clear();
  memo->Perform(WM_CLEAR);
  EXPECT_EQ((TLines{"ClearRequested"}), Log);
}

TEST_F(XcBaseTest, DialogCodesWithoutNative) {
  auto* c = new TLoggedCustom(Form);
  c->SetParent(Form);
  EXPECT_EQ(DLGC_WANTARROWS | DLGC_HASSETSEL, c->Perform(WM_GETDLGCODE));
  // From here on the answer is rebuilt from the set, so it goes from 0x09, arrows and select-all,
  // to 0x81, arrows and characters.
  c->DropNative = true;
  // Rebuilt from the set: arrows kept, chars added, HASSETSEL dropped.
  EXPECT_EQ(DLGC_WANTARROWS | DLGC_WANTCHARS, c->Perform(WM_GETDLGCODE));
}

// The dispatch calls the control's own handler first and FocusLost after it. If the handler frees
// the control, the second call must not happen, as it would run on freed memory.
TEST_F(XcBaseTest, ControlFreedDuringItsOwnFocusChange) {
  auto* keeps = new TLoggedCustom(Form);
  keeps->SetParent(Form);
  auto* dies = new TLoggedCustom(Form);
  dies->SetParent(Form);
  dies->DieOnKillFocus = true;
  // Set up while the control is alive; afterwards it answers without touching the control.
  TControlWatch watch(dies);
  TMessage msg{WM_KILLFOCUS, 0, 0, 0};
  Log.clear();
  // Calls the dispatch itself, so the control is freed while this very call is still running and
  // has to return.
  dies->ExtendedDispatch(msg);
  EXPECT_FALSE(watch.Alive());
  EXPECT_EQ((TLines{"own WM_KILLFOCUS, freeing itself"}), Log); // no FocusLost on a freed control
  Log.clear();
  // A fresh message for the control that stays. Its log has FocusLost, which shows that the
  // missing entry above comes from the deletion.
  TMessage again{WM_KILLFOCUS, 0, 0, 0};
  keeps->ExtendedDispatch(again);
  EXPECT_EQ((TLines{"own WM_KILLFOCUS", "FocusLost"}), Log);
}

TEST_F(XcBaseTest, FreeNotificationHelper) {
  auto* c = new TPanel(Form);
  int marker = 0;
  // Points at something other than the control, to show that the helper clears the variable it was
  // given without looking at what is in it.
  void* variable = &marker;
  {
    TFreeNotificationHelper helper(c, &variable);
    EXPECT_TRUE(helper.StillAlive());
    // Deleted while the helper is still in scope: the helper learns of it, reports the control as
    // gone and sets the variable to null.
    delete c;
    EXPECT_FALSE(helper.StillAlive());
    EXPECT_EQ(nullptr, variable);
  }
  auto* d = new TPanel(Form);
  variable = &marker;
  {
    // Goes out of scope before the control does. The delete after it must then leave the variable
    // alone, because the helper that would have cleared it no longer exists.
    TFreeNotificationHelper helper(d, &variable);
  }
  delete d; // the helper left no registration behind
  EXPECT_EQ(&marker, variable);
}

} // namespace
