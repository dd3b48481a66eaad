#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "platform/gui/Actions.h"
#include "platform/gui/Frames.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/ScrollingWin.h"
#include "platform/gui/StdCtrls.h"
#include "tests/GuiTesting.h"

namespace {

BOOL CALLBACK CountChild(HWND, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return TRUE;
}

BOOL CALLBACK CountTop(HWND wnd, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  EnumChildWindows(wnd, CountChild, data);
  return TRUE;
}

// The windows of this thread, top-level and child: the USER objects the
// controls make.
int WindowCount() {
  int n = 0;
  EnumThreadWindows(GetCurrentThreadId(), CountTop, reinterpret_cast<LPARAM>(&n));
  return n;
}

// A form with 200 controls of every kind of this stage: framed panels,
// labels, edits, buttons with actions, group boxes, scroll boxes with a
// child, frames with an action list, anchored and constrained.
void ShowAndFreeStageForm() {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 640, 480);
  auto* actions = new TActionList(form);
  for (int i = 0; i < 20; ++i) {
    int x = (i % 5) * 120, y = (i / 5) * 110;
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBounds(x, y, 110, 100);
    panel->SetBevelKind(bkTile);
    panel->SetBorderWidth(2);
    panel->SetAnchors(akLeft | akTop | akRight);
    auto* label = new TLabel(form);
    label->SetParent(panel);
    label->SetCaption("Label");
    label->SetAutoSize(true);
    auto* edit = new TEdit(form);
    edit->SetParent(panel);
    edit->SetBounds(2, 20, 90, 20);
    edit->Constraints()->SetMinWidth(40);
    auto* action = new TAction(form);
    action->SetActionList(actions);
    action->SetCaption("Go");
    auto* button = new TButton(form);
    button->SetParent(panel);
    button->SetBounds(2, 44, 40, 20);
    button->SetAction(action);
    auto* group = new TGroupBox(form);
    group->SetParent(panel);
    group->SetCaption("Group");
    group->SetBounds(44, 44, 60, 40);
    auto* check = new TCheckBox(group);
    check->SetParent(group);
    check->SetBounds(4, 16, 40, 16);
    auto* box = new TScrollBox(form);
    box->SetParent(panel);
    box->SetBounds(2, 66, 40, 28);
    auto* inBox = new TPanel(form);
    inBox->SetParent(box);
    inBox->SetBounds(0, 0, 80, 60);
    auto* frame = new TFrame(form);
    frame->SetName("frame" + std::to_string(i));
    frame->SetParent(form);
    frame->SetBounds(x, 440, 20, 20);
    auto* frameList = new TActionList(frame);
    auto* frameAction = new TAction(frame);
    frameAction->SetActionList(frameList);
    auto* frameLabel = new TLabel(frame);
    frameLabel->SetParent(frame);
  }
  form->Show();
  UpdateWindow(form->Handle());
  std::unique_ptr<TBitmap> picture = PaintControlToBitmap(form);
  form->Hide();
  delete form;
  PumpMessages();
}

TEST(StageForm, TwoHundredControlsLeaveNoGdiOrUserObjectsBehind) {
  // The first run registers the classes and makes the fonts, and Wine's
  // cache of device contexts grows to the most that one such form has in use
  // at once (a smaller first form leaves the second to add DCs and their
  // regions, which then stay for reuse): the second, identical run must
  // leave every count where it found it.
  ShowAndFreeStageForm();
  int gdi = GdiObjectCount();
  int windows = WindowCount();
  ShowAndFreeStageForm();
  EXPECT_EQ(GdiObjectCount(), gdi);
  EXPECT_EQ(WindowCount(), windows);
}

} // namespace
