#include "ui/mainwindow/AppToolbar.h"

#include <string>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "platform/gui/Actions.h"
#include "platform/gui/Graphics.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "ui/common/DrawnImages.h"
#include "ui/mainwindow/LookAndFeel.h"
#include "ui/mainwindow/MainForm.h"

namespace {

// Bible tree, quick search, main Bible view, notes, layout, theme.
void DrawAppImage(TCanvas& c, int image) {
  switch (image) {
  case 0: // a tree of three levels
    c.FillRect(TRect(1, 1, 7, 4));
    c.FillRect(TRect(3, 4, 4, 13));
    c.FillRect(TRect(4, 7, 8, 8));
    c.FillRect(TRect(8, 6, 14, 9));
    c.FillRect(TRect(4, 12, 8, 13));
    c.FillRect(TRect(8, 11, 14, 14));
    break;
  case 1: // a lens
    c.FrameRect(TRect(1, 1, 10, 10));
    c.FrameRect(TRect(2, 2, 9, 9));
    for (int i = 9; i < 14; ++i) c.FillRect(TRect(i, i, i + 2, i + 2));
    break;
  case 2: // an open book
    c.FrameRect(TRect(1, 3, 8, 14));
    c.FrameRect(TRect(8, 3, 15, 14));
    for (int y : {6, 9}) {
      c.FillRect(TRect(3, y, 6, y + 1));
      c.FillRect(TRect(10, y, 13, y + 1));
    }
    break;
  case 3: // a note with its lines
    c.Brush()->SetColor(RGB(255, 236, 140));
    c.FillRect(TRect(2, 1, 14, 15));
    c.Brush()->SetColor(DrawnImageInk);
    c.FrameRect(TRect(2, 1, 14, 15));
    for (int y : {4, 7, 10}) c.FillRect(TRect(4, y, 12, y + 1));
    break;
  case 4: // panes of a window
    c.FrameRect(TRect(1, 2, 15, 14));
    c.FillRect(TRect(1, 2, 15, 4));
    c.FillRect(TRect(5, 4, 6, 14));
    c.FillRect(TRect(6, 9, 15, 10));
    break;
  default: // a palette of colours
    c.Brush()->SetColor(RGB(200, 40, 40));
    c.FillRect(TRect(2, 2, 8, 8));
    c.Brush()->SetColor(RGB(40, 150, 40));
    c.FillRect(TRect(8, 2, 14, 8));
    c.Brush()->SetColor(RGB(40, 80, 200));
    c.FillRect(TRect(2, 8, 8, 14));
    c.Brush()->SetColor(RGB(230, 190, 40));
    c.FillRect(TRect(8, 8, 14, 14));
  }
}

} // namespace

TCbxToolbar* CreateAppToolbar(TMainReaderForm& form) {
  auto* bar = new TCbxToolbar(&form);
  bar->SetName("tlbxApp");
  bar->SetText("Application");
  bar->SetShowHint(true);
  // Built item by item: a short bar hides its last items first.
  bar->SetChevronPriorityForNewItems(cbcpLowest);
  bar->SetImages(MakeDrawnImages(bar, "imgListApp", 6, DrawAppImage));
  bar->BeginUpdate();
  int image = 0;
  for (TAction* action : {form.cmdViewBibleTree, form.cmdViewSearch, form.cmdViewMainBibleView, form.cmdViewNotes}) {
    // Picture and hint belong to the command: a change of the command (its
    // tick as the pane comes and goes) hands all of its properties to the
    // button again.
    action->SetImageIndex(image++);
    // The tool tip is the caption without its accelerator mark; the bar
    // adds the key after the caption's tab itself. The status line's long
    // part names the key too.
    const std::string caption = action->Caption();
    const size_t tab = caption.find('\t');
    const std::string name = StripAccelChars(caption.substr(0, tab));
    action->SetHint(tab == std::string::npos ? name : name + "|" + name + " (" + caption.substr(tab + 1) + ")");
    auto* item = new TCbxItem(&form);
    item->SetName("tlbxApp_" + action->Name());
    item->SetAction(action);
    bar->Items()->Add(item);
  }
  bar->Items()->Add(new TCbxSeparatorItem(&form));
  const auto menu = [&](const char* name, const char* caption, TCbCustomItem* linked) {
    auto* item = new TCbxSubmenuItem(&form);
    item->SetName(name);
    item->SetCaption(caption);
    item->SetImageIndex(image++);
    item->SetDisplayMode(nbdmImageAndText);
    item->SetOptions(item->Options() | cboDropdownArrow);
    item->SetLinkSubitems(linked);
    bar->Items()->Add(item);
  };
  menu("cmdLayout", "Layout", form.mnuLayout);
  menu("cmdLookAndFeel", "Theme", form.LookAndFeel ? form.LookAndFeel->cmdLF : nullptr);
  bar->EndUpdate();
  bar->SetDockRow(1);
  bar->SetDockPos(0);
  bar->SetCurrentDock(form.dckTop);
  return bar;
}
