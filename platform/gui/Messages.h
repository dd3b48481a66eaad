// The message record every control handles, the layer's own messages (CM_*:
// notifications between controls; CN_*: a parent's window notification
// handed back to the child that caused it), shift states and the hint record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/Win.h"
#include "platform/rtl/Types.h"

class TControl;
class THintWindow;

struct TMessage {
  UINT Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// The low and high 16 bits of a message parameter, unsigned and signed (mouse
// co-ordinates are signed).
inline uint16_t LoWord(uintptr_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline uint16_t HiWord(uintptr_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
inline int SmallLo(uintptr_t v) { return static_cast<int16_t>(LoWord(v)); }
inline int SmallHi(uintptr_t v) { return static_cast<int16_t>(HiWord(v)); }
inline TPoint PointFromLParam(LPARAM lp) { return {SmallLo(static_cast<uintptr_t>(lp)), SmallHi(static_cast<uintptr_t>(lp))}; }
inline LPARAM PointToLParam(TPoint p) {
  return static_cast<LPARAM>((static_cast<uint32_t>(static_cast<uint16_t>(p.Y)) << 16) | static_cast<uint16_t>(p.X));
}

// ---- The layer's notifications -------------------------------------------
// Three numbers are fixed because other programs' hooks and our own command
// bars compare them: the application key-down and system-command hooks
// (0xB016, 0xB017) and the deferred release (0xB021). The rest keep their
// place in the same block.
constexpr UINT CM_BASE = 0xB000;
enum : UINT {
  CM_ACTIVATE = CM_BASE + 0x00,      // a form became active
  CM_DEACTIVATE = CM_BASE + 0x01,    // a form lost activation
  CM_DIALOGKEY = CM_BASE + 0x05,     // Tab, arrows, Enter, Esc the focused control left (WParam key, LParam key data)
  CM_DIALOGCHAR = CM_BASE + 0x06,    // accelerator character (WParam char, LParam key data; wide text: see DialogCharText)
  CM_FOCUSCHANGED = CM_BASE + 0x07,  // broadcast; LParam the control that got the focus
  CM_PARENTFONTCHANGED = CM_BASE + 0x08,
  CM_PARENTCOLORCHANGED = CM_BASE + 0x09,
  CM_HITTEST = CM_BASE + 0x0A,       // LParam the client point as two 16-bit values; non-zero: the point is on the control
  CM_VISIBLECHANGED = CM_BASE + 0x0B, // WParam the new visibility
  CM_ENABLEDCHANGED = CM_BASE + 0x0C,
  CM_COLORCHANGED = CM_BASE + 0x0D,
  CM_FONTCHANGED = CM_BASE + 0x0E,
  CM_CURSORCHANGED = CM_BASE + 0x0F,
  CM_CTL3DCHANGED = CM_BASE + 0x10,
  CM_PARENTCTL3DCHANGED = CM_BASE + 0x11,
  CM_TEXTCHANGED = CM_BASE + 0x12,
  CM_MOUSEENTER = CM_BASE + 0x13,    // LParam the child the mouse entered, or null for the control itself
  CM_MOUSELEAVE = CM_BASE + 0x14,    // LParam as for CM_MOUSEENTER
  CM_APPKEYDOWN = CM_BASE + 0x16,    // to the application window's hooks: a key no one else took
  CM_APPSYSCOMMAND = CM_BASE + 0x17, // to the application window's hooks: a form's menu system command
  CM_SHOWINGCHANGED = CM_BASE + 0x19,
  CM_ENTER = CM_BASE + 0x1A,         // the focus moved into the control or one of its children
  CM_EXIT = CM_BASE + 0x1B,          // the focus left the control and its children
  CM_WANTSPECIALKEY = CM_BASE + 0x1E, // non-zero: the control takes this dialog key itself
  CM_RELEASE = CM_BASE + 0x21,       // posted by Release: the control frees itself
  CM_SHOWHINTCHANGED = CM_BASE + 0x22,
  CM_PARENTSHOWHINTCHANGED = CM_BASE + 0x23,
  CM_SYSCOLORCHANGE = CM_BASE + 0x24,
  CM_WININICHANGE = CM_BASE + 0x25,
  CM_TABSTOPCHANGED = CM_BASE + 0x28,
  CM_CONTROLLISTCHANGE = CM_BASE + 0x2C, // WParam the child; LParam non-zero before an insert, zero after a removal
  CM_CHILDKEY = CM_BASE + 0x2E,
  CM_DRAG = CM_BASE + 0x2F,          // WParam a TDragMessage, LParam a TDragRec* (DragTypes.h)
  CM_HINTSHOW = CM_BASE + 0x30,      // LParam a THintInfo*; non-zero result: no hint
  CM_RECREATEWND = CM_BASE + 0x33,
  CM_SYSFONTCHANGED = CM_BASE + 0x35,
  CM_CONTROLCHANGE = CM_BASE + 0x36, // WParam the child; LParam non-zero after an insert, zero before a removal
  CM_BORDERCHANGED = CM_BASE + 0x3B,
  CM_BIDIMODECHANGED = CM_BASE + 0x3C,
  CM_PARENTBIDIMODECHANGED = CM_BASE + 0x3D,
  CM_ACTIONUPDATE = CM_BASE + 0x3F,  // LParam the action; non-zero: handled
  CM_ACTIONEXECUTE = CM_BASE + 0x40,
  CM_HINTSHOWPAUSE = CM_BASE + 0x41, // WParam whether a hint is showing; LParam an int* holding the pause to use
  CM_MOUSEWHEEL = CM_BASE + 0x43,    // WParam/LParam as WM_MOUSEWHEEL
  CM_DENYSUBCLASSING = CM_BASE + 0x45,
  CM_FOREGROUNDBACK = CM_BASE + 0x46, // posted to a form just shown that lost the foreground to no program
};

// A window notification the parent received, handed to the child control
// that caused it (WM_COMMAND, WM_NOTIFY, scroll bars, owner drawing, colours,
// and the keys the pipeline offers the focused control first).
constexpr UINT CN_BASE = 0xBC00;
enum : UINT {
  CN_CHARTOITEM = CN_BASE + WM_CHARTOITEM,
  CN_COMMAND = CN_BASE + WM_COMMAND,
  CN_COMPAREITEM = CN_BASE + WM_COMPAREITEM,
  CN_CTLCOLORBTN = CN_BASE + WM_CTLCOLORBTN,
  CN_CTLCOLORDLG = CN_BASE + WM_CTLCOLORDLG,
  CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT,
  CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX,
  CN_CTLCOLORMSGBOX = CN_BASE + WM_CTLCOLORMSGBOX,
  CN_CTLCOLORSCROLLBAR = CN_BASE + WM_CTLCOLORSCROLLBAR,
  CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC,
  CN_DELETEITEM = CN_BASE + WM_DELETEITEM,
  CN_DRAWITEM = CN_BASE + WM_DRAWITEM,
  CN_HSCROLL = CN_BASE + WM_HSCROLL,
  CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM,
  CN_PARENTNOTIFY = CN_BASE + WM_PARENTNOTIFY,
  CN_VKEYTOITEM = CN_BASE + WM_VKEYTOITEM,
  CN_VSCROLL = CN_BASE + WM_VSCROLL,
  CN_KEYDOWN = CN_BASE + WM_KEYDOWN,
  CN_KEYUP = CN_BASE + WM_KEYUP,
  CN_CHAR = CN_BASE + WM_CHAR,
  CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN,
  CN_SYSCHAR = CN_BASE + WM_SYSCHAR,
  CN_NOTIFY = CN_BASE + WM_NOTIFY,
};

// ---- Keys and mouse buttons ------------------------------------------------
using TShiftState = uint16_t;
constexpr TShiftState ssShift = 0x01;
constexpr TShiftState ssAlt = 0x02;
constexpr TShiftState ssCtrl = 0x04;
constexpr TShiftState ssLeft = 0x08;
constexpr TShiftState ssRight = 0x10;
constexpr TShiftState ssMiddle = 0x20;
constexpr TShiftState ssDouble = 0x40;

enum TMouseButton { mbLeft, mbRight, mbMiddle };

// Shift and Ctrl from the keyboard state now, Alt from bit 29 of the key data
// of a key message.
TShiftState KeyDataToShiftState(LPARAM keyData);
// From the MK_* flags of a mouse message.
TShiftState KeysToShiftState(WPARAM keys);
// Shift, Ctrl and Alt as the keyboard state says now.
TShiftState KeyboardStateToShiftState();

// The wide character of a CM_DIALOGCHAR is also in WParam; this is the text
// form handed to handlers that want a string.
inline std::wstring DialogCharText(const TMessage& m) { return std::wstring(1, static_cast<wchar_t>(m.WParam)); }

// ---- Hints -------------------------------------------------------------------
// Builds the hint window a control asks for; null means the application's class.
using THintWindowClass = THintWindow* (*)();

// Handed to the control under the mouse with CM_HINTSHOW; the control may
// change any field (or answer non-zero for no hint).
struct THintInfo {
  TControl* HintControl = nullptr;
  THintWindowClass HintWindowClass = nullptr;
  TPoint HintPos;          // screen position of the hint window's top left
  int HintMaxWidth = 0;    // in pixels
  int32_t HintColor = 0;   // a TColor
  TRect CursorRect;        // client co-ordinates; the hint goes when the mouse leaves it
  TPoint CursorPos;        // client co-ordinates
  int ReshowTimeout = 0;   // kept for controls that set it; the hint is not asked for again
  int HideTimeout = 0;     // ms the hint stays (preset: HintHidePause); 0: until the mouse goes
  std::string HintStr;     // system code page
  // The same hint whole in any script. A control that sets only HintStr
  // has its text read in the code page (what it kept of the preset whole).
  std::wstring HintStrW;
  void* HintData = nullptr; // passed to the hint window's CalcHintRect/ActivateHintData
};

// A key message as the keyboard pipeline and the shortcut chain see it: the
// virtual key (or character) and the key data of the system's message.
struct TWMKey {
  UINT Msg = 0;
  WORD CharCode = 0;
  LPARAM KeyData = 0;
  LRESULT Result = 0;
};
