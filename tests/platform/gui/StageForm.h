// The form of the layer's second stage that the stage-form test and
// FormBench build: 10 controls per group (200 for 20 groups) of every kind
// of the stage: framed panels, labels, edits, buttons with actions, group
// boxes, scroll boxes with a child, frames with an action list; anchored,
// constrained and auto-sized. Header only: the bench program includes it too.
#pragma once

#include <string>

#include "platform/gui/Actions.h"
#include "platform/gui/Forms.h"
#include "platform/gui/Frames.h"
#include "platform/gui/GroupBox.h"
#include "platform/gui/ScrollingWin.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"

namespace stageform {
inline BOOL CALLBACK CountChild(HWND, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  return TRUE;
}
inline BOOL CALLBACK CountTop(HWND wnd, LPARAM data) {
  ++*reinterpret_cast<int*>(data);
  EnumChildWindows(wnd, CountChild, data);
  return TRUE;
}
} // namespace stageform

// The windows of this thread, top-level and child: the USER objects the
// controls make.
inline int ThreadWindowCount() {
  int n = 0;
  EnumThreadWindows(GetCurrentThreadId(), stageform::CountTop, reinterpret_cast<LPARAM>(&n));
  return n;
}

// A new form (no window yet) holding the controls; the caller frees it.
inline TForm* BuildStageForm(int groups = 20) {
  auto* form = new TForm(nullptr);
  form->SetBounds(0, 0, 640, 480);
  auto* actions = new TActionList(form);
  for (int i = 0; i < groups; ++i) {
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
  return form;
}
