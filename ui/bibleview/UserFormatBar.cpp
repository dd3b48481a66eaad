// The formatting toolbar itself: the toggle, the five colour buttons with
// their drop-downs (None, the predefined and the last-used colours, another
// colour, clearing the list), bold and italic.
#include <string>

#include "commandbars/CbDock.h"
#include "commandbars/CbItem.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Dialogs.h"
#include "themes/CbxBars.h"
#include "themes/CbxDraw.h"
#include "themes/CbxItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxToolPalette.h"
#include "themes/MyToolPalette.h"
#include "ui/common/DrawnImages.h"
#include "ui/bibleview/UserFormat.h"

namespace {

// The buttons' pictures: the toggle, background, text colour, bold,
// italic, and the three underlines (a letter each; the colour strip below
// is drawn over it by the button).
enum TFormatImage { fiToggle, fiBackColor, fiForeColor, fiBold, fiItalic, fiUnderline, fiCount };

void DrawFormatImage(TCanvas& c, int image) {
  switch (image) {
  case fiToggle: // a marker pen
    c.FillRect(TRect(6, 1, 11, 9));
    c.FillRect(TRect(7, 9, 10, 12));
    break;
  case fiBackColor: // a letter on a marked field
    c.FrameRect(TRect(2, 1, 14, 11));
    c.FillRect(TRect(5, 3, 7, 10));
    c.FillRect(TRect(9, 3, 11, 10));
    c.FillRect(TRect(7, 3, 9, 5));
    c.FillRect(TRect(7, 6, 9, 7));
    break;
  case fiForeColor: // the letter A
    c.FillRect(TRect(4, 3, 6, 11));
    c.FillRect(TRect(10, 3, 12, 11));
    c.FillRect(TRect(6, 1, 10, 3));
    c.FillRect(TRect(6, 6, 10, 7));
    break;
  case fiBold: // a heavy B
    c.FillRect(TRect(4, 2, 7, 13));
    c.FillRect(TRect(7, 2, 11, 4));
    c.FillRect(TRect(7, 7, 12, 9));
    c.FillRect(TRect(7, 11, 12, 13));
    c.FillRect(TRect(10, 4, 12, 7));
    c.FillRect(TRect(11, 9, 13, 11));
    break;
  case fiItalic: // a slanted I
    for (int y = 2; y < 13; ++y) c.FillRect(TRect(9 - y / 3, y, 11 - y / 3, y + 1));
    c.FillRect(TRect(7, 2, 12, 3));
    c.FillRect(TRect(4, 12, 9, 13));
    break;
  default: // the letter U
    c.FillRect(TRect(4, 1, 6, 10));
    c.FillRect(TRect(10, 1, 12, 10));
    c.FillRect(TRect(5, 10, 11, 12));
  }
}

// The colour strip over the bottom of a colour button's picture, in the
// button's colour; an enabled button without a colour shows an empty frame.
void DrawFormatStrip(TCanvas& c, const TRect& image, TFormatButton button, TColor color) {
  const int bottom = image.Bottom;
  const int left = image.Left;
  const bool none = color == FormatDefaultColor;
  c.Brush()->SetColor(none ? clBlack : color);
  switch (button) {
  case fbBackColor:
  case fbForeColor: {
    const TRect strip(left, bottom - 4, image.Right, bottom);
    if (none) {
      FillRectHalftone(c.Handle(), strip, clBtnFace, clBtnShadow);
      c.Brush()->SetColor(clBtnShadow);
      c.FrameRect(strip);
    } else {
      c.FillRect(strip);
    }
    break;
  }
  case fbUnderline:
    c.FillRect(TRect(left, bottom - 2, image.Right, bottom));
    break;
  case fbUnderlineDashed:
    for (int i = 0; i < 3; ++i) c.FillRect(TRect(left + 6 * i, bottom - 2, left + 6 * i + 5, bottom));
    break;
  default:
    for (int i = 0; i < 5; ++i) c.FillRect(TRect(left + 1 + 3 * i, bottom - 2, left + 3 + 3 * i, bottom));
  }
}

} // namespace

void TUserFormatting::CreateBar(TComponent* owner, TActionList* actions, TCbDock* dock) {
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
  const char* const names[FormatButtonCount] = {"BackColor", "ForeColor", "Underline", "UnderlineDashed",
                                                "UnderlineDotted"};
  tlbxFmt = new TCbxToolbar(owner);
  tlbxFmt->SetName("tlbxFmt");
  tlbxFmt->SetText("Bible text formatting");
  tlbxFmt->SetShowHint(true);
  // Built item by item: a short bar hides its last items first.
  tlbxFmt->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxFmt->SetImages(MakeDrawnImages(tlbxFmt, "imgListFmt", fiCount, DrawFormatImage));
  tlbxFmt->BeginUpdate();
  // The image is the action's: its item takes the action's image again at
  // every change of the action (enabled on a page, checked by Ctrl+F).
  actFmtToggle->SetImageIndex(fiToggle);
  newItem(tlbxFmt->Items(), actFmtToggle)->SetImageIndex(fiToggle);
  const auto colorButton = [&](TFormatButton b) {
    const std::string name = names[b];
    auto* button = new TCbxSubmenuItem(owner);
    button->SetName("cmdFmt" + name);
    button->SetItemStyle(button->ItemStyle() | tsSplitButton);
    button->SetAction(actFmtColor[b]);
    button->OnPopup = [this, b](TCbCustomItem*, bool) { cmdFmtUnderlinePopup(b); };
    actFmtColor[b]->SetImageIndex(b == fbBackColor ? fiBackColor : b == fbForeColor ? fiForeColor : fiUnderline);
    button->SetImageIndex(actFmtColor[b]->ImageIndex());
    button->OnDrawImage = [this, b](TCbCustomItem* item, TCbItemViewer*, TCanvas* canvas, const TRect& r, TPoint offset,
                                    uint32_t) {
      if (!item->Enabled()) return;
      DrawFormatStrip(*canvas, TRect(r.Left + offset.X, r.Top + offset.Y, r.Right + offset.X, r.Bottom + offset.Y), b,
                      ButtonColor(b));
    };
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
    for (TCbxColorPalette* palette : {clrPal[b], clrPalUsed[b]})
      palette->OnChange = [this, b, palette](TObject*) { ApplyColor(b, palette->Color()); };
    actFmtColorOther[b] = newAction("actFmt" + name + "Other", "Other color...", [this, b](TObject*) { OtherColor(b); });
    newItem(button, actFmtColorOther[b]);
    actFmtColorClear[b] =
        newAction("actFmt" + name + "Clear", "Clear the last used colors", [this, b](TObject*) {
          ClearLastUsedColors(b);
        });
    newItem(button, actFmtColorClear[b]);
    SetPaletteColor(clrPal[b], ButtonColor(b));
    tlbxFmt->Items()->Add(button);
  };
  colorButton(fbBackColor);
  colorButton(fbForeColor);
  actFmtBold->SetImageIndex(fiBold);
  actFmtItalic->SetImageIndex(fiItalic);
  newItem(tlbxFmt->Items(), actFmtBold)->SetImageIndex(fiBold);
  newItem(tlbxFmt->Items(), actFmtItalic)->SetImageIndex(fiItalic);
  colorButton(fbUnderline);
  colorButton(fbUnderlineDashed);
  colorButton(fbUnderlineDotted);
  ShowUnderlineStyles(Utils::WindowsVersion());
  tlbxFmt->EndUpdate();
  tlbxFmt->SetDockRow(2);
  if (dock) tlbxFmt->SetCurrentDock(dock);
}

void TUserFormatting::ShowUnderlineStyles(int windowsVersion) {
  // Only the text display of Windows 2000 and XP draws these two lines. The
  // actions carry it: their buttons take the action's Visible again at every
  // change of the action (enabled or disabled with each page).
  const bool shown = windowsVersion == 10 || windowsVersion == 11;
  for (TFormatButton b : {fbUnderlineDashed, fbUnderlineDotted}) actFmtColor[b]->SetVisible(shown);
}

void TUserFormatting::SetPaletteColor(TCbxColorPalette* palette, TColor color) {
  const intptr_t saved = actFmtToggle->Tag();
  actFmtToggle->SetTag(1);
  palette->SetColor(color);
  actFmtToggle->SetTag(saved);
}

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
  TCbxCustomColorSet* old = clrPalUsed[button]->ColorSet();
  clrPalUsed[button]->SetColorSet(TMyColorSet::CreateFromList(clrPalUsed[button], list));
  delete old;
  SetPaletteColor(clrPalUsed[button], ButtonColor(button));
}

void TUserFormatting::OtherColor(TFormatButton button) {
  if (actFmtToggle->Tag() == 1) return;
  TColor color = clrPal[button]->Color();
  if (color == FormatDefaultColor || color == clNone) color = clBlack;
  if (!ChooseColor || !ChooseColor(color)) return;
  SetPaletteColor(clrPal[button], color);
  ApplyColor(button, color);
}
