// The window pointers stay null until the user interface has its windows.
#include "core/ui_services/UiServices.h"

IStartupWindow* frmStartup = nullptr;
IClipboardViewer* frmClipboardViewer = nullptr;
IMainWindow* frmMain = nullptr;
