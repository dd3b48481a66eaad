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

private:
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
int GetWinViewType(TControl* component);
TColor GetEffectiveColor(TControl* control);
void FillParentBackground(TControl* control, HDC dc, const TRect& r);
void UpdateNCArea(TWinControl* control);
void RedrawWindowFrame(TWinControl* control);
