// The Bible view's module tabs: the bar across the top of the view with a
// tab per module, the parallel tab and the list tab, the menu of the bar,
// the tab colours and the default module's underline.
#include <algorithm>

#include "commandbars/CbCommon.h"
#include "commandbars/CbItem.h"
#include "core/lang/LangTranslator.h"
#include "core/modules/Volume.h"
#include "core/settings/Globals.h"
#include "core/text/Utils.h"
#include "platform/gui/Bitmaps.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"
#include "platform/gui/Win.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxBars.h"
#include "themes/CbxItems.h"
#include "themes/CbxEditItems.h"
#include "themes/CbxLabelItem.h"
#include "themes/CbxPopups.h"
#include "themes/MyToolPalette.h"
#include "ui/bibleview/BibleView.h"
#include "ui/common/DrawnImages.h"
#include "ui/bibleview/ModuleTabs.h"

// Builds and runs the bar of tabs that chooses what a Bible view shows. Item 0 of the bar is the
// options drop-down; after it come the module tabs, then the parallel tab and the list tab, so
// loops over tabs start at 1. Each tab's Tag holds a pointer to a TTlbxTabData with its kind (1
// module, 2 parallel, 3 list), its module and its hint without the default mark. CreateTabBar must
// run before RebuildTabs, which fills the bar from FModules. Clicks go through TabClick to the
// page methods, while menu choices change the module or the bar first and then tell the owner
// through the On... events.
LEXARO_CLASS_IMPL(TTlbxTabData, TComponent) {}

namespace {

constexpr int TabGroup = 1;
// Cells count from 0, so the cell after the last colour has the number ModuleTabColorCount. It is
// a valid palette choice but not a valid colour index.
constexpr int NoColorCell = ModuleTabColorCount; // the palette's ninth cell
constexpr TColor TabMask = 0xFF00FF;

// The colour squares of the tabs and palettes; the ninth image is the empty
// cell that takes the colour away.
TCbImageList* MakeTabImages(TComponent* owner) {
  auto* list = new TCbImageList(owner, 12, 12);
  list->SetName("imgListTabs");
  AddDrawnImages(*list, NoColorCell + 1, TabMask, [](TBitmap& bitmap, int i) {
    TCanvas& c = *bitmap.Canvas();
    c.Brush()->SetColor(TabMask);
    c.FillRect(TRect(0, 0, 12, 12));
    c.Pen()->SetColor(clGray);
    c.Brush()->SetColor(i < NoColorCell ? ModuleTabColor(i) : clWhite);
    // The right and bottom edges are exclusive, so the square covers pixels 1 to 10 and leaves a
    // one-pixel rim in the mask colour.
    c.Rectangle(1, 1, 11, 11);
    if (i == NoColorCell) {
      c.MoveTo(2, 2);
      // A line stops short of its end point, so the stroke runs from pixel 2 to pixel 9 and stays
      // inside the grey frame.
      c.LineTo(10, 10);
    }
  });
  return list;
}

// Bold labels head a section of the menu and get a margin; plain ones name the palette placed
// right below them.
TCbxLabelItem* MenuLabel(TComponent* owner, const std::wstring& caption, bool bold) {
  auto* label = new TCbxLabelItem(owner);
  label->SetCaptionW(caption);
  if (bold) label->FontSettings()->SetBold(tsTrue);
  label->FontSettings()->SetColor(clActiveCaption);
  label->SetMargin(bold ? 5 : 0);
  return label;
}

// A palette of the nine colour cells in one row; a choice runs pick(cell).
TMyToolPalette* ColorPalette(TComponent* owner, TCustomImageList* images, std::function<void(int)> pick) {
  auto* palette = new TMyToolPalette(owner);
  palette->SetImages(images);
  // The cell number is also the image number, so the index handed to pick can be used directly as
  // a colour index, with NoColorCell for the empty cell.
  for (int i = 0; i <= NoColorCell; ++i) palette->AddItem("", nullptr, i);
  palette->SetMinColumnCount(1);
  palette->SetColCount(NoColorCell + 1);
  palette->SetRowCount(1);
  palette->OnItemClick = [pick = std::move(pick)](TObject*, const std::string&, TObject*, int index) { pick(index); };
  return palette;
}

} // namespace

// Held in a variable, so the way the menu is shown can be replaced while TabMenu still builds it.
// The point is in screen coordinates.
std::function<void(TCbxPopupMenu* menu, TPoint at)> TfmBibleView::PopupTabMenu = [](TCbxPopupMenu* menu, TPoint at) {
  menu->Popup(at.X, at.Y);
};

// The cast is unchecked: pass only items of the bar itself. Items inside the menus use Tag for
// plain numbers. A null item gives null, which callers rely on.
TTlbxTabData* TfmBibleView::TabData(const TCbCustomItem* item) {
  return item ? reinterpret_cast<TTlbxTabData*>(item->Tag()) : nullptr;
}

void TfmBibleView::CreateTabBar() {
  imgListTabs = MakeTabImages(this);
  cbxdc = new TCbxDock(this);
  cbxdc->SetName("cbxdc");
  cbxdc->SetPosition(dpTop);
  cbxdc->SetAllowDrag(false);
  cbxdc->SetParent(this);

  tlbxBibles = new TCbxToolbar(this);
  tlbxBibles->SetName("tlbxBibles");
  tlbxBibles->SetDockMode(dmCannotFloatOrChangeDocks);
  tlbxBibles->SetDragHandleStyle(dhNone);
  tlbxBibles->SetFullSize(true);
  tlbxBibles->SetShowHint(true);
  // A narrow view hides the last tabs first, not those in the middle.
  tlbxBibles->SetChevronPriorityForNewItems(cbcpLowest);
  tlbxBibles->SetImages(imgListTabs);
  // Added before any tab, which gives it index 0. RebuildTabs never deletes it, and the other
  // loops skip it by position. It is created under the lowest chevron priority like the tabs,
  // hence the calls to GiveOptionsPriority.
  cbitemTabContext = new TCbxSubmenuItem(tlbxBibles);
  cbitemTabContext->SetName("cbitemTabContext");
  cbitemTabContext->SetOptions(cbitemTabContext->Options() | cboDropdownArrow);
  cbitemTabContext->OnPopup = [this](TCbCustomItem*, bool) { cbitemTabContextPopup(); };
  tlbxBibles->Items()->Add(cbitemTabContext);
  tlbxBibles->SetCurrentDock(cbxdc);
  tlbxBibles->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) { SetActive(true); };
  tlbxBibles->OnMouseUp = [this](TObject*, TMouseButton button, TShiftState, int x, int y) {
    tlbxBiblesMouseUp(button, x, y);
  };
  tlbxBibles->OnResize = [this](TObject*) { tlbxBiblesResize(); };
}

void TfmBibleView::cbitemTabContextPopup() {
  // The menu is filled anew at each opening, so its captions, ticks and module title follow the
  // present state.
  cbitemTabContext->Clear();
  // Stays null when no tab is ticked; FillTabMenu then adds the general options alone.
  TCbCustomItem* ticked = nullptr;
  for (int i = 1; i < tlbxBibles->Items()->Count(); ++i)
    if (tlbxBibles->Items()->Items(i)->Checked()) ticked = tlbxBibles->Items()->Items(i);
  FillTabMenu(cbitemTabContext, ticked);
}

void TfmBibleView::tlbxBiblesMouseUp(TMouseButton button, int x, int y) {
  if (button == mbRight) TabMenu(x, y);
}

void TfmBibleView::tlbxBiblesResize() { GiveOptionsPriority(); }

// The options drop-down stays visible on a narrow bar.
void TfmBibleView::GiveOptionsPriority() {
  // The view may have no viewer for the item, in which case there is nothing to raise.
  if (TCbItemViewer* viewer = tlbxBibles->View()->Find(cbitemTabContext)) tlbxBibles->View()->GivePriority(viewer);
}

void TfmBibleView::RebuildTabs() {
  TCbRootItem* items = tlbxBibles->Items();
  tlbxBibles->BeginUpdate();
  // Removes from the end, so the indexes of the remaining items do not shift, and stops at the
  // options drop-down. The data goes first because its pointer is read from the item's Tag.
  while (items->Count() > 1) {
    TCbCustomItem* item = items->Items(items->Count() - 1);
    delete TabData(item);
    delete item;
  }
  auto addTab = [this, items](const std::wstring& caption, const std::wstring& hint, uint8_t kind, TVolume* module) {
    auto* item = new TCbxItem(tlbxBibles);
    auto* data = new TTlbxTabData(tlbxBibles);
    data->Module = module;
    data->Kind = kind;
    // Kept apart from the hint on show, so SetDefaultVolume can take the default mark away again
    // without composing the hint anew.
    data->PlainHint = hint;
    item->SetTag(reinterpret_cast<intptr_t>(data));
    item->SetCaptionW(caption);
    item->SetHintW(hint);
    item->SetGroupIndex(TabGroup);
    item->SetAutoCheck(true);
    item->SetDisplayMode(nbdmImageAndText);
    item->OnClick = [this, item](TObject*) { TabClick(item); };
    if (kind != 1) item->FontSettings()->SetBold(tsTrue);
    items->Add(item);
    return item;
  };
  for (size_t i = 0; i < FModules.size(); ++i) {
    TVolume* module = FModules[i];
    // An empty slot gets no tab, yet i still counts it for the hints.
    if (!module) continue;
    TCbxItem* item =
        addTab(EscapeAmpersands(module->ShortTitleW()), ModuleTabPlainHint(*module, static_cast<int>(i)), 1, module);
    // The caption takes the tab's colour when it has one.
    item->OnAdjustFont = [item](TCbCustomItem*, TCbItemViewer*, TFont* font, uint32_t) {
      const TTlbxTabData* data = TabData(item);
      if (!data || !data->Module) return;
      const TColor color = ModuleTabColor(data->Module->ColorIndex);
      if (color != clNone) font->SetColor(color);
    };
    if (module == FDefaultVolume) {
      item->FontSettings()->SetUnderline(tsTrue);
      item->SetHintW(ModuleTabHint(*module, static_cast<int>(i), true));
    }
    // Must follow addTab: the tab is found by searching the bar. The stored index is written back
    // unchanged; the call is there for the tab's image.
    SetModuleTabColor(module, module->ColorIndex);
  }
  const std::string parallel = LangMessage("rc_tab_volumes_parallel"), list = LangMessage("rc_tab_volumes_list");
  addTab(AnsiToWide(parallel), AnsiToWide(parallel + " (Alt+P)"), 2, nullptr);
  addTab(AnsiToWide(list), AnsiToWide(list + " (Alt+L)"), 3, nullptr);
  tlbxBibles->EndUpdate();
  // The view type is passed on as the tab kind, so vtSingle, vtParallel and vtVerseList have to
  // equal kinds 1, 2 and 3. This comes after EndUpdate because SelectTab asks the bar's view for
  // the tab's viewer.
  if (FViewType == vtSingle || FViewType == vtParallel || FViewType == vtVerseList)
    SelectTab(FActiveVolume, FViewType);
}

// Matches by pointer, not by title, so two modules with the same title stay distinct. Gives null
// when the module is null, has no tab, or the bar is not made yet.
TCbCustomItem* TfmBibleView::ModuleTab(const TVolume* module) const {
  if (!module || !tlbxBibles) return nullptr;
  for (int i = 1; i < tlbxBibles->Items()->Count(); ++i) {
    TCbCustomItem* item = tlbxBibles->Items()->Items(i);
    const TTlbxTabData* data = TabData(item);
    if (data && data->Kind == 1 && data->Module == module) return item;
  }
  return nullptr;
}

void TfmBibleView::TabClick(TCbCustomItem* item) {
  item->SetChecked(true);
  const TTlbxTabData* data = TabData(item);
  if (!data) return;
  // A click on the tab already on show must not load the page again or drop its search hits. For a
  // module tab the module has to match too, since every module tab shares the single view.
  const bool shown = (data->Kind == 1 && FViewType == vtSingle && data->Module == FActiveVolume) ||
                     (data->Kind == 2 && FViewType == vtParallel) || (data->Kind == 3 && FViewType == vtVerseList);
  if (!shown) {
    // Cleared before the reference is passed on, so the next page does not take over the hit
    // positions of the old one.
    FCurrentRef.HitStarts = {};
    FCurrentRef.HitEnds = {};
    if (data->Kind == 1) ShowModuleRef(FCurrentRef, data->Module, false);
    else if (data->Kind == 2) ShowParallelRef(FCurrentRef, FParallelList, false);
    else ShowVerseList();
  }
  GiveOptionsPriority();
}

// Only ticks the tab and asks for it to stay visible; it loads no page, so it suits callers whose
// page is already chosen. The module counts for kind 1 alone. The options drop-down gets its
// priority last, as in TabClick.
void TfmBibleView::SelectTab(TVolume* module, int kind) {
  if (!tlbxBibles) return;
  TCbToolbarView* view = tlbxBibles->View();
  for (int i = 1; i < tlbxBibles->Items()->Count(); ++i) {
    TCbCustomItem* item = tlbxBibles->Items()->Items(i);
    const TTlbxTabData* data = TabData(item);
    if (!data || data->Kind != kind || (kind == 1 && data->Module != module)) continue;
    item->SetChecked(true);
    if (TCbItemViewer* viewer = view->Find(item)) view->GivePriority(viewer);
    break;
  }
  GiveOptionsPriority();
}

void TfmBibleView::ClickModuleTab(size_t index) {
  // The index is 0-based over the module tabs and the drop-down takes item 0. With three modules,
  // index 0 clicks item 1; index 3 reaches item 4, the parallel tab, which the kind test below
  // refuses.
  const int i = static_cast<int>(index) + 1;
  if (i >= tlbxBibles->Items()->Count()) return;
  TCbCustomItem* item = tlbxBibles->Items()->Items(i);
  const TTlbxTabData* data = TabData(item);
  if (data && data->Kind == 1) item->Click();
}

void TfmBibleView::ClickKindTab(int kind) {
  for (int i = 1; i < tlbxBibles->Items()->Count(); ++i) {
    TCbCustomItem* item = tlbxBibles->Items()->Items(i);
    const TTlbxTabData* data = TabData(item);
    if (data && data->Kind == kind) {
      // Goes through the item's own Click, so the tab handler runs as it does for the mouse.
      item->Click();
      return;
    }
  }
}

void TfmBibleView::SetModuleTabColor(TVolume* module, int index) {
  auto* item = dynamic_cast<TCbxItem*>(ModuleTab(module));
  if (!item) return;
  // The index is stored as given, even when it names no colour: NoColorCell is kept in the module,
  // while the tab gets image -1, that is, no square. A module without a tab keeps its old index,
  // because the method has returned by then.
  module->ColorIndex = index;
  item->SetImageIndex(index >= 0 && index < ModuleTabColorCount ? index : -1);
  item->RedrawItem();
}

void TfmBibleView::UpdateModuleTabCaption(TVolume* module) {
  if (TCbCustomItem* item = ModuleTab(module)) item->SetCaptionW(EscapeAmpersands(module->ShortTitleW()));
}

void TfmBibleView::SetDefaultVolume(TVolume* module) {
  if (std::find(FModules.begin(), FModules.end(), module) == FModules.end()) return;
  // Set before the tab is looked up, so the default is remembered even without a tab and
  // RebuildTabs can underline it later.
  FDefaultVolume = module;
  auto* tab = dynamic_cast<TCbxItem*>(ModuleTab(module));
  if (!tab) return;
  for (int i = 1; i < tlbxBibles->Items()->Count(); ++i) {
    auto* item = dynamic_cast<TCbxItem*>(tlbxBibles->Items()->Items(i));
    // The old default is recognised by its underline, since FDefaultVolume already names the new
    // one. One tab at most is underlined, so the search ends at the first. Clearing comes before
    // setting, so choosing the same default again leaves it underlined.
    if (!item || item->FontSettings()->Underline() != tsTrue) continue;
    item->FontSettings()->SetUnderline(tsDefault);
    if (const TTlbxTabData* data = TabData(item)) item->SetHintW(data->PlainHint);
    break;
  }
  tab->FontSettings()->SetUnderline(tsTrue);
  tab->SetHintW(TabData(tab)->PlainHint + ModuleTabDefaultMark());
}

void TfmBibleView::TabMenu(int x, int y) {
  SetActive(true);
  TCbToolbarView* view = tlbxBibles->View();
  TCbItemViewer* viewer = view->ViewerFromPoint(TPoint(x, y));
  TCbCustomItem* tab = viewer ? viewer->Item() : nullptr;
  // A point over no item gives a null tab and so no menu.
  if (!TabData(tab)) return;
  // The previous popup is deleted only when the next is made, not right after it was shown, so it
  // still exists while a chosen item's handler runs.
  delete FTabPopup;
  FTabPopup = new TCbxPopupMenu(this);
  FillTabMenu(FTabPopup->Items(), tab);
  PopupTabMenu(FTabPopup, tlbxBibles->ClientToScreen(TPoint(x, y + 5)));
}

void TfmBibleView::FillTabMenu(TCbCustomItem* menu, TCbCustomItem* tab) {
  // The menu owns what is added to it. The same code fills both the popup of a right click and the
  // submenu of the options drop-down.
  TComponent* owner = menu;
  auto addItem = [menu, owner](const std::wstring& caption, std::function<void()> run) {
    auto* item = new TCbxItem(owner);
    item->SetCaptionW(caption);
    item->OnClick = [run = std::move(run)](TObject*) { run(); };
    menu->Add(item);
    return item;
  };
  const TTlbxTabData* data = TabData(tab);
  if (data && data->Kind == 1 && data->Module) {
    TVolume* module = data->Module;
    // The module's title as its tab shows it, whole and with its "&".
    const std::wstring caption = EscapeAmpersands(module->ShortTitleW());
    // Takes the caption by reference, so it may be used only while this block runs. The click
    // handlers capture the module pointer instead.
    const auto withTitle = [&caption](const char* key) { return FormatW(AnsiToWide(LangMessage(key)), {caption}); };
    menu->Add(MenuLabel(owner, withTitle("rc_tabvolume_mnu_optionsfor"), true));
    addItem(withTitle("rc_tabvolume_make_default"), [this, module] { MakeDefaultClick(module); });
    auto* rename = new TCbxEditItem(owner);
    rename->SetName("cbitemRenameTab");
    rename->SetEditCaption(LangMessage("rc_tabvolume_mnu_title"));
    // The title typed is kept whole in any script, as the module keeps it.
    rename->SetTextW(module->ShortTitleW());
    // The result of RenameTab decides whether the edit box accepts the text, so a blank title is
    // refused there as well.
    rename->OnAcceptTextW = [this, module](TObject*, std::wstring& text, bool& accept) {
      accept = RenameTab(module, text);
    };
    menu->Add(rename);
    TCbxItem* info = addItem(withTitle("rc_tabvolume_info"), [this, module] {
      if (OnVolumeInfo) OnVolumeInfo(this, module);
    });
    info->SetEnabled(module->HasInfo());
    menu->Add(MenuLabel(owner, AnsiToWide(LangMessage("rc_tabvolume_mnu_tabcolor")), false));
    // The palette gets imgListTabs directly, not the bar's images, so the squares show even when
    // the tab icons are switched off.
    TMyToolPalette* palette = ColorPalette(owner, imgListTabs, [this, module](int cell) { TabColorChange(module, cell); });
    palette->SetName("cbitemTabColors");
    menu->Add(palette);
    menu->Add(new TCbxSeparatorItem(owner));
  } else if (data && data->Kind == 2) {
    TCbxItem* select =
        addItem(AnsiToWide(LangMessage("rc_tabvolume_select_parallel_bible")), [this] { actParallelSelectExecute(); });
    select->SetImages(imgList16x16);
    select->SetImageIndex(18);
    menu->Add(new TCbxSeparatorItem(owner));
  }
  menu->Add(MenuLabel(owner, AnsiToWide(LangMessage("rc_tabvolume_mnu_generaloptions")), true));
  const char* options[] = {"rc_tabvolume_selbibles", "rc_tabvolume_multiline", "rc_tabvolume_useicons",
                           "rc_tabvolume_toolbar"};
  // The first option is a command with no state, so it is never ticked. The order must match the
  // captions above and the cases of TabOptionClick.
  const bool ticks[] = {false, FTabsMultiline, FTabIcons, FToolbarVisible};
  for (int tag = 1; tag <= 4; ++tag) {
    TCbxItem* item = addItem(AnsiToWide(LangMessage(options[tag - 1])), [this, tag] { TabOptionClick(tag); });
    // A plain number from 1 to 4, not a pointer to tab data; such an item must not be passed to
    // TabData.
    item->SetTag(tag);
    item->SetChecked(ticks[tag - 1]);
  }
  menu->Add(MenuLabel(owner, AnsiToWide(LangMessage("rc_tabvolume_mnu_tlbcolor")), false));
  TMyToolPalette* barColors = ColorPalette(owner, imgListTabs, [this](int cell) { TabBarColorChange(cell); });
  barColors->SetName("cbitemBarColors");
  menu->Add(barColors);
}

void TfmBibleView::MakeDefaultClick(TVolume* module) {
  SetDefaultVolume(module);
  if (OnSetDefaultVolume) OnSetDefaultVolume(this, module);
}

bool TfmBibleView::RenameTab(TVolume* module, const std::wstring& text) {
  // A tab with no caption names nothing: a blank title keeps the one there is.
  if (Trim(text).empty()) return false;
  // The text is stored as typed, since trimming serves only the test above. The title is set first
  // because the caption is read back from the module.
  module->SetShortTitleW(text);
  UpdateModuleTabCaption(module);
  if (OnVolumeRenamed) OnVolumeRenamed(this, module);
  return true;
}

void TfmBibleView::TabColorChange(TVolume* module, int cell) {
  SetModuleTabColor(module, cell);
  if (OnVolumeColor) OnVolumeColor(this, module, cell);
}

void TfmBibleView::TabBarColorChange(int cell) {
  if (cell < 0 || cell > NoColorCell) return;
  // The chosen colour is brought to the bar's own luminance, so the bar takes the hue of the cell
  // but not its exact shade. The empty cell resets the colour to clNone.
  FTabBarColor = cell == NoColorCell ? clNone : Utils::ColorWithLuminance(ModuleTabColor(cell), FTabBarLuminance);
  tlbxBibles->SetColor(FTabBarColor);
  // Reads the colour back from the toolbar rather than using FTabBarColor, so the dock follows
  // whatever the toolbar reports after clNone.
  cbxdc->SetColor(tlbxBibles->Color());
}

void TfmBibleView::TabOptionClick(int tag) {
  switch (tag) {
  case 1:
    if (OnReorderVolumes) OnReorderVolumes(this);
    break;
  case 2: FTabsMultiline = !FTabsMultiline; break;
  case 3: FTabIcons = !FTabIcons; break;
  case 4: FToolbarVisible = !FToolbarVisible; break;
  default: return;
  }
  ApplyTabOptions();
}

void TfmBibleView::ApplyTabOptions() {
  tlbxBibles->SetShrinkMode(FTabsMultiline ? cbsmWrap : cbsmChevron);
  // Without an image list the tabs show captions only. Their image indexes stay set, so switching
  // the icons on again needs no rebuild.
  tlbxBibles->SetImages(FTabIcons ? imgListTabs : nullptr);
  tlbxBible->SetVisible(FToolbarVisible);
  // The verse list has a toolbar of its own in the navigation bar's place.
  cbxdcLeft->SetVisible(FToolbarVisible && FViewType != vtVerseList);
  // With no colour chosen, the colours set by ApplyTabBarLook are left alone.
  if (FTabBarColor != clNone) {
    tlbxBibles->SetColor(FTabBarColor);
    cbxdc->SetColor(FTabBarColor);
  }
  Realign();
}

// Changes texts in place instead of rebuilding, so the ticks, colours and underline survive a
// change of language. Module captions are titles, not translated messages, so only their hints are
// renewed.
void TfmBibleView::RetranslateTabs() {
  int moduleIndex = 0;
  const std::string parallel = LangMessage("rc_tab_volumes_parallel"), list = LangMessage("rc_tab_volumes_list");
  for (int i = 1; i < tlbxBibles->Items()->Count(); ++i) {
    TCbCustomItem* item = tlbxBibles->Items()->Items(i);
    TTlbxTabData* data = TabData(item);
    if (!data) continue;
    if (data->Kind == 1 && data->Module) {
      data->PlainHint = ModuleTabPlainHint(*data->Module, moduleIndex);
      item->SetHintW(ModuleTabHint(*data->Module, moduleIndex, data->Module == FDefaultVolume));
      ++moduleIndex;
    } else if (data->Kind == 2 || data->Kind == 3) {
      const std::string& caption = data->Kind == 2 ? parallel : list;
      item->SetCaption(caption);
      data->PlainHint = AnsiToWide(caption + (data->Kind == 2 ? " (Alt+P)" : " (Alt+L)"));
      item->SetHintW(data->PlainHint);
    }
  }
  RefreshPage();
}

void TfmBibleView::ApplyTabBarLook(bool active) {
  if (!tlbxBibles) return;
  tlbxBibles->SetBorderStyle(active ? bsSingle : bsNone);
  // A chosen colour is used whether the view is active or not. With none chosen, an active bar
  // gets clNone and an inactive one the button face colour at luminance 223, so the border is not
  // the only sign of the active view.
  const TColor color = active || FTabBarColor != clNone ? FTabBarColor
                                                        : Utils::ColorWithLuminance(clBtnFace, 223);
  tlbxBibles->SetColor(color);
  cbxdc->SetColor(color);
}
