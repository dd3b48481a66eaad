// Hints of the tree: the answer to the platform's hint request and the hint
// window that shows a clipped cell's text in place.
#include "vtree/VTHint.h"

#include <algorithm>

#include "platform/gui/Application.h"
#include "platform/gui/Forms.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "vtree/VTDrawTree.h"
#include "vtree/VTStringTree.h"

// One flag for all hint windows, not one per window: the constructor clears it, the destructor
// sets it, and AnimationStep stops when it is set.
bool HintWindowGone = true;

// ---- the tree's side ------------------------------------------------------------

std::wstring TBaseVTree::NodeHintText(PVNode, TColumnIndex) { return AnsiToWide(Hint()); }
std::wstring TBaseVTree::NodeTooltipText(PVNode, TColumnIndex) { return AnsiToWide(Hint()); }

// An explicit setting wins. Otherwise the system is asked on each call, so a changed setting takes
// effect with the next hint. Both flags start as FALSE, so a failed query counts as switched off.
THintAnimationType TBaseVTree::EffectiveHintAnimation() const {
  if (FHintAnimation != hatSystemDefault)
    return FHintAnimation;
  BOOL animation = FALSE, fade = FALSE;
  SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
  if (!animation)
    return hatNone;
  SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
  return fade ? hatFade : hatSlide;
}

// HintShow hands out this function, not a window. The window it makes has no owner component to
// free it.
THintWindow* NewTreeHintWindow() { return new TVTreeHintWindow(nullptr); }

namespace {

// Right and bottom edges are outside, so two adjoining cells do not both claim the same point.
bool Inside(const TRect& r, TPoint p) { return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom; }

} // namespace

// Returns 0 to let the hint appear and 1 to refuse it. On success info carries the position, the
// cursor rectangle and a pointer to FActiveHintRecord, from which the hint window later works out
// text and size. The tsHint state follows the result, except on the early return, which changes
// nothing.
LRESULT TBaseVTree::HintShow(THintInfo& info) {
  TPoint p = info.CursorPos;
  // The mouse is still in the area the last hint was given for, so the hint is not started again.
  // The rectangle is emptied when the window hides or a request finds nothing to show.
  if (!FLastHintRect.IsEmpty() && Inside(FLastHintRect, p))
    return 1;
  LRESULT result = 1;
  bool blocked = GetCapture() != nullptr || !ShowHint() || (FStates & (tsDrawSelPending | tsDrawSelecting)) ||
                 (FStates & tsScrolling) || (FHeader->HeaderFlags & ~hfLoading);
  if (!blocked) {
    result = 0;
    // Only a placeholder to make the string non-empty; the text displayed is taken from the record
    // in CalcHintRect.
    info.HintStr.assign(1, ' ');
    bool show = false;
    TVTreeColumns* columns = FHeader->Columns();
    std::wstring preset;
    TRect hintArea;
    THitTestResult hit;
    if (FHeader->HasColumns() && (FHeader->Options() & hoShowHint) && FHeader->PointInHeader(p)) {
      // The header rectangle is moved by the client origin to bring it into the client coordinates
      // that the cursor position uses.
      TRect hr = HeaderRect();
      TPoint o = ClientOriginInWindow();
      hr.Offset(-o.X, -o.Y);
      info.CursorRect = hr;
      int left, right;
      TColumnIndex column = columns->ColumnAndExtentAt({p.X, p.Y}, true, left, right);
      // The hint does not start above the client area's top edge.
      info.HintPos.Y = std::max(info.HintPos.Y, ClientToScreen({0, 0}).Y);
      if (column < 0 || (FStates & tsLeftButtonDown))
        result = 1;
      else {
        // The cursor rectangle shrinks from the whole header to one column, so moving to the next
        // column asks for a hint anew.
        info.CursorRect.Left = left;
        info.CursorRect.Right = right;
        preset = columns->GetColumn(column)->Hint;
        if (preset.empty())
          result = 1;
        else
          show = true;
        hit.HitColumn = column;
      }
    } else if (FHintMode == hmDefault) {
      show = !info.HintStr.empty() && !Hint().empty();
      preset = AnsiToWide(Hint());
      if (preset.empty())
        result = 1;
    } else {
      LocateAtPoint(p.X, p.Y, true, hit);
      // An owner-drawn tree gives the hint's area; an empty one means none.
      auto* drawTree = dynamic_cast<TCustomVDrawTree*>(this);
      bool refused = false;
      // For an owner-drawn tree the size is asked here, once, and travels in the record;
      // CalcHintRect returns it unchanged.
      if (drawTree && hit.HitNode && hit.HitColumn != ColumnInvalid && FHintMode != hmDefault) {
        drawTree->DoGetHintSize(hit.HitNode, hit.HitColumn, hintArea);
        refused = hintArea.IsEmpty();
      }
      if (refused)
        result = 1;
      else if (hit.HitNode && hit.HitColumn != ColumnInvalid) {
        // Without a valid column the cell is as wide as the client area. Otherwise its right edge
        // grows by each column the cell spans: 100 to 180 with a spanned column of 60 becomes 100
        // to 240.
        int left = 0, right = ClientWidth();
        if (columns->IsColumnIndex(hit.HitColumn)) {
          columns->GetHorzBounds(hit.HitColumn, left, right);
          for (TColumnIndex c = hit.HitColumn, last = LastSpannedColumn(hit.HitNode, c); c != last;) {
            c = columns->NextVisibleColumn(c);
            right += columns->GetColumn(c)->Width();
          }
        }
        if (FHintMode == hmTooltip) {
          TRect r;
          // A multiline cell is accepted without looking at its size. Whether its wrapped text
          // fits is found out in CalcHintRect, which returns an empty rectangle if no hint is
          // needed.
          if (hit.HitNode->Has(nsMultiline)) {
            r = GetNodeRect(hit.HitNode, hit.HitColumn, true);
            show = true;
          } else {
            // The mouse has to be on the text and inside the cell, and the text has to stick out
            // on one side. In a cell from 100 to 180, text from 104 to 230 qualifies since 180 is
            // less than 230; text ending at 170 does not, unless the client area ends before it.
            r = GetNodeRect(hit.HitNode, hit.HitColumn, true, true);
            // Only a cut-off text gets a tooltip.
            show = Inside(r, p) && p.X >= left && p.X < right &&
                   (std::min(right, ClientWidth()) < r.Right || std::max(left, 0) > r.Left);
          }
          if (show) {
            // The hint goes right over the text, so that it seems to continue in place.
            info.HintPos = ClientToScreen({r.Left, r.Top});
            info.CursorRect = r;
          } else
            result = 1;
        } else {
          show = true;
          TRect r = GetNodeRect(hit.HitNode, hit.HitColumn, false);
          r.Left = left;
          r.Right = right;
          info.CursorRect = r;
          // An ordinary hint goes below the row, so as not to hide the cell it describes; the
          // maximum keeps it lower still if the proposed position already was.
          info.HintPos.Y = std::max(info.HintPos.Y, ClientToScreen({0, r.Bottom}).Y) + 2;
        }
      } else if (FHintMode == hmHintAndDefault) {
        preset = AnsiToWide(Hint());
        if (preset.empty())
          result = 1;
        else
          show = true;
      } else
        result = 1;
    }
    // Forgetting the last rectangle makes the next mouse position be examined afresh and not be
    // turned away at the top.
    if (!show || result != 0) {
      FLastHintRect = {};
      if (result == 0)
        result = 1;
    } else {
      info.HintWindowClass = NewTreeHintWindow;
      // The record is reset first, so nothing of an earlier hint stays in it. info gets a pointer
      // to this member, not a copy, so the tree has to live until the window has read it.
      FActiveHintRecord = {};
      FActiveHintRecord.HintTree = this;
      FActiveHintRecord.HintNode = hit.HitNode;
      FActiveHintRecord.HintColumn = hit.HitColumn;
      FActiveHintRecord.PresetHint = preset;
      FActiveHintRecord.HintArea = hintArea;
      FLastHintRect = info.CursorRect;
      info.HintData = &FActiveHintRecord;
    }
  }
  if (result != 0)
    SwitchStates(0, tsHint);
  else
    SwitchStates(tsHint, 0);
  return result;
}

// ---- the hint window --------------------------------------------------------------

LEXARO_CLASS_IMPL(TVTreeHintWindow, THintWindow) {}

TVTreeHintWindow::TVTreeHintWindow(TComponent* owner) : THintWindow(owner) {
  HintWindowGone = false;
}

TVTreeHintWindow::~TVTreeHintWindow() { HintWindowGone = true; }

// The style is replaced completely, which leaves no system border: RenderHint draws the frame as
// part of the picture, so the client area is the whole window.
void TVTreeHintWindow::CreateParams(TCreateParams& params) {
  THintWindow::CreateParams(params);
  params.Style = WS_POPUP;
  params.ExStyle &= ~DWORD(WS_EX_CLIENTEDGE);
}

// Besides the size this prepares FHintData with the text and direction that RenderHint draws, so
// it has to run before ActivateHintData. The hint argument is not used. An empty result means no
// hint, and ActivateHintData cancels on it.
TRect TVTreeHintWindow::CalcHintRect(int maxWidth, const std::string& hint, void* data) {
  if (!data)
    return {};
  FHintData = *static_cast<TVTHintData*>(data);
  TBaseVTree* tree = FHintData.HintTree;
  if (!tree)
    return {};
  PVNode node = FHintData.HintNode;
  TColumnIndex column = FHintData.HintColumn;
  if (node && dynamic_cast<TCustomVDrawTree*>(tree))
    return FHintData.HintArea;
  TVTreeColumns* columns = tree->Header()->Columns();
  FHintData.HintBiDi = bdLeftToRight;
  FHintData.HintAlign = taLeftJustify;
  if (columns->IsColumnIndex(column)) {
    FHintData.HintBiDi = columns->GetColumn(column)->BiDiMode();
    FHintData.HintAlign = columns->GetColumn(column)->Alignment();
    // Same mirroring as in the header: left and right trade places for a right-to-left column,
    // centred stays.
    if (FHintData.HintBiDi != bdLeftToRight && FHintData.HintAlign != taCenter)
      FHintData.HintAlign = FHintData.HintAlign == taLeftJustify ? taRightJustify : taLeftJustify;
  }
  bool tooltip = node && tree->HintMode() == hmTooltip;
  TCanvas* canvas = FCompose.Canvas();
  // A tooltip stands in for the cell's text, so it is measured in the cell's font. NotifyPaintText
  // has to come before the metrics are read, so that a font it sets on the canvas counts.
  if (tooltip) {
    canvas->Font()->Assign(*tree->Font());
    if (auto* st = dynamic_cast<TCustomVStringTree*>(tree))
      st->NotifyPaintText(node, canvas, column, ttNormal);
  } else
    canvas->Font()->Assign(*Screen->HintFont());
  TEXTMETRICW tm{};
  GetTextMetricsW(canvas->Handle(), &tm);
  FTextLineHeight = tm.tmHeight;
  // A preset text, from the header or the tree itself, goes before any text of the node.
  if (!FHintData.PresetHint.empty())
    FHintData.ShownText = FHintData.PresetHint;
  else if (node)
    FHintData.ShownText =
        tree->HintMode() == hmTooltip ? tree->NodeTooltipText(node, column) : tree->NodeHintText(node, column);
  if (FHintData.ShownText.empty())
    return {};
  TRect r;
  if (tooltip) {
    if (node->Has(nsMultiline)) {
      r = tree->GetNodeRect(node, column, false, true);
      // The width is fixed to the cell's and DT_CALCRECT works out the height the wrapped lines
      // need.
      RECT c{0, 0, r.Width(), 0};
      DrawTextW(canvas->Handle(), FHintData.ShownText.c_str(), int(FHintData.ShownText.size()), &c,
                DT_CALCRECT | DT_WORDBREAK);
      r.Bottom = r.Top + c.bottom;
      ++r.Right;
      // If the node is high enough, give or take two pixels, and the text lies wholly in the
      // client area, everything can be read already and the hint is dropped. Text of 39 in a node
      // of 40 gives no hint; text of 60 does.
      if (int(node->OwnHeight) + 2 >= r.Height() && r.Left >= 0 && r.Top >= 0 && r.Right <= tree->ClientWidth() &&
          r.Bottom <= tree->ClientHeight())
        return {};
    } else {
      r = tree->GetNodeRect(node, column, true, true);
      if (tree->TreeOptions()->PaintOptions() & toShowHorzGridLines)
        --r.Bottom;
    }
    r = {r.Left - 1, r.Top - 1, r.Right + 1, r.Bottom + 1};
    // The frame adds a pixel on each side and the corner moves to -1, -1, so that relative to the
    // text's corner the frame lies just outside it. Text at 104, 20 to 230, 38 becomes -1, -1 to
    // 127, 19.
    r.Offset(-1 - r.Left, -1 - r.Top);
    return r;
  }
  RECT c{0, 0, std::max(maxWidth, 1), FTextLineHeight};
  TTextFaceScope face(canvas->Handle(), FHintData.ShownText);
  DrawTextW(canvas->Handle(), FHintData.ShownText.c_str(), int(FHintData.ShownText.size()), &c,
            DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  // The extra width has to match the rectangle in RenderHint: text of 120 with a margin of 4 gives
  // 130, and drawing from 5 to 125 leaves just 120.
  return {0, 0, int(c.right) + 2 * tree->TextMargin() + 2, int(c.bottom) + 6};
}

// Shows the hint prepared by CalcHintRect. The order matters: place it, let the tree finish
// painting, capture the screen beneath, compose the picture, and only then show the window and
// animate.
void TVTreeHintWindow::ActivateHintData(TRect r, const std::string& hint, void* data) {
  TBaseVTree* tree = FHintData.HintTree;
  if (r.IsEmpty() || !tree) {
    Application->CancelHint();
    return;
  }
  bool stopOld = false;
  // Clears the mark of an animation still running so that a new one can begin. The request to
  // cancel is set only at the very end, because AnimationStep tests it and this hint's own
  // animation would stop at once.
  if (tree->TreeStates() & tsInAnimation) {
    tree->SwitchStates(0, tsInAnimation);
    stopOld = true;
  }
  int dw = GetSystemMetrics(SM_CXSCREEN), dh = GetSystemMetrics(SM_CYSCREEN);
  // Right and bottom are corrected before left and top, so a hint larger than the screen keeps its
  // upper left corner in view. With a screen height of 1080 and a hint of 1200, the top goes to
  // -120 and then to 0.
  if (r.Bottom > dh)
    r.Offset(0, dh - r.Bottom);
  if (r.Top < 0)
    r.Offset(0, -r.Top);
  if (r.Right > dw)
    r.Offset(dw - r.Right, 0);
  if (r.Left < 0)
    r.Offset(-r.Left, 0);
  SetBounds(r.Left, r.Top, r.Width(), r.Height());
  FCompose.SetSize(r.Width(), r.Height());
  FBackground.SetSize(r.Width(), r.Height());
  FBlendTarget.SetSize(r.Width(), r.Height());
  // Pending painting of the tree is carried out first, or the captured background would hold
  // outdated content.
  if (tree->HandleAllocated())
    UpdateWindow(tree->Handle());
  HDC screen = GetDC(nullptr);
  // Taken while the window is not yet shown at its new place; the animation steps need what lies
  // beneath the hint.
  BitBlt(FBackground.Canvas()->Handle(), 0, 0, r.Width(), r.Height(), screen, r.Left, r.Top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  RenderHint(0, -1); // composed now; shown by the paint or the animation
  HWND wnd = Handle();
  SetWindowPos(wnd, HWND_TOPMOST, r.Left, r.Top, r.Width(), r.Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE);
  THintAnimationType animation = tree->EffectiveHintAnimation();
  if (animation == hatNone || tree->AnimationDuration() == 0)
    InvalidateRect(wnd, nullptr, FALSE);
  else {
    // Cancels the pending paint, which would show the finished hint before the first animation
    // step.
    ValidateRect(wnd, nullptr);
    // A fade has 255 steps of opacity and twice the set duration; a slide has one step for each
    // pixel row.
    int steps = animation == hatFade ? 255 : r.Height();
    int duration = int(tree->AnimationDuration()) * (animation == hatFade ? 2 : 1);
    tree->RunAnimation(steps, duration, [this](int step, int stepSize) { return AnimationStep(step, stepSize); });
  }
  if (stopOld)
    tree->SwitchStates(tsCancelHintAnimation, 0);
}

bool TVTreeHintWindow::AnimationStep(int step, int stepSize) {
  TBaseVTree* tree = FHintData.HintTree;
  if (HintWindowGone || !HandleAllocated() || !IsWindowVisible(Handle()) || !tree ||
      (tree->TreeStates() & tsCancelHintAnimation))
    return false;
  RenderHint(step, stepSize);
  return true;
}

// Key messages and non-client mouse moves do not count here even if the base class says so, and
// nothing counts while the window is hidden.
bool TVTreeHintWindow::IsHintMsg(const MSG& msg) {
  bool result = THintWindow::IsHintMsg(msg) && HandleAllocated() && IsWindowVisible(Handle());
  if (result && (msg.message == WM_NCMOUSEMOVE || (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST)))
    result = false;
  return result;
}

// Draws straight to the window, not through a paint message, so an animation step shows at once.
// Zero rows are normal: the last slide step has no background left to copy.
void TVTreeHintWindow::CopyToWindow(TBitmap& bitmap, int sourceTop, int targetTop, int rows) {
  if (!HandleAllocated() || rows <= 0)
    return;
  HDC dc = GetDC(Handle());
  BitBlt(dc, 0, targetTop, FCompose.Width(), rows, bitmap.Canvas()->Handle(), 0, sourceTop, SRCCOPY);
  ReleaseDC(Handle(), dc);
}

// Step 0 composes the picture and has to come before any other step. stepSize then says what to
// show: negative nothing, zero the finished hint, positive one frame of the fade or slide.
void TVTreeHintWindow::RenderHint(int step, int stepSize) {
  TBaseVTree* tree = FHintData.HintTree;
  if (!tree || FCompose.Width() == 0)
    return;
  int w = FCompose.Width(), h = FCompose.Height();
  if (step == 0) {
    TCanvas* canvas = FCompose.Canvas();
    HDC dc = canvas->Handle();
    PVNode node = FHintData.HintNode;
    if (auto* drawTree = dynamic_cast<TCustomVDrawTree*>(tree); drawTree && node) {
      // The owner paints the whole hint.
      drawTree->DrawHint(canvas, node, {0, 0, w, h}, FHintData.HintColumn);
    } else {
      int y = 2;
      if (node && tree->HintMode() == hmTooltip) {
        if (auto* st = dynamic_cast<TCustomVStringTree*>(tree)) {
          TFont font;
          TRect textRect;
          std::wstring text;
          // The cell's own font is fetched again for drawing, and a single line is centred in the
          // height, so the text sits where the cell shows it.
          st->CellTextInfo(node, FHintData.HintColumn, font, textRect, text);
          canvas->Font()->Assign(font);
          TEXTMETRICW tm{};
          GetTextMetricsW(dc, &tm);
          y = node->Has(nsMultiline) ? 1 : (h - tm.tmHeight) / 2;
        }
      } else
        canvas->Font()->Assign(*Screen->HintFont());
      HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
      HBRUSH brush = CreateSolidBrush(COLORREF(ColorToRGB(clInfoBk)));
      // The old pen and brush go back before the new ones are deleted, since GDI does not delete
      // objects that are still selected.
      HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
      Rectangle(dc, 0, 0, w, h);
      SelectObject(dc, oldPen);
      SelectObject(dc, oldBrush);
      DeleteObject(pen);
      DeleteObject(brush);
      SetTextColor(dc, COLORREF(ColorToRGB(clInfoText)));
      SetBkMode(dc, TRANSPARENT);
      RECT r{tree->TextMargin() + 1, y, w - tree->TextMargin() - 1, h - 1};
      UINT format = DT_TOP | DT_LEFT | DT_NOPREFIX;
      if (FHintData.HintBiDi != bdLeftToRight) {
        format = DT_RIGHT | DT_RTLREADING | DT_NOPREFIX;
        ++r.right;
      }
      if (node && node->Has(nsMultiline))
        format |= DT_WORDBREAK;
      HGDIOBJ oldFont = SelectObject(dc, canvas->Font()->Handle());
      {
        // The face is chosen by the text, as it is when CalcHintRect measures an ordinary hint.
        // The inner block ends this scope before the old font goes back, so the two are undone in
        // reverse order.
        TTextFaceScope face(dc, FHintData.ShownText);
        DrawTextW(dc, FHintData.ShownText.c_str(), int(FHintData.ShownText.size()), &r, format);
      }
      SelectObject(dc, oldFont);
    }
  }
  if (stepSize < 0)
    return; // composed only
  if (stepSize < 1) {
    // The finished hint, also after a fade: a fade that was cut short or
    // never ran must not leave the window empty.
    CopyToWindow(FCompose, 0, 0, h);
    return;
  }
  if (tree->EffectiveHintAnimation() == hatFade) {
    // Each fade frame starts from the untouched background, as blending onto the previous frame
    // would add up. MulDiv stretches 0 to 255 onto 0 to 256, so step 51 gives 51 and step 255 full
    // opacity.
    BitBlt(FBlendTarget.Canvas()->Handle(), 0, 0, w, h, FBackground.Canvas()->Handle(), 0, 0, SRCCOPY);
    BlendRect(FCompose.Canvas()->Handle(), FBlendTarget.Canvas()->Handle(), {0, 0, w, h}, {0, 0}, bkUniform,
              MulDiv(step, 256, 255), 0);
    CopyToWindow(FBlendTarget, 0, 0, h);
  } else {
    // The hint slides down from its top edge. With a height of 20, step 5 shows the hint's rows 15
    // to 19 at 0 to 4 and the captured background below.
    int rows = std::min(step, h);
    CopyToWindow(FCompose, h - rows, 0, rows);
    CopyToWindow(FBackground, rows, rows, h - rows);
  }
}

// Repaints from the composed bitmap, so uncovering the window does not ask the tree or the node
// for anything.
void TVTreeHintWindow::Paint() {
  if (FCompose.Width() == 0)
    return;
  BitBlt(Canvas()->Handle(), 0, 0, FCompose.Width(), FCompose.Height(), FCompose.Canvas()->Handle(), 0, 0,
         SRCCOPY);
}

void TVTreeHintWindow::HandleMessage(TMessage& msg) {
  switch (msg.Msg) {
  // Reports the background as erased, since Paint covers the whole window and erasing first would
  // flicker.
  case WM_ERASEBKGND:
    msg.Result = 1;
    return;
  case WM_NCPAINT:
    msg.Result = 0;
    return;
  case WM_SHOWWINDOW:
    // A zero WParam means the window is being hidden. The tree may then offer the same cell again,
    // and the window lets go of its tree and node pointers, which could go stale while it is
    // hidden.
    if (!msg.WParam) {
      if (FHintData.HintTree)
        FHintData.HintTree->ClearLastHintRect();
      FHintData = {};
      HintWindowGone = false;
    }
    break;
  case CM_TEXTCHANGED:
    return;
  default:
    break;
  }
  THintWindow::HandleMessage(msg);
}
