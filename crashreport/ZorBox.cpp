// The exception box: plain system windows, laid out by the reporter itself,
// with owner-drawn buttons and a countdown bar on the button that presses
// itself. The box object reaches its window procedure through the window's
// user data.
#include "crashreport/ZorBox.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "crashreport/ZorPrint.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"
#include "platform/rtl/Unicode.h"

namespace {

// Shows a modal error box and returns the user's choice as a TReportAction. ShowExceptionBox
// builds a TExceptionBox on its stack, and Run creates the windows in Build and pumps messages
// until FDone is set. WindowProc forwards the messages to Handle. Clicks, Escape, the close box
// and an expired countdown all end in Press, which carries out mail, save, print and show in
// place, or sets FAction and destroys the window for the closing choices. The two atomics are
// shared with callers outside the box: the window on show, and whether a closing choice ends the
// process.
constexpr int ButtonCount = 7;
constexpr UINT_PTR CountdownTimer = 777;
// A button's control id is this base plus its kind, so ids 100 to 106 map back to FButtons[0] to
// FButtons[6].
constexpr int ButtonIdBase = 100;

std::atomic<HWND> ShownBox{nullptr};
// When false, Restart and Close merely record their action, and the caller of ShowExceptionBox
// acts on the result.
std::atomic<bool> ActionsEndProcess{true};

std::string ProgramFileName() {
  // The buffer is zeroed and one element longer than the size passed, so the text stays terminated
  // even when the path is cut. For C:\Tools\app.exe the function yields app.exe.
  wchar_t path[MAX_PATH + 1] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::string p = WideToAnsi(path);
  const std::size_t slash = p.find_last_of("\\/");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Owns the window, fonts, icon and paint bitmap for one showing. The window keeps a raw pointer to
// this object, so the object must stay in place and outlive the window.
class TExceptionBox {
public:
  TExceptionBox(bool freeze, const TZorFailure* failure, bool canContinue, std::string report)
      : FFreeze(freeze), FCanContinue(canContinue), FReport(std::move(report)) {
    // A copy is kept, so the caller's failure isn't needed after construction. Without one,
    // FHasFailure makes the message say Unknown.
    if (failure) FFailure = *failure;
    FHasFailure = failure != nullptr;
  }
  ~TExceptionBox() {
    // The window goes first, because its paint handlers use the fonts, bitmap and icon released
    // below.
    if (FWindow && IsWindow(FWindow)) DestroyWindow(FWindow);
    if (FMemoryDC) {
      // A bitmap can't be deleted while it is selected into a context, so the earlier one is put
      // back before the context and the bitmap go.
      SelectObject(FMemoryDC, FPreviousBitmap);
      DeleteDC(FMemoryDC);
    }
    if (FButtonBitmap) DeleteObject(FButtonBitmap);
    if (FBigIcon) DestroyIcon(FBigIcon);
    if (FMessageFont) DeleteObject(FMessageFont);
    if (FReportFont) DeleteObject(FReportFont);
  }

  TReportAction Run();

private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void Build();
  void Press(int kind);
  void CloseMessage();
  void StopCountdown();
  void DrawButton(const DRAWITEMSTRUCT& item);
  // Paints a button in the given colours through the memory context.
  void PaintButton(HWND button, COLORREF text, COLORREF face, int bar);
  // The colours a button shows at rest.
  void SteadyColours(HWND button, COLORREF& text, COLORREF& face) const;
  // Eight steps from one pair of colours to the other, 10 ms apart.
  void Fade(HWND button, COLORREF fromText, COLORREF fromFace, COLORREF toText, COLORREF toFace);
  // What a pressed button shows before its action runs.
  void ShowPress(int kind);
  int TextWidth(const std::string& text) const;
  std::string Caption(int kind) const;

  bool FFreeze;
  bool FCanContinue;
  std::string FReport;
  TZorFailure FFailure;
  bool FHasFailure = false;
  HWND FWindow = nullptr;
  HWND FReportEdit = nullptr;
  // Indexed by button kind. Null means that the button was not created or has been removed, so
  // handlers test the entry before using the window.
  HWND FButtons[ButtonCount] = {};
  // The horizontal space a button takes, including a 4 pixel gap to its neighbour. Zero means that
  // the button has no caption and is left out.
  int FButtonWidth[ButtonCount] = {};
  // The button that carries the countdown, null when nothing is to press itself.
  HWND FAutoButton = nullptr;
  // The button that last drew itself focused: the focus moving on from it
  // stops the countdown.
  HWND FFocusDrawn = nullptr;
  HFONT FMessageFont = nullptr, FReportFont = nullptr;
  HDC FMemoryDC = nullptr;
  HICON FBigIcon = nullptr;
  HWND FBigIconControl = nullptr;
  HBITMAP FButtonBitmap = nullptr;
  HGDIOBJ FPreviousBitmap = nullptr;
  int FBitsPerPixel = 32;
  // The tick at which the latest fade ended. ShowPress reads it to avoid a second fade straight
  // after the focus has faded the same click.
  DWORD FLastFade = 0;
  // The window height with the report visible, fixed in Build and applied when Show is pressed.
  int FFullHeight = 0;
  // The tick at which the countdown began. Zero means that it isn't running, and the drawing code
  // tests this as well as the timer.
  DWORD FCountdownStart = 0;
  // The bar length in pixels last set by the timer, or -1 before its first tick.
  int FBarPosition = -1;
  // The kind that Escape and the close box press: 4 is Continue, 5 Restart and 6 Close. Other
  // values make CloseMessage choose from the buttons present.
  uint32_t FFocused = 4;
  bool FDone = false;
  // This default is also what Run returns when the window is destroyed without a closing choice,
  // as when a freeze ends by itself.
  TReportAction FAction = TReportAction::Continue;
};

std::string TExceptionBox::Caption(int kind) const {
  const TZorSettings& s = ZorSettings();
  switch (kind) {
  case bkMail: return s.MailButtonCaption;
  case bkSave: return s.SaveButtonCaption;
  case bkPrint: return s.PrintButtonCaption;
  // With the report already open there is nothing to show, and the empty caption makes Build leave
  // the button out.
  case bkShow: return s.ReportOpenAtStart ? std::string() : s.ShowButtonCaption;
  case bkContinue: return s.ContinueButtonCaption;
  case bkRestart: return s.RestartButtonCaption;
  case bkClose: return s.CloseButtonCaption;
  }
  return {};
}

int TExceptionBox::TextWidth(const std::string& text) const {
  HDC dc = GetDC(nullptr);
  // The message font must exist by now, so Build creates it before measuring any caption.
  HGDIOBJ old = SelectObject(dc, FMessageFont);
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

void TExceptionBox::Build() {
  const TZorSettings& s = ZorSettings();
  const TReportTimes& ring = ReportTimes();
  const int64_t now = NowSeconds();
  // The box's own choice of the button Escape presses.
  uint32_t focused = s.FocusedButton;
  // Close takes precedence over Restart, and Restart over Continue. The countdown button is chosen
  // in the same order further down, so that Escape and the countdown agree. The caption tests skip
  // buttons that won't exist.
  if (AutoRuleDue(s.CloseRule, ring, now) && !s.CloseButtonCaption.empty())
    focused = 6;
  else if (AutoRuleDue(s.RestartRule, ring, now) && !s.RestartButtonCaption.empty())
    focused = 5;
  else if (s.ContinueCountdown && !s.ContinueButtonCaption.empty() && FCanContinue)
    focused = 4;
  // Kept by the box: the settings block is constant.
  FFocused = focused;

  FMessageFont = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  FReportFont = CreateFontA(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Courier New");

  WNDCLASSA wc{};
  wc.lpfnWndProc = &WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = "zorExceptWndClass";
  // A later box finds the class already registered. That failure is ignored, since the existing
  // class has the same static window procedure.
  RegisterClassA(&wc);
  std::string caption = ExpandSettingText(s.BoxCaptionText, ProgramFileName(), "");
  FWindow = CreateWindowExA(WS_EX_DLGMODALFRAME | WS_EX_TOPMOST, "zorExceptWndClass", caption.c_str(),
                            WS_CAPTION | WS_SYSMENU, 0, 0, 100, 100, nullptr, nullptr, wc.hInstance, nullptr);
  // The pointer is set after FWindow is assigned. Messages sent during creation find no box and
  // get the default handling, so Handle doesn't run with a null FWindow.
  SetWindowLongPtrW(FWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  if (HMENU menu = GetSystemMenu(FWindow, FALSE)) {
    // The system menu keeps moving and closing. The size is set by the layout, and by Show when it
    // opens the report.
    for (UINT command : {SC_SIZE, SC_MAXIMIZE, SC_MINIMIZE, SC_RESTORE}) DeleteMenu(menu, command, MF_BYCOMMAND);
  }

  const std::string message = ExpandSettingText(FFreeze ? s.FrozenBoxText : s.ErrorBoxText, ProgramFileName(),
                                                FHasFailure ? ExceptionMessageText(FFailure) : "Unknown");
  for (int k = 0; k < ButtonCount; ++k) {
    const std::string c = Caption(k);
    // The 39 covers the room around the caption plus the 4 pixel gap: a 60 pixel caption reserves
    // 99 and gives a button 95 wide.
    FButtonWidth[k] = c.empty() ? 0 : TextWidth(c) + 39;
  }
  const int wr = std::max({FButtonWidth[bkContinue], FButtonWidth[bkRestart], FButtonWidth[bkClose]});
  if (s.DrawnButtons) {
    // Buttons are painted here first and then copied, so that a fade never
    // shows a half-drawn button.
    const int widest = *std::max_element(FButtonWidth, FButtonWidth + ButtonCount);
    HDC screen = GetDC(nullptr);
    FBitsPerPixel = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    FMemoryDC = CreateCompatibleDC(screen);
    // One bitmap serves all the buttons, so it has the widest button's size. The floor of 1 keeps
    // the width valid when there are no captions.
    FButtonBitmap = CreateCompatibleBitmap(screen, std::max(widest - 4, 1), 22);
    ReleaseDC(nullptr, screen);
    if (FMemoryDC && FButtonBitmap) FPreviousBitmap = SelectObject(FMemoryDC, FButtonBitmap);
  }
  // From here k is the number of button rows. It starts as the count of Continue, Restart and
  // Close buttons, which stack in a right-hand column when there are at least two of them and some
  // left-hand button too.
  int k = (FButtonWidth[bkContinue] > 0) + (FButtonWidth[bkRestart] > 0) + (FButtonWidth[bkClose] > 0);
  const bool leftButtons = FButtonWidth[bkMail] || FButtonWidth[bkSave] || FButtonWidth[bkPrint] || FButtonWidth[bkShow];
  const bool twoColumns = k > 1 && leftButtons;
  if (k == 1) k = 2;
  const int leftWidth = FButtonWidth[bkMail] + FButtonWidth[bkSave] + FButtonWidth[bkPrint] + FButtonWidth[bkShow];
  const int rightWidth = FButtonWidth[bkContinue] + FButtonWidth[bkRestart] + FButtonWidth[bkClose];
  // In two columns the right side needs just its widest button. With left buttons totalling 230
  // and right ones of 130, 140 and 110, the box needs 6 + 230 + 140 + 8 = 384.
  const int w0 = 6 + leftWidth + (twoColumns ? wr : rightWidth) + 8;
  // The module's big icon, when it carries one, stands left of the message.
  HMODULE own = nullptr;
  // The lookup goes by the address of this code, so it finds the module holding it even when that
  // isn't the program itself. The reference count is left alone, so there is no handle to release.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&ShowExceptionBox), &own);
  FBigIcon = static_cast<HICON>(LoadImageA(own, "meiBigIcon", IMAGE_ICON, 32, 32, 0));
  // The width the message can't use: margins, the right-hand column where there is one, and 40
  // pixels for the icon. The same amount is added back when the window width is worked out.
  const int indent = (twoColumns ? wr + 40 : 26) + (FBigIcon ? 40 : 0);
  RECT text{0, 0, std::max(w0, 538) - indent, 0};
  HDC dc = GetDC(FWindow);
  HGDIOBJ oldFont = SelectObject(dc, FMessageFont);
  // Measures without drawing. The font, wrapping and prefix handling match the label created
  // below; if they differed, the label could clip its text.
  DrawTextA(dc, message.c_str(), -1, &text, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  ReleaseDC(FWindow, dc);
  int width = std::max(w0, static_cast<int>(text.right) + indent);
  if (s.ReportOpenAtStart) width = std::max(width, 538);
  // A message lower than 26 pixels leaves the icon as the taller item. The buttons then start from
  // a fixed position below it, and the label is centred beside it.
  const bool lowText = FBigIcon && text.bottom < 26;
  int top = lowText ? 31 : text.bottom + 5;
  // Three stacked buttons start one row higher, beside the message, so the bottom row stays where
  // two rows would put it. A text 39 high without an icon gives top 44, then 18, with rows at 18,
  // 44 and 70. Without two columns the three share one row, so two rows of space are enough.
  if (k == 3) {
    if (twoColumns)
      top = std::max(top - 26, 7);
    else
      k = 2;
  }
  // Creates one button in a 26 pixel row and records its kind in the window's user data, where
  // painting and command handling read it. The entry in FButtons is what marks the button as
  // present.
  auto makeButton = [&](int kind, int x, int row) {
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP | (s.DrawnButtons ? BS_OWNERDRAW : BS_PUSHBUTTON) |
                        (static_cast<uint32_t>(kind) == focused ? BS_DEFPUSHBUTTON : 0);
    HWND b = CreateWindowExA(0, "BUTTON", Caption(kind).c_str(), style, x, top + row * 26, FButtonWidth[kind] - 4, 22,
                             FWindow, reinterpret_cast<HMENU>(static_cast<INT_PTR>(ButtonIdBase + kind)), nullptr, nullptr);
    SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(FMessageFont), 0);
    SetWindowLongPtrW(b, GWLP_USERDATA, kind);
    FButtons[kind] = b;
  };
  int x = 6;
  for (int kind : {bkMail, bkSave, bkPrint, bkShow}) {
    if (!FButtonWidth[kind]) continue;
    // The left-hand buttons go in the bottom row, level with the last button of the right-hand
    // column.
    makeButton(kind, x, k - 1);
    x += FButtonWidth[kind];
  }
  x = width - (twoColumns ? wr : rightWidth) - 8;
  if (twoColumns) {
    if (FButtonWidth[bkContinue]) makeButton(bkContinue, x, 0);
    if (FButtonWidth[bkRestart]) makeButton(bkRestart, x, FButtonWidth[bkContinue] ? 1 : 0);
    if (FButtonWidth[bkClose]) makeButton(bkClose, x, k - 1);
  } else {
    for (int kind : {bkContinue, bkRestart, bkClose}) {
      if (!FButtonWidth[kind]) continue;
      makeButton(kind, x, k - 1);
      x += FButtonWidth[kind];
    }
  }
  // Continue is disabled only when Restart or Close offers another way out. A lone Continue stays
  // enabled, and Press turns it into Close.
  if (!FCanContinue && (FButtons[bkRestart] || FButtons[bkClose]) && FButtons[bkContinue]) {
    EnableWindow(FButtons[bkContinue], FALSE);
    SetWindowLongPtrW(FButtons[bkContinue], GWLP_USERDATA, bkCantContinue);
  }
  if (FBigIcon)
    FBigIconControl = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 9, 10, 32, 32, FWindow,
                                      nullptr, nullptr, nullptr);
  HWND label = CreateWindowExA(0, "STATIC", message.c_str(), WS_CHILD | WS_VISIBLE | SS_NOPREFIX, FBigIcon ? 51 : 11,
                               lowText ? 12 + (26 - text.bottom) / 2 : 12, text.right, text.bottom, FWindow, nullptr,
                               nullptr, nullptr);
  SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(FMessageFont), 0);
  const int height = top + k * 26 + 8;
  const int areaWidth = std::max(width, 538);
  // The report is created even when it starts hidden. It lies below the visible part of the
  // window, so Show needs only to enlarge the window.
  if (s.ReportOpenAtStart || leftButtons) {
    if (s.ClipboardOnShow) PutTextOnClipboard(FReport, FWindow);
    HWND grey = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_GRAYFRAME, 6, height - 3, areaWidth - 17,
                                395, FWindow, nullptr, nullptr, nullptr);
    HWND white = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | SS_WHITEFRAME, 5,
                                 height - 4, areaWidth - 17, 395, FWindow, nullptr, nullptr, nullptr);
    // Inside the frame: as a sibling below it the frame would paint over it.
    FReportEdit = CreateWindowExA(0, "EDIT", FReport.c_str(),
                                  WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                                      ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                                  7, 6, areaWidth - 30, 383, white, nullptr, nullptr, nullptr);
    // The grey frame shows only as the white one's shadow.
    SetWindowPos(grey, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SendMessageA(FReportEdit, WM_SETFONT, reinterpret_cast<WPARAM>(FReportFont), 0);
  }
  const int captionHeight = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFIXEDFRAME);
  FFullHeight = height + captionHeight + 403;
  const int shownHeight = s.ReportOpenAtStart ? FFullHeight : height + captionHeight;
  // The position is computed from the full size, even when the box starts small, so opening the
  // report needs no move. On a screen 1920 wide, a 400 pixel box starts at (1920 - 538) / 2 = 691
  // and is centred once it grows to 538.
  SetWindowPos(FWindow, HWND_TOPMOST, (GetSystemMetrics(SM_CXSCREEN) - areaWidth) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - FFullHeight) / 2, s.ReportOpenAtStart ? areaWidth : width, shownHeight,
               SWP_NOACTIVATE);
  // The countdown is drawn as a bar on the button, so it runs only with drawn buttons.
  if (s.DrawnButtons) {
    if (AutoRuleDue(s.CloseRule, ring, now) && FButtons[bkClose])
      FAutoButton = FButtons[bkClose];
    else if (AutoRuleDue(s.RestartRule, ring, now) && FButtons[bkRestart])
      FAutoButton = FButtons[bkRestart];
    else if (s.ContinueCountdown && FButtons[bkContinue] && FCanContinue)
      FAutoButton = FButtons[bkContinue];
    if (FAutoButton) {
      FCountdownStart = GetTickCount();
      SetTimer(FWindow, CountdownTimer, 10, nullptr);
    }
  }
  if (focused >= 4 && focused <= 6 && FButtons[focused]) {
    // Recorded before the focus is set, so that the button's first focus drawing isn't taken for
    // the focus moving on, which would stop the countdown at once.
    FFocusDrawn = FButtons[focused];
    SetFocus(FButtons[focused]);
  }
}

void TExceptionBox::StopCountdown() {
  if (!FCountdownStart) return;
  // Cleared before the repaint, so that the button is drawn without its bar. Timer messages still
  // on their way see the zero and do nothing.
  FCountdownStart = 0;
  KillTimer(FWindow, CountdownTimer);
  if (FAutoButton) InvalidateRect(FAutoButton, nullptr, FALSE);
}

void TExceptionBox::Press(int kind) {
  // Any press ends the countdown first. Otherwise it could run out during a long action such as
  // mailing and press its own button as well.
  StopCountdown();
  ShowPress(kind);
  switch (kind) {
  case bkMail:
    MailBugReport(FReport, "", FWindow, false);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    break;
  case bkSave:
    // A successful save removes the button, so the report can't be saved twice from one box. After
    // a failure the button stays for another try.
    if (SaveBugReport(FReport, FWindow, false)) {
      DestroyWindow(FButtons[bkSave]);
      FButtons[bkSave] = nullptr;
      MessageBeep(MB_ICONASTERISK);
    } else {
      MessageBeep(MB_OK);
    }
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    break;
  case bkPrint:
    PrintBugReport(FReport, FWindow);
    SetCursor(LoadCursor(nullptr, IDC_ARROW));
    break;
  case bkShow: {
    if (ZorSettings().ClipboardOnShow) PutTextOnClipboard(FReport, FWindow);
    RECT r;
    GetWindowRect(FWindow, &r);
    const int oldWidth = r.right - r.left;
    const int newWidth = std::max(oldWidth, 538);
    SetWindowPos(FWindow, nullptr, 0, 0, newWidth, FFullHeight, SWP_NOMOVE | SWP_NOZORDER);
    // The right-hand buttons keep their distance from the right edge. When the window grows from
    // 420 to 538, each moves 118 pixels.
    if (newWidth > oldWidth) {
      for (int k : {bkContinue, bkRestart, bkClose}) {
        if (!FButtons[k]) continue;
        RECT b;
        GetWindowRect(FButtons[k], &b);
        MapWindowPoints(nullptr, FWindow, reinterpret_cast<POINT*>(&b), 2);
        SetWindowPos(FButtons[k], nullptr, b.left + newWidth - oldWidth, b.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      }
    }
    DestroyWindow(FButtons[bkShow]);
    FButtons[bkShow] = nullptr;
    RedrawWindow(FWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
    break;
  }
  case bkContinue:
    if (!FCanContinue) {
      // Continuing isn't allowed, so the press becomes Close. This also covers Escape and the
      // close box, which reach this case without a click on the disabled button.
      Press(bkClose);
      return;
    }
    FAction = TReportAction::Continue;
    FDone = true;
    break;
  case bkRestart:
    // The result is stored before the restart, so Run still reports Restart if that call returns
    // or is switched off. Close works the same way.
    FAction = TReportAction::Restart;
    FDone = true;
    if (ActionsEndProcess) RestartProgram();
    break;
  case bkClose:
  case bkCantContinue:
    FAction = TReportAction::Close;
    FDone = true;
    if (ActionsEndProcess) CloseProgram();
    break;
  default: break;
  }
  if (FDone) DestroyWindow(FWindow);
}

// Escape and the window's close box press a button on the user's behalf, so they run the same
// action and show the same effect as a click.
void TExceptionBox::CloseMessage() {
  switch (FFocused) {
  case 4: Press(bkContinue); return;
  case 5: Press(bkRestart); return;
  case 6: Press(bkClose); return;
  }
  if (FButtons[bkContinue])
    Press(bkContinue);
  else if (FButtons[bkClose])
    Press(bkClose);
  else
    Press(bkRestart);
}

void TExceptionBox::SteadyColours(HWND button, COLORREF& text, COLORREF& face) const {
  // The counting button looks focused even when the focus is elsewhere, which marks it as the one
  // about to be pressed.
  const bool counting = button == FAutoButton && FCountdownStart;
  if (GetFocus() == button || counting) {
    text = RGB(255, 255, 255);
    face = GetSysColor(COLOR_3DDKSHADOW);
  } else {
    text = RGB(0, 0, 0);
    face = GetSysColor(COLOR_BTNFACE);
  }
}

// Copies a finished picture to the button in one step. A bar of -1 asks for no bar. The kind comes
// from the user data, so a disabled Continue is drawn as bkCantContinue.
void TExceptionBox::PaintButton(HWND button, COLORREF text, COLORREF face, int bar) {
  if (!button || !FMemoryDC) return;
  RECT r;
  GetClientRect(button, &r);
  char caption[32] = {};
  GetWindowTextA(button, caption, sizeof(caption) - 1);
  TBoxButtonLook look;
  look.Kind = static_cast<int>(GetWindowLongPtrW(button, GWLP_USERDATA));
  look.Caption = caption;
  look.Text = text;
  look.Face = face;
  look.Disabled = !IsWindowEnabled(button);
  look.Bar = bar;
  look.BitsPerPixel = FBitsPerPixel;
  PaintBoxButton(FMemoryDC, r.right, r.bottom, look, FMessageFont);
  HDC dc = GetDC(button);
  BitBlt(dc, 0, 0, r.right, r.bottom, FMemoryDC, 0, 0, SRCCOPY);
  ReleaseDC(button, dc);
}

void TExceptionBox::Fade(HWND button, COLORREF fromText, COLORREF fromFace, COLORREF toText, COLORREF toFace) {
  for (int step = 1; step <= 8; ++step) {
    PaintButton(button, MixColour(fromText, toText, step), MixColour(fromFace, toFace, step), -1);
    // Drawing calls may be batched. Flushing them before the sleep makes this step appear now, not
    // together with later ones.
    GdiFlush();
    Sleep(10);
  }
  FLastFade = GetTickCount();
}

void TExceptionBox::ShowPress(int kind) {
  if (!ZorSettings().DrawnButtons || kind < 0 || kind >= ButtonCount || !FButtons[kind]) return;
  HWND button = FButtons[kind];
  COLORREF text, face;
  SteadyColours(button, text, face);
  const COLORREF otherText = text == RGB(0, 0, 0) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  const COLORREF otherFace =
      face == GetSysColor(COLOR_BTNFACE) ? GetSysColor(COLOR_3DDKSHADOW) : GetSysColor(COLOR_BTNFACE);
  if (kind == bkMail || kind == bkSave || kind == bkPrint) {
    // These take a while: the hourglass, and four blinks to say the press
    // was heard.
    SetCursor(LoadCursor(nullptr, IDC_WAIT));
    for (int blink = 0; blink < 4; ++blink) {
      PaintButton(button, otherText, otherFace, -1);
      GdiFlush();
      Sleep(50);
      PaintButton(button, text, face, -1);
      GdiFlush();
      Sleep(50);
    }
  } else if (kind == bkShow || GetTickCount() - FLastFade > 200) {
    Fade(button, text, face, otherText, otherFace);
    Sleep(10);
    Fade(button, otherText, otherFace, text, face);
  }
}

void TExceptionBox::DrawButton(const DRAWITEMSTRUCT& item) {
  const bool focused = (item.itemState & ODS_FOCUS) != 0;
  const COLORREF restText = RGB(0, 0, 0), restFace = GetSysColor(COLOR_BTNFACE);
  const COLORREF focusText = RGB(255, 255, 255), focusFace = GetSysColor(COLOR_3DDKSHADOW);
  // A focus change is shown as a fade, which ends in the resting picture, so no further painting
  // follows. The counting button skips it, as its colours don't change with the focus.
  if (item.itemAction & ODA_FOCUS) {
    // The focus moving on from the button it was given stops the countdown.
    if (focused && FFocusDrawn && FFocusDrawn != item.hwndItem) StopCountdown();
    if (focused) FFocusDrawn = item.hwndItem;
    const bool counting = item.hwndItem == FAutoButton && FCountdownStart;
    if (!counting) {
      if (focused)
        Fade(item.hwndItem, restText, restFace, focusText, focusFace);
      else
        Fade(item.hwndItem, focusText, focusFace, restText, restFace);
      return;
    }
  }
  const bool counting = item.hwndItem == FAutoButton && FCountdownStart;
  COLORREF text = focused || counting ? focusText : restText;
  COLORREF face = focused || counting ? focusFace : restFace;
  int bar = -1;
  if (counting) {
    bar = FBarPosition;
    if (bar < 0) {
      // Not yet given by the timer: from the elapsed time.
      const uint32_t seconds = ZorSettings().CountdownSeconds;
      const int width = item.rcItem.right - item.rcItem.left;
      // The same rounding as in the timer case, so the bar doesn't jump when the timer supplies
      // its first value.
      bar = seconds ? static_cast<int>((static_cast<uint64_t>(GetTickCount() - FCountdownStart) * width + seconds * 500ull) /
                                       (seconds * 1000ull))
                    : 0;
    }
  }
  if (!FMemoryDC) {
    HBRUSH brush = CreateSolidBrush(face);
    FillRect(item.hDC, &item.rcItem, brush);
    DeleteObject(brush);
    return;
  }
  PaintButton(item.hwndItem, text, face, bar);
}

LRESULT TExceptionBox::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
  case WM_NULL:
    // The main thread answered a freeze box's ping.
    if (wParam == 777 && lParam == 777) DestroyWindow(FWindow);
    return 0;
  case WM_CLOSE: CloseMessage(); return 0;
  case WM_TIMER:
    if (wParam == CountdownTimer && FCountdownStart && FAutoButton) {
      const uint32_t seconds = ZorSettings().CountdownSeconds;
      // Zero seconds would divide by zero below. The button keeps its counting look but doesn't
      // press itself.
      if (!seconds) return 0;
      RECT r;
      GetClientRect(FAutoButton, &r);
      // Elapsed time scaled to the button's width and rounded to the nearest pixel. With 80 pixels
      // and 10 seconds, 5000 ms gives (400000 + 5000) / 10000 = 40. The subtraction is unsigned,
      // so it survives the tick counter wrapping.
      const int position = static_cast<int>((static_cast<uint64_t>(GetTickCount() - FCountdownStart) * r.right +
                                             seconds * 500ull) / (seconds * 1000ull));
      // The timer fires far more often than the bar grows by a pixel, so unchanged positions are
      // dropped to avoid needless repaints.
      if (position == FBarPosition) return 0;
      FBarPosition = position;
      // The press comes once the bar has passed the right edge, so the full bar is seen first. It
      // is posted as an ordinary button command and takes the same path as a click.
      if (position > r.right)
        PostMessageW(FWindow, WM_COMMAND, GetDlgCtrlID(FAutoButton), reinterpret_cast<LPARAM>(FAutoButton));
      else
        InvalidateRect(FAutoButton, nullptr, FALSE);
    }
    return 0;
  case WM_DRAWITEM: {
    const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (FBigIconControl && item.hwndItem == FBigIconControl)
      DrawIconEx(item.hDC, 0, 0, FBigIcon, 32, 32, 0, nullptr, DI_NORMAL);
    else
      DrawButton(item);
    return TRUE;
  }
  case WM_COMMAND: {
    const int id = LOWORD(wParam);
    if (id >= ButtonIdBase && id < ButtonIdBase + ButtonCount) {
      HWND b = FButtons[id - ButtonIdBase];
      const int kind = b ? static_cast<int>(GetWindowLongPtrW(b, GWLP_USERDATA)) : id - ButtonIdBase;
      // Press has its own rule for continuing when that isn't allowed, so the disabled kind is
      // handed to it as plain Continue.
      Press(kind == bkCantContinue ? bkContinue : kind);
    }
    return 0;
  }
  case WM_DESTROY:
    // However the window goes, this ends the loop in Run, which could otherwise wait for a message
    // that doesn't come.
    KillTimer(FWindow, CountdownTimer);
    FDone = true;
    return 0;
  }
  return DefWindowProcA(FWindow, message, wParam, lParam);
}

LRESULT CALLBACK TExceptionBox::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* box = reinterpret_cast<TExceptionBox*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!box) return DefWindowProcA(window, message, wParam, lParam);
  try {
    return box->Handle(message, wParam, lParam);
  } catch (...) {
    // An exception must not pass through the system's frames that called this procedure, so it
    // ends here and the message counts as handled.
    return 0;
  }
}

TReportAction TExceptionBox::Run() {
  Build();
  // With no window there is nobody to ask: the program continues if it can and closes if it can't.
  if (!FWindow) return FCanContinue ? TReportAction::Continue : TReportAction::Close;
  MessageBeep(MB_ICONHAND);
  ShowWindow(FWindow, SW_SHOW);
  if (IsIconic(FWindow)) ShowWindow(FWindow, SW_RESTORE);
  BringWindowToTop(FWindow);
  SetForegroundWindow(FWindow);
  if (FFreeze) PingMainThread(FWindow);
  ShownBox = FWindow;
  MSG msg;
  while (!FDone && IsWindow(FWindow) && GetMessageA(&msg, nullptr, 0, 0) > 0) {
    // Escape is taken before the dialog handling, which would turn it into a cancel command whose
    // id lies outside the button range and is ignored. As WM_CLOSE it reaches CloseMessage.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) {
      PostMessageA(FWindow, WM_CLOSE, 0, 0);
      continue;
    }
    if (msg.hwnd == FWindow && msg.message == WM_NULL) {
      DispatchMessageA(&msg);
      continue;
    }
    // Dialog handling gives the buttons Tab and arrow keys. The report's own messages bypass it,
    // so the edit control keeps its keys for scrolling and selecting.
    if (msg.hwnd != FReportEdit && IsDialogMessageA(FWindow, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  ShownBox = nullptr;
  return FAction;
}

} // namespace

// Blocks the calling thread until the box is gone. The unnamed text parameter is not used.
TReportAction ShowExceptionBox(bool freeze, const TZorFailure* failure, bool canContinue, const std::string&,
                               const std::string& report) {
  TExceptionBox box(freeze, failure, canContinue, report);
  return box.Run();
}

// Null except while a box is in its message loop. The value is a snapshot, as the window may close
// right after the call.
void* ExceptionBoxWindow() { return ShownBox.load(); }

void SetExceptionBoxActionsEndProcess(bool endProcess) { ActionsEndProcess = endProcess; }
