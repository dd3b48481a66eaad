// The theme object every themed bar, menu and panel paints through, the
// records that describe an element to it, the process-wide registry of themes
// by name, and the manager that watches the system's colours, display and
// visual styles and tells its listeners with message 0x538.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Graphics.h"
#include "platform/gui/Messages.h"
#include "platform/gui/SystemApi.h"
#include "platform/rtl/Object.h"
#include "platform/rtl/Types.h"

class TCustomImageList;
class TUtilityWindow;

// Private messages between themes, the manager and themed windows.
constexpr UINT CM_CBXSYSCHANGE = 0x538;
constexpr UINT CM_CBXTHEMECHANGE = 0x53A;
constexpr UINT CM_CBXVIEWTYPE = 0x4ED;
constexpr UINT CM_CBXEFFECTIVECOLOR = 0x4EE;

// View types a themed window answers to CM_CBXVIEWTYPE.
enum : int32_t {
  CBX_VT_TOOLBAR = 0x1001,
  CBX_VT_MENUBAR = 0x1002,
  CBX_VT_FLOATING = 0x800,
  CBX_VT_RESIZABLE = 0x400,
  CBX_VT_TRANSPARENT = 0x200,
  CBX_VT_POPUP = 0x2001,
  CBX_VT_LISTPOPUP = 0x2002,
  CBX_VT_TOOLBOXPOPUP = 0x2004,
  CBX_VT_CHEVRONPOPUP = 0x2008,
  CBX_VT_DOCKPANEL = 0x4000,
  CBX_VT_STATUSBAR = 0x10000,
};
inline bool IsToolbarViewType(int32_t vt) { return (vt & 0x1000) != 0; }
inline bool IsPopupViewType(int32_t vt) { return (vt & 0x2000) != 0; }
inline bool IsMenuViewType(int32_t vt) { return (vt & 0x2001) == 0x2001; }

// TCbxItemInfo.ItemOptions bits.
enum : uint32_t {
  CBX_IO_TOOLBARSTYLE = 0x01,
  CBX_IO_SUBMENU = 0x04,
  CBX_IO_SPLITBUTTON = 0x08,
  CBX_IO_DESIGNING = 0x10,
  CBX_IO_APPACTIVE = 0x20,
};

// Item state flags handed to caption and image routines.
enum : uint32_t { CBX_IS_DISABLED = 0x1, CBX_IS_HOT = 0x2, CBX_IS_PUSHED = 0x4, CBX_IS_CHECKED = 0x8 };

// Every writer clears the whole record before filling it.
struct TCbxItemInfo {
  int32_t ViewType = 0;
  uint32_t ItemOptions = 0;
  bool Enabled = false;
  bool Pushed = false;
  uint8_t HoverState = 0; // 0 none, 1 keyboard-selected while disabled, 2 hot
  bool Checked = false;
  bool HasImage = false;
  int32_t ImageWidth = 0;
  int32_t ImageHeight = 0;
  bool Vertical = false;
  uint8_t SplitPart = 0; // 0 plain, 1 separate arrow, 2 split button part, 3 split arrow part
  bool OpensPopup = false;
  int32_t ImageColumnWidth = 0;
};

struct TCbxMarginSet {
  int32_t LeftWidth = 0;
  int32_t RightWidth = 0;
  int32_t TopHeight = 0;
  int32_t BottomHeight = 0;
};

struct TCbxBarFrameInfo {
  HWND WindowHandle = nullptr;
  int32_t ViewType = 0;
  bool IsVertical = false;
  bool AllowDrag = false;
  uint8_t BorderStyle = 0;
  TPoint BorderSize{};
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  int32_t DragHandleStyle = 0; // dhDouble, dhNone, dhSingle
  uint32_t CloseButtonState = 0; // 1 shown, 2 hot, 4 pressed
  const wchar_t* Caption = nullptr;
  TColor EffectiveColor = 0;
};

struct TCbxFloatFrameInfo {
  HWND WindowHandle = nullptr;
  HWND ChildHandle = nullptr;
  int32_t ViewType = 0;
  int32_t ClientWidth = 0;
  int32_t ClientHeight = 0;
  bool ShowCaption = false;
  TPoint FloatingBorderSize{};
  uint8_t CloseButtonState = 0; // 1 shown, 3 hot, 5 pressed
  uint32_t RedrawParts = 0;     // 1 border, 2 caption, 4 close button
  const wchar_t* Caption = nullptr;
  TColor EffectiveColor = 0;
  bool Active = false;
};

struct TCbxPopupFrameInfo {
  HWND WindowHandle = nullptr;
  int32_t ViewType = 0;
  TRect ParentRect{};
  TPoint BorderSize{};
};

// The records of edit and combo-box items, filled by those items.
struct TCbxEditButtonInfo {
  int32_t ButtonType = 0;   // 0 none, 1 drop-down arrow, 2 spin up/down
  uint32_t ButtonState = 0; // 1 disabled, 2 hot, 4 pressed (spin: upper half), 8 lower half pressed
};
struct TCbxEditFrameInfo {
  int32_t LeftButtonWidth = 0;
  int32_t RightButtonWidth = 0;
  TCbxEditButtonInfo LeftButton;
  TCbxEditButtonInfo RightButton;
};

// An object that answers numbered messages (0x538 and 0x53A): unknown
// numbers are ignored.
class TCbxMessageObject : public TObject {
public:
  LEXARO_CLASS_NAME(TCbxMessageObject)
  virtual void Dispatch(TMessage& msg) { (void)msg; }
};

class TCbxTheme : public TCbxMessageObject {
public:
  explicit TCbxTheme(std::string name) : FName(std::move(name)) {}
  LEXARO_CLASS_NAME(TCbxTheme)
  const std::string& Name() const { return FName; }

  virtual void GetImageShift(TCanvas& canvas, const TCbxItemInfo& itemInfo, TCustomImageList* imageList,
                             TPoint& offset) = 0;
  virtual TColor GetItemBackColor(const TCbxItemInfo& itemInfo) = 0;
  virtual TColor GetItemFontColor(const TCbxItemInfo& itemInfo) = 0;
  virtual TColor GetImageBackColor(const TCbxItemInfo& itemInfo) = 0;
  virtual void GetPartMargins(int marginId, TCbxMarginSet& margins) = 0;
  virtual int GetPopupShadowKind() = 0;
  virtual void GetViewBorderSize(int viewType, TPoint& size) = 0;
  virtual TColor GetViewBackColor(int viewType) = 0;
  virtual void GetViewContentMargins(int viewType, TCbxMarginSet& margins) = 0;
  virtual void DrawViewBackground(TCanvas& canvas, const TRect& dockRect, const TRect& clipRect,
                                  const TRect& paintRect, TColor color, bool transparent, int viewType) = 0;
  virtual void DrawItemButton(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  // The caption as it stands, in any script (the 8-bit form is read in
  // the system code page).
  virtual void DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                               const std::wstring& caption, uint32_t format, bool rotated) = 0;
  void DrawCaptionText(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, const std::string& caption,
                       uint32_t format, bool rotated);
  virtual void DrawCheckGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  virtual void DrawChevronGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  virtual void DrawEditBoxFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                                const TCbxEditFrameInfo& editInfo) = 0;
  virtual void DrawEditBoxButton(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                                 const TCbxEditButtonInfo& buttonInfo) = 0;
  virtual void DrawDockBackground(TCanvas& canvas, const TRect& clientRect, const TRect& drawRect,
                                  int dockPosition) = 0;
  virtual void DrawPanelFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) = 0;
  virtual void DrawDropDownGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  virtual void DrawFloatingFrame(TCanvas& canvas, const TRect& r, const TCbxFloatFrameInfo& info) = 0;
  virtual bool DrawControlFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  virtual void DrawImageGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                              TCustomImageList* imageList, int imageIndex) = 0;
  virtual void DrawMDIButtonGlyph(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo,
                                  uint32_t buttonKind) = 0;
  virtual void DrawMenuItemBack(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  virtual void DrawMenuItemFrame(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo) = 0;
  virtual void DrawScrollArrowButton(TCanvas& canvas, const TRect& r, int buttonType, bool hot) = 0;
  virtual void DrawPopupFrame(TCanvas& canvas, const TRect& r, const TCbxPopupFrameInfo& info) = 0;
  virtual void DrawSeparatorLine(TCanvas& canvas, const TRect& r, const TCbxItemInfo& itemInfo, bool horizontal,
                                 bool lineSeparator) = 0;
  virtual void DrawToolbarFrame(TCanvas& canvas, const TRect& r, const TCbxBarFrameInfo& info) = 0;
  virtual void DrawCheckRadioBox(TCanvas& canvas, const TRect& r, int kind, int state, int extra) = 0;
  virtual void DrawStatusBarPart(TCanvas& canvas, const TRect& r, int part) = 0;
  // -1 (or False) for an id the theme does not know.
  virtual int GetMetricInt(int index) = 0;
  virtual bool GetMetricBool(int index) = 0;

private:
  std::string FName;
};

// The class of a theme: makes an instance with the registered name (may
// throw; the registry is then unchanged).
using TCbxThemeClass = std::unique_ptr<TCbxTheme> (*)(const std::string& name);

// ---- Registry ---------------------------------------------------------------
// Names are kept to 255 characters and compared without regard to ASCII case,
// the duplicate check and the look-ups cutting the name they get the same way.
void RegisterTheme(const std::string& name, TCbxThemeClass themeClass);
int FindThemeIndex(const std::string& name);
bool IsThemeRegistered(const std::string& name);
// The shared instance, made on first use (then sent 0x538 with WParam 1 when
// the application is active, else 0); raises "Unknown theme <name>".
TCbxTheme* AcquireTheme(const std::string& name);
// One use less; at none the instance is freed and theme set to null.
void ReleaseTheme(TCbxTheme*& theme);
// Registered names in order (for a user's choice of theme).
std::vector<std::string> RegisteredThemeNames();

// ---- Process-wide values kept by the manager ---------------------------------
struct TCbxSystemValues {
  TColor HotLightColor = clHighlight;
  bool LowColorDisplay = false;
  bool WhiteButtonFace = false;
  bool SimpleColorMode = false;
  bool VisualStylesActive = false;
  TColor ButtonFaceColor = clBtnFace;
  TColor ButtonTextColor = clBtnText;
  bool FlatMenusActive = false;
  TColor MenuBackColor = clMenu;
  TColor MenuTextColor = clMenuText;
  // The style data of the nine classes the themes paint with, while
  // VisualStylesActive; the layer's theme services own and close them.
  HTHEME StyleDataButton() const;
  HTHEME StyleDataScrollbar() const;
  HTHEME StyleDataRebar() const;
  HTHEME StyleDataToolbar() const;
  HTHEME StyleDataWindow() const;
  HTHEME StyleDataCombobox() const;
  HTHEME StyleDataExplorerbar() const;
  HTHEME StyleDataStatus() const;
  HTHEME StyleDataSpin() const;
};
// The values, computed on first use.
const TCbxSystemValues& CbxSystem();

// Whether the visual-style library is there, the application themed and a
// visual style active.
bool VisualStylesAvailable();

class TCbxThemeManager : public TObject {
public:
  TCbxThemeManager();
  ~TCbxThemeManager() override;
  TCbxThemeManager(const TCbxThemeManager&) = delete;
  TCbxThemeManager& operator=(const TCbxThemeManager&) = delete;
  LEXARO_CLASS_NAME(TCbxThemeManager)

  void Recalculate();
  void AddListener(TCbxMessageObject* listener) { FListeners.push_back(listener); }
  void RemoveListener(TCbxMessageObject* listener);
  // Sends 0x538 with code to every listener in order.
  void SendToListeners(WPARAM code);
  // The hidden window that hears the system's broadcasts.
  HWND Handle() const;
  TCbxSystemValues& Values() { return FValues; }

  bool AllowVisualStyles = true;
  int MenuStyle = 0;

private:
  void WndProc(TMessage& msg);
  // Recalculates and tells the listeners in three steps.
  void SystemChanged();

  std::vector<TCbxMessageObject*> FListeners;
  int FThemeChangeKey = 0;
  std::unique_ptr<TUtilityWindow> FWindow;
  TCbxSystemValues FValues;
};

// The process's manager, made on first use.
TCbxThemeManager& ThemeManager();
void AddSysChangeListener(TCbxMessageObject* listener);
void RemoveSysChangeListener(TCbxMessageObject* listener);

// ---- Frame geometry ---------------------------------------------------------
void GetFloatingCaptionRect(const TCbxFloatFrameInfo& info, bool addBorder, bool excludeCloseButton, TRect& r);
void GetFloatingCloseButtonRect(const TCbxFloatFrameInfo& info, bool addBorder, TRect& r);
int GetBarDragHandleSize(const TCbxBarFrameInfo& info);
void GetBarCloseButtonRect(const TCbxBarFrameInfo& info, TRect& r);
