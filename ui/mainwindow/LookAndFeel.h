// The theme choice of the main window: four radio actions, each naming a
// registered theme, and the submenu `cmdLF` that lists them. The choice is
// kept by the main window under "theme" (the name of the ticked action);
// layouts do not carry it.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/Component.h"

class TAction;
class TActionList;
class TCbCustomItem;
class TCbxSubmenuItem;
class TWinControl;

// The actions and the theme each selects, in menu order.
struct TLookAndFeelChoice {
  const char* Action;
  const char* Caption;
  const char* Theme;
};
const std::vector<TLookAndFeelChoice>& LookAndFeelChoices();
// Selects the theme of the named choice (actLF1..actLF4) when it is
// registered and not already in use; false when no registered choice has
// that name.
bool SelectLookAndFeelTheme(const std::string& actionName);

class TLookAndFeel : public TComponent {
  LEXARO_CLASS(TLookAndFeel)

public:
  // Makes actLF1..actLF4 in actions (one radio group) and the submenu
  // `cmdLF` under parentMenu; window is the one whose redrawing is
  // suspended while a theme is switched (the main window).
  TLookAndFeel(TComponent* owner, TActionList* actions, TCbCustomItem* parentMenu, TWinControl* window);

  TCbxSubmenuItem* cmdLF = nullptr;
  const std::vector<TAction*>& Actions() const { return FActions; }

  // Selects the theme of the action and ticks it. An action whose theme is
  // not registered (not built into this program) changes nothing.
  void cmdLookAndFeel(TAction* action);
  // The first action of that name runs cmdLookAndFeel; false when none does
  // or its theme is not registered.
  bool SelectByActionName(const std::string& name);
  // The ticked action's name; empty before a theme was chosen here.
  std::string CheckedActionName() const;

private:
  std::vector<TAction*> FActions;
  TWinControl* FWindow;
};
