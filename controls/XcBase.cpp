#include "controls/XcBase.h"

TFreeNotificationHelper::TFreeNotificationHelper(TComponent* component, void** variable)
    : TComponent(nullptr), FVariable(variable) {
  if (component && !(component->ComponentState() & csDestroying)) {
    FComponent = component;
    component->FreeNotification(this);
  }
}

TFreeNotificationHelper::~TFreeNotificationHelper() {
  if (FComponent) FComponent->RemoveFreeNotification(this);
}

void TFreeNotificationHelper::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FComponent) {
    FComponent = nullptr;
    // The variable holds an uncounted interface of the control: emptying it
    // is its release.
    if (FVariable) *FVariable = nullptr;
  }
}

namespace {
std::function<void()>& BeepOverride() {
  static std::function<void()> beep;
  return beep;
}
} // namespace

void XcErrorBeep() {
  if (BeepOverride())
    BeepOverride()();
  else
    MessageBeep(0);
}

void SetXcErrorBeepOverride(std::function<void()> beep) { BeepOverride() = std::move(beep); }

// The wrappers are made here once, for every program that uses them.
template class TXcExtended<TGraphicControl>;
template class TXcExtended<TCustomControl>;
template class TXcExtended<TCustomPanel>;
template class TXcExtended<TCustomComboBox>;
template class TXcExtended<TCustomMemo, true>;
template class TXcExtended<TCustomMaskEdit, true>;
