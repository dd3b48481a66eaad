/*
 * Implements themed menu and toolbar items: their published properties, the viewers that measure
 * and paint them, and helpers that draw from a packed state word. A viewer first condenses item
 * and view state into a TPaintState, and CalcSize and Paint both work from it, so a change to the
 * layout in one needs the same change in the other. Metrics, margins and drawing come from
 * CurrentTheme, and without a theme the item viewer falls back to its base class. Item properties
 * that affect layout report a real change through Change(true), and font settings reach the same
 * call through their OnChange callback.
 */
#include "themes/CbxItems.h"

#include <algorithm>

#include "commandbars/CbAccessible.h"
#include "commandbars/CbCommon.h"
#include "platform/gui/Application.h"
#include "platform/gui/ScreenFonts.h"
#include "platform/gui/TextMeasure.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"
#include "themes/CbxPopups.h"

namespace {

const TEnumInfo TriStateInfo{"TTriState", {"tsDefault", "tsTrue", "tsFalse"}};
const TEnumInfo ItemLayoutInfo{"TCbxItemLayout", {"cbxlAuto", "cbxlGlyphLeft", "cbxlGlyphTop"}};

// tsDefault leaves the bit as the font already had it; only the other two values force it on or
// off.
TFontStyles ApplyTriState(TFontStyles styles, TTriState state, TFontStyle bit) {
  if (state == tsTrue) return static_cast<TFontStyles>(styles | bit);
  if (state == tsFalse) return static_cast<TFontStyles>(styles & ~bit);
  return styles;
}

// A context kept for measuring fonts outside any paint.
HDC ScratchDC() {
  // Made on first use and shared from then on, so whoever selects a font into it must put the old
  // one back, as GetImageColumnWidth does.
  static HDC dc = CreateCompatibleDC(nullptr);
  return dc;
}

} // namespace

// ---- Font settings ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TFontSettings, TPersistent) {
  props.Enum("Bold", TriStateInfo, &TFontSettings::Bold, &TFontSettings::SetBold);
  props.Enum("Italic", TriStateInfo, &TFontSettings::Italic, &TFontSettings::SetItalic);
  props.Enum("Underline", TriStateInfo, &TFontSettings::Underline, &TFontSettings::SetUnderline);
  props.Enum("StrikeOut", TriStateInfo, &TFontSettings::StrikeOut, &TFontSettings::SetStrikeOut);
  props.Integer("Size", &TFontSettings::Size, &TFontSettings::SetSize);
  props.Integer("Color", &TFontSettings::Color, &TFontSettings::SetColor);
  props.String("Name", &TFontSettings::Name, &TFontSettings::SetName);
}

// Lays the settings over an existing font. Each has a neutral value that leaves the font alone:
// 100 for the size, clNone, an empty name and tsDefault. The size is a percentage rounded to the
// nearest point, so 150 on a 9 point font gives (1350 + 50) / 100 = 14.
void TFontSettings::ApplyTo(TFont* font) const {
  if (!font) return;
  if (FSize != 100) font->SetSize((font->Size() * FSize + 50) / 100);
  if (FColor != clNone) font->SetColor(FColor);
  if (!FName.empty()) font->SetName(FName);
  TFontStyles styles = font->Style();
  styles = ApplyTriState(styles, FBold, fsBold);
  styles = ApplyTriState(styles, FItalic, fsItalic);
  styles = ApplyTriState(styles, FUnderline, fsUnderline);
  styles = ApplyTriState(styles, FStrikeOut, fsStrikeOut);
  if (styles != font->Style()) font->SetStyle(styles);
}

// The same settings applied to a LOGFONTW, with the colour passed separately because that
// structure has no place for one. Both outputs keep their incoming values where a setting is
// neutral.
void TFontSettings::ApplyToLogFont(LOGFONTW& lf, TColor& color) const {
  if (FSize != 100) lf.lfHeight = (lf.lfHeight * FSize + 50) / 100;
  if (FColor != clNone) color = FColor;
  if (!FName.empty()) {
    // lfFaceName holds 32 characters with its terminator, so the name is cut to 31. Clearing the
    // array first terminates a name of any length and removes the rest of the old one.
    std::wstring name = AnsiToWide(FName).substr(0, 31);
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    std::copy(name.begin(), name.end(), lf.lfFaceName);
  }
  if (FBold != tsDefault) lf.lfWeight = FBold == tsTrue ? 700 : 400;
  if (FItalic != tsDefault) lf.lfItalic = FItalic == tsTrue ? 1 : 0;
  if (FUnderline != tsDefault) lf.lfUnderline = FUnderline == tsTrue ? 1 : 0;
  if (FStrikeOut != tsDefault) lf.lfStrikeOut = FStrikeOut == tsTrue ? 1 : 0;
}

// Only reads fontHandle and returns a new font, which the caller must delete. color is replaced
// only when the settings carry a colour of their own.
HFONT TFontSettings::CreateTransformedFont(HFONT fontHandle, TColor& color) const {
  LOGFONTW lf{};
  GetObjectW(fontHandle, sizeof(lf), &lf);
  ApplyToLogFont(lf, color);
  return CreateFontIndirectW(&lf);
}

// Equal settings return without a notification. Otherwise OnChange runs once, after all the fields
// are copied, so a listener never sees a half-copied state.
void TFontSettings::Assign(const TPersistent& source) {
  auto* s = dynamic_cast<const TFontSettings*>(&source);
  if (!s) {
    TPersistent::Assign(source);
    return;
  }
  if (FBold == s->FBold && FItalic == s->FItalic && FUnderline == s->FUnderline && FStrikeOut == s->FStrikeOut &&
      FSize == s->FSize && FColor == s->FColor && FName == s->FName)
    return;
  FBold = s->FBold;
  FItalic = s->FItalic;
  FUnderline = s->FUnderline;
  FStrikeOut = s->FStrikeOut;
  FSize = s->FSize;
  FColor = s->FColor;
  FName = s->FName;
  if (OnChange) OnChange();
}

// ---- Items ----------------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCbxCustomItem, TCbCustomItem) {
  props.Object("FontSettings", &TCbxCustomItem::FontSettings, &TCbxCustomItem::SetFontSettings);
  props.Enum("Layout", ItemLayoutInfo, &TCbxCustomItem::Layout, &TCbxCustomItem::SetLayout);
  props.Integer("MinHeight", &TCbxCustomItem::MinHeight, &TCbxCustomItem::SetMinHeight);
  props.Integer("MinWidth", &TCbxCustomItem::MinWidth, &TCbxCustomItem::SetMinWidth);
  props.Boolean("Stretch", &TCbxCustomItem::Stretch, &TCbxCustomItem::SetStretch);
}
namespace {

const TEnumInfo DisplayModeInfo{"TCbItemDisplayMode", {"nbdmDefault", "nbdmTextOnly", "nbdmTextOnlyInMenus",
                                                      "nbdmImageAndText"}};

// The command item's own properties, as the themed items publish them.
template <class T>
void PublishItemProperties(TPropBuilder<T>& props) {
  props.Object("Action", &T::Action, &T::SetAction);
  props.Boolean("AutoCheck", &T::AutoCheck, &T::SetAutoCheck);
  props.String("Caption", &T::Caption, &T::SetCaption);
  props.Boolean("Checked", &T::Checked, &T::SetChecked);
  props.Enum("DisplayMode", DisplayModeInfo, &T::DisplayMode, &T::SetDisplayMode);
  props.Boolean("Enabled", &T::Enabled, &T::SetEnabled);
  props.Integer("GroupIndex", &T::GroupIndex, &T::SetGroupIndex);
  props.Integer("HelpContext", &T::HelpContext, &T::SetHelpContext);
  props.String("Hint", &T::Hint, &T::SetHint);
  props.Integer("ImageIndex", &T::ImageIndex, &T::SetImageIndex);
  props.Object("Images", &T::Images, &T::SetImages);
  props.Boolean("InheritOptions", &T::InheritOptions, &T::SetInheritOptions);
  props.Integer("MaskOptions", &T::MaskOptions, &T::SetMaskOptions);
  props.Integer("Options", &T::Options, &T::SetOptions);
  props.Integer("ShortCut", &T::ShortCut, &T::SetShortCut);
  props.Boolean("Visible", &T::Visible, &T::SetVisible);
}

} // namespace

LEXARO_CLASS_IMPL(TCbxItem, TCbxCustomItem) { PublishItemProperties(props); }
LEXARO_CLASS_IMPL(TCbxSubmenuItem, TCbxCustomItem) {
  PublishItemProperties(props);
  props.Object("LinkSubitems", &TCbxSubmenuItem::LinkSubitems, &TCbxSubmenuItem::SetLinkSubitems);
  props.Object("SubMenuImages", &TCbxSubmenuItem::SubMenuImages, &TCbxSubmenuItem::SetSubMenuImages);
  props.Boolean("AlwaysSelectFirst", &TCbxSubmenuItem::AlwaysSelectFirst, &TCbxSubmenuItem::SetAlwaysSelectFirst);
  props.Boolean("DropdownCombo", &TCbxSubmenuItem::DropdownCombo, &TCbxSubmenuItem::SetDropdownCombo);
  props.Boolean("ToolBoxPopup", &TCbxSubmenuItem::ToolBoxPopup, &TCbxSubmenuItem::SetToolBoxPopup);
}
LEXARO_CLASS_IMPL(TCbxSeparatorItem, TCbSeparatorItem) {
  props.Integer("Size", &TCbxSeparatorItem::Size, &TCbxSeparatorItem::SetSize);
}
LEXARO_CLASS_IMPL(TCbxVisibilityToggleItem, TCbxCustomItem) {
  props.Object("Control", &TCbxVisibilityToggleItem::Control, &TCbxVisibilityToggleItem::SetControl);
}

TCbxCustomItem::TCbxCustomItem(TComponent* owner)
    : TCbCustomItem(owner), FFontSettings(std::make_unique<TFontSettings>()) {
  // The item owns the settings object, so the captured this stays valid for as long as the item
  // keeps it.
  FFontSettings->OnChange = [this] { Change(true); };
}

TCbxCustomItem::~TCbxCustomItem() = default;

// Copies the values into the item's own object instead of keeping the pointer, which preserves the
// OnChange link set in the constructor.
void TCbxCustomItem::SetFontSettings(const TFontSettings* value) {
  if (!value) throw EConvertError("Cannot assign a nil to a TFontSettings");
  FFontSettings->Assign(*value);
}

void TCbxCustomItem::SetLayout(TCbxItemLayout v) {
  if (v == FLayout) return;
  FLayout = v;
  Change(true);
}

void TCbxCustomItem::SetMinHeight(int v) {
  if (v == FMinHeight) return;
  FMinHeight = v;
  Change(true);
}

void TCbxCustomItem::SetMinWidth(int v) {
  if (v == FMinWidth) return;
  FMinWidth = v;
  Change(true);
}

// The setting is stored as the tsStretch bit of the item style, so the other style bits have to be
// carried over.
void TCbxCustomItem::SetStretch(bool v) {
  if (v == Stretch()) return;
  SetItemStyle(static_cast<TCbItemStyleFlags>(v ? ItemStyle() | tsStretch : ItemStyle() & ~tsStretch));
  Change(true);
}

TCbItemViewer* TCbxCustomItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbxItemViewer(view, this, groupLevel);
}

TCbPopupWindow* TCbxCustomItem::NewPopupWindow(TCbView* parentView, bool customizing) {
  return new TCbxPopupWindow(nullptr, parentView, this, customizing);
}

// The base placement is handed over as a callback, for CbxAttachedPopupPosition to work with.
// PlaySound is set afterwards and so replaces whatever the placement left there: list pop-ups open
// silently, others with sound.
void TCbxCustomItem::GetPopupPosition(TCbView* parentView, TCbPopupWindow* popupWindow, TCbPopupPlacement& p) {
  CbxAttachedPopupPosition(p, [&](TCbPopupPlacement& q) { TCbCustomItem::GetPopupPosition(parentView, popupWindow, q); });
  auto* themed = dynamic_cast<TCbxPopupWindow*>(popupWindow);
  p.PlaySound = !(themed && themed->ViewType() == CBX_VT_LISTPOPUP);
}

// The item's own setting can only add the selection of the first item; a caller that already asks
// for it gets it either way.
TCbPopupWindow* TCbxCustomItem::CreatePopup(TCbView* parentView, TCbItemViewer* parentViewer, bool positionAsSubmenu,
                                            bool selectFirstItem, bool customizing, TPoint popupPoint,
                                            uint8_t alignment) {
  return TCbCustomItem::CreatePopup(parentView, parentViewer, positionAsSubmenu, selectFirstItem || FAlwaysSelectFirst,
                                    customizing, popupPoint, alignment);
}

// tsSubmenu is the bit by which the viewers recognise an item that opens something, in
// BuildPaintState, IsPtInButtonPart and CalcSize.
TCbxSubmenuItem::TCbxSubmenuItem(TComponent* owner) : TCbxCustomItem(owner) {
  SetItemStyle(static_cast<TCbItemStyleFlags>(ItemStyle() | tsSubmenu | tsSubitemsEditable));
}

// The viewer treats the item as split only when tsSplitButton and tsSubmenu are both set; the
// constructor has already supplied the second.
void TCbxSubmenuItem::SetDropdownCombo(bool v) {
  if (v == DropdownCombo()) return;
  SetItemStyle(static_cast<TCbItemStyleFlags>(v ? ItemStyle() | tsSplitButton : ItemStyle() & ~tsSplitButton));
  Change(true);
}

// -1 leaves the size to the theme, 0 makes a separator that is not drawn, and larger values are
// pixels. Clamping comes before the comparison, so passing -5 to a separator already at -1 changes
// nothing.
void TCbxSeparatorItem::SetSize(int v) {
  v = std::max(v, -1);
  if (v == FSize) return;
  FSize = v;
  Change(true);
}

TCbItemViewer* TCbxSeparatorItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbxSeparatorItemViewer(view, this, groupLevel);
}

// Withdraws the registration made in SetControl, so that the control does not keep a pointer to a
// destroyed item.
TCbxVisibilityToggleItem::~TCbxVisibilityToggleItem() {
  if (FControl) FControl->RemoveFreeNotification(this);
}

// Moves the free notification from the old control to the new one, so exactly the current control
// is being watched. Passing null just detaches.
void TCbxVisibilityToggleItem::SetControl(TControl* v) {
  if (v == FControl) return;
  if (FControl) FControl->RemoveFreeNotification(this);
  FControl = v;
  if (v) {
    v->FreeNotification(this);
    // During loading an empty caption may only mean that it has not been read yet, so the
    // control's caption is borrowed only outside loading.
    if (Caption().empty() && !(ComponentState() & csLoading)) SetCaption(v->Caption());
  }
  UpdateState();
}

// The control is switched before the base handles the click, so whatever that runs already finds
// the new visibility.
void TCbxVisibilityToggleItem::Click() {
  if (FControl) FControl->SetVisible(!FControl->Visible());
  TCbxCustomItem::Click();
}

// Refreshing here lets the check mark follow a control that was shown or hidden by other code, not
// just by a click on this item.
void TCbxVisibilityToggleItem::InitiateAction() {
  TCbxCustomItem::InitiateAction();
  UpdateState();
}

// The control is the source of the checked state. While the item is loading, being designed or
// being destroyed, Checked keeps the value it has.
void TCbxVisibilityToggleItem::UpdateState() {
  if (FControl && !(ComponentState() & (csLoading | csDesigning | csDestroying))) SetChecked(FControl->Visible());
}

// Drops the pointer when the control goes away; Click, UpdateState and the destructor all test it
// before use.
void TCbxVisibilityToggleItem::Notification(TComponent* component, TOperation operation) {
  TCbxCustomItem::Notification(component, operation);
  if (operation == opRemove && component == FControl) FControl = nullptr;
}

// ---- Item viewers ---------------------------------------------------------------------

// Keeps a viewer's view type for the length of one paint or measurement.
class TViewTypeScope {
public:
  // Fills the cache that ViewType() reads. The scopes do not stack: an inner one sets the cache to
  // -1 when it ends, after which ViewType() asks the view again for the rest of the outer scope.
  explicit TViewTypeScope(const TCbxItemViewer* viewer) : FViewer(viewer) {
    FViewer->FViewTypeCache = GetViewType(FViewer->View());
  }
  ~TViewTypeScope() { FViewer->FViewTypeCache = -1; }
  TViewTypeScope(const TViewTypeScope&) = delete;
  TViewTypeScope& operator=(const TViewTypeScope&) = delete;

private:
  const TCbxItemViewer* FViewer;
};

int TCbxItemViewer::ViewType() const { return FViewTypeCache >= 0 ? FViewTypeCache : GetViewType(FView); }

// What painting and measuring both need to know about an item. Info is the part passed on to the
// theme; the other fields steer the viewer's own layout.
struct TCbxItemViewer::TPaintState {
  TCbxItemInfo Info;
  bool ToolbarStyle = false;
  bool IsSplit = false;
  bool ArrowPushed = false;
  bool HasArrow = false;
  bool ShowImageOrCheck = false;
  TCbxItemLayout Layout = cbxlGlyphLeft;
};

// Fills every field of the state from the item and its view. pushed is a local copy that may be
// cleared below, so the code after that sees only a press on the main part.
void TCbxItemViewer::BuildPaintState(TPaintState& s, bool selected, bool pushed) const {
  s.ToolbarStyle = IsToolbarStyle();
  TCbItemStyleFlags style = FItem->ItemStyle();
  bool submenu = (style & tsSubmenu) != 0;
  s.IsSplit = submenu && (style & tsSplitButton);
  // A split button that is pushed while the view has no mouse capture gives the press to its
  // arrow, and its main part is drawn unpushed.
  if (s.IsSplit && pushed && !FView->MouseCaptured()) {
    s.ArrowPushed = true;
    pushed = false;
  }
  TPoint image{0, 0};
  if (IsImageShown()) image = GetImageSize();
  // An image list with no width or height counts as no image, so later code only has to test
  // ImageWidth.
  if (image.X < 1 || image.Y < 1) image = TPoint{0, 0};
  TCbxItemInfo& i = s.Info;
  i = TCbxItemInfo{};
  i.ViewType = ViewType();
  if (s.ToolbarStyle) i.ItemOptions |= CBX_IO_TOOLBARSTYLE;
  if (s.IsSplit) i.ItemOptions |= CBX_IO_SPLITBUTTON;
  if (FItem->ComponentState() & csDesigning) i.ItemOptions |= CBX_IO_DESIGNING;
  if (submenu) i.ItemOptions |= CBX_IO_SUBMENU;
  if (Application->Active()) i.ItemOptions |= CBX_IO_APPACTIVE;
  // While the view is being customized, disabled items look and react like enabled ones.
  i.Enabled = FItem->Enabled() || FView->Customizing;
  i.Pushed = pushed;
  i.Checked = FItem->Checked();
  i.HasImage = image.X > 0;
  i.ImageWidth = image.X;
  i.ImageHeight = image.Y;
  // 0 is not highlighted, 2 is a selected enabled item, and 1 is a disabled item selected without
  // the mouse over it, as by keyboard. A disabled item under the mouse stays at 0.
  i.HoverState = !selected ? 0 : i.Enabled ? 2 : FView->MouseOverSelection() ? 0 : 1;
  // Needs toolbar style and a press. On a split button that press must be on the arrow; on another
  // button it also needs a submenu or some viewer already open in the view.
  i.OpensPopup = s.ToolbarStyle && (FView->OpenedViewer() != nullptr || submenu) &&
                 ((s.IsSplit && s.ArrowPushed) || (pushed && !s.IsSplit));
  i.Vertical = FView->Orientation == axVertical && !s.IsSplit;
  i.ImageColumnWidth = GetImageColumnWidth(this);
  auto* cx = dynamic_cast<TCbxCustomItem*>(FItem);
  // A layout set on the item wins. Automatic puts the image on top in a vertical view or when the
  // options ask for it, else on the left.
  s.Layout = cx ? cx->Layout() : cbxlAuto;
  if (s.Layout == cbxlAuto)
    s.Layout = ((FItem->EffectiveOptions() & cboImageAboveCaption) || FView->Orientation == axVertical) ? cbxlGlyphTop
                                                                                                       : cbxlGlyphLeft;
  s.HasArrow = submenu && (s.IsSplit || (FItem->EffectiveOptions() & cboDropdownArrow));
  // A checked item without an image gets a check glyph only in a menu row; on a toolbar its state
  // shows through the button drawing.
  s.ShowImageOrCheck = i.HasImage || (!s.ToolbarStyle && i.Checked);
}

TCbxItemInfo TCbxItemViewer::BuildItemInfo(bool selected, bool pushed) const {
  TViewTypeScope viewType(this);
  TPaintState s;
  BuildPaintState(s, selected, pushed);
  return s.Info;
}

TPoint TCbxItemViewer::GetImageSize() const {
  TCustomImageList* list = GetImageList();
  return list ? TPoint{list->Width(), list->Height()} : TPoint{0, 0};
}

bool TCbxItemViewer::IsImageShown() const { return ShowsImage(); }

// Underlines are hidden only when three things agree: the system setting does not show them, the
// view's style hides them, and the view has not been told to reveal them.
uint32_t TCbxItemViewer::GetTextFlags() const {
  bool hide = !AreMenuUnderlinesShown() && (FView->Style & trHiddenAccels) && !(FView->State & stAccelsShown);
  return hide ? DT_HIDEPREFIX : 0;
}

// Leaves colour out because it does not affect text size. Code that reuses a font on this answer
// must set the colour itself, as TCbxKeptCanvas::Attach does.
bool SameFontDescription(const TFont& a, const TFont& b) {
  return a.Name() == b.Name() && a.Height() == b.Height() && a.Style() == b.Style() && a.Charset() == b.Charset() &&
         a.Pitch() == b.Pitch() && a.Orientation() == b.Orientation();
}

// Without a view font, the font selected in dc is recreated from its description, so that font
// does not hold the context's own handle.
void ViewFont(TFont& font, TCbView* view, HDC dc) {
  if (TFont* viewFont = view->GetFont()) {
    font.Assign(*viewFont);
    return;
  }
  LOGFONTW lf{};
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof(lf), &lf);
  font.SetHandle(CreateFontIndirectW(&lf));
}

// The canvas is kept from one call to the next, and its font is reassigned only when the
// description differs. The colour is set each time because the comparison ignores it.
TCanvas& TCbxKeptCanvas::Attach(HDC dc, const TFont& font) {
  if (!FCanvas) FCanvas = std::make_unique<TCanvas>();
  FCanvas->SetHandle(dc);
  if (!SameFontDescription(font, *FCanvas->Font())) FCanvas->Font()->Assign(font);
  FCanvas->Font()->SetColor(font.Color());
  return *FCanvas;
}

// The order gives the item the last word: first the view's font, then the colour passed in, then
// the item's adjustments, which may replace that colour. clNone keeps the view font's colour.
void TCbxItemViewer::AdjustedFont(TFont& font, HDC dc, uint32_t stateFlags, TColor color) {
  ViewFont(font, FView, dc);
  if (color != clNone) font.SetColor(color);
  DoAdjustFont(&font, stateFlags);
}

TCanvas& TCbxItemViewer::PrepareCanvas(HDC dc, uint32_t stateFlags, TColor color) {
  TFont want;
  AdjustedFont(want, dc, stateFlags, color);
  return FCanvas.Attach(dc, want);
}

// Bold for a default item comes first, so a Bold setting of tsFalse can still remove it. The
// OnAdjustFont handler runs last and can override both.
void TCbxItemViewer::DoAdjustFont(TFont* font, uint32_t stateFlags) {
  if (FItem->EffectiveOptions() & cboDefault) font->SetStyle(static_cast<TFontStyles>(font->Style() | fsBold));
  if (auto* cx = dynamic_cast<TCbxCustomItem*>(FItem)) {
    cx->FontSettings()->ApplyTo(font);
    if (cx->OnAdjustFont) cx->OnAdjustFont(FItem, this, font, stateFlags);
  }
}

void TCbxItemViewer::GetTextSize(TCanvas& canvas, const std::wstring& text, uint32_t textFlags, bool rotated,
                                 uint32_t stateFlags, TPoint& size) {
  size = TPoint{0, 0};
  if (text.empty()) return;
  // The canvas's font when it is the one asked for (painting adjusted it for
  // the same state), else one made for the measurement.
  HDC dc = canvas.Handle();
  // Declared ahead of the selection so that it outlives it, since its handle may be the one
  // selected.
  TFont font;
  AdjustedFont(font, dc, stateFlags);
  HFONT handle = SameFontDescription(font, *canvas.Font()) ? canvas.Font()->Handle() : font.Handle();
  TCbxFontSelection selection(dc, handle);
  if (rotated) {
    HFONT turned = CreateRotatedFont(dc);
    // The metrics are read while the upright font is still selected; its height becomes the width
    // of the turned text, and the text's length becomes the height.
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, turned);
    size = TPoint{tm.tmHeight, GetTextWidth(dc, text, true)};
    // The turned font must be out of the context before it is deleted, because GDI does not delete
    // a selected object.
    SelectObject(dc, handle);
    DeleteObject(turned);
  } else {
    // As wide as the caption draws: the caption is drawn clipped to this
    // size, and a measure narrower than the glyphs' advances lost the last
    // letter ("Copy verses.." for "Copy verses...").
    TTextFaceScope face(dc, text);
    TTextLines lines(dc, text, 0, textFlags);
    size = TPoint{lines.Width(), lines.Height()};
  }
}

// Compares against the whole mask, since both bits are required; a view type with just one of them
// is not a match.
bool InToolBoxPopup(TCbView* view) { return (GetViewType(view) & 0x2004) == 0x2004; }

bool TCbxItemViewer::IsToolbarSize() const {
  return TCbItemViewer::IsToolbarSize() || (ViewType() & 0x2004) == 0x2004;
}

// Such pop-ups lay out their items as toolbar buttons instead of menu rows. ViewType() is used so
// that repeated calls within a paint read the cached value.
bool TCbxItemViewer::IsToolbarStyle() const {
  return TCbItemViewer::IsToolbarStyle() || (ViewType() & 0x2004) == 0x2004;
}

// A plain item is all button, and a submenu that is not split has no button part. On a split item
// the arrow strip at the right is excluded: with an 11 pixel strip on a 60 pixel item, x up to 48
// counts. Toolbars use metric 10, the width Paint cuts off for the arrow.
bool TCbxItemViewer::IsPtInButtonPart(int x, int) const {
  TCbItemStyleFlags style = FItem->ItemStyle();
  if (!(style & tsSubmenu) || !(style & tsSplitButton)) return !(style & tsSubmenu);
  int arrow = IsToolbarStyle() ? (CurrentTheme ? CurrentTheme->GetMetricInt(10) : 11) : CbMenuCheckSize().X;
  return x < BoundsRect.Width() - arrow;
}

long TCbxItemViewer::GetAccRole() const {
  auto* cx = dynamic_cast<TCbxCustomItem*>(FItem);
  if (cx && (FItem->ItemStyle() & tsSubmenu) && cx->ToolBoxPopup()) return 58;
  return CbViewerAccRole(this);
}

void TCbxItemViewer::MouseUp(int x, int y, bool mouseWasDownOnMenu) {
  // Read before the base call, which may itself alter the capture.
  bool captured = FView->MouseCaptured();
  TCbItemViewer::MouseUp(x, y, mouseWasDownOnMenu);
  // The base runs a toolbar button only when the press began on it; a
  // release over an enabled button runs it wherever the press began.
  if (captured || !IsToolbarStyle()) return;
  if (FItem->Enabled() && FView->Selected() == this && FView->MouseOverSelection() &&
      !(FItem->ItemStyle() & tsClicksTransparent) && (!(FItem->ItemStyle() & tsSubmenu) || IsPtInButtonPart(x, y)))
    Execute(true);
}

// An index outside the list draws nothing and skips the handler too. The handler runs after the
// theme and receives the theme's image shift, so it can line up its own drawing with the image.
void TCbxItemViewer::DrawItemImage(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) {
  TCustomImageList* list = GetImageList();
  int index = FItem->ImageIndex();
  if (!list || !CurrentTheme || index < 0 || index >= list->Count()) return;
  CurrentTheme->DrawImageGlyph(canvas, r, itemInfo, list, index);
  auto* cx = dynamic_cast<TCbxCustomItem*>(FItem);
  if (cx && cx->OnDrawImage) {
    TPoint offset{0, 0};
    CurrentTheme->GetImageShift(canvas, itemInfo, list, offset);
    cx->OnDrawImage(FItem, this, &canvas, r, offset, GetStateFlags(itemInfo));
  }
}

// Draws back to front: the button or row background, the caption, the shortcut of a menu row, then
// the image or check glyph. r starts as the whole item and shrinks as the arrow and the margins
// are taken off, so the later steps depend on that order.
void TCbxItemViewer::Paint(HDC dc, TRect clientArea, bool selected, bool pushed, bool disabledShadow) {
  TCbxTheme* theme = CurrentTheme;
  if (!theme) {
    TCbItemViewer::Paint(dc, clientArea, selected, pushed, disabledShadow);
    return;
  }
  TViewTypeScope viewType(this);
  TPaintState s;
  BuildPaintState(s, selected, pushed);
  TCbxItemInfo& i = s.Info;
  uint32_t stateFlags = GetStateFlags(i);
  auto metric = [theme](int id) { return theme->GetMetricInt(id); };
  bool verticalView = FView->Orientation == axVertical;

  // The view's font in the theme's colour for the state, then the item's
  // adjustments (which may change the colour too).
  TCanvas& canvas = PrepareCanvas(dc, stateFlags, theme->GetItemFontColor(i));
  TCanvasDetach detach(canvas);
  // Kept because theme drawing in between may change the canvas font's colour; it is put back
  // before the caption and again before the shortcut.
  TColor fontColor = canvas.Font()->Color();

  uint32_t textFlags = GetTextFlags();
  bool rotated = verticalView && s.ToolbarStyle;
  bool captionShown = CaptionShown();
  std::wstring text;
  TPoint textSize{0, 0};
  auto* cx = dynamic_cast<TCbxCustomItem*>(FItem);
  if (captionShown) {
    text = GetCaptionTextW();
    // A set layout or an image above the caption keeps the text upright even in a vertical bar.
    // CalcSize makes the same choice.
    if ((cx && cx->Layout() != cbxlAuto) || (FItem->EffectiveOptions() & cboImageAboveCaption)) rotated = false;
    if (rotated || !s.ToolbarStyle) textFlags |= DT_SINGLELINE;
    GetTextSize(canvas, text, textFlags, rotated, stateFlags, textSize);
  } else {
    rotated = false;
  }
  // With the image above a caption, the arrow stands beside the image and takes no strip off the
  // button.
  bool arrowBeside = s.HasArrow && !s.IsSplit && s.ToolbarStyle && s.Layout == cbxlGlyphTop && i.ImageWidth >= 1 &&
                     !rotated && textSize.X >= 1;

  TRect r = clientArea;
  if (s.ToolbarStyle) {
    TRect arrow{};
    if (s.HasArrow && s.IsSplit) {
      // SplitPart tells the theme what it is drawing: 2 the main part of a split button, 3 its
      // arrow, 1 an unsplit button with an arrow.
      i.SplitPart = 2;
      arrow = r;
      arrow.Left = r.Right - metric(10);
      r.Right -= metric(10);
    } else if (s.HasArrow) {
      i.SplitPart = 1;
      if (arrowBeside) {
        // Places image and arrow as one group near the middle. With an item from 0 to 60, a 16
        // pixel image and metric 20 at 8, the arrow gets (8 + 16 + 0 + 60 + 4) / 2 = 44 as its
        // right edge and 36 as its left; the image, shifted by 3 further down, covers 19 to 35.
        arrow.Right = (metric(20) + i.ImageWidth + r.Left + r.Right + 4) / 2;
        arrow.Left = arrow.Right - metric(20);
        arrow.Top = (r.Top + r.Bottom - i.ImageHeight - textSize.Y - 2) / 2;
        arrow.Bottom = arrow.Top + i.ImageHeight;
      } else if (verticalView) {
        arrow = TRect{0, r.Bottom - metric(20) - metric(21), r.Right, r.Bottom - metric(21)};
      } else {
        arrow = TRect{r.Right - metric(20) - metric(21), 0, r.Right - metric(21), r.Bottom};
      }
    }
    theme->DrawItemButton(canvas, r, i);
    if (s.IsSplit) {
      // The arrow is drawn from a copy of the state, with its own press and never checked, so
      // checking the item marks just the main part.
      TCbxItemInfo part = i;
      part.Pushed = s.ArrowPushed;
      part.Checked = false;
      part.SplitPart = 3;
      theme->DrawItemButton(canvas, arrow, part);
    } else if (s.HasArrow) {
      theme->DrawDropDownGlyph(canvas, arrow, i);
      // Takes the arrow's strip off the content area, so that caption and image are arranged in
      // what remains.
      if (!arrowBeside) (verticalView ? r.Bottom : r.Right) -= metric(20);
    }
    r.Inflate(-2, -2);
  } else {
    TCbxMarginSet m;
    theme->GetPartMargins(2, m);
    theme->DrawMenuItemBack(canvas, clientArea, i);
    r = TRect{r.Left + m.LeftWidth, r.Top + m.TopHeight, r.Right - m.RightWidth, r.Bottom - m.BottomHeight};
  }

  TEXTMETRICW tm{};
  {
    TCbxFontSelection selection(dc, canvas.Font()->Handle());
    GetTextMetricsW(dc, &tm);
  }
  TCbxMarginSet menuMargins;
  if (!s.ToolbarStyle) theme->GetPartMargins(2, menuMargins);
  // Menu rows: the text one pixel higher when the row is exactly as tall as
  // the text and its margins.
  auto menuVertical = [&](TRect& cr, int textHeight) {
    cr.Top += tm.tmExternalLeading;
    if (r.Height() - textHeight - tm.tmExternalLeading == menuMargins.BottomHeight) cr.Bottom -= 1;
  };

  if (captionShown) {
    canvas.Font()->SetColor(fontColor);
    TRect cr = r;
    uint32_t f = textFlags;
    if (s.ToolbarStyle) {
      f |= DT_CENTER | DT_VCENTER;
      if (i.HasImage && s.Layout == cbxlGlyphLeft) {
        // Centres the text in the space that starts three pixels after the image width. With r
        // from 2 to 78, a 16 pixel image and 40 pixels of text, it starts at (16 + 2 + 78 - 40 +
        // 3) / 2 = 29. DT_CENTER is dropped because the position is already final.
        cr.Left = (i.ImageWidth + r.Left + r.Right - textSize.X + 3) / 2;
        f &= ~static_cast<uint32_t>(DT_CENTER);
      } else if (i.HasImage && s.Layout == cbxlGlyphTop) {
        // The text goes below the image, centred in the height left over. The max keeps it from
        // moving up into the image when that height is too small.
        cr.Top = r.Top + i.ImageHeight + 1 + (rotated ? 4 : 0);
        cr.Top += std::max(0, (cr.Bottom - cr.Top - textSize.Y) / 2);
        cr.Bottom = std::min(cr.Bottom, cr.Top + textSize.Y);
        f &= ~static_cast<uint32_t>(DT_VCENTER);
      }
    } else {
      // Measured once already: the vertical centring changes no size of a single line.
      f |= DT_VCENTER;
      cr.Left += metric(32) + i.ImageColumnWidth + metric(33);
      cr.Right = cr.Left + textSize.X;
      menuVertical(cr, textSize.Y);
    }
    // If DoPaintCaption turns this off, the theme does not draw the text.
    bool paintDefault = true;
    DoPaintCaption(canvas, clientArea, cr, rotated, paintDefault);
    if (paintDefault) theme->DrawCaptionText(canvas, cr, i, text, f, rotated);
  }

  if (!s.ToolbarStyle) {
    const std::wstring shortcut = AnsiToWide(FItem->GetShortCutText());
    if (!shortcut.empty()) {
      canvas.Font()->SetColor(fontColor);
      uint32_t f = textFlags | DT_SINGLELINE | DT_VCENTER;
      TPoint size;
      GetTextSize(canvas, shortcut, f, false, stateFlags, size);
      TRect sr = r;
      // Right-aligned, but one row height short of the edge. In a row 20 high that ends at 200, a
      // 40 pixel shortcut covers 140 to 180.
      sr.Left = r.Right + r.Top - r.Bottom - size.X;
      sr.Right = sr.Left + size.X;
      menuVertical(sr, size.Y);
      bool paintDefault = true;
      DoPaintCaption(canvas, clientArea, sr, false, paintDefault);
      if (paintDefault) theme->DrawCaptionText(canvas, sr, i, shortcut, f, false);
    }
  }

  if (s.ShowImageOrCheck) {
    TRect ir = r;
    if (s.ToolbarStyle) {
      if (arrowBeside) ir.Offset(-(metric(20) - 1) / 2, 0);
      if (s.Layout == cbxlGlyphLeft) {
        ir.Right = ir.Left + i.ImageWidth + 2;
      } else {
        // The same formula as arrow.Top above. The inset of r moves top and bottom by equal
        // amounts, so the sum is unchanged and an arrow beside the image lines up with it.
        ir.Top = (r.Top + r.Bottom - i.ImageHeight - textSize.Y - 2) / 2;
        ir.Bottom = ir.Top + i.ImageHeight;
      }
    } else {
      // In a menu row the image or check is centred in a square as wide as the row is high.
      ir.Right = ir.Left + clientArea.Height();
    }
    if (i.HasImage) {
      int x = ir.Left + (ir.Width() - i.ImageWidth) / 2, y = ir.Top + (ir.Height() - i.ImageHeight) / 2;
      DrawItemImage(canvas, TRect{x, y, x + i.ImageWidth, y + i.ImageHeight}, i);
    } else {
      theme->DrawCheckGlyph(canvas, ir, i);
    }
  }
}

// Measures the item as neither selected nor pushed and with no state flags, so its size does not
// change as the mouse moves over it. The additions mirror the space Paint uses.
void TCbxItemViewer::CalcSize(HDC dc, int& width, int& height) {
  TCbxTheme* theme = CurrentTheme;
  if (!theme) {
    TCbItemViewer::CalcSize(dc, width, height);
    return;
  }
  TViewTypeScope viewType(this);
  TCanvas& canvas = PrepareCanvas(dc, 0);
  TCanvasDetach detach(canvas);
  TPaintState s;
  BuildPaintState(s, false, false);
  const TCbxItemInfo& i = s.Info;
  auto metric = [theme](int id) { return theme->GetMetricInt(id); };
  bool verticalView = FView->Orientation == axVertical;
  auto* cx = dynamic_cast<TCbxCustomItem*>(FItem);

  uint32_t textFlags = GetTextFlags();
  bool rotated = verticalView && s.ToolbarStyle;
  bool captionShown = CaptionShown();
  TPoint textSize{0, 0};
  if (captionShown) {
    if ((cx && cx->Layout() != cbxlAuto) || (FItem->EffectiveOptions() & cboImageAboveCaption)) rotated = false;
    if (rotated || !s.ToolbarStyle) textFlags |= DT_SINGLELINE;
    GetTextSize(canvas, GetCaptionTextW(), textFlags, rotated, 0, textSize);
  } else {
    rotated = false;
  }
  int w, h;
  if (s.ToolbarStyle) {
    // Six pixels of padding both ways, and four more along the text. A 40 x 13 caption with a 16 x
    // 16 image on the left comes to 6 + 40 + 4 + 16 = 66 wide and max(19, 22) = 22 high, before
    // any wide-glyph pixel.
    w = h = 6;
    if (captionShown) {
      w += textSize.X;
      h += textSize.Y;
      (rotated ? h : w) += 4;
    }
    if (i.HasImage) {
      if (s.Layout == cbxlGlyphLeft) {
        w += i.ImageWidth + (FWideGlyphs ? 1 : 0);
        h = std::max(h, i.ImageHeight + 6);
      } else {
        h += i.ImageHeight;
        w = std::max(w, i.ImageWidth + 7);
      }
    }
    if (FItem->ItemStyle() & tsSubmenu) {
      if (s.IsSplit) {
        w += metric(10);
      } else if (FItem->EffectiveOptions() & cboDropdownArrow) {
        // An arrow beside the image adds nothing if the button is already large enough; it only
        // sets a minimum. With metric 20 at 8 and a 16 pixel image that is 33.
        if (s.Layout == cbxlGlyphTop && i.HasImage && !rotated) {
          if (verticalView) h = std::max(h, metric(20) + i.ImageHeight + 9);
          else w = std::max(w, metric(20) + i.ImageWidth + 9);
        } else {
          (verticalView ? h : w) += metric(20);
        }
      }
    }
  } else {
    TEXTMETRICW tm{};
    TCbxFontSelection selection(dc, canvas.Font()->Handle());
    GetTextMetricsW(dc, &tm);
    w = textSize.X;
    // A row without an image is still given room for one 16 pixels high, so short text does not
    // make it lower.
    h = std::max<int>(textSize.Y + tm.tmExternalLeading, i.HasImage ? i.ImageHeight : 16);
    TCbxMarginSet m;
    theme->GetPartMargins(2, m);
    w += m.LeftWidth + m.RightWidth;
    h += m.TopHeight + m.BottomHeight;
    w += metric(32) + i.ImageColumnWidth + metric(33) + metric(34);
    const std::wstring shortcut = AnsiToWide(FItem->GetShortCutText());
    if (!shortcut.empty()) {
      TPoint size;
      GetTextSize(canvas, shortcut, textFlags | DT_SINGLELINE, false, 0, size);
      // Uses the finished row height, so the margins must be added to h first. Together with the
      // height added to every row below, this makes room for the gap Paint leaves to the right of
      // the shortcut.
      w += size.X + h - 6;
    }
    w += h;
  }
  if (cx) {
    // The item's minimum sizes are applied last and can only enlarge the result.
    w = std::max(w, cx->MinWidth());
    h = std::max(h, cx->MinHeight());
  }
  width = w;
  height = h;
}

// ---- Separators -----------------------------------------------------------------------

bool TCbxSeparatorItemViewer::IsToolbarSize() const { return TCbItemViewer::IsToolbarSize() || InToolBoxPopup(FView); }

bool TCbxSeparatorItemViewer::IsToolbarStyle() const {
  return TCbItemViewer::IsToolbarStyle() || InToolBoxPopup(FView);
}

// A size set on the item wins: it is used both ways on a toolbar, and as height alone in a menu,
// where the width is 0. At -1 the theme supplies metric 50 for toolbars or 35 for menus, and a
// negative answer, or no theme, leaves it to the base class.
void TCbxSeparatorItemViewer::CalcSize(HDC dc, int& width, int& height) {
  auto* sep = dynamic_cast<TCbxSeparatorItem*>(FItem);
  int size = sep ? sep->Size() : -1;
  bool toolbar = IsToolbarStyle();
  if (size >= 0) {
    width = toolbar ? size : 0;
    height = size;
    return;
  }
  int themed = CurrentTheme ? CurrentTheme->GetMetricInt(toolbar ? 50 : 35) : -1;
  if (themed < 0) {
    TCbSeparatorItemViewer::CalcSize(dc, width, height);
    return;
  }
  width = height = themed;
}

void TCbxSeparatorItemViewer::Paint(HDC dc, TRect r, bool, bool, bool) {
  auto* sep = dynamic_cast<TCbxSeparatorItem*>(FItem);
  if ((sep && sep->Size() == 0) || !CurrentTheme) return;
  bool toolbar = IsToolbarStyle();
  TCbxItemInfo i;
  i.ViewType = GetViewType(FView);
  if (toolbar) i.ItemOptions |= CBX_IO_TOOLBARSTYLE;
  if (FItem->ComponentState() & csDesigning) i.ItemOptions |= CBX_IO_DESIGNING;
  auto* base = dynamic_cast<TCbSeparatorItem*>(FItem);
  // A blank separator is passed to the theme as a disabled item.
  i.Enabled = !(base && base->Blank());
  bool vertical = FView->Orientation == axVertical;
  i.Vertical = vertical;
  if (!toolbar) i.ImageColumnWidth = GetImageColumnWidth(this);
  // The line runs across in any pop-up, in a vertical bar, and at a wrap in a horizontal bar; a
  // wrap in a vertical bar turns it upright. Pop-ups with both 0x2008 bits are narrowed on the
  // next line, where only a wrap separator stays horizontal.
  bool horizontal = (WrapSeparator != vertical) || IsPopupViewType(i.ViewType);
  if ((i.ViewType & 0x2008) == 0x2008) horizontal = horizontal && WrapSeparator;
  TCanvas canvas;
  canvas.SetHandle(dc);
  CurrentTheme->DrawSeparatorLine(canvas, r, i, horizontal, WrapSeparator);
}

// ---- State painting ---------------------------------------------------------------------

TCbxItemInfo StateItemInfo(uint32_t stateWord) {
  TCbxItemInfo i;
  // Bits 8 to 11 select the kind of view, so a word of 0x100 gives view type 0x4000. Values above
  // 2 leave the view type at its default.
  switch ((stateWord >> 8) & 0xF) {
  case 0:
    i.ViewType = 0x1000;
    i.ItemOptions = CBX_IO_TOOLBARSTYLE;
    break;
  case 1: i.ViewType = 0x4000; break;
  case 2: i.ViewType = 0x10000; break;
  default: break;
  }
  i.Enabled = !(stateWord & CBX_IS_DISABLED);
  // The state word has one hot bit, so hover state 1, a disabled item selected by keyboard, cannot
  // be expressed here.
  i.HoverState = (stateWord & CBX_IS_HOT) ? 2 : 0;
  i.Pushed = (stateWord & CBX_IS_PUSHED) != 0;
  i.Checked = (stateWord & CBX_IS_CHECKED) != 0;
  return i;
}

// Packs only the four state flags. The view selector bits stay 0, so feeding the result to
// StateItemInfo describes a toolbar item whatever view i came from.
uint32_t GetStateFlags(const TCbxItemInfo& i) {
  uint32_t flags = 0;
  if (!i.Enabled) flags |= CBX_IS_DISABLED;
  if (i.HoverState == 2) flags |= CBX_IS_HOT;
  if (i.Pushed) flags |= CBX_IS_PUSHED;
  if (i.Checked) flags |= CBX_IS_CHECKED;
  return flags;
}

// Always returns a usable colour, falling back to the button text colour without a theme; the
// drawing helpers below draw nothing in that case.
TColor GetStateFontColor(uint32_t stateWord) {
  return CurrentTheme ? CurrentTheme->GetItemFontColor(StateItemInfo(stateWord)) : clBtnText;
}

void DrawStateCaption(TCanvas& canvas, const TRect& r, const std::string& text, uint32_t format, uint32_t stateWord) {
  if (CurrentTheme) CurrentTheme->DrawCaptionText(canvas, r, StateItemInfo(stateWord), text, format, false);
}

void DrawStateCaption(TCanvas& canvas, const TRect& r, const std::wstring& text, uint32_t format, uint32_t stateWord) {
  if (CurrentTheme) CurrentTheme->DrawCaptionText(canvas, r, StateItemInfo(stateWord), text, format, false);
}

void DrawStateImage(TCanvas& canvas, const TRect& r, TCustomImageList* imageList, int imageIndex, uint32_t stateWord) {
  if (CurrentTheme) CurrentTheme->DrawImageGlyph(canvas, r, StateItemInfo(stateWord), imageList, imageIndex);
}

// The list exists only while it has entries, and it does not own the viewers. Duplicates are not
// filtered out, so a viewer added twice has to be removed twice.
void AddViewerToList(std::unique_ptr<std::vector<TCbItemViewer*>>& list, TCbItemViewer* viewer) {
  if (!list) list = std::make_unique<std::vector<TCbItemViewer*>>();
  list->push_back(viewer);
}

void RemoveViewerFromList(std::unique_ptr<std::vector<TCbItemViewer*>>& list, TCbItemViewer* viewer) {
  if (!list) return;
  auto it = std::find(list->begin(), list->end(), viewer);
  if (it != list->end()) list->erase(it);
  // Frees the list with its last entry, so a null list means that there are no viewers.
  if (list->empty()) list.reset();
}

// Scales the row height by the image's proportions, counting the vertical margins in both
// directions. With a 16 x 16 image, text 13 high and margins of 4 in total, the row is 20 and so
// is the column; a 32 x 16 image makes it 20 * 36 / 20 = 36. Without a usable image list, 16 x 16
// is assumed.
int GetImageColumnWidth(const TCbItemViewer* viewer) {
  TPoint image{16, 16};
  if (TCustomImageList* list = viewer->GetImageList(); list && list->Width() > 0 && list->Height() > 0)
    image = TPoint{list->Width(), list->Height()};
  HDC dc = ScratchDC();
  TFont* font = viewer->View()->GetFont();
  HGDIOBJ old = SelectObject(dc, font ? font->Handle() : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  TCbxMarginSet margins{0, 0, 2, 2};
  if (CurrentTheme) CurrentTheme->GetPartMargins(2, margins);
  int m = margins.TopHeight + margins.BottomHeight;
  int h = std::max<int>(tm.tmHeight + tm.tmExternalLeading + m, image.Y + m);
  // Keeps the division below from a zero or negative divisor, which negative theme margins could
  // produce.
  if (m + image.Y <= 0) return h;
  return h * (m + image.X) / (m + image.Y);
}
