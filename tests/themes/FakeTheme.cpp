/*
 * Pairs each instance's brush, listener registration and live count between constructor and
 * destructor, and logs the system-change notices that arrive in between.
 */
#include "tests/themes/FakeTheme.h"

#include "platform/rtl/Exceptions.h"

int TFakeTheme::Alive = 0;
int TFakeTheme::Built = 0;
bool TFakeTheme::FailNext = false;

TFakeTheme::TFakeTheme(const std::string& name) : TCbxTheme(name) {
  // Throws before acquiring anything, because the destructor won't run after a failed constructor.
  if (FailNext) {
    FailNext = false;
    throw Exception("glyphs missing");
  }
  Brush = CreateSolidBrush(0x123456);
  AddSysChangeListener(this);
  ++Alive;
  ++Built;
}

TFakeTheme::~TFakeTheme() {
  RemoveSysChangeListener(this);
  DeleteObject(Brush);
  --Alive;
}

void TFakeTheme::Dispatch(TMessage& msg) {
  if (msg.Msg != CM_CBXSYSCHANGE) return;
  SysChanges.push_back(msg.WParam);
  // The first notice sets Face whatever its code; later ones need code 2.
  if (msg.WParam == 2 || SysChanges.size() == 1) Face = ColorToRGB(clBtnFace);
}

std::unique_ptr<TCbxTheme> MakeFakeTheme(const std::string& name) { return std::make_unique<TFakeTheme>(name); }

void EnsureFakeTheme(const std::string& name) {
  if (!IsThemeRegistered(name)) RegisterTheme(name, MakeFakeTheme);
}
