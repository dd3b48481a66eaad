// The formatting toolbar itself: the toggle, the five colour buttons with
// their drop-downs (None, the predefined and the last-used colours, another
// colour, clearing the list), bold and italic.
#include <string>

#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "core/settings/Globals.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Dialogs.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxToolPalette.h"
#include "themes/MyToolPalette.h"
#include "ui/UserFormat.h"

// Builds the formatting toolbar and handles its colour drop-downs. The toggle, colour, bold,
// italic and "None" actions must exist beforehand, because they are attached to the items here. A
// colour picked in a palette or in the dialog ends in ApplyColor, while the last-used list is read
// again at each opening of a drop-down. The toggle action's Tag is shared state: 1 marks a palette
// colour being set by the program and not by the user.
void TUserFormatting::CreateBar(TComponent* owner, TActionList* actions, TCbDock* dock) {
  // The dialog opens on the colour passed in. Cancelling returns false and leaves that colour as
  // it was.
  ChooseColor = [owner](TColor& color) {
    TColorDialog dialog(owner);
    dialog.SetColor(color);
    if (!dialog.Execute()) return false;
    color = dialog.Color();
    return true;
  };
  const auto newAction = [&](const std::string& name, const std::string& caption, TNotifyEvent run) {
    auto* action = new TAction(owner);
    action->SetName(name);
    action->SetCaption(caption);
    action->SetActionList(actions);
    action->OnExecute = std::move(run);
    return action;
  };
  const auto newItem = [owner](TCbCustomItem* parent, TAction* action) {
    auto* item = new TCbxItem(owner);
    item->SetAction(action);
    parent->Add(item);
    return item;
  };
  const auto newLabel = [owner](TCbCustomItem* parent, const std::string& caption) {
    auto* label = new TCbxLabelItem(owner);
    label->SetCaption(caption);
    parent->Add(label);
    return label;
  };
  // Indexed by TFormatButton, so the order must match the enum. The names also form component
  // names: fbUnderline gives "cmdFmtUnderline", "clrPalUnderline" and "clrPalUnderlineUsed".
  const char* const names[FormatButtonCount] = {"BackColor", "ForeColor", "Underline", "UnderlineDashed",
                                                "UnderlineDotted"};
  tlbxFmt = new TCbxToolbar(owner);
  tlbxFmt->SetName("tlbxFmt");
  tlbxFmt->SetText("Bible text formatting");
  tlbxFmt->SetShowHint(true);
  tlbxFmt->BeginUpdate();
  newItem(tlbxFmt->Items(), actFmtToggle);
  const auto colorButton = [&](TFormatButton b) {
    const std::string name = names[b];
    auto* button = new TCbxSubmenuItem(owner);
    button->SetName("cmdFmt" + name);
    // A split button runs its action on the main part and opens the drop-down from the arrow.
    button->SetItemStyle(button->ItemStyle() | tsSplitButton);
    button->SetAction(actFmtColor[b]);
    button->OnPopup = [this, b](TCbCustomItem*, bool) { cmdFmtUnderlinePopup(b); };
    cmdFmtColor[b] = button;
    // "None": the background and the text colour each; one for every underline.
    TAction* none = b == fbBackColor ? actFmtBackColorNone : b == fbForeColor ? actFmtForeColorNone : actFmtUnderlineNone;
    newItem(button, none);
    newLabel(button, "Predefined colors");
    clrPal[b] = new TCbxColorPalette(owner);
    clrPal[b]->SetName("clrPal" + name);
    // The background takes the program's light colours, the others the standard set.
    if (b == fbBackColor) clrPal[b]->SetColorSet(new TMyColorSet(clrPal[b]));
    button->Add(clrPal[b]);
    lblUsed[b] = newLabel(button, "Last used colors");
    clrPalUsed[b] = new TCbxColorPalette(owner);
    clrPalUsed[b]->SetName("clrPal" + name + "Used");
    button->Add(clrPalUsed[b]);
    // Both palettes report to the same handler; the pointer is captured by value because the loop
    // variable does not outlive the loop.
    for (TCbxColorPalette* palette : {clrPal[b], clrPalUsed[b]})
      palette->OnChange = [this, b, palette](TObject*) { ApplyColor(b, palette->Color()); };
    actFmtColorOther[b] = newAction("actFmt" + name + "Other", "Other color...", [this, b](TObject*) { OtherColor(b); });
    newItem(button, actFmtColorOther[b]);
    actFmtColorClear[b] =
        newAction("actFmt" + name + "Clear", "Clear the last used colors", [this, b](TObject*) {
          ClearLastUsedColors(b);
        });
    newItem(button, actFmtColorClear[b]);
    // OnChange is already attached, so the first colour goes through SetPaletteColor, which marks
    // it as the program's own.
    SetPaletteColor(clrPal[b], ButtonColor(b));
    tlbxFmt->Items()->Add(button);
  };
  // The order of these calls is the order on the bar, with bold and italic between the text colour
  // and the underlines.
  colorButton(fbBackColor);
  colorButton(fbForeColor);
  newItem(tlbxFmt->Items(), actFmtBold);
  newItem(tlbxFmt->Items(), actFmtItalic);
  colorButton(fbUnderline);
  colorButton(fbUnderlineDashed);
  colorButton(fbUnderlineDotted);
  tlbxFmt->EndUpdate();
  tlbxFmt->SetDockRow(2);
  if (dock) tlbxFmt->SetCurrentDock(dock);
}

// Puts back the former Tag instead of 0, so a call made while the mark is already 1 leaves it at 1
// for the outer caller.
void TUserFormatting::SetPaletteColor(TCbxColorPalette* palette, TColor color) {
  const intptr_t saved = actFmtToggle->Tag();
  actFmtToggle->SetTag(1);
  palette->SetColor(color);
  actFmtToggle->SetTag(saved);
}

// Joins the colours into a comma-separated list, such as "255,65280", for the palette to read.
// With no colours, the label, the palette and the clear command are hidden together.
void TUserFormatting::cmdFmtUnderlinePopup(TFormatButton button) {
  std::string list;
  try {
    for (TColor color : LastUsedColors(button)) list += (list.empty() ? "" : ",") + std::to_string(color);
  } catch (const std::exception&) {
    // No store to read the list from: no last-used colours to offer.
  }
  const bool any = !list.empty();
  lblUsed[button]->SetVisible(any);
  clrPalUsed[button]->SetVisible(any);
  actFmtColorClear[button]->SetVisible(any);
  // The old set is deleted only after the palette has its new one; otherwise the palette would
  // briefly point to freed memory. Without the delete, each opening would leave another set
  // behind.
  TCbxCustomColorSet* old = clrPalUsed[button]->ColorSet();
  clrPalUsed[button]->SetColorSet(TMyColorSet::CreateFromList(clrPalUsed[button], list));
  delete old;
  SetPaletteColor(clrPalUsed[button], ButtonColor(button));
}

void TUserFormatting::OtherColor(TFormatButton button) {
  if (actFmtToggle->Tag() == 1) return;
  TColor color = clrPal[button]->Color();
  // The dialog needs a real colour to start from, and neither of these two markers is one.
  if (color == FormatDefaultColor || color == clNone) color = clBlack;
  if (!ChooseColor || !ChooseColor(color)) return;
  // The palette is updated under the mark first, then the colour is applied once by the direct
  // call.
  SetPaletteColor(clrPal[button], color);
  ApplyColor(button, color);
}
