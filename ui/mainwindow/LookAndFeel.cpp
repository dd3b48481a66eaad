/*
 * Offers a fixed table of themes as menu actions and switches the program's current theme. The
 * constructor makes one action and one menu item per table row, and a click or a stored action
 * name both end in cmdLookAndFeel, which selects the theme and ticks the action.
 * SelectLookAndFeelTheme switches by name alone, without any action, so it leaves the ticks
 * untouched.
 */
#include "ui/mainwindow/LookAndFeel.h"

#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Controls.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "themes/CbxTheme.h"

LEXARO_CLASS_IMPL(TLookAndFeel, TComponent) {}

const std::vector<TLookAndFeelChoice>& LookAndFeelChoices() {
  // Row order matters: FActions is filled in this order and both are read with the same index, so
  // "actLF3" at index 2 gets "VazerizUD".
  static const std::vector<TLookAndFeelChoice> choices = {
      {"actLF1", "&Default", "NewFlatLX"},
      {"actLF2", "&Flat", "FlatLX"},
      {"actLF3", "&Classic", "VazerizUD"},
      {"actLF4", "&Stripes", "StripesLX"},
  };
  return choices;
}

// Returns false for an unknown name or an unregistered theme, leaving the current theme as it was;
// true also covers a theme already in use.
bool SelectLookAndFeelTheme(const std::string& actionName) {
  for (const TLookAndFeelChoice& choice : LookAndFeelChoices()) {
    if (actionName != choice.Action) continue;
    if (!IsThemeRegistered(choice.Theme)) return false;
    if (!CurrentTheme || CurrentTheme->Name() != choice.Theme) SelectTheme(choice.Theme);
    return true;
  }
  return false;
}

TLookAndFeel::TLookAndFeel(TComponent* owner, TActionList* actions, TCbCustomItem* parentMenu, TWinControl* window)
    : TComponent(owner), FWindow(window) {
  SetName("LookAndFeel");
  cmdLF = new TCbxSubmenuItem(owner);
  cmdLF->SetName("cmdLF");
  cmdLF->SetCaption("&Look and feel");
  for (const TLookAndFeelChoice& choice : LookAndFeelChoices()) {
    auto* action = new TAction(owner);
    action->SetName(choice.Action);
    action->SetCaption(choice.Caption);
    action->SetGroupIndex(1);
    action->SetActionList(actions);
    // A theme this program was built without cannot be chosen.
    action->SetEnabled(IsThemeRegistered(choice.Theme));
    // The pointer is captured by value, so each handler keeps the action of its own loop pass.
    action->OnExecute = [this, action](TObject*) { cmdLookAndFeel(action); };
    FActions.push_back(action);
    auto* item = new TCbxItem(owner);
    item->SetAction(action);
    cmdLF->Add(item);
  }
  if (parentMenu) parentMenu->Add(cmdLF);
}

void TLookAndFeel::cmdLookAndFeel(TAction* action) {
  const TLookAndFeelChoice* chosen = nullptr;
  for (size_t i = 0; i < FActions.size(); ++i)
    if (FActions[i] == action) chosen = &LookAndFeelChoices()[i];
  if (!chosen || !IsThemeRegistered(chosen->Theme)) return;
  // The theme in use already dresses every bar: choosing it again (the
  // stored choice at every start, most often) would lay out and repaint
  // the whole window for nothing.
  if (CurrentTheme && CurrentTheme->Name() == chosen->Theme) {
    action->SetChecked(true);
    return;
  }
  // Without an allocated window handle there is nothing to lock, and the theme is switched
  // directly.
  const bool lock = FWindow && FWindow->HandleAllocated();
  if (lock) Utils::LockRedraw(FWindow->Handle(), true);
  try {
    SelectTheme(chosen->Theme);
  } catch (...) {
    // Redrawing must be unlocked before the exception leaves, or the window would stay frozen; the
    // tick is not moved.
    if (lock) Utils::LockRedraw(FWindow->Handle(), false);
    throw;
  }
  if (lock) Utils::LockRedraw(FWindow->Handle(), false);
  action->SetChecked(true);
}

bool TLookAndFeel::SelectByActionName(const std::string& name) {
  for (size_t i = 0; i < FActions.size(); ++i) {
    if (FActions[i]->Name() != name) continue;
    if (!IsThemeRegistered(LookAndFeelChoices()[i].Theme)) return false;
    cmdLookAndFeel(FActions[i]);
    return true;
  }
  return false;
}

// Gives the name SelectByActionName accepts, or an empty string while no action is ticked.
std::string TLookAndFeel::CheckedActionName() const {
  for (TAction* action : FActions)
    if (action->Checked()) return action->Name();
  return {};
}
