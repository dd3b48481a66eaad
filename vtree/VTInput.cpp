// What the tree does with the keyboard and the mouse, and the window frame
// that holds the header: key map, Space check, type-ahead search, button
// press and release logic, the cell-part hit test, hot tracking.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Menus.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "vtree/BaseVTree.h"

#include <vssym32.h>

// ---- the frame and the header ---------------------------------------------------

TPoint TBaseVTree::ClientOriginInWindow() const {
  if (!HandleAllocated())
    return {0, (FHeader->Options() & hoVisible) ? FHeader->Height() : 0};
  // Both corners are taken in screen coordinates, and their difference is the frame to the left of
  // and above the client area. A window at (100, 50) whose client area starts at (102, 72) gives
  // (2, 22).
  RECT wr{};
  GetWindowRect(Handle(), &wr);
  POINT o{0, 0};
  ::ClientToScreen(Handle(), &o);
  return {o.x - wr.left, o.y - wr.top};
}

// In window coordinates: the band that WM_NCCALCSIZE takes off the top of the client area. With
// the client origin at (2, 22), a height of 20 and a width of 300 it is {2, 2, 298, 22}. A hidden
// header gives an empty rectangle.
TRect TBaseVTree::HeaderRect() const {
  if (!(FHeader->Options() & hoVisible))
    return {};
  if (!HandleAllocated())
    return {0, 0, Width(), FHeader->Height()};
  TPoint o = ClientOriginInWindow();
  // Across the frame's inner width, over a vertical scroll bar too.
  return {o.X, o.Y - FHeader->Height(), Width() - o.X, o.Y};
}

// Without columns the list holds the single entry ColumnNone, so a loop over it still handles the
// tree as one cell per row.
std::vector<TColumnIndex> TBaseVTree::PaintColumns() const {
  std::vector<TColumnIndex> list;
  if (!FHeader->HasColumns()) {
    list.push_back(ColumnNone);
    return list;
  }
  for (TVTreeColumn* c : FHeader->Columns()->VisibleColumnList())
    list.push_back(c->Index());
  return list;
}

void TBaseVTree::DoColumnResize(TColumnIndex column) {
  if (!HandleAllocated() || IsLoadingTree())
    return;
  RefreshScrollBars(false);
  TVTreeColumns* columns = FHeader->Columns();
  if (columns->IsColumnIndex(column)) {
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    // Cells to the left of the resized column keep their place, so painting starts at its left
    // edge, held at 0 when the column is partly scrolled out. With toAutoSpanColumns the whole
    // client area is repainted.
    if (!(FOptions->AutoOptions() & toAutoSpanColumns))
      r.left = std::max(0, columns->GetColumn(column)->ScrolledLeft());
    InvalidateRect(Handle(), &r, FALSE);
    FHeader->InvalidateHeader(columns->GetColumn(column), true);
    if (FHeader->HeaderFlags & hfResizing)
      UpdateWindow(Handle());
  }
  if (OnColumnResize)
    OnColumnResize(FHeader.get(), column);
  if (FStates & tsEditing)
    FitEditorToCell();
}

void TBaseVTree::DoHeaderClick(TColumnIndex column, TMouseButton button, TShiftState shift, int x, int y) {
  if (OnHeaderClick)
    OnHeaderClick(FHeader.get(), column, button, shift, x, y);
}

void TBaseVTree::MainColumnChanged() { CancelNodeEdit(); }

// ---- hit testing inside a cell -------------------------------------------------

void TBaseVTree::LocateCellPart(THitTestResult& hit, int x, TAlignment alignment, int cellWidth) {
  // The parts are tested from left to right. pos is the right edge of the parts passed so far,
  // measured from the cell's left edge like x, and the first part that ends beyond x is the one
  // hit. The node must not be null.
  PVNode node = hit.HitNode;
  bool main = hit.HitColumn == FHeader->MainColumn() || hit.HitColumn == ColumnNone;
  int pos = 0;
  // Only the main column is indented. With FIndent 18, a node depth of 2 and toShowRoot, pos is
  // 54: x from 36 to 53 hits the button of a node with children, and a smaller x hits the indent.
  if (main) {
    int depth = int(GetNodeDepth(node)) + ((FOptions->PaintOptions() & toShowRoot) ? 1 : 0);
    pos = FIndent * depth;
  }
  if (x < pos) {
    if ((FOptions->PaintOptions() & toShowButtons) && node->Has(nsHasChildren) && x >= pos - FIndent)
      hit.HitZones |= hzOnButton;
    else
      hit.HitZones |= hzOnIndent;
    return;
  }
  if (!main && (FOptions->MiscOptions() & toReportMode))
    return;
  pos += FMargin;
  if (main && (FOptions->MiscOptions() & toCheckSupport) && CheckImages() && node->NodeCheckType != ncNone) {
    // Each image takes its width plus a gap of 2, and the gap counts as part of the image. With
    // pos at 22 and images 16 wide, x below 40 is the check box.
    pos += CheckImages()->Width() + 2;
    if (x < pos) {
      // Assigned, not added as for the other parts: zones already set in the result are dropped
      // here.
      hit.HitZones = hzOnNode | hzOnCheckBox;
      return;
    }
  }
  bool ghosted;
  if (main && FStateImages && DoGetImageIndex(node, ikState, hit.HitColumn, ghosted) >= 0) {
    pos += FStateImages->Width() + 2;
    if (x < pos) {
      hit.HitZones |= hzOnStateImage;
      return;
    }
  }
  if (FImages && DoGetImageIndex(node, ikNormal, hit.HitColumn, ghosted) >= 0) {
    pos += FImages->Width() + 2;
    if (x < pos) {
      hit.HitZones |= hzOnImage;
      return;
    }
  }
  int textWidth = NodeContentWidth(node, hit.HitColumn, Canvas());
  // Text that does not fit fills the rest of the cell whatever its alignment. The formulas below
  // would otherwise place its start to the left of pos.
  if (textWidth > cellWidth - pos) {
    hit.HitZones |= hzOnCaption;
    return;
  }
  if (alignment == taLeftJustify)
    hit.HitZones |= x < pos + textWidth ? hzOnCaption : hzRightOfCaption;
  else if (alignment == taRightJustify)
    hit.HitZones |= x < cellWidth - textWidth ? hzLeftOfCaption : hzOnCaption;
  else {
    // Centred between pos and the cell's right edge. With pos 40, a cell 200 wide and text 60
    // wide, the caption runs from 90 to 149.
    int start = (cellWidth + pos - textWidth) / 2;
    hit.HitZones |= x < start ? hzLeftOfCaption : x < start + textWidth ? hzOnCaption : hzRightOfCaption;
  }
}

// ---- keyboard -------------------------------------------------------------------

namespace {

// Changes only the look, not the checked value. A state not listed comes out as mixed, so a state
// added to the enumeration needs its own case here and in ReleasedLook.
TCheckState PressedLook(TCheckState s) {
  switch (s) {
  case csUncheckedNormal: case csUncheckedPressed: return csUncheckedPressed;
  case csCheckedNormal: case csCheckedPressed: return csCheckedPressed;
  default: return csMixedPressed;
  }
}

// Undoes PressedLook. A listed state that is already released comes back unchanged.
TCheckState ReleasedLook(TCheckState s) {
  switch (s) {
  case csUncheckedNormal: case csUncheckedPressed: return csUncheckedNormal;
  case csCheckedNormal: case csCheckedPressed: return csCheckedNormal;
  default: return csMixedNormal;
  }
}

} // namespace

// A new mode walks other nodes, so the collected text and the last hit of the old mode are dropped
// along with the search states.
void TBaseVTree::SetIncrementalSearch(TVTIncrementalSearch value) {
  if (value == FIncrementalSearch)
    return;
  FIncrementalSearch = value;
  FSearchBuffer.clear();
  FLastSearchNode = nullptr;
  SwitchStates(0, tsIncrementalSearching | tsIncrementalSearchPending);
}

// The column is set first, so FocusNode runs with the new one in place. If the focus does not
// arrive at the node, the old column is put back.
void TBaseVTree::FocusCell(PVNode node, TColumnIndex column) {
  TColumnIndex old = FFocusedColumn;
  FFocusedColumn = column;
  FocusNode(node);
  if (FFocusedNode == node) {
    if (FStates & (tsEditing | tsEditPending))
      AbortCellEdit();
    if (old != column) {
      InvalidateNodeRow(node);
      DoFocusChange(node, column);
    }
  } else
    FFocusedColumn = old;
}

// The base class goes first and may use the key up by zeroing it; DoKeyAction may refuse it too.
// Movement keys are handled in the first block, which moves the focus, then brings the selection
// into line with it and zeroes the key. Other keys reach the second switch. A key meant for the
// search only sets tsIncrementalSearchPending there; the WM_CHAR that follows does the search.
void TBaseVTree::KeyDown(WORD& key, TShiftState shift) {
  TCustomControl::KeyDown(key, shift);
  if (key == 0 || !FRoot)
    return;
  WORD code = key;
  shift &= ssShift | ssAlt | ssCtrl;
  if (!DoKeyAction(code, shift))
    return;
  // Another key pressed while Space is down calls the check off: the old look returns, and KeyUp
  // finds no pending flag and applies nothing.
  if ((FStates & tsKeyCheckPending) && code != VK_SPACE) {
    SwitchStates(0, tsKeyCheckPending);
    if (FCheckNode) {
      FCheckNode->CheckStatus = ReleasedLook(TCheckState(FCheckNode->CheckStatus));
      RedrawNode(FCheckNode);
    }
    FCheckNode = nullptr;
  }
  TVTSelectionOptions sel = FOptions->SelectionOptions();
  bool multi = (sel & toMultiSelect) != 0;
  bool grid = (FOptions->MiscOptions() & toGridExtensions) != 0;
  bool editing = (FStates & tsEditing) != 0;
  bool columns = FHeader->HasColumns();
  TVTreeColumns* cols = FHeader->Columns();
  int clientHeight = TreeClientHeight();
  if (code == VK_BACK || code == VK_TAB || (code >= VK_PRIOR && code <= VK_DOWN)) {
    bool extendSel = (shift & ssShift) && multi && !editing;
    // The key codes run Prior, Next, End, Home, Left, Up, Right, Down without a gap, so this takes
    // in the paging keys, End and Home. The arrows mostly move by one node and adjust the
    // selection in their own cases.
    bool rangeSel = code >= VK_PRIOR && code <= VK_HOME && extendSel;
    bool repaint = rangeSel || FSelectionCount > 1;
    // The selection is kept only with multi-selection, a modifier held down and a key other than
    // Backspace or Tab. Ctrl alone is enough without toGridExtensions; with them the modifier must
    // be Shift.
    bool clearSel = !(shift != 0 && (!grid || (shift & ssShift)) && multi && code != VK_BACK && code != VK_TAB);
    PVNode oldFocus = FFocusedNode;
    if (!oldFocus && shift != 0)
      oldFocus = GetFirstVisibleNode();
    if (!FRangeAnchor)
      FRangeAnchor = GetFirstSelectedNode() ? GetFirstSelectedNode() : GetFirstNode();
    // A null target does nothing, so results of the node searches can be passed in directly. If
    // the focus change is refused, the view stays where it is.
    auto focusAndScroll = [&](PVNode n) {
      if (!n)
        return;
      FocusNode(n);
      if (FFocusedNode == n && HandleAllocated())
        ScrollNodeIntoView(n, (sel & toCenterScrollIntoView) != 0, false);
    };
    switch (code) {
    case VK_BACK:
      // During a search Backspace belongs to the search text: the WM_CHAR that follows carries the
      // character 8, which DoIncrementalSearchStep takes as its backspace. Otherwise the focus
      // goes to the parent, unless that is FRoot.
      if (FStates & tsIncrementalSearching)
        SwitchStates(tsIncrementalSearchPending, 0);
      else if (FFocusedNode && FFocusedNode->ParentLink != FRoot)
        focusAndScroll(FFocusedNode->ParentLink);
      break;
    case VK_TAB:
      if ((sel & toExtendedFocus) && columns) {
        bool back = (shift & ssShift) != 0;
        PVNode node = FFocusedNode ? FFocusedNode : GetFirstVisibleNode();
        TColumnIndex col = FFocusedColumn;
        // Goes cell by cell and on to the neighbouring row when the columns run out. Cells that
        // DoFocusChanging refuses are passed over; if no cell accepts, the focus stays.
        while (node) {
          col = back ? cols->PreviousVisibleColumn(col) : cols->NextVisibleColumn(col);
          if (col == ColumnInvalid) {
            node = back ? GetPreviousVisibleNode(node) : GetNextVisibleNode(node);
            if (!node)
              break;
            col = back ? cols->LastVisibleColumn() : cols->FirstVisibleColumn();
          }
          if (DoFocusChanging(FFocusedNode, node, FFocusedColumn, col)) {
            FocusCell(node, col);
            break;
          }
        }
      }
      break;
    case VK_PRIOR:
    case VK_NEXT:
      if (shift & ssCtrl)
        SetOffsetY(FOffsetY + (code == VK_PRIOR ? clientHeight : -clientHeight));
      else {
        PVNode node = FFocusedNode ? FFocusedNode : code == VK_PRIOR ? GetFirstVisibleNode() : GetLastVisibleNode();
        int sum = 0;
        PVNode last = node;
        // Adds up row heights until a page is covered. With a client height of 100 and rows of 20
        // the target is five rows away. When the rows end first, node is null and last is the
        // final row reached.
        while (node && sum < clientHeight) {
          last = node;
          node = code == VK_PRIOR ? GetPreviousVisibleNode(node) : GetNextVisibleNode(node);
          if (node)
            sum += int(GetRowHeight(node));
        }
        if (node)
          last = node;
        CommitNodeEdit();
        focusAndScroll(last);
      }
      break;
    case VK_HOME:
    case VK_END: {
      bool home = code == VK_HOME;
      PVNode target = home ? GetFirstVisibleNode() : GetLastVisibleNode();
      TColumnIndex col = ColumnNone;
      if (columns) {
        col = home ? cols->FirstVisibleColumn() : cols->LastVisibleColumn();
        // Looks inwards from the edge for the first column that may take the focus. If none may,
        // the key moves nothing.
        while (col != ColumnInvalid && !DoFocusChanging(FFocusedNode, target, FFocusedColumn, col))
          col = home ? cols->NextVisibleColumn(col) : cols->PreviousVisibleColumn(col);
        if (col == ColumnInvalid)
          break;
      }
      if (shift == ssCtrl && !grid) {
        if (target && HandleAllocated())
          ScrollNodeIntoView(target, (sel & toCenterScrollIntoView) != 0,
                             !(FOptions->AutoOptions() & toDisableAutoscrollOnFocus));
        SetOffsetX(home ? 0 : -2147483647);
      } else {
        // With grid extensions plain Home and End move only within the row, and Ctrl is needed to
        // reach the first or last node. Without them the node changes in any case that gets here.
        if (!(grid && !(shift & ssCtrl)))
          focusAndScroll(target);
        if (grid && !(sel & toFullRowSelect) && col != ColumnInvalid)
          FocusColumn(col);
      }
      break;
    }
    case VK_LEFT:
    case VK_RIGHT: {
      bool left = code == VK_LEFT;
      // The first meaning that fits wins: Ctrl scrolls, grid mode moves by a column, a plain key
      // collapses (Left) or expands (Right) a node where that changes anything, and what is left
      // moves to the parent or the first visible child.
      if (shift & ssCtrl)
        SetOffsetX(FOffsetX + (left ? FIndent : -FIndent));
      else if ((sel & toExtendedFocus) && grid) {
        TColumnIndex col = left ? cols->PreviousVisibleColumn(FFocusedColumn) : cols->NextVisibleColumn(FFocusedColumn);
        if (col >= 0)
          FocusColumn(col);
      } else if (shift == 0 && FFocusedNode && FFocusedNode->Has(nsHasChildren) &&
                 FFocusedNode->Has(nsExpanded) == left)
        ToggleExpansion(FFocusedNode);
      else if (!FFocusedNode)
        focusAndScroll(GetFirstVisibleNode());
      else if (left) {
        if (FFocusedNode->ParentLink != FRoot) {
          if (extendSel) {
            // A node that is not the first child has siblings between itself and the parent, so
            // the step covers a range. From a first child the parent comes directly before it, and
            // if that is still after the anchor the step shrinks the selection by this one node.
            if (FFocusedNode->IndexInParent > 0)
              rangeSel = true;
            else if (FRangeAnchor && CompareNodeOrder(FFocusedNode->ParentLink, FRangeAnchor) > 0)
              RemoveFromSelection(FFocusedNode);
          }
          focusAndScroll(FFocusedNode->ParentLink);
        }
      } else {
        PVNode child = GetFirstVisibleChildNode(FFocusedNode);
        if (child) {
          if (extendSel && FRangeAnchor && CompareNodeOrder(child, FRangeAnchor) < 0)
            RemoveFromSelection(FFocusedNode);
          focusAndScroll(child);
        }
      }
      break;
    }
    case VK_UP:
    case VK_DOWN: {
      bool up = code == VK_UP;
      if (shift & ssCtrl) {
        SetOffsetY(FOffsetY + (up ? int(FDefaultNodeHeight) : -int(FDefaultNodeHeight)));
        break;
      }
      PVNode target = FFocusedNode ? (up ? GetPreviousVisibleNode(FFocusedNode) : GetNextVisibleNode(FFocusedNode))
                                   : (up ? GetLastVisibleNode() : GetFirstVisibleNode());
      if (target) {
        CommitNodeEdit();
        // Moving back towards the anchor drops the node being left. With the anchor on row 3 and
        // the focus on row 6, Shift+Up deselects row 6 and focuses row 5.
        if (extendSel && FFocusedNode && oldFocus && FRangeAnchor &&
            (up ? CompareNodeOrder(oldFocus, FRangeAnchor) > 0 : CompareNodeOrder(oldFocus, FRangeAnchor) < 0))
          RemoveFromSelection(FFocusedNode);
        if (FFocusedColumn == ColumnNone && columns)
          FFocusedColumn = FHeader->MainColumn();
        focusAndScroll(target);
      } else if (FFocusedNode)
        InvalidateNodeRow(FFocusedNode);
      break;
    }
    default:
      break;
    }
    bool cleared = false;
    // A single selected node stays as it is when the focus has not moved, so Up on the first row
    // does not clear and rebuild the selection.
    if (clearSel && (FFocusedNode != oldFocus || FSelectionCount != 1)) {
      DeselectAll();
      cleared = true;
    }
    // Only a key without modifiers moves the anchor. It stays put during a run of Shift keys, so
    // they all measure from the same node.
    if (shift == 0) {
      FRangeAnchor = FFocusedNode;
      FSelectionLevel = FFocusedNode ? int(GetNodeDepth(FFocusedNode)) : -1;
    }
    if (rangeSel && FFocusedNode && oldFocus != FFocusedNode) {
      // From the old focus to the new one, each end toggled only when it lies
      // on the far side of the anchor: moving away extends, moving back shrinks.
      PVNode from = oldFocus, to = FFocusedNode;
      if (!from)
        from = GetFirstNode();
      else if (!IsFullyVisible(from))
        from = GetPreviousVisibleNode(from);
      if (from && from != to) {
        PVNode first = CompareNodeOrder(from, to) < 0 ? from : to;
        PVNode last = first == from ? to : from;
        TNodeArray add;
        // With the anchor on row 2 and the focus on row 5, Shift+End to row 9 leaves row 5 alone,
        // since it is not before the anchor, and toggles rows 6 to 9 on.
        for (PVNode n = first; n; n = GetNextVisibleNode(n)) {
          bool toggle = true;
          if (n == first)
            toggle = FRangeAnchor && CompareNodeOrder(n, FRangeAnchor) < 0;
          else if (n == last)
            toggle = FRangeAnchor && CompareNodeOrder(n, FRangeAnchor) > 0;
          if (toggle) {
            if (n->Has(nsSelected))
              MarkForRemoval(n);
            else
              add.push_back(n);
          }
          if (n == last)
            break;
        }
        PackSelection();
        // A move across the anchor, say from row 9 to row 1 with the anchor on row 2, toggles the
        // anchor off along with the rows between. It must stay selected, so it is added back.
        if (FRangeAnchor && !FRangeAnchor->Has(nsSelected))
          add.push_back(FRangeAnchor);
        // When nodes were only taken out, no AddToSelection call follows, so the change is
        // reported here.
        if (!add.empty())
          AddToSelection(add.data(), int(add.size()), false);
        else
          ReportChange(nullptr);
      }
    }
    if (FFocusedNode && (cleared || FFocusedNode != oldFocus) && !FFocusedNode->Has(nsSelected))
      AddToSelection(FFocusedNode);
    if (repaint && HandleAllocated())
      Invalidate();
    key = 0;
    return;
  }
  // Signs typed on the main keyboard act as the keypad's.
  BYTE state[256]{};
  GetKeyboardState(state);
  // With Ctrl down ToAscii would give a control character or none. Clearing it lets Ctrl with a
  // plus sign still be read as '+' and reach VK_ADD.
  state[VK_CONTROL] = state[VK_LCONTROL] = state[VK_RCONTROL] = 0;
  WORD ch = 0;
  // Only a result of exactly one character is looked at. Dead keys and keys without a character
  // keep their own code.
  if (ToAscii(code, MapVirtualKeyW(code, 0), state, &ch, 0) == 1) {
    switch (char(ch)) {
    case '*': code = VK_MULTIPLY; break;
    case '+': code = VK_ADD; break;
    case '-': code = VK_SUBTRACT; break;
    case '/': code = VK_DIVIDE; break;
    default: break;
    }
  }
  bool searching = (FStates & tsIncrementalSearching) != 0;
  switch (code) {
  case VK_ESCAPE:
    if (FStates & (tsDrawSelPending | tsDrawSelecting)) {
      SwitchStates(0, tsDrawSelPending | tsDrawSelecting);
      Invalidate();
    } else if (editing)
      CancelNodeEdit();
    break;
  case VK_SPACE:
    if ((FOptions->MiscOptions() & toCheckSupport) && FFocusedNode && FFocusedNode->NodeCheckType != ncNone) {
      // Space only shows the pressed look and stores the next state; KeyUp applies it. The pending
      // flag also stops the repeats of a held key from asking again.
      if (!(FStates & (tsKeyCheckPending | tsMouseCheckPending)) && !FFocusedNode->Has(nsDisabled)) {
        TCheckState next = NextCheckStateFor(TNodeCheckType(FFocusedNode->NodeCheckType),
                                             TCheckState(FFocusedNode->CheckStatus));
        if (AskCheckChange(FFocusedNode, next)) {
          SwitchStates(tsKeyCheckPending, 0);
          FCheckNode = FFocusedNode;
          FPendingCheckState = next;
          FCheckNode->CheckStatus = PressedLook(TCheckState(FCheckNode->CheckStatus));
          RedrawNode(FCheckNode);
        }
      }
    } else
      SwitchStates(tsIncrementalSearchPending, 0);
    break;
  case 'A':
  case VK_NUMPAD1:
    if (shift & ssCtrl)
      SelectAllNodes(true);
    else
      SwitchStates(tsIncrementalSearchPending, 0);
    break;
  case VK_APPS:
    if (FFocusedNode) {
      TRect r = GetNodeRect(FFocusedNode, FFocusedColumn, true);
      ShowPopupFor(FFocusedNode, FFocusedColumn, {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
    }
    break;
  case VK_MULTIPLY:
  case VK_ADD:
  case VK_SUBTRACT:
  case VK_DIVIDE:
    // While a search runs these signs are text to look for, not commands.
    if (searching) {
      SwitchStates(tsIncrementalSearchPending, 0);
      break;
    }
    if (code == VK_MULTIPLY && FFocusedNode)
      ExpandEverything(FFocusedNode);
    else if (code == VK_DIVIDE && FFocusedNode)
      CollapseEverything(FFocusedNode);
    else if (code == VK_ADD) {
      // Ctrl with Shift must be tested before Ctrl alone, or it would fit the columns and never
      // reach the whole tree. VK_SUBTRACT follows the same order.
      if ((shift & (ssCtrl | ssShift)) == (ssCtrl | ssShift))
        ExpandEverything(nullptr);
      else if (shift & ssCtrl)
        FHeader->FitColumnsToContent(true);
      else if (FFocusedNode && !FFocusedNode->Has(nsExpanded))
        ToggleExpansion(FFocusedNode);
    } else if (code == VK_SUBTRACT) {
      if ((shift & (ssCtrl | ssShift)) == (ssCtrl | ssShift))
        CollapseEverything(nullptr);
      else if (shift & ssCtrl)
        FHeader->RestoreColumnWidths();
      else if (FFocusedNode && FFocusedNode->Has(nsExpanded))
        ToggleExpansion(FFocusedNode);
    }
    break;
  case VK_F1:
    if (OnGetHelpContext) {
      // The node's own context, else its ancestors'.
      int context = 0;
      for (PVNode n = FFocusedNode; n && n != FRoot && context == 0; n = n->ParentLink)
        OnGetHelpContext(this, n, 0, context);
      // The nodes had none: the tree's own, then its containers'.
      for (TControl* c = this; c && context == 0; c = c->Parent())
        context = c->HelpContext();
      if (context != 0)
        Application->HelpContext(context);
    }
    break;
  case VK_F2:
    if (shift == 0 && FFocusedNode && MayEditCell(FFocusedNode, FFocusedColumn)) {
      FEditColumn = FFocusedColumn;
      BeginCellEdit();
    }
    break;
  default:
    // Codes below 0x20, such as Enter or Shift itself, start no search.
    if (!(shift & (ssAlt | ssCtrl)) && code >= 0x20 && code != VK_F1)
      SwitchStates(tsIncrementalSearchPending, 0);
    break;
  }
}

// Finishes what Space began in KeyDown. The flag and FCheckNode are cleared before
// ApplyCheckClick, so anything it sets off finds no check pending. If the focus has moved to
// another node, only the look is restored.
void TBaseVTree::KeyUp(WORD& key, TShiftState shift) {
  TCustomControl::KeyUp(key, shift);
  if (key != VK_SPACE || !(FStates & tsKeyCheckPending) || !FRoot)
    return;
  SwitchStates(0, tsKeyCheckPending);
  PVNode node = FCheckNode;
  FCheckNode = nullptr;
  if (!node)
    return;
  node->CheckStatus = ReleasedLook(TCheckState(node->CheckStatus));
  if (node == FFocusedNode)
    ApplyCheckClick(node, FPendingCheckState);
  InvalidateNodeRow(node);
}

void TBaseVTree::DoIncrementalSearchStep(wchar_t c) {
  // The timer rests during the search and is started again at the end. When it runs out, WM_TIMER
  // clears the buffer, so FSearchTimeout is the longest pause between two letters of one text. A
  // zero character only restarts it.
  StopTimer(TimerIdSearch);
  if (FIncrementalSearch == isNone)
    return;
  if (c != 0) {
    SwitchStates(tsIncrementalSearching, 0);
    bool backspace = c == 8;
    // Taking away the only letter would leave nothing to look for, so the text and the focus stay
    // as they are.
    if (backspace && FSearchBuffer.size() <= 1) {
      if (HandleAllocated())
        StartTimer(TimerIdSearch, FSearchTimeout);
      return;
    }
    PVNode start = FSearchStart == ssLastHit ? FLastSearchNode : FSearchStart == ssFocusedNode ? FFocusedNode : nullptr;
    // A start that the steps of this mode do not visit is dropped: the walk ends on meeting its
    // start again, which could then not happen.
    if (start && FIncrementalSearch == isInitializedOnly && !start->Has(nsInitialized))
      start = nullptr;
    if (start && FIncrementalSearch == isVisibleOnly && !IsFullyVisible(start))
      start = nullptr;
    PVNode stop = start;
    // Backspace turns the direction round, so the shorter text is looked for back towards where
    // the search came from.
    bool forward = (FSearchDirection == sdForward) != backspace;
    // Typing the same letter again after a single one moves on to the next match: "a" and "a" look
    // for another node with "a". If the start node already matches "aa", the letter extends the
    // text instead.
    bool repeat = FSearchBuffer.size() == 1 && !backspace && c == FSearchBuffer[0];
    if (repeat && DoIncrementalSearch(start, FSearchBuffer + c) == 0)
      repeat = false;
    auto step = [&](PVNode n) -> PVNode {
      switch (FIncrementalSearch) {
      case isInitializedOnly: return forward ? GetNextNodeNoInit(n) : GetPreviousNodeNoInit(n);
      case isVisibleOnly: return forward ? GetNextVisibleNode(n) : GetPreviousVisibleNode(n);
      default: return forward ? GetNextNode(n) : GetPreviousNode(n);
      }
    };
    auto first = [&]() -> PVNode {
      switch (FIncrementalSearch) {
      case isInitializedOnly: return forward ? GetFirstNodeNoInit() : GetLastNodeNoInit();
      case isVisibleOnly: return forward ? GetFirstVisibleNode() : GetLastVisibleNode();
      default: return forward ? GetFirstNode() : GetLastNode();
      }
    };
    PVNode node;
    // An added letter tests the start node first, as it may match the longer text too. A new
    // search, a repeated letter and Backspace begin one step beyond it, going round to the other
    // end if needed.
    if (FSearchBuffer.empty() || !start || repeat || backspace) {
      node = start ? step(start) : first();
      if (!node && start)
        node = first();
    } else
      node = start;
    std::wstring text = repeat ? FSearchBuffer : backspace ? FSearchBuffer.substr(0, FSearchBuffer.size() - 1)
                                                           : FSearchBuffer + c;
    PVNode hit = nullptr;
    PVNode lastTested = nullptr;
    bool wrapped = false;
    while (node) {
      lastTested = node;
      if (DoIncrementalSearch(node, text) == 0) {
        hit = node;
        break;
      }
      PVNode next = step(node);
      if (!next) {
        // Without a start the walk covered all its nodes in one pass, so it ends here. With one it
        // goes round once; wrapped stops a second round.
        if (!stop || wrapped)
          break;
        wrapped = true;
        next = first();
      }
      if (next == stop) {
        // Back at the start: it is tested last, once.
        if (DoIncrementalSearch(next, text) == 0)
          hit = next;
        break;
      }
      node = next;
    }
    if (hit) {
      DeselectAll();
      // The new text is kept only on a hit. A letter that matches nothing is dropped, and the next
      // one is tried with the old text.
      FSearchBuffer = text;
      FLastSearchNode = hit;
      FocusNode(hit);
      SelectNode(hit, true);
      if (HandleAllocated() && FFocusedNode == hit)
        ScrollNodeIntoView(hit, (FOptions->SelectionOptions() & toCenterScrollIntoView) != 0, false);
    } else if (lastTested)
      MessageBeep(0);
  }
  if (HandleAllocated())
    StartTimer(TimerIdSearch, FSearchTimeout);
}

// ---- mouse ----------------------------------------------------------------------

void TBaseVTree::HandleMouseDown(TMessage& msg, const THitTestResult& hit) {
  if (IsWheelPanning()) {
    // The click that ends panning does nothing else.
    StopWheelPanning();
    return;
  }
  if (FStates & tsEditPending) {
    StopTimer(TimerIdEdit);
    SwitchStates(0, tsEditPending);
  }
  // An editor that will not close keeps the click from having any other effect.
  if ((FStates & tsEditing) && !FinishCellEdit())
    return;
  if (!Focused() && CanFocus())
    SetFocus();
  // Kept for the release and the double click, which report a column event only when they land in
  // the same column as the press.
  FHeader->Columns()->ClickedColumn = hit.HitColumn;
  TVTSelectionOptions sel = FOptions->SelectionOptions();
  TVTMiscOptions misc = FOptions->MiscOptions();
  bool fullRow = (sel & toFullRowSelect) != 0, gridExt = (misc & toGridExtensions) != 0;
  bool columnChange;
  TColumnIndex newColumn;
  if ((hit.HitZones & hzOnCaption) || fullRow || gridExt) {
    columnChange = hit.HitColumn != FFocusedColumn;
    newColumn = (sel & toExtendedFocus) ? hit.HitColumn : FHeader->MainColumn();
  } else {
    columnChange = false;
    newColumn = FFocusedColumn;
  }
  TShiftState shift = KeysToShiftState(msg.WParam) & (ssShift | ssCtrl);
  // The message's key flags do not include Alt, so it is read separately. It is then taken out of
  // shift again, so shiftEmpty means neither Shift nor Ctrl.
  if (GetKeyState(VK_MENU) < 0)
    shift |= ssAlt;
  bool alt = (shift & ssAlt) != 0;
  shift &= ~ssAlt;
  bool shiftEmpty = shift == 0;
  PVNode node = hit.HitNode;
  // A label hit is on the caption or an image; a cell hit is elsewhere in the row and counts only
  // with full row selection or grid extensions. Alt rules out both. A caption or image zone must
  // come with a node, since the code below reads it without a test.
  bool labelHit = !alt && (hit.HitZones & (hzOnCaption | hzOnImage));
  bool cellHit = !alt && !labelHit && node && !(hit.HitZones & (hzOnButton | hzOnCheckBox)) && (fullRow || gridExt);
  bool anyHit = labelHit || cellHit;
  bool wasSelected = anyHit && node->Has(nsSelected);
  bool multi = (sel & toMultiSelect) != 0;
  bool fullRowDrag = (misc & toFullRowDrag) != 0;
  bool autoDrag = false;
  if (node && DoDragAllowed(node, newColumn) && !cellHit)
    autoDrag = true;
  if ((hit.HitZones & hzOnButton) && node && node->Has(nsHasChildren)) {
    ToggleExpansion(node);
    return;
  }
  if (hit.HitZones & hzOnCheckBox) {
    if (!(FStates & (tsKeyCheckPending | tsMouseCheckPending)) && node && !node->Has(nsDisabled)) {
      TCheckState next = NextCheckStateFor(TNodeCheckType(node->NodeCheckType), TCheckState(node->CheckStatus));
      if (AskCheckChange(node, next)) {
        SwitchStates(tsMouseCheckPending, 0);
        FCheckNode = node;
        FPendingCheckState = next;
        node->CheckStatus = PressedLook(TCheckState(node->CheckStatus));
        InvalidateNodeRow(node);
        // With the capture the release arrives even outside the window. HandleMouseUp then applies
        // the stored state, or only restores the look.
        SetCapture(Handle());
      }
    }
    return;
  }
  if ((FRoot->NumChildren > 0 && shiftEmpty) || FSelectionCount == 0) {
    PVNode n = node ? node : GetLastVisibleNode();
    FSelectionLevel = n ? int(GetNodeDepth(n)) : -1;
  }
  // This press may begin a drag of the whole selection, so the selection is not cleared yet. If
  // the button comes up with the flag still set, HandleMouseUp reduces it to the focused node.
  if (multi && shiftEmpty && labelHit && autoDrag && wasSelected)
    SwitchStates(tsClearPending, 0);
  bool rightDown = (FStates & tsRightButtonDown) != 0;
  // A click inside the selection may cut it down at once only if no drag can start from it and no
  // right-button menu is due; both would be meant for all the selected nodes.
  bool mayReduce = !autoDrag && !(rightDown && (PopupMenu() || DoGetPopupMenu(node, hit.HitColumn, {})));
  if ((!(anyHit || fullRowDrag) && multi && shiftEmpty) ||
      (anyHit && (!wasSelected || mayReduce) && (shiftEmpty || !multi))) {
    if (wasSelected || (alt && hit.HitColumn == FHeader->MainColumn())) {
      bool many = FSelectionCount > 1;
      EmptySelection();
      AddNodesToSelection(&node, 1, true);
      if (many) {
        Invalidate();
        ReportChange(nullptr);
      }
    } else
      DeselectAll();
  }
  // A plain click on a node that was already selected may open the editor. HandleMouseUp starts
  // the delay for it, and a double click cancels it.
  if (Focused() && ((hit.HitZones & hzOnCaption) || (gridExt && (hit.HitZones & hzOnNode))) && wasSelected &&
      !columnChange && shiftEmpty)
    SwitchStates(tsEditPending, 0);
  TPoint p = PointFromLParam(msg.LParam);
  if (!(sel & toDisableDrawSelection) && !(labelHit || fullRowDrag) && multi) {
    SetCapture(Handle());
    SwitchStates(tsDrawSelPending, 0);
    FDrawSelShift = shift;
    // Stored relative to the content, so the starting corner stays on its row when the tree
    // scrolls. A press at y 50 with FOffsetY at -200 is kept as 250.
    FSelectionRect = {p.X - FOffsetX, p.Y - FOffsetY, p.X - FOffsetX, p.Y - FOffsetY};
    if (!cellHit)
      return;
  }
  // WM_MOUSEMOVE measures the drag distance from here.
  FClickPoint = p;
  if (anyHit && DoFocusChanging(FFocusedNode, node, FFocusedColumn, newColumn)) {
    if (columnChange) {
      FFocusedColumn = newColumn;
      Invalidate();
    }
    // Read before MoveFocus changes it: a Shift or Ctrl click also needs the node that had the
    // focus before.
    PVNode last = FFocusedNode;
    MoveFocus(node, false);
    if (multi && !shiftEmpty)
      HandleClickSelection(last, node, (shift & ssShift) != 0, (shift & ssCtrl) != 0, autoDrag);
    else if (shiftEmpty) {
      FRangeAnchor = node;
      if (!node->Has(nsSelected))
        AddToSelection(node);
    }
    DoFocusChange(FFocusedNode, FFocusedColumn);
  }
  // A press on a node that may be dragged arms a drag; moving far enough
  // starts it.
  if (autoDrag && (labelHit || fullRowDrag) && msg.Msg == WM_LBUTTONDOWN)
    BeginDragOperation(false, -1);
}

void TBaseVTree::HandleMouseUp(TMessage& msg, const THitTestResult& hit) {
  if (GetCapture() == Handle())
    ReleaseCapture();
  if (FStates & (tsDrawSelPending | tsDrawSelecting)) {
    // The toggle flag goes as well, so the release that ends a selection band does not also flip
    // the focused node.
    SwitchStates(0, tsToggleFocusedSelection | tsDrawSelPending | tsDrawSelecting);
    Invalidate();
  }
  if (FStates & tsClearPending) {
    bool wasSelected = FFocusedNode && FFocusedNode->Has(nsSelected);
    DeselectAll();
    if (wasSelected)
      AddToSelection(FFocusedNode);
  }
  if ((FStates & tsToggleFocusedSelection) && hit.HitNode == FFocusedNode && FFocusedNode) {
    if (FFocusedNode->Has(nsSelected))
      RemoveFromSelection(FFocusedNode);
    else
      AddToSelection(FFocusedNode);
    InvalidateNodeRow(FFocusedNode);
  }
  SwitchStates(0, tsToggleFocusedSelection | tsClearPending | tsDrawSelPending | tsOLEDragging | tsOLEDragPending |
                      tsScrolling | tsScrollPending);
  StopTimer(TimerIdAutoScroll);
  if (FStates & tsMouseCheckPending) {
    // Cleared before ApplyCheckClick, so anything that runs from it finds no check pending.
    SwitchStates(0, tsMouseCheckPending);
    PVNode node = FCheckNode;
    FCheckNode = nullptr;
    if (node) {
      node->CheckStatus = ReleasedLook(TCheckState(node->CheckStatus));
      // Released off the node (or off its row): nothing changes.
      if (hit.HitNode == node && (hit.HitZones & hzOnNode))
        ApplyCheckClick(node, FPendingCheckState);
      InvalidateNodeRow(node);
    }
  }
  TShiftState shift = KeysToShiftState(msg.WParam) & (ssShift | ssCtrl | ssAlt);
  TVTreeColumns* cols = FHeader->Columns();
  if (cols->ClickedColumn >= 0 && cols->ClickedColumn == hit.HitColumn && OnColumnClick)
    OnColumnClick(this, hit.HitColumn, shift);
  if (FStates & tsEditPending) {
    if (hit.HitNode && hit.HitNode == FFocusedNode && (hit.HitZones & hzOnNode) &&
        MayEditCell(FFocusedNode, hit.HitColumn)) {
      FEditColumn = FFocusedColumn;
      // The editor opens only when the delay has passed, which leaves time for a second click to
      // turn this into a double click.
      StartTimer(TimerIdEdit, FEditDelay);
    } else
      SwitchStates(0, tsEditPending);
  }
}

void TBaseVTree::HandleMouseDblClick(TMessage& msg, const THitTestResult& hit) {
  if (FStates & tsEditPending) {
    StopTimer(TimerIdEdit);
    SwitchStates(0, tsEditPending);
  }
  if ((FStates & tsEditing) && !FinishCellEdit())
    return;
  TShiftState shift = KeysToShiftState(msg.WParam) & (ssShift | ssCtrl | ssAlt);
  if (hit.HitColumn == FHeader->Columns()->ClickedColumn && OnColumnDblClick)
    OnColumnDblClick(this, hit.HitColumn, shift);
  // Windows sends the double click in place of a second press. Passing it on as a press lets quick
  // clicks on a check box each count.
  if (hit.HitZones & hzOnCheckBox) {
    HandleMouseDown(msg, hit);
    return;
  }
  // The button toggles on the second press too, so two quick clicks on it expand and collapse
  // again.
  bool toggle = (hit.HitZones & hzOnButton) != 0;
  if (FOptions->MiscOptions() & toToggleOnDblClick) {
    if (hit.HitZones & (hzOnButton | hzOnCaption | hzOnImage | hzOnStateImage))
      toggle = true;
    if ((FOptions->SelectionOptions() & toFullRowSelect) && hit.HitNode)
      toggle = true;
  }
  if (toggle && hit.HitNode && hit.HitNode->Has(nsHasChildren))
    ToggleExpansion(hit.HitNode);
}

void TBaseVTree::ShowPopupFor(PVNode node, TColumnIndex column, TPoint p) {
  TPopupMenu* menu = DoGetPopupMenu(node, column, p);
  if (!menu)
    return;
  SwitchStates(tsPopupMenuShown, 0);
  // Otherwise an edit that is already scheduled could open while the menu is up.
  StopTimer(TimerIdEdit);
  menu->SetPopupComponent(this);
  TPoint s = ClientToScreen(p);
  menu->Popup(s.X, s.Y);
}

void TBaseVTree::HandleHotTrack(int x, int y) {
  THitTestResult hit;
  LocateAtPoint(x, y, true, hit);
  PVNode node = hit.HitNode;
  if (!((hit.HitZones & (hzOnCaption | hzOnCheckBox)) || (FOptions->SelectionOptions() & toFullRowSelect)))
    node = nullptr;
  if (node == FHotNode)
    return;
  bool repaint = (FOptions->PaintOptions() & toHotTrack) || (FOptions->MiscOptions() & toCheckSupport);
  // Called while FHotNode still holds the old node, so a handler sees the state before the change.
  DoHotChange(FHotNode, node);
  if (repaint) {
    InvalidateNodeRow(FHotNode);
    InvalidateNodeRow(node);
  }
  FHotNode = node;
}

int WheelScrollRows(int wheelDelta, UINT systemLines, int pageRows) {
  // Only whole notches count here: a delta of -240 with 10 rows to a page gives -20, and a delta
  // of 60 gives 0.
  if (systemLines == WHEEL_PAGESCROLL)
    return (wheelDelta / WHEEL_DELTA) * std::max(pageRows, 1);
  // Multiplied before dividing, so parts of a notch count: with 3 lines a delta of 120 gives 3
  // rows, 40 gives 1 and 30 gives 0. The product is formed in 64 bits because a large line setting
  // could overflow an int.
  return int(int64_t(wheelDelta) * int64_t(systemLines) / WHEEL_DELTA);
}

bool TBaseVTree::DoMouseWheel(TShiftState shift, int wheelDelta, TPoint mousePos) {
  StopWheelPanning();
  if (TCustomControl::DoMouseWheel(shift, wheelDelta, mousePos))
    return true;
  int notches = wheelDelta / WHEEL_DELTA;
  int rowHeight = std::max(int(FDefaultNodeHeight), 1);
  // Content that fits the height leaves nothing to scroll vertically, so the wheel moves sideways.
  // A turn towards the user is negative and lowers the offset: one notch with 3 lines and rows of
  // 18 subtracts 54.
  if (TreeClientHeight() < FRangeY) {
    int rows;
    if (shift & ssCtrl)
      rows = (TreeClientHeight() / rowHeight) * notches;
    else {
      // The value that stands if the system call fails.
      UINT lines = 3;
      SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
      rows = WheelScrollRows(wheelDelta, lines, TreeClientHeight() / rowHeight);
    }
    SetOffsetY(FOffsetY + rows * rowHeight);
  } else {
    int steps = (shift & ssCtrl) ? (TreeClientWidth() / std::max(FIndent, 1)) * notches : notches;
    SetOffsetX(FOffsetX + steps * FIndent);
  }
  return true;
}

// The BorderWidth strip inside the border and bevel, in Colors.BorderColor
// (the frame of the layer paints it in the control's colour).
namespace {

void PaintBorderStrip(TBaseVTree& tree, HDC dc) {
  if (tree.BorderWidth() == 0)
    return;
  RECT wr{};
  GetWindowRect(tree.Handle(), &wr);
  TRect r{0, 0, wr.right - wr.left, wr.bottom - wr.top};
  LONG_PTR style = GetWindowLongPtrW(tree.Handle(), GWL_STYLE);
  LONG_PTR exStyle = GetWindowLongPtrW(tree.Handle(), GWL_EXSTYLE);
  int bx = 0, by = 0;
  if (style & WS_BORDER)
    bx = by = 1;
  if (style & WS_THICKFRAME) {
    bx = GetSystemMetrics(SM_CXDLGFRAME);
    by = GetSystemMetrics(SM_CYDLGFRAME);
  }
  if (exStyle & WS_EX_CLIENTEDGE) {
    bx = GetSystemMetrics(SM_CXEDGE);
    by = GetSystemMetrics(SM_CYEDGE);
  }
  r = {r.Left + bx, r.Top + by, r.Right - bx, r.Bottom - by};
  if (tree.BevelKind() != bkNone) {
    int bevel = (tree.BevelInner() != bvNone ? tree.BevelWidth() : 0) +
                (tree.BevelOuter() != bvNone ? tree.BevelWidth() : 0);
    if (tree.BevelEdges() & beLeft)
      r.Left += bevel;
    if (tree.BevelEdges() & beTop)
      r.Top += bevel;
    if (tree.BevelEdges() & beRight)
      r.Right -= bevel;
    if (tree.BevelEdges() & beBottom)
      r.Bottom -= bevel;
  }
  int b = tree.BorderWidth();
  int saved = SaveDC(dc);
  IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
  // Leaves only the ring between the two rectangles open, so one fill paints the strip and not the
  // header or the rows. The saved state restores the clipping for what the caller paints next.
  ExcludeClipRect(dc, r.Left + b, r.Top + b, r.Right - b, r.Bottom - b);
  VTFillRect(dc, r, ColorToRGB(tree.Colors().BorderColor));
  RestoreDC(dc, saved);
}

} // namespace

// ---- the window's input messages ------------------------------------------------

bool TBaseVTree::HandleInputMessage(TMessage& msg) {
  // True means the message is finished, false leaves it to the caller. Cases that need the base
  // class's work before or after their own call it themselves and then return true, so that it
  // does not run twice.
  if (msg.Msg == WM_SETCURSOR && IsWheelPanning()) {
    // The panning cursor stays.
    msg.Result = 1;
    return true;
  }
  // The header takes its share first: its mouse in the frame, and every
  // message while it holds the mouse.
  if (FHeader->DispatchHeaderMessage(msg))
    return true;
  auto hitAt = [&](THitTestResult& hit) {
    LocateAtPoint(PointFromLParam(msg.LParam).X, PointFromLParam(msg.LParam).Y, true, hit);
  };
  switch (msg.Msg) {
  case WM_NCCALCSIZE: {
    TCustomControl::HandleMessage(msg);
    // Runs after the base class has taken off the borders. This puts the header into the frame,
    // where the rows cannot scroll over it. The limit keeps the client area from ending above its
    // own top in a very low window.
    if ((FHeader->Options() & hoVisible) && msg.LParam) {
      RECT* r = msg.WParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(msg.LParam)->rgrc[0]
                           : reinterpret_cast<RECT*>(msg.LParam);
      r->top = std::min(r->top + FHeader->Height(), r->bottom);
    }
    return true;
  }
  case WM_NCHITTEST: {
    TCustomControl::HandleMessage(msg);
    // The point comes in screen coordinates. HTBORDER makes the system send frame mouse messages
    // for the header without resizing the window from there.
    TPoint p = ScreenToClient(PointFromLParam(msg.LParam));
    if ((FHeader->Options() & hoVisible) && FHeader->PointInHeader(p))
      msg.Result = HTBORDER;
    return true;
  }
  case WM_NCPAINT: {
    if (!HandleAllocated()) {
      TCustomControl::HandleMessage(msg);
      return true;
    }
    RECT wr{};
    GetWindowRect(Handle(), &wr);
    int edgeX = GetSystemMetrics(SM_CXEDGE), edgeY = GetSystemMetrics(SM_CYEDGE);
    bool themedEdge = (FStates & tsUseThemes) && (GetWindowLongPtrW(Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    if (themedEdge) {
      // The system paints the scroll bars but not the edge: the theme does.
      HRGN inside = CreateRectRgn(wr.left + edgeX, wr.top + edgeY, wr.right - edgeX, wr.bottom - edgeY);
      // A WParam of 1 stands for the whole frame and is not a region handle, so it must not be
      // combined.
      if (msg.WParam != 1)
        CombineRgn(inside, inside, reinterpret_cast<HRGN>(msg.WParam), RGN_AND);
      TMessage inner = msg;
      inner.WParam = reinterpret_cast<WPARAM>(inside);
      TCustomControl::HandleMessage(inner);
      msg.Result = inner.Result;
      DeleteObject(inside);
    } else
      TCustomControl::HandleMessage(msg);
    HDC dc = GetWindowDC(Handle());
    if (FHeader->Options() & hoVisible)
      FHeader->Columns()->PaintHeaderCells(dc, HeaderRect(), FOffsetX);
    PaintBorderStrip(*this, dc);
    if (themedEdge) {
      int w = wr.right - wr.left, h = wr.bottom - wr.top;
      int saved = SaveDC(dc);
      // Shuts out all but the outer edge, so the themed edit frame does not cover the header and
      // the strip painted just before.
      ExcludeClipRect(dc, edgeX, edgeY, w - edgeX, h - edgeY);
      ThemeServices()->DrawElement(dc, TThemeServices::GetElementDetails(teEdit, EP_EDITTEXT, ETS_NORMAL),
                                   {0, 0, w, h});
      RestoreDC(dc, saved);
    }
    ReleaseDC(Handle(), dc);
    return true;
  }
  case WM_PRINT: {
    // The header in the frame, then the rows at the client area's place.
    HDC dc = reinterpret_cast<HDC>(msg.WParam);
    if ((msg.LParam & PRF_CHECKVISIBLE) && !IsWindowVisible(Handle()))
      return true;
    if ((msg.LParam & PRF_NONCLIENT) && dc && (FHeader->Options() & hoVisible))
      FHeader->Columns()->PaintHeaderCells(dc, HeaderRect(), FOffsetX);
    if ((msg.LParam & PRF_CLIENT) && dc) {
      // WM_PRINTCLIENT paints as if the client area began at (0, 0), so the origin is moved there
      // for the call and put back afterwards for the caller's device context.
      TPoint o = ClientOriginInWindow();
      POINT old{};
      OffsetViewportOrgEx(dc, o.X, o.Y, &old);
      SendMessageW(Handle(), WM_PRINTCLIENT, msg.WParam, msg.LParam & ~LPARAM(PRF_NONCLIENT));
      SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
    return true;
  }
  case TVM_GETITEMRECT: {
    // LParam holds the item handle and receives the rectangle.
    auto* buffer = reinterpret_cast<PVNode*>(msg.LParam);
    PVNode node = buffer ? *buffer : nullptr;
    msg.Result = 0;
    // The handle comes from the sender and may name a node that is gone, so it is checked before
    // anything reads it.
    if (!IsLiveNode(node) || !IsFullyVisible(node))
      return true;
    TRect r = GetNodeRect(node, ColumnNone, msg.WParam != 0);
    RECT rc{r.Left, r.Top, r.Right, r.Bottom};
    std::memcpy(buffer, &rc, sizeof(rc));
    msg.Result = 1;
    return true;
  }
  case TVM_GETNEXTITEM: {
    PVNode node = reinterpret_cast<PVNode>(msg.LParam);
    WPARAM code = msg.WParam;
    // TVGN_NEXT to TVGN_CHILD are four consecutive codes that start from a node. After this test
    // the cases below may read node; the other codes ignore it.
    bool needsNode = (code >= TVGN_NEXT && code <= TVGN_CHILD) || code == TVGN_NEXTVISIBLE || code == TVGN_PREVIOUSVISIBLE;
    msg.Result = 0;
    if (needsNode && !IsLiveNode(node))
      return true;
    PVNode result = nullptr;
    switch (code) {
    case TVGN_ROOT: result = GetFirstNode(); break;
    case TVGN_NEXT: result = GetNextSiblingNode(node); break;
    case TVGN_PREVIOUS: result = GetPreviousSiblingNode(node); break;
    case TVGN_PARENT: result = node->ParentLink == FRoot ? nullptr : node->ParentLink; break;
    case TVGN_CHILD: result = GetFirstChildNode(node); break;
    case TVGN_FIRSTVISIBLE: result = GetFirstVisibleNode(); break;
    case TVGN_NEXTVISIBLE: result = GetNextVisibleNode(node); break;
    case TVGN_PREVIOUSVISIBLE: result = GetPreviousVisibleNode(node); break;
    case TVGN_DROPHILITE: result = FDropTargetNode; break;
    case TVGN_CARET: result = FFocusedNode; break;
    case TVGN_LASTVISIBLE: result = GetLastVisibleNode(); break;
    default: break;
    }
    msg.Result = reinterpret_cast<LRESULT>(result);
    return true;
  }
  case TVM_GETITEMA: {
    auto* item = reinterpret_cast<TVITEMA*>(msg.LParam);
    msg.Result = 0;
    if (!item || !(item->mask & TVIF_HANDLE))
      return true;
    PVNode node = reinterpret_cast<PVNode>(item->hItem);
    if (!IsLiveNode(node))
      return true;
    msg.Result = 1;
    bool ghosted;
    if (item->mask & TVIF_CHILDREN)
      item->cChildren = int(node->NumChildren);
    if (item->mask & TVIF_IMAGE)
      item->iImage = DoGetImageIndex(node, ikNormal, ColumnNone, ghosted);
    if (item->mask & TVIF_SELECTEDIMAGE)
      item->iSelectedImage = DoGetImageIndex(node, ikSelected, ColumnNone, ghosted);
    if (item->mask & TVIF_STATE) {
      item->stateMask = 0xFF2F;
      UINT state = 0;
      if (node == FFocusedNode)
        state |= 1; // focused (no name of its own in the headers)
      if (node->Has(nsSelected))
        state |= TVIS_SELECTED;
      if (node->Has(nsCutOrCopy))
        state |= TVIS_CUT;
      if (node == FDropTargetNode)
        state |= TVIS_DROPHILITED;
      if (node->Has(nsExpanded))
        state |= TVIS_EXPANDED;
      // Each index is stored plus one in four bits, so 0 means no image: state image 2 becomes
      // 0x3000, and an index of -1 leaves the bits empty. Indexes above 14 do not fit.
      state |= UINT((DoGetImageIndex(node, ikState, ColumnNone, ghosted) + 1) & 0xF) << 12;
      state |= UINT((DoGetImageIndex(node, ikOverlay, ColumnNone, ghosted) + 1) & 0xF) << 8;
      item->state = state;
    }
    if ((item->mask & TVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
      // Never more than the caller's buffer holds, always terminated.
      std::string text = WideToAnsi(NodeText(node));
      size_t n = std::min(text.size(), size_t(item->cchTextMax - 1));
      std::memcpy(item->pszText, text.data(), n);
      item->pszText[n] = '\0';
    }
    return true;
  }
  case CM_HINTSHOW:
    msg.Result = HintShow(*reinterpret_cast<THintInfo*>(msg.LParam));
    return true;
  case WM_GETDLGCODE:
    // Without DLGC_WANTTAB a dialog uses Tab to change controls, and the VK_TAB case of KeyDown is
    // not reached.
    msg.Result = DLGC_WANTARROWS | DLGC_WANTCHARS | (FWantTabs ? DLGC_WANTTAB : 0);
    return true;
  case WM_CHAR:
    // KeyDown sets the flag for keys that belong to the search. It is cleared at once, so one key
    // press makes one search step.
    if (FStates & tsIncrementalSearchPending) {
      SwitchStates(0, tsIncrementalSearchPending);
      DoIncrementalSearchStep(wchar_t(msg.WParam));
    }
    return false;
  case WM_TIMER:
    if (msg.WParam == TimerIdAutoExpand) {
      ExpandDropTarget();
      return true;
    }
    if (msg.WParam == TimerIdSearch) {
      StopTimer(TimerIdSearch);
      SwitchStates(0, tsIncrementalSearching);
      FSearchBuffer.clear();
      FLastSearchNode = nullptr;
      return true;
    }
    if (msg.WParam == TimerIdEdit) {
      // A window timer goes on firing until it is stopped, and the editor should open once.
      StopTimer(TimerIdEdit);
      BeginCellEdit();
      return true;
    }
    if (msg.WParam == TimerIdAutoScroll) {
      AutoScrollTimerExpired();
      return true;
    }
    if (msg.WParam == TimerIdAutoExpand) {
      AutoExpandTimerExpired();
      return true;
    }
    return false;
  case WM_SETFOCUS:
    TCustomControl::HandleMessage(msg);
    // The selection changes its colour with the focus.
    if (!(FSelectionCount == 0 && (FOptions->PaintOptions() & toGhostedIfUnfocused)) && HandleAllocated())
      Invalidate();
    return true;
  case WM_KILLFOCUS:
  case WM_CANCELMODE: {
    bool kill = msg.Msg == WM_KILLFOCUS;
    StopWheelPanning();
    // The base class is called here because this case returns true for WM_KILLFOCUS. WM_CANCELMODE
    // returns false and is left to the caller.
    if (kill)
      TCustomControl::HandleMessage(msg);
    for (UINT id : {TimerIdAutoExpand, TimerIdEdit, TimerIdHeader, TimerIdAutoScroll, TimerIdSearch})
      StopTimer(id);
    FSearchBuffer.clear();
    FLastSearchNode = nullptr;
    if (kill) {
      SwitchStates(0, tsEditPending | tsIncrementalSearching | tsIncrementalSearchPending | tsLeftButtonDown |
                          tsMiddleButtonDown | tsOLEDragPending | tsRightButtonDown | tsScrolling | tsScrollPending |
                          tsVCLDragPending);
      if (HandleAllocated()) {
        if (FSelectionCount == 0 && (FOptions->PaintOptions() & toGhostedIfUnfocused))
          InvalidateNodeRow(FFocusedNode);
        else
          Invalidate();
      }
      return true;
    }
    // Tested before the states are cleared below, as they tell whether a band may still be on the
    // screen.
    if (FStates & (tsDrawSelPending | tsDrawSelecting))
      Invalidate();
    SwitchStates(0, tsClearPending | tsDrawSelPending | tsDrawSelecting | tsEditPending | tsIncrementalSearching |
                        tsIncrementalSearchPending | tsOLEDragPending | tsVCLDragPending);
    return false;
  }
  case WM_ENABLE:
    TCustomControl::HandleMessage(msg);
    if (HandleAllocated())
      RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOERASE | RDW_NOCHILDREN);
    return true;
  case CM_COLORCHANGED:
  case CM_FONTCHANGED:
    TCustomControl::HandleMessage(msg);
    if (!IsLoadingTree() && HandleAllocated())
      Invalidate();
    return true;
  case CM_HINTSHOWPAUSE:
    // A tooltip (or a header hint) shows at once.
    if (msg.LParam && (FHintMode == hmTooltip ||
                       (FHeader->HasColumns() && (FHeader->Options() & hoShowHint) &&
                        FHeader->PointInHeader(ScreenToClient(Mouse->CursorPos())))))
      *reinterpret_cast<int*>(msg.LParam) = 0;
    return true;
  case WM_LBUTTONDOWN: {
    SwitchStates(tsLeftButtonDown, 0);
    // The hit test comes after the base class, whose event handlers may have changed the tree. On
    // the release the order is reversed, so those handlers find the selection already settled.
    TCustomControl::HandleMessage(msg);
    THitTestResult hit;
    hitAt(hit);
    HandleMouseDown(msg, hit);
    return true;
  }
  case WM_LBUTTONUP: {
    SwitchStates(0, tsLeftButtonDown);
    THitTestResult hit;
    hitAt(hit);
    HandleMouseUp(msg, hit);
    TCustomControl::HandleMessage(msg);
    return true;
  }
  case WM_LBUTTONDBLCLK: {
    TCustomControl::HandleMessage(msg);
    THitTestResult hit;
    hitAt(hit);
    HandleMouseDblClick(msg, hit);
    return true;
  }
  case WM_RBUTTONDOWN:
  case WM_MBUTTONDOWN:
  case WM_MBUTTONUP: {
    // The right and middle buttons select only when the options say so.
    bool right = msg.Msg == WM_RBUTTONDOWN;
    bool down = msg.Msg != WM_MBUTTONUP;
    TVTreeStates state = right ? tsRightButtonDown : tsMiddleButtonDown;
    SwitchStates(down ? state : 0, down ? 0 : state);
    if (!down && IsWheelPanning()) {
      // Released without moving: panning goes on without the button.
      if (FStates & tsWheelScrolling)
        SwitchStates(0, tsWheelPanning);
      else
        StopWheelPanning();
      return true;
    }
    if (FHeader->HeaderFlags & ~hfLoading)
      return true;
    TCustomControl::HandleMessage(msg);
    if (down && IsWheelPanning()) {
      StopWheelPanning();
      return true;
    }
    // Panning starts only if the content is larger than the client area in at least one direction.
    if (msg.Msg == WM_MBUTTONDOWN && (FOptions->MiscOptions() & toWheelPanning) &&
        (FRangeX > TreeClientWidth() || FRangeY > TreeClientHeight())) {
      FClickPoint = PointFromLParam(msg.LParam);
      StartWheelPanning(FClickPoint);
      return true;
    }
    if (FOptions->SelectionOptions() & (right ? toRightClickSelect : toMiddleClickSelect)) {
      THitTestResult hit;
      hitAt(hit);
      if (down)
        HandleMouseDown(msg, hit);
      else
        HandleMouseUp(msg, hit);
    }
    return true;
  }
  case WM_RBUTTONUP: {
    SwitchStates(0, tsRightButtonDown | tsPopupMenuShown);
    if (FHeader->HeaderFlags & ~hfLoading)
      return true;
    TCustomControl::HandleMessage(msg);
    THitTestResult hit;
    hitAt(hit);
    if (FOptions->SelectionOptions() & toRightClickSelect)
      HandleMouseUp(msg, hit);
    // A menu assigned to the control comes first. Only without one is a menu asked for by node and
    // column.
    if (!PopupMenu())
      ShowPopupFor(hit.HitNode, hit.HitColumn, PointFromLParam(msg.LParam));
    return true;
  }
  case WM_MOUSEMOVE: {
    int x = PointFromLParam(msg.LParam).X, y = PointFromLParam(msg.LParam).Y;
    if ((FStates & (tsWheelPanning | tsWheelScrolling)) == (tsWheelPanning | tsWheelScrolling) &&
        !(FStates & tsDrawSelPending)) {
      // Moved with the button held: releasing it will end panning.
      int threshold = Mouse->DragThreshold();
      if (std::abs(x - FClickPoint.X) >= threshold || std::abs(y - FClickPoint.Y) >= threshold)
        SwitchStates(0, tsWheelScrolling);
    }
    // The distance must exceed the threshold on one axis: with a threshold of 5, a move by 5
    // pixels is still a click and 6 starts the drag. A negative FDragThreshold stands for the
    // application's value.
    if ((FStates & tsOLEDragPending) && (msg.WParam & MK_LBUTTON)) {
      int threshold = FDragThreshold >= 0 ? FDragThreshold : Mouse->DragThreshold();
      if (std::abs(x - FClickPoint.X) > threshold || std::abs(y - FClickPoint.Y) > threshold) {
        DoDragging(FClickPoint);
        return true;
      }
    }
    if (FStates & tsDrawSelPending) {
      TRect old = FSelectionRect;
      // Relative to the content like the starting corner, and held within the content or the
      // client area, whichever is larger.
      FSelectionRect.Right = std::clamp(x - FOffsetX, 0, std::max(TreeClientWidth(), FRangeX));
      FSelectionRect.Bottom = std::clamp(y - FOffsetY, 0, std::max(TreeClientHeight(), FRangeY));
      TRect r = NormalizeRect(FSelectionRect);
      int threshold = Mouse->DragThreshold();
      // Until the band outgrows the threshold the press still counts as a click, so a slight
      // movement of the hand selects nothing.
      if (!(old == FSelectionRect) && (r.Width() > threshold || r.Height() > threshold)) {
        if (FStates & tsClearPending) {
          SwitchStates(0, tsClearPending);
          DeselectAll();
        }
        SwitchStates(tsDrawSelecting, tsDrawSelPending);
        FocusColumn(FHeader->MainColumn());
        // The band's first step selects the rows it already covers: it starts
        // from a band that is not empty but meets no row (left of the tree),
        // since a band applied from an empty one would leave those rows out
        // for good.
        TRect none{-2, r.Top, -1, r.Top + 1};
        HandleRubberBand(none, FSelectionRect, (FDrawSelShift & ssCtrl) != 0);
        Invalidate();
      }
      return true;
    }
    if (MayAutoScroll())
      AutoScrollAt(x, y);
    if (IsWheelPanning())
      UpdatePanningCursor(x, y);
    if (FStates & tsDrawSelecting) {
      // While the timer scrolls, its steps move the band.
      if (FStates & tsScrolling)
        return true;
      TRect old = FSelectionRect;
      FSelectionRect.Right = std::clamp(x - FOffsetX, 0, std::max(TreeClientWidth(), FRangeX));
      FSelectionRect.Bottom = std::clamp(y - FOffsetY, 0, std::max(TreeClientHeight(), FRangeY));
      if (!(old == FSelectionRect)) {
        HandleRubberBand(old, FSelectionRect, (FDrawSelShift & ssCtrl) != 0);
        Invalidate();
      }
      return true;
    }
    HandleHotTrack(x, y);
    return false;
  }
  case WM_MOUSELEAVE:
    // Panning goes on with the mouse outside the window, so its scroll states and the timer must
    // survive the leave.
    if (IsWheelPanning())
      SwitchStates(0, tsHint);
    else {
      StopTimer(TimerIdAutoScroll);
      SwitchStates(0, tsHint | tsScrolling | tsScrollPending);
    }
    if (FHotNode) {
      PVNode old = FHotNode;
      DoHotChange(old, nullptr);
      FHotNode = nullptr;
      InvalidateNodeRow(old);
    }
    return false;
  case WM_SETCURSOR:
    // Only over the client area, and only while no cursor is set for the whole application: a wait
    // cursor must not be replaced by the tree's.
    if (reinterpret_cast<HWND>(msg.WParam) == Handle() && LOWORD(msg.LParam) == HTCLIENT &&
        Screen->Cursor() == crDefault) {
      TCursor cursor = (FOptions->PaintOptions() & toHotTrack) && FHotNode ? FHotCursor : Cursor();
      if (OnGetCursor)
        OnGetCursor(this, cursor);
      ::SetCursor(Screen->Cursors(cursor));
      msg.Result = 1;
      return true;
    }
    return false;
  case WM_DESTROY:
    StopWheelPanning();
    return false;
  default:
    return false;
  }
}
