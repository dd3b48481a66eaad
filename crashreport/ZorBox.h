// The exception box: the reporter's own topmost window that tells of an
// error or a frozen main thread and offers save, mail, show, continue,
// restart and close. Runs on the exception thread with its own message loop.
#pragma once

#include <cstdint>
#include <string>

#include "crashreport/ZorExcept.h"

// Builds the box, runs its loop until the box window is gone. Returns the
// action that ended it (continue; restart and close end the process unless
// a test asked for the action to be returned).
TReportAction ShowExceptionBox(bool freeze, const TZorFailure* failure, bool canContinue, const std::string& screenshot,
                               const std::string& report);

// Tests: the box window once it is shown (null before and after), and
// whether restart and close end the process or only end the box.
void* ExceptionBoxWindow();
void SetExceptionBoxActionsEndProcess(bool endProcess);

// ---- Drawing of the box's owner-drawn buttons ----------------------------------

// Button kinds, as stored in each button window's user data; each picks the
// button's icon ("mei" + word: mail, save, print, show, continue, restart,
// close, cantContinue).
enum TBoxButtonKind { bkMail, bkSave, bkPrint, bkShow, bkContinue, bkRestart, bkClose, bkCantContinue };

// How one button is painted.
struct TBoxButtonLook {
  int Kind = bkContinue;
  std::string Caption;
  uint32_t Text = 0; // colours as 0x00BBGGRR
  uint32_t Face = 0; // before shading
  bool Disabled = false;
  int Bar = -1;          // the countdown bar's position, -1: none
  int BitsPerPixel = 32; // of the screen: shading and blended bar lines above 14
};

// The face lightened by 0x101010 (half that when disabled) channel by
// channel, or darkened when two or more channels would overflow; unchanged
// on screens of 14 bits per pixel or fewer.
uint32_t ShadedFace(uint32_t face, bool disabled, int bitsPerPixel);
// from and to mixed per channel in eighths: 0 gives from, 8 gives to.
uint32_t MixColour(uint32_t from, uint32_t to, int eighths);
// Paints a button of width x height at (0, 0) of dc (an HDC) in font (an
// HFONT): the shaded face, the countdown bar, the kind's 16 x 16 icon at
// (3, 3) (the module's icon or 1064-byte bitmap resource when it has one,
// else one drawn here), and the caption (at most 30 characters).
void PaintBoxButton(void* dc, int width, int height, const TBoxButtonLook& look, void* font);
