// Themed items and viewers under the default theme: every state of a toolbar
// button and a menu row painted into 32-bit bitmaps and probed against what
// the theme's colours and state rows call for, the measuring formulas, font
// settings, separators, the visibility toggle and the state routines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <memory>

#include "commandbars/CbCommon.h"
#include "platform/gui/Bitmaps.h"
#include "platform/gui/ImageLists.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Unicode.h"
#include "tests/GuiTesting.h"
#include "tests/commandbars/CbTesting.h"
#include "themes/CbxDefaultTheme.h"
#include "themes/CbxDraw.h"
#include "themes/CbxItems.h"
#include "themes/CbxNexus.h"
#include "tests/themes/CbxTesting.h"

namespace {

using namespace cbxtest;

class CbxItems : public TCbxItemTest {};

enum TFace { fPlain, fRaised, fSunken, fSunkenDithered };

// What the classic default theme draws around an item in a state, worked out
// from its rows: down and enabled is sunken (dithered when only checked and
// not hot), hot (enabled and selected, or disabled and keyboard-selected) is
// raised, anything else keeps the background.
TFace ExpectedFace(const TState& s) {
  bool hover = s.Selected;
  bool down = s.Pushed || s.Checked;
  if (down && s.Enabled) return (s.Checked && !s.Pushed && !hover) ? fSunkenDithered : fSunken;
  if (hover) return fRaised;
  return fPlain;
}

// fill: what the inside shows where no dither covers it (flat menus fill a
// hot or pressed face with the bar face first).
void ExpectFace(TBitmap& b, const TRect& box, TFace face, TColor background, const std::string& what,
                bool probeFill = true, TColor fill = clNone) {
  if (fill == clNone) fill = background;
  TColor hi = Sys(COLOR_BTNHIGHLIGHT), sh = Sys(COLOR_BTNSHADOW), fc = Sys(COLOR_BTNFACE);
  TColor corner = BitmapPixel(b, box.Left, box.Top);
  TColor left = BitmapPixel(b, box.Left, box.Top + box.Height() / 2);
  TColor bottom = BitmapPixel(b, box.Left + box.Width() / 2, box.Bottom - 1);
  TColor fill1 = BitmapPixel(b, box.Left + 2, box.Top + 2), fill2 = BitmapPixel(b, box.Left + 3, box.Top + 2);
  switch (face) {
  case fPlain:
    EXPECT_EQ(corner, background) << what;
    EXPECT_EQ(left, background) << what;
    EXPECT_EQ(bottom, background) << what;
    break;
  case fRaised:
    EXPECT_EQ(corner, hi) << what;
    EXPECT_EQ(left, hi) << what;
    EXPECT_EQ(bottom, sh) << what;
    if (probeFill) {
      EXPECT_EQ(fill1, fill) << what;
    }
    break;
  case fSunken:
  case fSunkenDithered:
    EXPECT_EQ(corner, sh) << what;
    EXPECT_EQ(left, sh) << what;
    EXPECT_EQ(bottom, hi) << what;
    if (!probeFill) break;
    if (face == fSunken) {
      EXPECT_EQ(fill1, fill) << what;
    } else {
      EXPECT_TRUE((fill1 == fc && fill2 == hi) || (fill1 == hi && fill2 == fc)) << what;
    }
    break;
  }
}

} // namespace

// A toolbar button, with and without an image, in every state.
TEST_F(CbxItems, ToolbarButtonInEveryState) {
  ViewType = 0x1001;
  ASSERT_NE(Sys(COLOR_BTNFACE), Sys(COLOR_BTNHIGHLIGHT));
  auto* plain = Add("Open", false);
  auto* pictured = Add("Save", true);
  pictured->SetDisplayMode(nbdmImageAndText);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TBitmap picture(800, 120, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 800, 120}, kMarker);
  int row = 0;
  for (bool flat : {false, true})
  for (TCbxItem* item : {plain, pictured}) {
    ThemeManager().Values().FlatMenusActive = flat;
    TCbItemViewer* viewer = view.Find(item);
    ASSERT_NE(dynamic_cast<TCbxItemViewer*>(viewer), nullptr);
    int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    int x = 0;
    for (const TState& s : kStates) {
      std::string what = std::string(item->Caption()) + ", " + s.Name + (flat ? ", flat menus" : "");
      std::unique_ptr<TBitmap> shot = PaintState(item, viewer, s, kMarker, picture, x, row * 30);
      TBitmap& cell = *shot;
      TFace face = ExpectedFace(s);
      ExpectFace(cell, TRect{0, 0, w, h}, face, kMarker, what, true, flat && face != fPlain ? Sys(COLOR_BTNFACE) : kMarker);
      // The caption: button text when enabled, embossed shadow when not;
      // moved by (1, 1) when down.
      TColor text = s.Enabled ? Sys(COLOR_BTNTEXT) : Sys(COLOR_BTNSHADOW);
      TRect caption = ColorBox(cell, TRect{item == pictured ? 21 : 2, 2, w - 2, h - 2}, text);
      EXPECT_FALSE(caption.IsEmpty()) << what;
      static TRect normalCaption;
      if (std::string(s.Name) == "normal") {
        normalCaption = caption;
      } else if (s.Enabled) {
        EXPECT_EQ(caption.Left, normalCaption.Left + (s.Pushed || s.Checked ? 1 : 0)) << what;
      }
      if (item == pictured) {
        // Centred in the 20-pixel cell left of the caption: 3 in, 4 when down.
        TRect image = ColorBox(cell, TRect{0, 0, w, h}, kGreen);
        if (s.Enabled) {
          EXPECT_EQ(image.Left, (s.Pushed || s.Checked) ? 4 : 3) << what;
        } else {
          EXPECT_TRUE(image.IsEmpty()) << what << ": a disabled image is drawn grey";
        }
      }
    }
    ++row;
  }
  SaveTestArtifact(picture, "themes-default-toolbar-states");
}

// A menu row, with and without an image, in every state.
TEST_F(CbxItems, MenuRowInEveryState) {
  ViewType = 0x2001;
  auto* plain = Add("Plain", false);
  auto* pictured = Add("Pictured", true);
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  view.EnsureLayout();
  TColor menu = Sys(COLOR_MENU), highlight = Sys(COLOR_HIGHLIGHT);
  TBitmap picture(900, 120, pf32bit);
  FillRectColor(picture.Canvas()->Handle(), TRect{0, 0, 900, 120}, menu);
  int row = 0;
  for (bool flat : {false, true})
  for (TCbxItem* item : {plain, pictured}) {
    ThemeManager().Values().FlatMenusActive = flat;
    TCbItemViewer* viewer = view.Find(item);
    int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
    int column = GetImageColumnWidth(viewer);
    int x = 0;
    for (const TState& s : kStates) {
      std::string what = std::string(item->Caption()) + ", " + s.Name + (flat ? ", flat menus" : "");
      std::unique_ptr<TBitmap> shot = PaintState(item, viewer, s, menu, picture, x, row * 30);
      TBitmap& cell = *shot;
      bool hover = s.Selected;
      bool showsImage = item == pictured || s.Checked;
      // The row right of the image column (when there is one) is the
      // highlight while selected, the menu colour otherwise.
      int rowLeft = showsImage ? 1 + column : 0;
      EXPECT_EQ(BitmapPixel(cell, w - 3, 1), hover ? highlight : menu) << what;
      EXPECT_EQ(BitmapPixel(cell, rowLeft, 1), hover ? highlight : menu) << what;
      if (showsImage) {
        EXPECT_NE(BitmapPixel(cell, rowLeft - 1, h / 2), highlight) << what;
      }
      // The image column: an enabled row that is selected or checked gets a
      // button face there (sunken when checked, dithered unless selected).
      TFace face = (s.Enabled && showsImage && (hover || s.Checked)) ? ExpectedFace(s) : fPlain;
      if (showsImage) {
        ExpectFace(cell, TRect{0, 0, column, h}, face, menu, what + " (image column)", item == plain,
                   flat && face != fPlain ? Sys(COLOR_BTNFACE) : menu);
      }
      // Caption colour by state.
      TColor text = !s.Enabled ? (hover ? Sys(COLOR_GRAYTEXT) : Sys(COLOR_BTNSHADOW))
                               : hover ? Sys(COLOR_HIGHLIGHTTEXT) : Sys(COLOR_MENUTEXT);
      int textLeft = 1 + column + 2;
      EXPECT_FALSE(ColorBox(cell, TRect{textLeft, 0, w, h}, text).IsEmpty()) << what;
      if (!s.Enabled && !hover) {
        EXPECT_FALSE(ColorBox(cell, TRect{textLeft, 0, w, h}, Sys(COLOR_BTNHIGHLIGHT)).IsEmpty()) << what << ": embossed";
      }
      // A checked row without an image shows the check mark in the column.
      if (item == plain && s.Checked) {
        EXPECT_FALSE(ColorBox(cell, TRect{0, 0, column, h}, Sys(COLOR_BTNTEXT)).IsEmpty()) << what;
      }
      // With flat menus the images are drawn with effects: their place is
      // checked without them.
      if (item == pictured && s.Enabled && !flat) {
        TRect image = ColorBox(cell, TRect{0, 0, w, h}, kGreen);
        int x0 = (h - 16) / 2 + (s.Checked || s.Pushed ? 1 : 0);
        EXPECT_EQ(image.Left, x0) << what;
      }
    }
    ++row;
  }
  SaveTestArtifact(picture, "themes-default-menu-states");
}

// Sizes of a pop-up's rows and of toolbar buttons follow the formulas, worked
// out here from the font's own measurements.
TEST_F(CbxItems, MeasuringFollowsTheFormulas) {
  ViewType = 0x2001;
  auto* caption = Add("&Caption", false);
  auto* shortcut = Add("Short\tCtrl+S", false);
  auto* check = Add("Check", false);
  check->SetChecked(true);
  auto* image = Add("Image", true);
  auto* sub = Add<TCbxSubmenuItem>("Sub", false);
  sub->Add(new TCbxItem(Form));
  auto* split = Add<TCbxSubmenuItem>("Split", false);
  split->SetDropdownCombo(true);
  split->Add(new TCbxItem(Form));
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  view.EnsureLayout();
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, view.GetFont()->Handle());
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  auto width = [&](const std::string& s) {
    std::wstring w = AnsiToWide(s);
    w.erase(std::remove(w.begin(), w.end(), L'&'), w.end());
    SIZE size{};
    GetTextExtentPoint32W(dc, w.c_str(), static_cast<int>(w.size()), &size);
    return static_cast<int>(size.cx);
  };
  struct Case {
    TCbCustomItem* Item;
    std::string Text, Shortcut;
  } cases[] = {{caption, "&Caption", ""}, {shortcut, "Short", "Ctrl+S"}, {check, "Check", ""},
               {image, "Image", ""},      {sub, "Sub", ""},              {split, "Split", ""}};
  for (const Case& c : cases) {
    // Image column: h = max(text + 4, image + 4), width h x 20 / 20 for the
    // 16 x 16 images (or none).
    int column = std::max<int>(tm.tmHeight + tm.tmExternalLeading + 4, 20);
    int h = std::max<int>(tm.tmHeight + tm.tmExternalLeading, 16) + 4;
    int w = width(c.Text) + 1 + column + 2 + 2;
    if (!c.Shortcut.empty()) w += width(c.Shortcut) + h - 6;
    w += h;
    int gotW = 0, gotH = 0;
    view.Find(c.Item)->CalcSize(dc, gotW, gotH);
    EXPECT_EQ(gotW, w) << c.Text;
    EXPECT_EQ(gotH, h) << c.Text;
  }
  DeleteDC(dc);

  // Toolbar: 6 + text + 4 across, 6 + text high; an image beside adds its
  // width and one pixel; a drop-down arrow 8, a split arrow 11.
  ViewType = 0x1001;
  auto& bar = *new TCbRootItem(Form);
  auto* text = new TCbxItem(Form);
  text->SetCaption("Go");
  auto* pictured = new TCbxItem(Form);
  pictured->SetCaption("Go");
  pictured->SetImages(Images.get());
  pictured->SetImageIndex(0);
  pictured->SetDisplayMode(nbdmImageAndText);
  auto* drop = new TCbxSubmenuItem(Form);
  drop->SetCaption("Go");
  drop->SetOptions(cboDropdownArrow);
  drop->Add(new TCbxItem(Form));
  auto* splitButton = new TCbxSubmenuItem(Form);
  splitButton->SetCaption("Go");
  splitButton->SetDropdownCombo(true);
  splitButton->Add(new TCbxItem(Form));
  auto* tall = new TCbxItem(Form);
  tall->SetCaption("Go");
  tall->SetMinHeight(40);
  tall->SetMinWidth(50);
  for (TCbCustomItem* i : {static_cast<TCbCustomItem*>(text), static_cast<TCbCustomItem*>(pictured),
                           static_cast<TCbCustomItem*>(drop), static_cast<TCbCustomItem*>(splitButton),
                           static_cast<TCbCustomItem*>(tall)})
    bar.Add(i);
  TCbView toolbar(Form, nullptr, &bar, Form, true, false, false);
  toolbar.EnsureLayout();
  HDC tdc = CreateCompatibleDC(nullptr);
  SelectObject(tdc, toolbar.GetFont()->Handle());
  GetTextMetricsW(tdc, &tm);
  SIZE go{};
  GetTextExtentPoint32W(tdc, L"Go", 2, &go);
  int baseW = 6 + go.cx + 4, baseH = 6 + go.cy;
  struct Bar {
    TCbCustomItem* Item;
    int W, H;
  } bars[] = {{text, baseW, baseH},
              {pictured, baseW + 17, std::max(baseH, 22)},
              {drop, baseW + 8, baseH},
              {splitButton, baseW + 11, baseH},
              {tall, std::max(baseW, 50), 40}};
  for (const Bar& b : bars) {
    int gotW = 0, gotH = 0;
    toolbar.Find(b.Item)->CalcSize(tdc, gotW, gotH);
    EXPECT_EQ(gotW, b.W) << b.Item->ClassName();
    EXPECT_EQ(gotH, b.H) << b.Item->ClassName();
  }
  DeleteDC(tdc);
}

// A split button whose pop-up is open (pressed without the mouse captured)
// paints its button part unpressed and its arrow part pressed.
TEST_F(CbxItems, OpenSplitButtonPressesOnlyItsArrow) {
  ViewType = 0x1001;
  auto* split = Add<TCbxSubmenuItem>("Split", false);
  split->SetDropdownCombo(true);
  split->Add(new TCbxItem(Form));
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(split);
  int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
  TBitmap cell(w, h, pf32bit);
  FillRectColor(cell.Canvas()->Handle(), TRect{0, 0, w, h}, kMarker);
  ASSERT_FALSE(view.MouseCaptured());
  PaintCell(cell, viewer, 0, w, h, true, true);
  ExpectFace(cell, TRect{0, 0, w - 11, h}, fRaised, kMarker, "button part");
  // The arrow part loses two pixels on its right in the classic look.
  ExpectFace(cell, TRect{w - 11, 0, w - 2, h}, fSunken, kMarker, "arrow part");
}

TEST_F(CbxItems, FontSettingsScaleNotifyAndRelayOut) {
  TFontSettings settings;
  int changes = 0;
  settings.OnChange = [&] { ++changes; };
  settings.SetSize(150);
  settings.SetSize(150);
  EXPECT_EQ(changes, 1);
  for (auto [points, want] : {std::pair{8, 12}, std::pair{9, 14}, std::pair{10, 15}}) {
    TFont font;
    font.SetSize(points);
    settings.ApplyTo(&font);
    EXPECT_EQ(font.Size(), want) << points;
  }
  settings.SetBold(tsTrue);
  settings.SetItalic(tsFalse);
  TFont styled;
  styled.SetStyle(fsItalic);
  settings.ApplyTo(&styled);
  EXPECT_EQ(styled.Style(), fsBold);
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfItalic = 1;
  TColor color = 0x123456;
  settings.SetName("Courier New");
  settings.ApplyToLogFont(lf, color);
  EXPECT_EQ(lf.lfHeight, -17); // (-12 x 150 + 50) div 100, truncated toward zero
  EXPECT_EQ(lf.lfWeight, 700);
  EXPECT_EQ(lf.lfItalic, 0);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"Courier New");
  EXPECT_EQ(color, 0x123456) << "clNone leaves the colour";
  // A new font from a handle, the settings applied, the colour reported.
  settings.SetColor(0x00FF00);
  LOGFONTW base{};
  base.lfHeight = -20;
  wcscpy(base.lfFaceName, L"Arial");
  HFONT source = CreateFontIndirectW(&base);
  TColor made = clNone;
  HFONT transformed = settings.CreateTransformedFont(source, made);
  LOGFONTW got{};
  GetObjectW(transformed, sizeof(got), &got);
  EXPECT_EQ(got.lfHeight, -29); // (-20 x 150 + 50) div 100
  EXPECT_EQ(got.lfWeight, 700);
  EXPECT_EQ(std::wstring(got.lfFaceName), L"Courier New");
  EXPECT_EQ(made, 0x00FF00);
  DeleteObject(transformed);
  DeleteObject(source);
  settings.SetColor(clNone);

  // Assigning equal settings says nothing; different ones say it once; an
  // item relays itself out on any change.
  TFontSettings copy;
  int copied = 0;
  copy.OnChange = [&] { ++copied; };
  copy.Assign(settings);
  copy.Assign(settings);
  EXPECT_EQ(copied, 1);
  auto* item = Add("Item", false);
  int resizes = 0;
  Root->AddChangeListener(this, [&](TCbCustomItem*, bool, TCbItemChangeKind kind, int, TCbCustomItem*) {
    if (kind == ickChangedResize) ++resizes;
  });
  item->SetFontSettings(&settings);
  item->FontSettings()->SetColor(0xFF);
  item->SetLayout(cbxlGlyphTop);
  item->SetLayout(cbxlGlyphTop);
  EXPECT_EQ(resizes, 3);
  Root->RemoveChangeListener(this);
  EXPECT_THROW(item->SetFontSettings(nullptr), EConvertError);
}

TEST_F(CbxItems, SeparatorSizes) {
  TCbxSeparatorItem sep(nullptr);
  sep.SetSize(-5);
  EXPECT_EQ(sep.Size(), -1);
  auto* bar = new TCbxSeparatorItem(Form);
  Root->Add(bar);
  ViewType = 0x1001;
  {
    TCbView view(Form, nullptr, Root, Form, true, false, false);
    view.EnsureLayout();
    HDC dc = CreateCompatibleDC(nullptr);
    int w = 0, h = 0;
    view.Find(bar)->CalcSize(dc, w, h);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 6);
    bar->SetSize(0);
    view.Find(bar)->CalcSize(dc, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    TBitmap cell(10, 10, pf32bit);
    FillRectColor(cell.Canvas()->Handle(), TRect{0, 0, 10, 10}, kMarker);
    PaintCell(cell, view.Find(bar), 0, 10, 10, false, false);
    EXPECT_EQ(ColorBox(cell, TRect{0, 0, 10, 10}, kMarker), (TRect{0, 0, 10, 10})) << "size 0 draws nothing";
    DeleteDC(dc);
  }
  // In a menu the theme has no size (-1): the command bars' own separator.
  ViewType = 0x2001;
  bar->SetSize(-1);
  TCbView menu(Form, nullptr, Root, Form, false, false, false);
  menu.EnsureLayout();
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, menu.GetFont()->Handle());
  int w = 0, h = 0;
  menu.Find(bar)->CalcSize(dc, w, h);
  EXPECT_EQ(h, (2 * GetTextHeight(dc) + 2) / 3);
  bar->SetSize(9);
  menu.Find(bar)->CalcSize(dc, w, h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 9);
  DeleteDC(dc);
}

TEST_F(CbxItems, VisibilityToggleFollowsItsControl) {
  auto* panel = new TWinControl(Form);
  panel->SetParent(Form);
  panel->SetCaption("Bookmarks");
  panel->SetVisible(true);
  auto* toggle = new TCbxVisibilityToggleItem(Form);
  toggle->SetControl(panel);
  EXPECT_EQ(toggle->Caption(), "Bookmarks");
  EXPECT_TRUE(toggle->Checked());
  toggle->Click();
  EXPECT_FALSE(panel->Visible());
  toggle->InitiateAction();
  EXPECT_FALSE(toggle->Checked());
  auto* named = new TCbxVisibilityToggleItem(Form);
  named->SetCaption("Own");
  named->SetControl(panel);
  EXPECT_EQ(named->Caption(), "Own");
  delete panel;
  EXPECT_EQ(toggle->Control(), nullptr);
  toggle->Click(); // nothing to show or hide
}

TEST_F(CbxItems, StateWordsBecomeItemRecords) {
  struct Case {
    uint32_t Word;
    int ViewType;
    uint32_t Options;
    bool Enabled, Pushed, Checked;
    uint8_t Hover;
  } cases[] = {
      {0x000, 0x1000, 1, true, false, false, 0},   {0x001, 0x1000, 1, false, false, false, 0},
      {0x206, 0x10000, 0, true, true, false, 2},   {0x108, 0x4000, 0, true, false, true, 0},
      {0x30F, 0, 0, false, true, true, 2},
  };
  for (const Case& c : cases) {
    TCbxItemInfo i = StateItemInfo(c.Word);
    EXPECT_EQ(i.ViewType, c.ViewType) << std::hex << c.Word;
    EXPECT_EQ(i.ItemOptions, c.Options) << std::hex << c.Word;
    EXPECT_EQ(i.Enabled, c.Enabled) << std::hex << c.Word;
    EXPECT_EQ(i.Pushed, c.Pushed) << std::hex << c.Word;
    EXPECT_EQ(i.Checked, c.Checked) << std::hex << c.Word;
    EXPECT_EQ(i.HoverState, c.Hover) << std::hex << c.Word;
    EXPECT_EQ(GetStateFlags(i), c.Word & 0xF) << std::hex << c.Word;
  }
  TCbxItemInfo keyboard;
  keyboard.HoverState = 1;
  EXPECT_EQ(GetStateFlags(keyboard), CBX_IS_DISABLED) << "keyboard selection is not hot";
  EXPECT_EQ(GetStateFontColor(0x001), clGrayText);
  EXPECT_EQ(GetStateFontColor(0x000), clBtnText);
  // Captions in a state: a disabled toolbar caption is embossed, a pushed
  // one moves by (1, 1).
  TBitmap shot(80, 20, pf32bit);
  HDC dc = shot.Canvas()->Handle();
  auto captionBox = [&](uint32_t word, TColor color) {
    FillRectColor(dc, TRect{0, 0, 80, 20}, kMarker);
    shot.Canvas()->Font()->SetColor(clNone);
    DrawStateCaption(*shot.Canvas(), TRect{0, 0, 80, 20}, "Text", DT_SINGLELINE, word);
    return ColorBox(shot, TRect{0, 0, 80, 20}, color);
  };
  TRect plainBox = captionBox(0x000, Sys(COLOR_BTNTEXT));
  TRect pushedBox = captionBox(0x004, Sys(COLOR_BTNTEXT));
  ASSERT_FALSE(plainBox.IsEmpty());
  EXPECT_EQ(pushedBox.Left, plainBox.Left + 1);
  EXPECT_EQ(pushedBox.Top, plainBox.Top + 1);
  EXPECT_FALSE(captionBox(0x001, Sys(COLOR_BTNSHADOW)).IsEmpty());
  EXPECT_FALSE(captionBox(0x001, Sys(COLOR_BTNHIGHLIGHT)).IsEmpty());
  FillRectColor(dc, TRect{0, 0, 80, 20}, kMarker);
  DrawStateImage(*shot.Canvas(), TRect{2, 2, 18, 18}, Images.get(), 0, 0x208);
  EXPECT_EQ(ColorBox(shot, TRect{0, 0, 80, 20}, kGreen).Left, 3) << "a checked image moves by (1, 1)";

  std::unique_ptr<std::vector<TCbItemViewer*>> list;
  auto* a = reinterpret_cast<TCbItemViewer*>(0x10);
  auto* b = reinterpret_cast<TCbItemViewer*>(0x20);
  AddViewerToList(list, a);
  AddViewerToList(list, b);
  RemoveViewerFromList(list, a);
  ASSERT_TRUE(list);
  EXPECT_EQ(list->size(), 1u);
  RemoveViewerFromList(list, b);
  EXPECT_FALSE(list);
}

// Inside a tool-box pop-up items take the toolbar's style and size; a
// tool-box submenu item is a drop-down grid button to screen readers.
TEST_F(CbxItems, ToolBoxPopupsUseTheToolbarStyle) {
  auto* item = Add("Item", false);
  auto* sep = Add<TCbxSeparatorItem>("", false);
  auto* grid = Add<TCbxSubmenuItem>("Colours", false);
  grid->Add(new TCbxItem(Form));
  TCbView view(Form, nullptr, Root, Form, false, false, false);
  for (int type : {0x2001, 0x2004}) {
    ViewType = type;
    view.EnsureLayout();
    bool toolBox = type == 0x2004;
    EXPECT_EQ(view.Find(item)->IsToolbarStyle(), toolBox) << std::hex << type;
    EXPECT_EQ(view.Find(item)->IsToolbarSize(), toolBox) << std::hex << type;
    EXPECT_EQ(view.Find(sep)->IsToolbarStyle(), toolBox) << std::hex << type;
    EXPECT_EQ(dynamic_cast<TCbxItemViewer*>(view.Find(item))->BuildItemInfo(false, false).ItemOptions & CBX_IO_TOOLBARSTYLE,
              toolBox ? CBX_IO_TOOLBARSTYLE : 0u)
        << std::hex << type;
  }
  auto* viewer = dynamic_cast<TCbxItemViewer*>(view.Find(grid));
  ASSERT_NE(viewer, nullptr);
  long plainRole = viewer->GetAccRole();
  grid->SetToolBoxPopup(true);
  EXPECT_EQ(viewer->GetAccRole(), 58);
  EXPECT_NE(plainRole, 58);
}

// The published properties reach the items' setters by name, as a stored
// form sets them.
TEST_F(CbxItems, PublishedPropertiesByName) {
  TCbxSubmenuItem item(nullptr);
  SetEnumProp(item, "Layout", "cbxlGlyphTop");
  SetOrdProp(item, "MinWidth", 40);
  SetEnumProp(item, "DropdownCombo", "True");
  SetStrProp(item, "Caption", "&History");
  SetEnumProp(item, "DisplayMode", "nbdmImageAndText");
  SetObjectProp(item, "Images", Images.get());
  EXPECT_EQ(item.Layout(), cbxlGlyphTop);
  EXPECT_EQ(item.MinWidth(), 40);
  EXPECT_TRUE(item.DropdownCombo());
  EXPECT_TRUE(item.ItemStyle() & tsSplitButton);
  EXPECT_EQ(item.Caption(), "&History");
  EXPECT_EQ(item.DisplayMode(), nbdmImageAndText);
  EXPECT_EQ(item.Images(), Images.get());
  auto* settings = dynamic_cast<TFontSettings*>(GetObjectProp(item, "FontSettings"));
  ASSERT_NE(settings, nullptr);
  SetEnumProp(*settings, "Bold", "tsTrue");
  EXPECT_EQ(item.FontSettings()->Bold(), tsTrue);
  TCbxSeparatorItem sep(nullptr);
  SetOrdProp(sep, "Size", -7);
  EXPECT_EQ(sep.Size(), -1);
  item.SetImages(nullptr);
}

// A release over an enabled toolbar button runs it even when the press began
// elsewhere (the command bars' own button waits for a press on itself).
TEST_F(CbxItems, ReleaseOverAButtonRunsIt) {
  ViewType = 0x1001;
  Form->SetBounds(40, 40, 300, 80);
  Form->Show();
  auto* themed = Add("Themed", false);
  auto* plain = new TCbItem(Form);
  plain->SetCaption("Plain");
  Root->Add(plain);
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  for (TCbCustomItem* item : {static_cast<TCbCustomItem*>(themed), static_cast<TCbCustomItem*>(plain)}) {
    TCbItemViewer* viewer = view.Find(item);
    TRect b = viewer->BoundsRect;
    POINT p{(b.Left + b.Right) / 2, (b.Top + b.Bottom) / 2};
    ClientToScreen(Form->Handle(), &p);
    TPoint at{p.x, p.y};
    SetCbMessagePos(&at);
    view.DoneAction() = TCbDoneActionInfo{};
    view.Select(viewer, true);
    ASSERT_TRUE(view.MouseOverSelection()) << item->Caption();
    ASSERT_FALSE(view.MouseCaptured());
    viewer->MouseUp(b.Width() / 2, b.Height() / 2, false);
    SetCbMessagePos(nullptr);
    bool ran = view.DoneAction().Kind == dakExecute && view.DoneAction().Item == item;
    EXPECT_EQ(ran, item == themed) << item->Caption();
  }
  themed->SetEnabled(false);
  view.DoneAction() = TCbDoneActionInfo{};
  view.Select(view.Find(themed), true);
  view.Find(themed)->MouseUp(2, 2, false);
  EXPECT_NE(view.DoneAction().Kind, dakExecute) << "a disabled button does not run";
}

// Custom image drawing gets the image's rectangle, the theme's shift for a
// down item and the state flags; font adjustment gets the same flags.
TEST_F(CbxItems, CustomImageAndFontEvents) {
  ViewType = 0x1001;
  auto* item = Add("Draw", true);
  item->SetChecked(true);
  TRect drawnAt;
  TPoint shift{-1, -1};
  uint32_t imageFlags = 0, fontFlags = 0;
  item->OnDrawImage = [&](TCbCustomItem*, TCbItemViewer*, TCanvas*, const TRect& r, TPoint offset, uint32_t flags) {
    drawnAt = r;
    shift = offset;
    imageFlags = flags;
  };
  item->OnAdjustFont = [&](TCbCustomItem*, TCbItemViewer*, TFont* font, uint32_t flags) {
    fontFlags = flags;
    font->SetColor(0x0000FF);
  };
  TCbView view(Form, nullptr, Root, Form, true, false, false);
  view.EnsureLayout();
  TCbItemViewer* viewer = view.Find(item);
  int w = viewer->BoundsRect.Width(), h = viewer->BoundsRect.Height();
  TBitmap cell(w, h, pf32bit);
  FillRectColor(cell.Canvas()->Handle(), TRect{0, 0, w, h}, kMarker);
  PaintCell(cell, viewer, 0, w, h, true, false);
  EXPECT_EQ(shift, (TPoint{1, 1}));
  EXPECT_EQ(imageFlags, CBX_IS_CHECKED | CBX_IS_HOT);
  EXPECT_EQ(fontFlags, CBX_IS_CHECKED | CBX_IS_HOT);
  // The image's own 16 x 16 cell: 3 in from the left (the theme moves its
  // drawing by the shift, the event gets the cell).
  EXPECT_EQ(drawnAt.Width(), 16);
  EXPECT_EQ(drawnAt.Left, 3);
  EXPECT_EQ(ColorBox(cell, TRect{0, 0, w, h}, kGreen).Left, 4);
}
