// Shared thread hooks: at most three Windows hooks, installed while some
// registered procedure needs them, fanned out to the registered procedures.
#pragma once

#include <windows.h>

#include <cstdint>

// hkPaint: a window is about to paint, from its queue or at once (UpdateWindow);
// wnd is the window.
enum TCbHookKind : uint8_t { hkAppActivate, hkWindowPosChanged, hkWindowDestroy, hkGetMessage, hkPaint };
using TCbHookKinds = uint8_t; // bit (1 << kind)
constexpr TCbHookKinds HookKind(TCbHookKind k) { return static_cast<TCbHookKinds>(1u << k); }

using TCbHookProc = void (*)(TCbHookKind kind, HWND wnd, WPARAM wParam, LPARAM lParam);

// A procedure registered again counts once more and adds the new kinds to
// the ones it already has; it is called for every kind it was registered for.
void RegisterHookProc(TCbHookProc proc, TCbHookKinds kinds, bool skipInstall = false);
// Drops one registration; the hooks the procedure needed go when no listed
// procedure needs them any more.
void UnregisterHookProc(TCbHookProc proc);
// Whether the Windows hook of a slot (0 call-window-procedure, 1 CBT,
// 2 get-message) is installed now.
bool HookSlotInstalled(int slot);
