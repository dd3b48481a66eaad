// What accessibility clients (screen readers) see of the command bars: an
// IAccessible object for every view (toolbar, menu bar, pop-up menu) and for
// every item viewer in it, made on first request. A view's window answers
// WM_GETOBJECT with its view's object. oleacc.dll is bound by name, so
// without it the bars simply answer nothing and still raise WinEvents.
#pragma once

#include "platform/gui/Win.h"

#include <oleacc.h>

#include <string>

class TCbView;
class TCbItemViewer;

// Loads oleacc.dll once; whether objects can be handed to clients.
bool InitAccessibility();
// NotifyWinEvent when the system has it.
void RaiseAccEvent(DWORD event, HWND wnd, LONG objectId, LONG childId);
// The system's standard object for a window (a new reference), or null.
IDispatch* AccObjectFromWindow(HWND wnd);
// The keyboard layout's name of the Alt key; "Alt" when it gives none.
std::string GetAltKeyName();
// Cuts every client off the live objects (at shutdown, before COM goes).
void DisconnectAccObjects();
// Objects alive now (for leak checks).
int LiveAccObjectCount();

// For a view window's WM_GETOBJECT: true with the answer when the client
// asks for the client object and accessibility is available.
bool CbAnswerGetObject(TCbView* view, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The objects of a view and of a viewer (new references); null without
// accessibility.
IAccessible* CbViewAccObject(TCbView* view);
IAccessible* CbViewerAccObject(TCbItemViewer* viewer);
// A viewer is going: its object, should a client still hold it, answers
// E_FAIL from now on.
void CbDetachViewerAccObject(TCbItemViewer* viewer);

// A viewer a client can see: shown, behind the chevron or scrolled out.
bool CbCountsAsAccChild(const TCbItemViewer* viewer);
// The role a viewer reports (ROLE_SYSTEM_*), and the one of its view.
long CbViewerAccRole(const TCbItemViewer* viewer);
long CbViewAccRole(const TCbView* view);

#include "platform/gui/Ole.h"

// Disconnects the objects clients still hold before OLE is uninitialised.
constexpr int ulCbAccessibility = ulOle + 1;
TUnit CbAccessibilityUnit();
