// The current theme and the nexus that tells every long-lived themed control
// of a theme switch or a relayed system change (message 0x53A, three steps),
// with the queries by which painting code learns a window's view type and
// effective colour.
#pragma once

#include <string>
#include <vector>

#include "themes/CbxTheme.h"

class TControl;
class TWinControl;
class TComponent;
class TCbView;

// The theme every themed painting call goes to; null before the nexus exists.
extern TCbxTheme* CurrentTheme;

class TCbxNexus : public TCbxMessageObject {
public:
  // Acquires themeName as CurrentTheme and listens to the theme manager.
  explicit TCbxNexus(const std::string& themeName);
  ~TCbxNexus() override;
  TCbxNexus(const TCbxNexus&) = delete;
  TCbxNexus& operator=(const TCbxNexus&) = delete;
  LEXARO_CLASS_NAME(TCbxNexus)

  void AddListener(TWinControl* control);
  void RemoveListener(TWinControl* control);
  // An unregistered name changes nothing; a theme that fails to build leaves
  // the current one in place (the error propagates).
  void SelectTheme(const std::string& name);
  void Broadcast(UINT msg, WPARAM wParam, LPARAM lParam);
  // Relays the manager's system-change notices.
  void Dispatch(TMessage& msg) override;
  bool IsListener(TWinControl* control) const;

private:
  // Command bars that hear no theme change themselves (plain toolbars
  // floating, or docked where no listening dock lays them out) still show
  // items the current theme measures: they are laid out again after the
  // last step.
  void RearrangeUnlistenedBars();
  std::vector<TWinControl*> FListeners;
};

// The process's nexus (null before CreateThemeNexus and after FreeThemeNexus).
TCbxNexus* ThemeNexus();
void CreateThemeNexus(const std::string& themeName);
void FreeThemeNexus();

void AddThemeListener(TWinControl* control);
void RemoveThemeListener(TWinControl* control);
void SelectTheme(const std::string& name);

int GetViewType(TCbView* view);
// A component without a window that answers the themes' queries (view type,
// effective colour) itself, as a control does through its window procedure.
class ICbxQueryTarget {
public:
  virtual ~ICbxQueryTarget() = default;
  virtual void Dispatch(TMessage& msg) = 0;
};

// Any component: a control hears the query through its window procedure
// chain, an ICbxQueryTarget through Dispatch; 0 when nobody answers.
int GetWinViewType(TComponent* component);
TColor GetEffectiveColor(TControl* control);
void FillParentBackground(TControl* control, HDC dc, const TRect& r);
void UpdateNCArea(TWinControl* control);
void RedrawWindowFrame(TWinControl* control);
