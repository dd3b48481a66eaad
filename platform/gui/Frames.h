// Frames: a reusable piece of a window with components of its own (controls,
// action lists, menus), placed in a form, a panel or a dockable panel. A
// frame class is translated from its own language-file section, as a form
// is. Its action lists serve the form it is placed on: they take part in
// that form's shortcut search and are updated when the program is idle.
#pragma once

#include <vector>

#include "platform/gui/ScrollingWin.h"

class TActionList;
class TCustomForm;

class TCustomFrame : public TScrollingWinControl {
  LEXARO_CLASS(TCustomFrame)

public:
  explicit TCustomFrame(TComponent* owner);
};

class TFrame : public TCustomFrame {
  LEXARO_CLASS(TFrame)

public:
  explicit TFrame(TComponent* owner) : TCustomFrame(owner) {}
};

// The action lists that serve a form: those it owns, then those owned by the
// frames placed on it (at any depth, with their own frames), then those of the
// frames on its floating pieces (FloatingHost), each once.
std::vector<TActionList*> FormActionLists(TCustomForm& form);
