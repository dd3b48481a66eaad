/*
 * Takes a form's pixels from the desktop itself, so anything lying over the form would be in the
 * picture too.
 */
#include "tests/ui/ScreenPicture.h"

#include "platform/gui/Win.h"
#include "tests/GuiTesting.h"

std::unique_ptr<TBitmap> ScreenPictureOf(TCustomForm* form) {
  form->HandleNeeded();
  const bool wasVisible = form->Visible();
  // Through the form, so that its children's visibility is applied too.
  if (!wasVisible) form->ShowNoActivate();
  // Topmost keeps other ordinary windows from covering the form while it is copied.
  SetWindowPos(form->Handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
  // The display server shows the window's new content a moment later.
  PumpUntil([] { return false; }, 300);
  RECT r{};
  GetWindowRect(form->Handle(), &r);
  auto bitmap = std::make_unique<TBitmap>(std::max(1L, r.right - r.left), std::max(1L, r.bottom - r.top), pf32bit);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bitmap->Handle());
  BitBlt(dc, 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  // GDI may batch calls; the flush completes the copy before anyone reads the bitmap's pixels.
  GdiFlush();
  // The bitmap must leave the DC before the DC is deleted.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  if (!wasVisible) form->Hide();
  SetWindowPos(form->Handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  return bitmap;
}
