/*
 * Measures and paints an item that shows nothing but a text. The item holds the settings and
 * reports changes to them through Change(true); the viewer reads them afresh through Label()
 * whenever it sizes or paints. CalcSize and Paint both get their font from PrepareCanvas, so a
 * label is measured with the same view font and the same adjustments it is drawn with.
 */
#include "themes/CbxLabelItem.h"

#include <algorithm>

#include "commandbars/CbCommon.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxNexus.h"

namespace {
const TEnumInfo LabelOrientationInfo{"TCbxLabelOrientation", {"cbxoAuto", "cbxoHorizontal", "cbxoVertical"}};
}

LEXARO_CLASS_IMPL(TCbxLabelItem, TCbCustomItem) {
  props.String("Caption", &TCbxLabelItem::Caption, &TCbxLabelItem::SetCaption);
  props.Boolean("Enabled", &TCbxLabelItem::Enabled, &TCbxLabelItem::SetEnabled);
  props.Object("FontSettings", &TCbxLabelItem::FontSettings, &TCbxLabelItem::SetFontSettings);
  props.Integer("Margin", &TCbxLabelItem::Margin, &TCbxLabelItem::SetMargin);
  props.Enum("Orientation", LabelOrientationInfo, &TCbxLabelItem::Orientation, &TCbxLabelItem::SetOrientation);
  props.Boolean("ShowAccelChar", &TCbxLabelItem::ShowAccelChar, &TCbxLabelItem::SetShowAccelChar);
  props.Boolean("Visible", &TCbxLabelItem::Visible, &TCbxLabelItem::SetVisible);
}

TCbxLabelItem::TCbxLabelItem(TComponent* owner)
    : TCbCustomItem(owner), FFontSettings(std::make_unique<TFontSettings>()) {
  // SetFontSettings only assigns and reports nothing itself, so this handler is what turns an edit
  // of the settings into a new layout. The settings are owned by the item, which keeps the
  // captured pointer valid for as long as they exist.
  FFontSettings->OnChange = [this] { Change(true); };
  SetItemStyle(static_cast<TCbItemStyleFlags>((ItemStyle() & ~tsSelectable) | tsClicksTransparent | tsStretch));
}

TCbxLabelItem::~TCbxLabelItem() = default;

// The comparison has to come before the base setter, since afterwards the two texts would be equal
// in any case. An unchanged caption gets its Change(true) here.
void TCbxLabelItem::SetCaption(const std::string& v) {
  bool same = v == Caption();
  TCbCustomItem::SetCaption(v);
  if (same) Change(true);
}

// The values go into the object the item already owns, so a pointer got earlier from
// FontSettings() stays good. Null raises before anything is altered.
void TCbxLabelItem::SetFontSettings(const TFontSettings* value) {
  if (!value) throw EConvertError("Cannot assign a nil to a TFontSettings");
  FFontSettings->Assign(*value);
}

void TCbxLabelItem::SetMargin(int v) {
  FMargin = v;
  Change(true);
}

void TCbxLabelItem::SetShowAccelChar(bool v) {
  FShowAccelChar = v;
  Change(true);
}

void TCbxLabelItem::SetOrientation(TCbxLabelOrientation v) {
  FOrientation = v;
  Change(true);
}

TCbItemViewer* TCbxLabelItem::CreateViewer(TCbView* view, int groupLevel) {
  return new TCbxLabelItemViewer(view, this, groupLevel);
}

// Keeps the part before the first tab: "Open\tCtrl+O" gives "Open". Without a tab, find returns
// npos and substr yields the whole caption.
std::string TCbxLabelItemViewer::GetCaptionText() const {
  const std::string& c = FItem->Caption();
  return c.substr(0, c.find('\t'));
}

bool TCbxLabelItemViewer::IsToolbarSize() const { return TCbItemViewer::IsToolbarSize() || InToolBoxPopup(FView); }

bool TCbxLabelItemViewer::IsToolbarStyle() const { return TCbItemViewer::IsToolbarStyle() || InToolBoxPopup(FView); }

bool TCbxLabelItemViewer::IsHorizontal() const {
  switch (Label()->Orientation()) {
  case cbxoHorizontal: return true;
  case cbxoVertical: return false;
  default: return FView->Orientation != axVertical;
  }
}

// The label's settings go on first and the event handler after them, so the handler has the last
// word on the font.
void TCbxLabelItemViewer::AdjustLabelFont(TFont* font, uint32_t stateFlags) {
  Label()->FontSettings()->ApplyTo(font);
  if (Label()->OnAdjustFont) Label()->OnAdjustFont(FItem, this, font, stateFlags);
}

// The colour is set before the label's adjustments, which can therefore still replace it; clNone
// keeps the view font's own. The canvas stays attached to dc on return, and both callers put a
// TCanvasDetach on it at once.
TCanvas& TCbxLabelItemViewer::PrepareCanvas(HDC dc, TColor color, uint32_t stateFlags) {
  TFont want;
  ViewFont(want, FView, dc);
  if (color != clNone) want.SetColor(color);
  AdjustLabelFont(&want, stateFlags);
  return FCanvas.Attach(dc, want);
}

// In toolbar style the margin enters three times, once in the starting value and twice at the end.
// With margin 4, text 30 wide and font height 13, a horizontal label comes to 34 + 8 + 1 = 43 by
// 17 + 8 + 1 = 26; outside toolbar style it is 39 by 22.
void TCbxLabelItemViewer::CalcSize(HDC dc, int& width, int& height) {
  TCanvas& canvas = PrepareCanvas(dc, clNone, 0);
  TCanvasDetach detach(canvas);
  std::wstring text = GetCaptionTextW();
  // An empty caption is measured as one digit, so the label keeps a line's height and some width.
  // Paint still draws the real, empty text.
  if (text.empty()) text = L"0";
  bool accel = Label()->ShowAccelChar();
  int margin = Label()->Margin();
  TCbxFontSelection selection(dc, canvas.Font()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  int w, h;
  if (IsToolbarStyle()) {
    w = h = margin;
    if (IsHorizontal()) {
      h += tm.tmHeight;
      w += GetTextWidth(dc, text, accel);
    } else {
      HFONT turned = CreateRotatedFont(dc);
      HGDIOBJ prev = SelectObject(dc, turned);
      TEXTMETRICW rtm{};
      GetTextMetricsW(dc, &rtm);
      w += rtm.tmHeight;
      h += GetTextWidth(dc, text, accel);
      // The turned font must leave the device context before it is deleted, as GDI does not delete
      // a font that is still selected.
      SelectObject(dc, prev);
      DeleteObject(turned);
    }
  } else {
    w = GetTextWidth(dc, text, accel);
    h = tm.tmHeight;
  }
  width = std::max(w, 6) + 2 * margin + 1;
  height = std::max(h, 6) + 2 * margin + 1;
}

void TCbxLabelItemViewer::Paint(HDC dc, TRect r, bool, bool, bool) {
  TCbxTheme* theme = CurrentTheme;
  if (!theme) return;
  TCbxItemInfo i;
  i.ViewType = GetViewType(FView);
  if (IsToolbarStyle()) i.ItemOptions |= CBX_IO_TOOLBARSTYLE;
  if (FItem->ComponentState() & csDesigning) i.ItemOptions |= CBX_IO_DESIGNING;
  // While the view is being customized a disabled label is painted as an enabled one.
  i.Enabled = FItem->Enabled() || FView->Customizing;
  i.Vertical = !IsHorizontal();
  TCanvas& canvas =
      PrepareCanvas(dc, theme->GetItemFontColor(i), i.Enabled ? 0u : static_cast<uint32_t>(CBX_IS_DISABLED));
  TCanvasDetach detach(canvas);
  uint32_t format = DT_CENTER | DT_VCENTER | DT_SINGLELINE | (Label()->ShowAccelChar() ? 0 : DT_NOPREFIX);
  // With a clear brush the text leaves the background under it alone. The canvas is a member used
  // again by later calls, so the brush goes back to solid afterwards.
  canvas.Brush()->SetStyle(bsClear);
  theme->DrawCaptionText(canvas, r, i, GetCaptionTextW(), format, !IsHorizontal());
  canvas.Brush()->SetStyle(bsSolid);
}
