// Frames and the action lists they bring to the form they are placed on.
#include "platform/gui/Frames.h"

#include <algorithm>

#include "platform/gui/Actions.h"
#include "platform/gui/Forms.h"

LEXARO_CLASS_IMPL(TCustomFrame, TScrollingWinControl) {}
LEXARO_CLASS_IMPL(TFrame, TCustomFrame) {}

TCustomFrame::TCustomFrame(TComponent* owner) : TScrollingWinControl(owner) {
  SetControlStyle(csAcceptsControls | csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks);
  SetBounds(0, 0, 320, 240);
  SetTabStop(true);
}

namespace {

void AddOwnedLists(TComponent& owner, std::vector<TActionList*>& lists) {
  for (int i = 0; i < owner.ComponentCount(); ++i)
    if (auto* list = dynamic_cast<TActionList*>(owner.Components(i));
        list && std::find(lists.begin(), lists.end(), list) == lists.end())
      lists.push_back(list);
}

void AddFrameLists(TWinControl& parent, std::vector<TActionList*>& lists) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    auto* w = dynamic_cast<TWinControl*>(parent.Controls(i));
    if (!w) continue;
    if (auto* frame = dynamic_cast<TCustomFrame*>(w)) AddOwnedLists(*frame, lists);
    AddFrameLists(*w, lists);
  }
}

} // namespace

std::vector<TActionList*> FormActionLists(TCustomForm& form) {
  std::vector<TActionList*> lists;
  AddOwnedLists(form, lists);
  AddFrameLists(form, lists);
  // A frame in a floating piece of the form still belongs to the form.
  for (int i = 0; i < Screen->CustomFormCount(); ++i)
    if (TCustomForm* piece = Screen->CustomForms(i); piece != &form && piece->FloatingHost() == &form)
      AddFrameLists(*piece, lists);
  return lists;
}
