// System functions that some versions of Windows lack, bound by name once at
// first use. Each table's entries are null when the function (or its DLL) is
// absent, so callers test before calling and fall back otherwise. The DLLs
// stay loaded for the life of the process.
#pragma once

#include "platform/gui/Win.h"

#include <oleacc.h>
#include <uxtheme.h>

struct TUser32Api {
  decltype(&::MonitorFromPoint) MonitorFromPoint = nullptr;
  decltype(&::MonitorFromRect) MonitorFromRect = nullptr;
  decltype(&::MonitorFromWindow) MonitorFromWindow = nullptr;
  decltype(&::GetMonitorInfoA) GetMonitorInfoA = nullptr;
  // user32's TrackMouseEvent, else comctl32's "_TrackMouseEvent".
  decltype(&::TrackMouseEvent) TrackMouseEvent = nullptr;
  decltype(&::UpdateLayeredWindow) UpdateLayeredWindow = nullptr;
  decltype(&::SetLayeredWindowAttributes) SetLayeredWindowAttributes = nullptr;
  decltype(&::LockSetForegroundWindow) LockSetForegroundWindow = nullptr;
  decltype(&::NotifyWinEvent) NotifyWinEvent = nullptr;
};
const TUser32Api& User32Api();

// msimg32.
struct TMsImg32Api {
  decltype(&::AlphaBlend) AlphaBlend = nullptr;
  decltype(&::GradientFill) GradientFill = nullptr;
};
const TMsImg32Api& MsImg32Api();

// The shell's light-weight utility library: the HLS colour pair (declared
// here without its header, whose names would meet the colour functions of
// Graphics.h).
struct TShlwApi {
  void(WINAPI* ColorRGBToHLS)(COLORREF rgb, WORD* hue, WORD* luminance, WORD* saturation) = nullptr;
  COLORREF(WINAPI* ColorHLSToRGB)(WORD hue, WORD luminance, WORD saturation) = nullptr;
};
const TShlwApi& ShlwApi();

// kernel32: hiding the process from the task list, offered by old systems only.
struct TKernel32Api {
  DWORD(WINAPI* RegisterServiceProcess)(DWORD processId, DWORD type) = nullptr;
};
const TKernel32Api& Kernel32Api();

// oleacc, for the accessibility objects of the command bars.
struct TOleAccApi {
  decltype(&::LresultFromObject) LresultFromObject = nullptr;
  decltype(&::AccessibleObjectFromWindow) AccessibleObjectFromWindow = nullptr;
};
const TOleAccApi& OleAccApi();

// The visual-style library ("uxtheme.dll"): every entry point the themes use.
struct TUxThemeApi {
  decltype(&::OpenThemeData) OpenThemeData = nullptr;
  decltype(&::CloseThemeData) CloseThemeData = nullptr;
  decltype(&::DrawThemeBackground) DrawThemeBackground = nullptr;
  decltype(&::DrawThemeText) DrawThemeText = nullptr;
  decltype(&::GetThemeBackgroundContentRect) GetThemeBackgroundContentRect = nullptr;
  decltype(&::GetThemePartSize) GetThemePartSize = nullptr;
  decltype(&::GetThemeTextExtent) GetThemeTextExtent = nullptr;
  decltype(&::GetThemeTextMetrics) GetThemeTextMetrics = nullptr;
  decltype(&::GetThemeBackgroundRegion) GetThemeBackgroundRegion = nullptr;
  decltype(&::HitTestThemeBackground) HitTestThemeBackground = nullptr;
  decltype(&::DrawThemeEdge) DrawThemeEdge = nullptr;
  decltype(&::DrawThemeIcon) DrawThemeIcon = nullptr;
  decltype(&::IsThemePartDefined) IsThemePartDefined = nullptr;
  decltype(&::IsThemeBackgroundPartiallyTransparent) IsThemeBackgroundPartiallyTransparent = nullptr;
  decltype(&::GetThemeColor) GetThemeColor = nullptr;
  decltype(&::GetThemeMetric) GetThemeMetric = nullptr;
  decltype(&::GetThemeString) GetThemeString = nullptr;
  decltype(&::GetThemeBool) GetThemeBool = nullptr;
  decltype(&::GetThemeInt) GetThemeInt = nullptr;
  decltype(&::GetThemeEnumValue) GetThemeEnumValue = nullptr;
  decltype(&::GetThemePosition) GetThemePosition = nullptr;
  decltype(&::GetThemeFont) GetThemeFont = nullptr;
  decltype(&::GetThemeRect) GetThemeRect = nullptr;
  decltype(&::GetThemeMargins) GetThemeMargins = nullptr;
  decltype(&::GetThemeIntList) GetThemeIntList = nullptr;
  decltype(&::GetThemePropertyOrigin) GetThemePropertyOrigin = nullptr;
  decltype(&::SetWindowTheme) SetWindowTheme = nullptr;
  decltype(&::GetThemeFilename) GetThemeFilename = nullptr;
  decltype(&::GetThemeSysColor) GetThemeSysColor = nullptr;
  decltype(&::GetThemeSysColorBrush) GetThemeSysColorBrush = nullptr;
  decltype(&::GetThemeSysBool) GetThemeSysBool = nullptr;
  decltype(&::GetThemeSysSize) GetThemeSysSize = nullptr;
  decltype(&::GetThemeSysFont) GetThemeSysFont = nullptr;
  decltype(&::GetThemeSysString) GetThemeSysString = nullptr;
  decltype(&::GetThemeSysInt) GetThemeSysInt = nullptr;
  decltype(&::IsThemeActive) IsThemeActive = nullptr;
  decltype(&::IsAppThemed) IsAppThemed = nullptr;
  decltype(&::GetWindowTheme) GetWindowTheme = nullptr;
  decltype(&::EnableThemeDialogTexture) EnableThemeDialogTexture = nullptr;
  decltype(&::IsThemeDialogTextureEnabled) IsThemeDialogTextureEnabled = nullptr;
  decltype(&::GetThemeAppProperties) GetThemeAppProperties = nullptr;
  decltype(&::SetThemeAppProperties) SetThemeAppProperties = nullptr;
  decltype(&::GetCurrentThemeName) GetCurrentThemeName = nullptr;
  decltype(&::GetThemeDocumentationProperty) GetThemeDocumentationProperty = nullptr;
  decltype(&::DrawThemeParentBackground) DrawThemeParentBackground = nullptr;
  decltype(&::EnableTheming) EnableTheming = nullptr;

  // Whether the library itself was found.
  bool Loaded = false;
};
const TUxThemeApi& UxThemeApi();

// The address of name in the DLL file (loaded on first use, kept loaded);
// null when either is missing. For one-off bindings of the same kind.
FARPROC GetSystemProcAddress(const wchar_t* dll, const char* name);
// The same, only when something else has loaded the DLL already: null
// otherwise, and the DLL is not loaded by asking.
FARPROC GetLoadedSystemProcAddress(const wchar_t* dll, const char* name);

// The module of a system DLL (loaded on first use, kept loaded), for its
// resources (the shell's animation clips); null when it is missing.
HMODULE SystemResourceModule(const wchar_t* dll);
