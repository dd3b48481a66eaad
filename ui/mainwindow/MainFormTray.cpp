// The main window's icon in the notification area: its menu, restoring the
// window from it, and the start into the tray with "-minimized".
#include "controls/XcTrayIcon.h"
#include "core/settings/Globals.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menus.h"
#include "platform/gui/Win.h"
#include "ui/mainwindow/MainForm.h"

namespace ui {
bool StartMinimized = false;
}

void TMainReaderForm::CreateTrayIcon(bool startMinimized) {
  mnuTray = new TPopupMenu(this);
  mnuTray->SetName("mnuTray");
  const auto add = [this](const char* name, const std::string& caption, TAction* action, TNotifyEvent click) {
    auto* item = new TMenuItem(mnuTray);
    item->SetName(name);
    if (action) item->SetAction(action);
    else item->SetCaption(caption);
    if (click) item->OnClick = std::move(click);
    mnuTray->Items()->Add(item);
    return item;
  };
  // The default item: a double-click on the icon restores too.
  add("mnuRestore", "Restore", nullptr, [this](TObject* s) { mnuRestoreClick(s); })->SetDefault(true);
  add("mnuOptions", "", actOptions, nullptr);
  add("mnuTraySep", "-", nullptr, nullptr);
  add("mnuTrayExit", "", actExit, nullptr);

  trayIcon = new TXcTrayIcon(this);
  trayIcon->SetName("trayIcon");
  trayIcon->SetIconIndex(-1);
  trayIcon->SetHint(LangMessage("rc_app_message_title"));
  trayIcon->SetPopupMenu(mnuTray);
  trayIcon->SetVisibility(TrayFlag(tvVisibleTaskBar) | TrayFlag(tvVisibleTaskList) | TrayFlag(tvAutoHide) |
                          TrayFlag(tvRestoreClick) | TrayFlag(tvMinimizeClick));
  if (!FPaneSettings.TrayIcon) return;
  trayIcon->SetActive(true);
  if (!startMinimized) return;
  FIntoTrayPending = true;
  Application->OnActivate = [this](TObject* s) { FirstActivation(s); };
  // The start-up window may have made the application active already, and
  // then no activation comes: the message loop's first turn does it instead.
  static const UINT firstTurn = RegisterWindowMessageW(L"Lexaro.FirstActivation");
  HookWindowProc([this](TMessage& msg, const TWndMethod& next) {
    if (msg.Msg == firstTurn && firstTurn) FirstActivation(this);
    else next(msg);
  });
  PostMessageW(Handle(), firstTurn, 0, 0);
}

void TMainReaderForm::FirstActivation(TObject*) {
  if (!FIntoTrayPending) return;
  FIntoTrayPending = false;
  Application->OnActivate = nullptr;
  Application->ProcessMessages();
  if (trayIcon) trayIcon->SetVisibility(trayIcon->Visibility() & ~TrayFlag(tvVisibleTaskBar));
}

void TMainReaderForm::mnuRestoreClick(TObject*) {
  // Hidden into the tray, the window has no task-bar button to come back by.
  if (trayIcon && trayIcon->Active() && !(trayIcon->Visibility() & TrayFlag(tvVisibleTaskBar)))
    trayIcon->ShowApplication();
  else
    Application->Restore();
}
