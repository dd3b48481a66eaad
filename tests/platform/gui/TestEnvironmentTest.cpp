// What every window and layout test relies on in its environment: real
// serif, sans-serif and monospace faces, windows that hide and go at once, and
// the common controls the program's manifest asks for.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <shlwapi.h>

#include <cwctype>

#include <chrono>
#include <set>
#include <string>

#include "platform/rtl/Unicode.h"

namespace {

struct TFaceProbe {
  std::wstring Face;    // what the DC reports for the selected font
  SIZE Extent{};        // of a sample sentence
  int NarrowWidth = 0;  // advance of "i"
  int WideWidth = 0;    // advance of "W"
  BYTE PitchAndFamily = 0;
};

TFaceProbe ProbeFace(const wchar_t* name) {
  TFaceProbe probe;
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, name);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  probe.Face = face;
  static const wchar_t sample[] = L"The quick brown fox jumps over the lazy dog";
  GetTextExtentPoint32W(dc, sample, static_cast<int>(wcslen(sample)), &probe.Extent);
  SIZE s;
  GetTextExtentPoint32W(dc, L"i", 1, &s);
  probe.NarrowWidth = s.cx;
  GetTextExtentPoint32W(dc, L"W", 1, &s);
  probe.WideWidth = s.cx;
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  probe.PitchAndFamily = tm.tmPitchAndFamily;
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  return probe;
}

TEST(TestEnvironment, SerifSansAndMonospaceFacesResolveToDistinctFaces) {
  TFaceProbe serif = ProbeFace(L"Times New Roman");
  TFaceProbe sans = ProbeFace(L"Arial");
  TFaceProbe mono = ProbeFace(L"Courier New");
  TFaceProbe fallback = ProbeFace(L"No Such Face Anywhere");

  // The three measure differently from each other and from the fallback
  // face a missing name gets.
  std::set<LONG> extents{serif.Extent.cx, sans.Extent.cx, mono.Extent.cx};
  EXPECT_EQ(extents.size(), 3u) << serif.Extent.cx << " " << sans.Extent.cx << " " << mono.Extent.cx;
  EXPECT_NE(serif.Extent.cx, fallback.Extent.cx);
  EXPECT_NE(mono.Extent.cx, fallback.Extent.cx);
  for (const TFaceProbe* p : {&serif, &sans, &mono})
    EXPECT_NE(p->Face, L"DejaVu Sans") << "fell back to the host's sans-serif face";

  // Monospace has one advance for every letter; the proportional faces not.
  EXPECT_EQ(mono.NarrowWidth, mono.WideWidth);
  EXPECT_LT(serif.NarrowWidth, serif.WideWidth);
  EXPECT_LT(sans.NarrowWidth, sans.WideWidth);
  // TMPF_FIXED_PITCH is set for a variable-pitch font (the bit's name is the
  // opposite of its meaning).
  EXPECT_EQ(mono.PitchAndFamily & TMPF_FIXED_PITCH, 0);
  EXPECT_NE(serif.PitchAndFamily & TMPF_FIXED_PITCH, 0);
  EXPECT_EQ(serif.PitchAndFamily & 0xF0, FF_ROMAN);
}

// Text of the three faces at 16 pixels renders in two colours only (no
// antialiasing), so pictures of text compare exactly between runs.
TEST(TestEnvironment, TextOfTheCommonFacesRendersBilevelAt16Pixels) {
  for (const wchar_t* face : {L"Times New Roman", L"Arial", L"Courier New"}) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = 200;
    bi.bmiHeader.biHeight = -24;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
    HFONT font = CreateFontW(-16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, face);
    HGDIOBJ oldFont = SelectObject(dc, font);
    RECT r{0, 0, 200, 24};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 2, 2, L"Hamburgefonstiv 0123", 20);
    GdiFlush();
    std::set<uint32_t> colours;
    const auto* px = static_cast<const uint32_t*>(bits);
    for (int i = 0; i < 200 * 24; ++i) colours.insert(px[i] & 0xFFFFFF);
    EXPECT_EQ(colours.size(), 2u) << WideToUtf8(face);
    SelectObject(dc, oldFont);
    DeleteObject(font);
    SelectObject(dc, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
}

// Wine's X11 driver has no window manager to talk to on the test display; a
// managed captioned window then waits about 2 s for the manager on hide and
// destroy. The prefix makes windows unmanaged.
TEST(TestEnvironment, WindowsAreUnmanagedAndACaptionedWindowHidesAndGoes) {
  wchar_t value[8] = {};
  DWORD size = sizeof(value);
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", L"Managed", RRF_RT_REG_SZ, nullptr,
                         value, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(value, L"N");

  auto start = std::chrono::steady_clock::now();
  HWND wnd = CreateWindowExW(0, L"STATIC", L"Captioned", WS_OVERLAPPEDWINDOW, 40, 40, 300, 200, nullptr, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(wnd, nullptr);
  ShowWindow(wnd, SW_SHOW);
  UpdateWindow(wnd);
  EXPECT_TRUE(IsWindowVisible(wnd));
  auto shown = std::chrono::steady_clock::now();
  ShowWindow(wnd, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(wnd));
  auto hidden = std::chrono::steady_clock::now();
  ShowWindow(wnd, SW_SHOW);
  EXPECT_TRUE(DestroyWindow(wnd));
  EXPECT_FALSE(IsWindow(wnd));
  auto destroyed = std::chrono::steady_clock::now();
  // Recorded for the report, never asserted: timing belongs to bench/.
  using ms = std::chrono::duration<double, std::milli>;
  RecordProperty("create_show_ms", std::to_string(ms(shown - start).count()));
  RecordProperty("hide_ms", std::to_string(ms(hidden - shown).count()));
  RecordProperty("show_destroy_ms", std::to_string(ms(destroyed - hidden).count()));
}

// The manifest binds the common controls of version 6. Wine 8's comctl32
// reports 5.81 from DllGetVersion whichever copy is loaded, so the binding is
// checked by what version 6 does: the controls come from the side-by-side
// assembly, and a button answers BCM_GETIDEALSIZE (version 5 buttons do not;
// both measured with a probe built with and without the manifest).
TEST(TestEnvironment, CommonControlsAreVersion6) {
  HMODULE comctl = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(comctl, nullptr);
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(comctl, path, MAX_PATH);
  std::wstring lower = path;
  for (wchar_t& c : lower) c = towlower(c);
  EXPECT_NE(lower.find(L"microsoft.windows.common-controls"), std::wstring::npos) << lower;

  HWND button = CreateWindowExW(0, L"Button", L"OK", BS_PUSHBUTTON, 0, 0, 80, 24, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(button, nullptr);
  SIZE ideal{};
  EXPECT_TRUE(SendMessageW(button, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  EXPECT_GT(ideal.cx, 0);
  DestroyWindow(button);

  auto getVersion = reinterpret_cast<DLLGETVERSIONPROC>(
      reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
  ASSERT_NE(getVersion, nullptr);
  DLLVERSIONINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_EQ(getVersion(&info), S_OK);
  bool wine = GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
  if (!wine) {
    EXPECT_EQ(info.dwMajorVersion, 6u) << info.dwMajorVersion << "." << info.dwMinorVersion;
  }
  FreeLibrary(comctl);
}

} // namespace
