/*
 * Builds the toolbar, its edit box and the pop-up list, and turns typed text into a verse that the
 * host shows. Key releases drive it: txtRefKeyUp refills FSuggestions and the list together, row
 * for row, so a row number is also an index into the vector. The arrow keys and the mouse put the
 * chosen verse into the edit box's Tag, and Enter hands it to the host. A click on a row ends in
 * that same Enter path. When the pop-up's height or place must change, it is closed and shown
 * again, and the focus goes back to the edit box.
 */
#include "ui/navigation/RefBox.h"

#include <algorithm>

#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "commandbars/CbToolbar.h"
#include "core/modules/Volume.h"
#include "core/settings/Versification.h"
#include "platform/gui/Forms.h"
#include "platform/gui/StdCtrls.h"
#include "platform/gui/Win.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "ui/common/PopupForm.h"

LEXARO_CLASS_IMPL(TVerseRefBox, TComponent) {}

namespace {
constexpr int MaxPopupRows = 15;
constexpr int RefItemHeight = 13;
} // namespace

// The count is held between 0 and 15 before it is multiplied, and 2 pixels are added. With
// 13-pixel rows, 20 suggestions give 15 * 13 + 2 = 197, 3 give 41 and none gives 2.
int VerseRefPopupHeight(int count, int itemHeight) { return std::min(MaxPopupRows, std::max(0, count)) * itemHeight + 2; }

TVerseRefBox::TVerseRefBox(TCustomForm* form, IVerseRefHost& host, TCbDock* dock)
    : TComponent(form), FForm(form), FHost(host) {
  tlbxVerseRef = new TCbxToolbar(form);
  tlbxVerseRef->SetName("tlbxVerseRef");
  tlbxVerseRef->SetText("Verse reference");
  // Built item by item: a short bar hides its last items first, not "Verse:".
  tlbxVerseRef->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxVerseRef->BeginUpdate();
  // Drawn by the theme on the bar's own ground (plain, tinted or striped), as
  // a window of its own would not be.
  tlbxLblVerse = new TCbxLabelItem(form);
  tlbxLblVerse->SetName("tlbxLblVerse");
  tlbxLblVerse->SetCaption("Verse: ");
  tlbxVerseRef->Items()->Add(tlbxLblVerse);
  txtRef = new TEdit(form);
  txtRef->SetName("txtRef");
  txtRef->SetWidth(160);
  tlbxVerseRef->Items()->Add(new TCbControlItem(form, txtRef));
  txtRef->SetParent(tlbxVerseRef);
  cmdGo2Verse = new TCbxItem(form);
  cmdGo2Verse->SetName("cmdGo2Verse");
  cmdGo2Verse->SetCaption("Go");
  tlbxVerseRef->Items()->Add(cmdGo2Verse);
  tlbxVerseRef->EndUpdate();
  tlbxVerseRef->SetDockRow(1);
  tlbxVerseRef->SetDockPos(0);
  if (dock) tlbxVerseRef->SetCurrentDock(dock);

  txtRef->OnEnter = [this](TObject* s) { txtRefEnter(s); };
  txtRef->OnExit = [this](TObject* s) { txtRefExit(s); };
  txtRef->OnKeyDown = [this](TObject* s, WORD& k, TShiftState sh) { txtRefKeyDown(s, k, sh); };
  txtRef->OnKeyPress = [this](TObject* s, char& k) { txtRefKeyPress(s, k); };
  txtRef->OnKeyUp = [this](TObject* s, WORD& k, TShiftState sh) { txtRefKeyUp(s, k, sh); };
  txtRef->OnMouseUp = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) { txtRefMouseUp(s, b, sh, x, y); };
  tlbxVerseRef->OnMove = [this](TObject* s) { tlbxVerseRefMove(s); };
  tlbxVerseRef->OnClose = [this](TObject* s) { tlbxVerseRefMove(s); };

  Popup = new TPopupForm(form);
  Popup->SetName("frmVerseRefPopup");
  lstVerseRef = new TListBox(Popup);
  lstVerseRef->SetName("lstVerseRef");
  lstVerseRef->Font()->SetName("MS Sans Serif");
  lstVerseRef->Font()->SetSize(8);
  lstVerseRef->SetItemHeight(RefItemHeight);
  // Drawn by the program, as its other lists are: the system's own rows
  // start their text a pixel off the pop-up's frame.
  lstVerseRef->SetStyle(lbOwnerDrawFixed);
  // The pop-up draws the frame; its rows fill the rest exactly.
  lstVerseRef->SetBorderStyle(bsNone);
  lstVerseRef->SetAlign(alClient);
  lstVerseRef->SetParent(Popup);
  lstVerseRef->OnMouseDown = [this](TObject* s, TMouseButton b, TShiftState sh, int x, int y) {
    lstVerseRefMouseDown(s, b, sh, x, y);
  };
  lstVerseRef->OnMouseMove = [this](TObject* s, TShiftState sh, int x, int y) { lstVerseRefMouseMove(s, sh, x, y); };
}

TVerseRefBox::~TVerseRefBox() = default;

// The choice lives in the edit box's Tag, not in a field of this class, so whatever sets that Tag
// changes the verse Enter goes to.
int TVerseRefBox::ChosenVerse() const { return static_cast<int>(txtRef->Tag()); }
void TVerseRefBox::SetChosen(int verse) { txtRef->SetTag(verse); }

void TVerseRefBox::KeepFocus() {
  if (txtRef->CanFocus()) txtRef->SetFocus();
}

void TVerseRefBox::Focus() {
  KeepFocus();
  txtRef->SelectAll();
}

// Replaces whatever the box holds, a typed reference included. The text is kept as well, because
// txtRefEnter compares with it and txtRefExit puts it back.
void TVerseRefBox::SetPlaceholder(const std::string& text) {
  FPlaceholder = text;
  txtRef->SetText(text);
  // Drawn as a box left empty is, not as a typed reference.
  if (!txtRef->Focused()) txtRef->Font()->SetColor(clHighlight);
}

void TVerseRefBox::txtRefEnter(TObject*) {
  txtRef->Font()->SetColor(clWindowText);
  if (txtRef->Text() == FPlaceholder) txtRef->SetText({});
}

void TVerseRefBox::txtRefExit(TObject*) {
  txtRef->Font()->SetColor(clHighlight);
  if (txtRef->Text().empty()) txtRef->SetText(FPlaceholder);
  // A move into the list still belongs to choosing a row, so the pop-up closes only when the focus
  // has gone to some other control.
  TWinControl* now = FForm->ActiveControl();
  if (now != txtRef && now != lstVerseRef) Popup->ClosePopup();
}

void TVerseRefBox::txtRefMouseUp(TObject*, TMouseButton, TShiftState, int, int) { txtRef->SelectAll(); }

void TVerseRefBox::txtRefKeyPress(TObject*, char& key) {
  if (key == '\r') key = 0;
}

// With no row highlighted the index is -1: Down then gives min(count - 1, 0), the first row, and
// Up changes nothing. At either end the highlight stays where it is.
void TVerseRefBox::txtRefKeyDown(TObject*, WORD& key, TShiftState) {
  const int count = lstVerseRef->Items()->Count();
  const int index = lstVerseRef->ItemIndex();
  if (key == VK_UP) {
    if (index > 0) {
      lstVerseRef->SetItemIndex(index - 1);
      SetChosen(FSuggestions[static_cast<size_t>(index - 1)]);
    }
    key = 0;
  } else if (key == VK_DOWN) {
    if (count > 0) {
      key = 0;
      const int next = std::min(count - 1, index + 1);
      lstVerseRef->SetItemIndex(next);
      SetChosen(FSuggestions[static_cast<size_t>(next)]);
    }
  } else if (key == VK_ESCAPE) {
    Popup->ClosePopup();
    key = 0;
  }
}

void TVerseRefBox::ShowUnderBox(int height) {
  const TPoint corner = txtRef->ClientToScreen(TPoint{0, 0});
  // Mind the argument order: the height stands between the left edge and the width, and the top
  // edge comes last.
  Popup->ShowPopup(FForm, corner.X, height, txtRef->Width(), corner.Y + txtRef->Height());
  KeepFocus();
}

void TVerseRefBox::txtRefKeyUp(TObject*, WORD& key, TShiftState) {
  // These keys leave the text as it is. Searching again on their release would refill the list and
  // reset the choice txtRefKeyDown has just made.
  if (key == VK_UP || key == VK_DOWN || key == VK_ESCAPE || key == VK_TAB || (key >= VK_F1 && key <= VK_F24)) return;
  if (key == VK_RETURN) {
    const int count = lstVerseRef->Items()->Count();
    if (count == 0) {
      // A text that names no verse stays, marked: the reader sees that it
      // led nowhere, and what is typed next replaces it. The empty pop-up
      // goes, so that a click elsewhere takes the keys.
      Popup->ClosePopup();
      txtRef->SelectAll();
      return;
    }
    // No highlighted row reads as -1 and becomes row 0, so Enter straight after typing takes the
    // first suggestion.
    const int index = std::max(0, lstVerseRef->ItemIndex());
    txtRef->SetText(lstVerseRef->Items()->Strings(index));
    Popup->ClosePopup();
    if (FSuggestions.empty()) return;
    if (ChosenVerse() == 0) SetChosen(FSuggestions.front());
    FHost.ShowVerseFromRefBox(ChosenVerse());
    key = 0;
    txtRef->SelectAll();
    FHost.FocusActiveViewText();
    return;
  }
  const std::string text = txtRef->Text();
  if (text.empty()) {
    Popup->ClosePopup();
    return;
  }
  FSuggestions.clear();
  // Without a module the vector stays empty, and the pop-up comes down to its bare frame, 2 pixels
  // high.
  if (TVolume* module = FHost.VerseRefModule()) TVolume::FindReferences(text, *module, FSuggestions);
  const int itemHeight = lstVerseRef->ItemHeight();
  if (!Popup->Visible()) {
    // ShowUnderBox gives the focus back to the edit box at once, so the pop-up must not take
    // losing it as a reason to close.
    Popup->CloseOnDeactivate = false;
    ShowUnderBox(VerseRefPopupHeight(static_cast<int>(FSuggestions.size()), itemHeight));
  }
  // The old choice belonged to the old list; 0 makes Enter fall back to the first new suggestion.
  SetChosen(0);
  lstVerseRef->Items()->Clear();
  // A text that stops matching shrinks the drop-down to its frame like one
  // that never matched: left at the last list's height it stood empty over
  // the bars below.
  for (int verse : FSuggestions) lstVerseRef->Items()->Add(GlobalUtils::FormatVerseRef(verse, bnLong, 0));
  const int wanted = VerseRefPopupHeight(static_cast<int>(FSuggestions.size()), itemHeight);
  // Going from 3 to 5 rows reopens the pop-up, 41 to 67 pixels; going from 20 to 18 does not, as
  // both are cut to 15 rows.
  if (Popup->Height() != wanted) {
    Popup->ClosePopup();
    Popup->CloseOnDeactivate = false;
    ShowUnderBox(wanted);
  }
}

void TVerseRefBox::lstVerseRefMouseMove(TObject*, TShiftState, int x, int y) {
  const int index = lstVerseRef->ItemAtPos(TPoint{x, y}, true);
  // Off the rows the index is negative, and the last highlighted row keeps its highlight.
  if (index >= 0) lstVerseRef->SetItemIndex(index);
}

void TVerseRefBox::lstVerseRefMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbLeft) return;
  const int index = lstVerseRef->ItemIndex();
  if (index < 0 || static_cast<size_t>(index) >= FSuggestions.size()) {
    Popup->ClosePopup();
    return;
  }
  txtRef->SetText(lstVerseRef->Items()->Strings(index));
  ReleaseCapture();
  KeepFocus();
  // Must be set before the call below: with a 0 in the Tag, the Enter path would take the first
  // suggestion instead of the clicked one.
  SetChosen(FSuggestions[static_cast<size_t>(index)]);
  WORD enter = VK_RETURN;
  txtRefKeyUp(txtRef, enter, {});
}

void TVerseRefBox::tlbxVerseRefMove(TObject*) { Popup->ClosePopup(); }

void TVerseRefBox::WMMove() {
  if (!Popup->Visible()) return;
  // The place is worked out only when the pop-up is shown, hence the closing and reopening. The
  // rows and the choice are left alone, so nothing is searched again.
  Popup->ClosePopup();
  Popup->CloseOnDeactivate = false;
  ShowUnderBox(VerseRefPopupHeight(lstVerseRef->Items()->Count(), lstVerseRef->ItemHeight()));
}
