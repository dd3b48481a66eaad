// Menu item trees, shortcut search, and the pop-up menu over the system's
// HMENU and TrackPopupMenuEx.
#include "platform/gui/Menus.h"

#include <algorithm>
#include <unordered_map>

#include "platform/gui/Forms.h"
#include "platform/gui/ImageLists.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/ThemeServices.h"
#include "platform/gui/UtilityWindow.h"
#include "platform/gui/Win.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Unicode.h"

const TEnumInfo TPopupAlignmentInfo{"TPopupAlignment", {"paLeft", "paRight", "paCenter"}};
const TEnumInfo TTrackButtonInfo{"TTrackButton", {"tbRightButton", "tbLeftButton"}};
const TEnumInfo TMenuBreakInfo{"TMenuBreak", {"mbNone", "mbBreak", "mbBarBreak"}};
const TEnumInfo TMenuAutoFlagInfo{"TMenuAutoFlag", {"maAutomatic", "maManual", "maParent"}};

namespace {

// Command numbers are 16 bits wide in WM_COMMAND; 0 is never handed out, so
// a message without a number finds nothing.
std::unordered_map<uint16_t, TMenuItem*>& CommandMap() {
  static std::unordered_map<uint16_t, TMenuItem*> map;
  return map;
}

uint16_t AllocateCommand(TMenuItem* item) {
  static uint16_t next = 0;
  auto& map = CommandMap();
  if (map.size() >= 0xFFFE) throw EMenuError("Too many menu items");
  do {
    next = next == 0xFFFF ? 1 : static_cast<uint16_t>(next + 1);
  } while (map.count(next));
  map[next] = item;
  return next;
}

// What the utility window needs to know while a pop-up menu is tracked: the
// submenu handles and the commands of the items they stand for (an item may
// be freed while its menu is open), so that an opening submenu can be
// clicked and rebuilt.
struct TTrackedMenu {
  std::unordered_map<HMENU, uint16_t> Submenus;
};
TTrackedMenu* TrackedMenu = nullptr;

std::wstring MenuText(const TMenuItem& item, const std::wstring& caption) {
  std::wstring text = caption;
  if (item.ShortCut() != 0) {
    std::string keys = ShortCutToText(item.ShortCut());
    if (!keys.empty()) text += L'\t' + AnsiToWide(keys);
  }
  return text;
}

void FillMenu(HMENU menu, const TMenuItem& parent, TTrackedMenu& tracked);
void ClearMenu(HMENU menu, TTrackedMenu& tracked);

const UINT BreakFlags[] = {0, MFT_MENUBREAK, MFT_MENUBARBREAK};

// The system draws a menu's text in the menu font alone, and a complex
// script (Hebrew) the font has no glyphs for shows as boxes: such a menu is
// drawn by the program, in a face that has them.
bool NeedsOtherFace(const TMenuItem& parent, const std::vector<std::wstring>& captions) {
  const std::string face = Screen->MenuFont()->Name();
  for (int i = 0; i < parent.Count(); ++i)
    if (parent.Items(i)->Visible() && !parent.Items(i)->IsLine() &&
        !SameText(FaceForText(face, false, captions[static_cast<size_t>(i)]), face))
      return true;
  return false;
}

void AppendItem(HMENU menu, TMenuItem& item, const std::wstring& caption, bool ownerDraw, TTrackedMenu& tracked) {
  if (!item.Visible()) return;
  MENUITEMINFOW mii{};
  mii.cbSize = sizeof(mii);
  mii.fMask = MIIM_FTYPE;
  mii.fType = BreakFlags[item.Break()];
  if (item.IsLine()) {
    mii.fType |= MFT_SEPARATOR;
    InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &mii);
    return;
  }
  // An owner-drawn entry carries its item's command as its data: the
  // measure and draw messages find the item by it. It keeps its text as
  // well, for whoever reads the menu, without the accelerator marks: the
  // system would run the first item of a key itself, where WM_MENUCHAR
  // chooses among several.
  std::wstring text = MenuText(item, caption);
  if (ownerDraw)
    for (size_t i = 0; i < text.size(); ++i)
      if (text[i] == L'&') {
        if (i + 1 < text.size() && text[i + 1] == L'&') ++i; // "&&" stands for itself
        else text.erase(i--, 1);
      }
  mii.fMask |= MIIM_STRING | MIIM_ID | MIIM_STATE | MIIM_DATA;
  if (ownerDraw) mii.fType |= MFT_OWNERDRAW;
  mii.dwTypeData = text.data();
  mii.wID = item.Command();
  mii.dwItemData = item.Command();
  mii.fState = (item.Checked() ? MFS_CHECKED : 0) | (item.Enabled() ? 0 : MFS_GRAYED) |
               (item.Default() ? MFS_DEFAULT : 0);
  if (item.Count() > 0) {
    HMENU sub = CreatePopupMenu();
    if (!sub) return;
    tracked.Submenus[sub] = item.Command();
    FillMenu(sub, item, tracked);
    mii.fMask |= MIIM_SUBMENU;
    mii.hSubMenu = sub;
  }
  if (!InsertMenuItemW(menu, static_cast<UINT>(GetMenuItemCount(menu)), TRUE, &mii) && mii.hSubMenu) {
    ClearMenu(mii.hSubMenu, tracked);
    tracked.Submenus.erase(mii.hSubMenu);
    DestroyMenu(mii.hSubMenu);
  }
}

// The captions as the menu shows them (automatic accelerators added).
std::vector<std::wstring> ShownCaptions(const TMenuItem& parent) {
  std::vector<std::wstring> captions;
  for (int i = 0; i < parent.Count(); ++i) captions.push_back(parent.Items(i)->CaptionW());
  if (parent.IsAutoHotkeys()) return AutoHotkeyCaptions(captions);
  return captions;
}

void FillMenu(HMENU menu, const TMenuItem& parent, TTrackedMenu& tracked) {
  std::vector<std::wstring> captions = ShownCaptions(parent);
  const TMenu* owner = parent.GetParentMenu();
  // The system's menu shows no pictures: a menu with images paints its own.
  const bool ownerDraw = (owner && (owner->OwnerDraw() || owner->Images())) || NeedsOtherFace(parent, captions);
  for (int i = 0; i < parent.Count(); ++i)
    AppendItem(menu, *parent.Items(i), captions[static_cast<size_t>(i)], ownerDraw, tracked);
}

// The shown caption of one item.
std::wstring ShownCaption(const TMenuItem& item) {
  const TMenuItem* parent = item.Parent();
  if (!parent) return item.CaptionW();
  return ShownCaptions(*parent)[static_cast<size_t>(parent->IndexOf(&item))];
}

// WM_MEASUREITEM and WM_DRAWITEM of an owner-drawn menu entry.
void MeasureMenuItem(MEASUREITEMSTRUCT& mis) {
  TMenuItem* item = TMenuItem::FindByCommand(static_cast<uint16_t>(mis.itemData));
  if (!item) return;
  TCanvas canvas;
  HDC dc = GetDC(nullptr);
  canvas.SetHandle(dc);
  canvas.Font()->Assign(*Screen->MenuFont());
  int width = 0, height = 0;
  try {
    item->MeasureItem(&canvas, width, height);
  } catch (...) {
    canvas.SetHandle(nullptr);
    ReleaseDC(nullptr, dc);
    throw;
  }
  canvas.SetHandle(nullptr);
  ReleaseDC(nullptr, dc);
  mis.itemWidth = static_cast<UINT>(std::max(width, 0));
  mis.itemHeight = static_cast<UINT>(std::max(height, 0));
}

void DrawMenuItem(const DRAWITEMSTRUCT& dis) {
  TMenuItem* item = TMenuItem::FindByCommand(static_cast<uint16_t>(dis.itemData));
  if (!item) return;
  TCanvas canvas;
  canvas.SetHandle(dis.hDC);
  const TOwnerDrawState state = static_cast<TOwnerDrawState>(dis.itemState);
  canvas.Font()->Assign(*Screen->MenuFont());
  // The handlers start from the menu's colours for the item's state.
  const bool selected = (state & odSelected) != 0;
  canvas.Brush()->SetColor(selected ? clHighlight : clMenu);
  canvas.Font()->SetColor((state & (odGrayed | odDisabled)) ? clGrayText : selected ? clHighlightText : clMenuText);
  const TRect rect{dis.rcItem.left, dis.rcItem.top, dis.rcItem.right, dis.rcItem.bottom};
  try {
    item->AdvancedDrawItem(&canvas, rect, state);
  } catch (...) {
    canvas.SetHandle(nullptr);
    throw;
  }
  canvas.SetHandle(nullptr);
  // The system draws a submenu's arrow over the item afterwards, a one-bit
  // picture in the context's text colour on its background colour: those
  // are the menu's own for the item's state, whatever the handler left.
  SetTextColor(dis.hDC, static_cast<COLORREF>(ColorToRGB(selected ? clHighlightText : clMenuText)));
  ::SetBkColor(dis.hDC, static_cast<COLORREF>(ColorToRGB(selected ? clHighlight : clMenu)));
}

void ClearMenu(HMENU menu, TTrackedMenu& tracked) {
  while (GetMenuItemCount(menu) > 0) {
    HMENU sub = GetSubMenu(menu, 0);
    if (sub) {
      ClearMenu(sub, tracked);
      tracked.Submenus.erase(sub);
    }
    DeleteMenu(menu, 0, MF_BYPOSITION); // destroys a submenu too
  }
}

// An opening submenu: its item is clicked (handlers fill it on demand) and
// the submenu is built again from the item's current subitems.
void InitSubmenu(HMENU menu) {
  if (!TrackedMenu) return;
  auto it = TrackedMenu->Submenus.find(menu);
  if (it == TrackedMenu->Submenus.end()) return;
  uint16_t command = it->second;
  TMenuItem* item = TMenuItem::FindByCommand(command);
  if (!item) return;
  item->Click();
  if (TMenuItem::FindByCommand(command) != item) return; // freed by its click
  ClearMenu(menu, *TrackedMenu);
  FillMenu(menu, *item, *TrackedMenu);
}

// The accelerator of a caption: the character after a single "&"; 0 for none.
wchar_t AcceleratorOf(const std::wstring& text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != L'&') continue;
    if (text[i + 1] == L'&') {
      ++i;
      continue;
    }
    return text[i + 1];
  }
  return 0;
}

wchar_t UpperChar(wchar_t c) {
  return static_cast<wchar_t>(reinterpret_cast<UINT_PTR>(CharUpperW(reinterpret_cast<LPWSTR>(static_cast<UINT_PTR>(c)))));
}

// WM_MENUCHAR: the system knows no text of owner-drawn entries, so the
// key is matched against the items' accelerators here. One enabled match
// runs; several select the next one after the highlighted entry.
LRESULT MenuChar(wchar_t key, HMENU menu) {
  const int count = GetMenuItemCount(menu);
  std::vector<int> matches;
  int current = -1;
  for (int i = 0; i < count; ++i) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof(mii);
    mii.fMask = MIIM_DATA | MIIM_FTYPE | MIIM_STATE;
    if (!GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &mii)) continue;
    if (mii.fState & MFS_HILITE) current = i;
    if (!(mii.fType & MFT_OWNERDRAW) || (mii.fState & MFS_DISABLED)) continue;
    TMenuItem* item = TMenuItem::FindByCommand(static_cast<uint16_t>(mii.dwItemData));
    if (!item) continue;
    wchar_t accelerator = AcceleratorOf(ShownCaption(*item));
    if (accelerator && UpperChar(accelerator) == UpperChar(key)) matches.push_back(i);
  }
  if (matches.empty()) return MAKELRESULT(0, MNC_IGNORE);
  if (matches.size() == 1) return MAKELRESULT(matches[0], MNC_EXECUTE);
  for (int i : matches)
    if (i > current) return MAKELRESULT(i, MNC_SELECT);
  return MAKELRESULT(matches[0], MNC_SELECT);
}

// The window that owns every tracked pop-up menu and receives its WM_COMMAND.
TUtilityWindow& MenuWindow() {
  return UtilityWindows::Shared("menus", [](TMessage& m) {
    switch (m.Msg) {
    case WM_COMMAND:
      if (HIWORD(m.WParam) == 0 && m.LParam == 0)
        if (TMenuItem* item = TMenuItem::FindByCommand(LOWORD(m.WParam))) item->Click();
      break;
    case WM_INITMENUPOPUP:
      InitSubmenu(reinterpret_cast<HMENU>(m.WParam));
      break;
    case WM_MEASUREITEM:
      if (auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam); mis && mis->CtlType == ODT_MENU) {
        MeasureMenuItem(*mis);
        m.Result = TRUE;
      }
      break;
    case WM_MENUCHAR:
      m.Result = MenuChar(static_cast<wchar_t>(LOWORD(m.WParam)), reinterpret_cast<HMENU>(m.LParam));
      break;
    case WM_DRAWITEM:
      if (auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam); dis && dis->CtlType == ODT_MENU) {
        DrawMenuItem(*dis);
        m.Result = TRUE;
      }
      break;
    }
  });
}

bool AllEnabledUpTo(const TMenuItem* item, const TMenuItem* root) {
  for (const TMenuItem* p = item; p && p != root; p = p->Parent())
    if (!p->Enabled()) return false;
  return true;
}

// Depth first, each subitem compared before its own subitems are searched.
TMenuItem* FindShortCut(const TMenuItem& parent, TShortCut key) {
  for (int i = 0; i < parent.Count(); ++i) {
    TMenuItem* item = parent.Items(i);
    if (!item->Visible()) continue;
    if (item->ShortCut() == key) return item;
    if (TMenuItem* found = FindShortCut(*item, key)) return found;
  }
  return nullptr;
}

} // namespace

// ---- TMenuActionLink ---------------------------------------------------------

TMenuActionLink::TMenuActionLink(TMenuItem* client) : TClientActionLink<TMenuItem>(client) {}

// ---- TMenuItem ---------------------------------------------------------------

LEXARO_CLASS_IMPL(TMenuItem, TComponent) {
  props.String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  props.Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked);
  props.Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled);
  props.Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible);
  props.Integer("ImageIndex", &TMenuItem::ImageIndex, &TMenuItem::SetImageIndex);
  props.Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut);
  props.String("Hint", &TMenuItem::Hint, &TMenuItem::SetHint);
  props.Enum("Break", TMenuBreakInfo, &TMenuItem::Break, &TMenuItem::SetBreak);
  props.Enum("AutoHotkeys", TMenuAutoFlagInfo, &TMenuItem::AutoHotkeys, &TMenuItem::SetAutoHotkeys);
}

TMenuItem::TMenuItem(TComponent* owner) : TComponent(owner) { FCommand = AllocateCommand(this); }

TMenuItem::~TMenuItem() {
  FActionLink.reset();
  while (!FItems.empty()) {
    TMenuItem* item = FItems.back();
    FItems.pop_back();
    item->FParent = nullptr;
    delete item;
  }
  if (FParent) {
    auto& siblings = FParent->FItems;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    FParent->MenuChanged();
  }
  CommandMap().erase(FCommand);
}

TMenuItem* TMenuItem::FindByCommand(uint16_t command) {
  auto it = CommandMap().find(command);
  return it == CommandMap().end() ? nullptr : it->second;
}

void TMenuItem::SetCaption(const std::string& value) {
  if (value == FCaption && FCaptionW == AnsiToWide(value)) return;
  FCaption = value;
  FCaptionW = AnsiToWide(value);
  MenuChanged();
}

void TMenuItem::SetCaptionW(const std::wstring& value) {
  if (value == FCaptionW) return;
  FCaptionW = value;
  FCaption = WideToAnsi(value);
  MenuChanged();
}

void TMenuItem::SetChecked(bool value) {
  if (value == FChecked) return;
  FChecked = value;
  MenuChanged();
}

void TMenuItem::SetDefault(bool value) {
  if (value == FDefault) return;
  FDefault = value;
  MenuChanged();
}

void TMenuItem::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  MenuChanged();
}

void TMenuItem::SetVisible(bool value) {
  if (value == FVisible) return;
  FVisible = value;
  MenuChanged();
}

void TMenuItem::SetImageIndex(int value) {
  if (value == FImageIndex) return;
  FImageIndex = value;
  MenuChanged();
}

void TMenuItem::SetShortCut(TShortCut value) {
  if (value == FShortCut) return;
  FShortCut = value;
  MenuChanged();
}

// The system menu is built afresh for every pop-up, so there is nothing to
// bring up to date; descendants that draw items themselves hook in here.
// Whoever mirrors the menu (a tree of its items) hears of it.
void TMenuItem::MenuChanged() {
  if (TMenu* menu = GetParentMenu(); menu && menu->OnChange) menu->OnChange(menu, this, true);
}

void TMenuItem::SetBreak(TMenuBreak value) {
  if (FBreak == value) return;
  FBreak = value;
  MenuChanged();
}

bool TMenuItem::IsAutoHotkeys() const {
  for (const TMenuItem* p = this; p; p = p->FParent) {
    if (p->FAutoHotkeys != maParent) return p->FAutoHotkeys == maAutomatic;
    if (p->FMenu) return p->FMenu->AutoHotkeys() == maAutomatic;
  }
  return false; // a loose tree shows its captions as given
}

void TMenuItem::MeasureItem(TCanvas* canvas, int& width, int& height) {
  // Room for a check mark on either side of the caption and the shortcut.
  std::wstring text = MenuText(*this, ShownCaption(*this));
  std::wstring plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'&' && i + 1 < text.size()) ++i;
    plain += text[i] == L'\t' ? L' ' : text[i];
  }
  const TMenu* menu = GetParentMenu();
  TCustomImageList* images = menu ? menu->Images() : nullptr;
  const int check = std::max(GetSystemMetrics(SM_CXMENUCHECK), images ? images->Width() + 4 : 0);
  if (plain.empty()) plain = L" ";
  canvas->TextExtentW(L" "); // brings the canvas's font into the context
  SIZE extent{};
  {
    TTextFaceScope face(canvas->Handle(), plain);
    GetTextExtentPoint32W(canvas->Handle(), plain.c_str(), static_cast<int>(plain.size()), &extent);
  }
  width = IsLine() ? 10 : extent.cx + 2 * check + (ShortCut() ? 16 : 0);
  height = IsLine() ? 8
                    : std::max<int>({extent.cy + 4, GetSystemMetrics(SM_CYMENUCHECK), images ? images->Height() + 4 : 0});
  if (OnMeasureItem) OnMeasureItem(this, canvas, width, height);
}

void TMenuItem::AdvancedDrawItem(TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
  if (OnAdvancedDrawItem)
    OnAdvancedDrawItem(this, canvas, rect, state);
  else if (OnDrawItem)
    OnDrawItem(this, canvas, rect, (state & odSelected) != 0);
  else
    DrawDefault(canvas, rect, state);
}

void TMenuItem::DrawDefault(TCanvas* canvas, const TRect& rect, TOwnerDrawState state) {
  canvas->FillRect(rect);
  if (IsLine()) {
    const int y = (rect.Top + rect.Bottom) / 2;
    canvas->Pen()->SetColor(clBtnShadow);
    canvas->MoveTo(rect.Left + 2, y);
    canvas->LineTo(rect.Right - 2, y);
    return;
  }
  const TMenu* menu = GetParentMenu();
  TCustomImageList* images = menu ? menu->Images() : nullptr;
  const int check = std::max(GetSystemMetrics(SM_CXMENUCHECK), images ? images->Width() + 4 : 0);
  const bool hasImage = images && ImageIndex() >= 0 && ImageIndex() < images->Count();
  if (hasImage) {
    // The picture in the check column; a checked one sits in a sunken frame.
    const int x = rect.Left + 2 + (check - images->Width()) / 2, y = rect.Top + (rect.Height() - images->Height()) / 2;
    if (Checked()) {
      TRect frame{x - 2, y - 2, x + images->Width() + 2, y + images->Height() + 2};
      DrawCanvasEdge(*canvas, frame, BDR_SUNKENOUTER, BF_RECT);
    }
    images->Draw(*canvas, x, y, ImageIndex(), !(state & (odGrayed | odDisabled)));
  }
  HDC dc = canvas->Handle();
  canvas->TextExtentW(L" "); // brings the canvas's font into the context
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(canvas->Font()->Color())));
  if (Checked() && !hasImage) {
    RECT mark{rect.Left + 2, rect.Top + (rect.Height() - check) / 2, rect.Left + 2 + check,
              rect.Top + (rect.Height() - check) / 2 + check};
    // The check mark's shape in the text colour.
    DrawTextW(dc, L"\u2713", 1, &mark, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
  }
  std::wstring text = MenuText(*this, ShownCaption(*this));
  std::wstring keys;
  if (size_t tab = text.find(L'\t'); tab != std::wstring::npos) {
    keys = text.substr(tab + 1);
    text.resize(tab);
  }
  UINT flags = DT_SINGLELINE | DT_VCENTER | ((state & odNoAccel) ? DT_HIDEPREFIX : 0);
  RECT r{rect.Left + check + 4, rect.Top, rect.Right - check, rect.Bottom};
  {
    TTextFaceScope face(dc, text);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, flags);
  }
  if (!keys.empty()) DrawTextW(dc, keys.c_str(), static_cast<int>(keys.size()), &r, flags | DT_RIGHT | DT_NOPREFIX);
}

namespace {

// Only Latin letters and digits become accelerators, in text of either width.
template <typename Char>
std::vector<std::basic_string<Char>> AutoHotkeys(const std::vector<std::basic_string<Char>>& captions) {
  using String = std::basic_string<Char>;
  auto upper = [](Char c) { return static_cast<Char>(c >= 'a' && c <= 'z' ? c - 32 : c); };
  auto isKey = [](Char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); };
  // The accelerator an item already has: the character after a single "&".
  auto ownKey = [&](const String& caption) -> Char {
    for (size_t i = 0; i + 1 < caption.size(); ++i) {
      if (caption[i] != '&') continue;
      if (caption[i + 1] == '&') {
        ++i;
        continue;
      }
      return upper(caption[i + 1]);
    }
    return 0;
  };
  String taken;
  for (const String& caption : captions)
    if (Char key = ownKey(caption)) taken += key;
  std::vector<String> result = captions;
  for (String& caption : result) {
    if ((caption.size() == 1 && caption[0] == '-') || ownKey(caption)) continue;
    for (size_t i = 0; i < caption.size(); ++i) {
      if (caption[i] == '&') { // a doubled "&" stands for itself
        ++i;
        continue;
      }
      Char key = upper(caption[i]);
      if (!isKey(caption[i]) || taken.find(key) != String::npos) continue;
      taken += key;
      caption.insert(i, 1, static_cast<Char>('&'));
      break;
    }
  }
  return result;
}

} // namespace

std::vector<std::string> AutoHotkeyCaptions(const std::vector<std::string>& captions) { return AutoHotkeys(captions); }

std::vector<std::wstring> AutoHotkeyCaptions(const std::vector<std::wstring>& captions) {
  return AutoHotkeys(captions);
}

TBasicAction* TMenuItem::Action() const { return FActionLink ? FActionLink->Action() : nullptr; }

void TMenuItem::SetAction(TBasicAction* value) {
  if (!value) {
    FActionLink.reset();
    return;
  }
  if (!FActionLink) FActionLink = std::make_unique<TMenuActionLink>(this);
  FActionLink->SetAction(value);
  FActionLink->ShowActionState();
}

TMenuItem* TMenuItem::Items(int index) const {
  if (index < 0 || index >= Count()) throw EMenuError("Menu index out of range");
  return FItems[static_cast<size_t>(index)];
}

int TMenuItem::IndexOf(const TMenuItem* item) const {
  auto it = std::find(FItems.begin(), FItems.end(), item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

TMenu* TMenuItem::GetParentMenu() const {
  const TMenuItem* item = this;
  while (item->FParent) item = item->FParent;
  return item->FMenu;
}

void TMenuItem::CheckInsert(const TMenuItem* item) const {
  if (!item) throw EMenuError("No menu item to insert");
  if (item->FParent || item->FMenu) throw EMenuError("Menu inserted twice");
  for (const TMenuItem* p = this; p; p = p->FParent)
    if (p == item) throw EMenuError("A menu item cannot hold itself");
}

void TMenuItem::Add(TMenuItem* item) { Insert(Count(), item); }

void TMenuItem::Insert(int index, TMenuItem* item) {
  CheckInsert(item);
  if (index < 0 || index > Count()) throw EMenuError("Menu index out of range");
  FItems.insert(FItems.begin() + index, item);
  item->FParent = this;
  MenuChanged();
}

void TMenuItem::Delete(int index) {
  TMenuItem* item = Items(index);
  Remove(item);
  delete item;
}

void TMenuItem::Remove(TMenuItem* item) {
  int index = IndexOf(item);
  if (index < 0) throw EMenuError("Menu item not found");
  FItems.erase(FItems.begin() + index);
  item->FParent = nullptr;
  MenuChanged();
}

void TMenuItem::Clear() {
  while (!FItems.empty()) Delete(Count() - 1);
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // An item's own handler wins over its action's execution.
  if (OnClick)
    OnClick(this);
  else if (FActionLink && FActionLink->Action())
    FActionLink->Execute(this);
}

// ---- TMenu -------------------------------------------------------------------

LEXARO_CLASS_IMPL(TMenu, TComponent) {
  props.Object("Items", &TMenu::Items);
  props.Object("Images", &TMenu::Images, &TMenu::SetImages);
  props.Boolean("OwnerDraw", &TMenu::OwnerDraw, &TMenu::SetOwnerDraw);
  props.Enum("AutoHotkeys", TMenuAutoFlagInfo, &TMenu::AutoHotkeys, &TMenu::SetAutoHotkeys);
}

TMenu::TMenu(TComponent* owner) : TComponent(owner), FItems(new TMenuItem(nullptr)) { FItems->FMenu = this; }

TMenu::~TMenu() {
  delete FItems;
}

void TMenu::SetImages(TCustomImageList* value) {
  if (value == FImages) return;
  if (FImages) RemoveFreeNotification(FImages);
  FImages = value;
  if (FImages) FreeNotification(FImages);
}

void TMenu::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  if (operation == opRemove && component == FImages) FImages = nullptr;
}

TMenuItem* TMenu::FindItem(uint16_t command) const {
  TMenuItem* item = TMenuItem::FindByCommand(command);
  return item && item->GetParentMenu() == this ? item : nullptr;
}

bool TMenu::DispatchCommand(uint16_t command) {
  TMenuItem* item = FindItem(command);
  if (!item || !AllEnabledUpTo(item, FItems)) return false;
  item->Click();
  return true;
}

bool TMenu::IsShortCut(TWMKey& message) {
  TShortCut key = ::ShortCut(message.CharCode, KeyDataToShiftState(message.KeyData));
  if (key == 0) return false;
  TMenuItem* item = FindShortCut(*FItems, key);
  if (!item || !AllEnabledUpTo(item, FItems)) return false;
  item->Click();
  return true;
}

// ---- TPopupMenu ----------------------------------------------------------------

LEXARO_CLASS_IMPL(TPopupMenu, TMenu) {
  props.Enum("Alignment", TPopupAlignmentInfo, &TPopupMenu::Alignment, &TPopupMenu::SetAlignment);
  props.Enum("TrackButton", TTrackButtonInfo, &TPopupMenu::TrackButton, &TPopupMenu::SetTrackButton);
  props.Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup);
}

TPopupMenu::TPopupMenu(TComponent* owner) : TMenu(owner) {}

TPopupMenu::~TPopupMenu() = default;

void TPopupMenu::SetPopupComponent(TComponent* value) {
  if (value == FPopupComponent) return;
  if (FPopupComponent) RemoveFreeNotification(FPopupComponent);
  FPopupComponent = value;
  if (FPopupComponent) FreeNotification(FPopupComponent);
}

void TPopupMenu::Notification(TComponent* component, TOperation operation) {
  TMenu::Notification(component, operation);
  if (operation == opRemove && component == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::DoPopup(TObject* sender) {
  if (OnPopup) OnPopup(sender);
}

void TPopupMenu::Popup(int x, int y) {
  FPopupPoint = {x, y};
  std::weak_ptr<int> alive = FAlive;
  DoPopup(this);
  if (alive.expired()) return;
  TTrackedMenu tracked;
  HMENU menu = CreatePopupMenu();
  if (!menu) RaiseLastOSError();
  try {
    FillMenu(menu, *Items(), tracked);
  } catch (...) {
    DestroyMenu(menu);
    throw;
  }
  if (GetMenuItemCount(menu) <= 0) {
    DestroyMenu(menu);
    return;
  }
  static const UINT alignFlags[] = {TPM_LEFTALIGN, TPM_RIGHTALIGN, TPM_CENTERALIGN};
  UINT flags = alignFlags[FAlignment] | (FTrackButton == tbRightButton ? TPM_RIGHTBUTTON : TPM_LEFTBUTTON);
  HWND owner = MenuWindow().Handle();
  TTrackedMenu* outer = TrackedMenu;
  TrackedMenu = &tracked;
  TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
  TrackedMenu = outer;
  DestroyMenu(menu);
  // The system posts the chosen item's WM_COMMAND as the menu closes. Running
  // it here makes the click happen once, with the menu gone, before Popup
  // returns; the item is looked up by number, so one freed meanwhile is
  // skipped. The menu object itself may be freed by the click.
  MSG msg;
  if (PeekMessageW(&msg, owner, WM_COMMAND, WM_COMMAND, PM_REMOVE)) DispatchMessageW(&msg);
}
