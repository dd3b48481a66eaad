#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gui/SystemApi.h"
#include "platform/rtl/Unicode.h"
#include "tests/TestSupport.h"

namespace {

TEST(SystemApi, FunctionsOfThisSystemAreBound) {
  const TUser32Api& user = User32Api();
  EXPECT_EQ(&user, &User32Api()); // bound once
  for (const void* p : {(const void*)user.MonitorFromPoint, (const void*)user.MonitorFromRect,
                        (const void*)user.MonitorFromWindow, (const void*)user.GetMonitorInfoA,
                        (const void*)user.TrackMouseEvent, (const void*)user.UpdateLayeredWindow,
                        (const void*)user.SetLayeredWindowAttributes, (const void*)user.LockSetForegroundWindow,
                        (const void*)user.NotifyWinEvent, (const void*)MsImg32Api().AlphaBlend,
                        (const void*)MsImg32Api().GradientFill, (const void*)OleAccApi().LresultFromObject,
                        (const void*)OleAccApi().AccessibleObjectFromWindow})
    EXPECT_NE(p, nullptr);
  const TShell32Api& shell = Shell32Api();
  for (const void* p : {(const void*)shell.ShellExecuteW, (const void*)shell.Shell_NotifyIconW,
                        (const void*)shell.SHBrowseForFolderW, (const void*)shell.SHGetDesktopFolder,
                        (const void*)shell.SHGetMalloc, (const void*)shell.SHGetNameFromIDList,
                        (const void*)shell.SHGetPathFromIDListW, (const void*)shell.SHGetSpecialFolderLocation,
                        (const void*)shell.ILClone})
    EXPECT_NE(p, nullptr);
  const TUxThemeApi& ux = UxThemeApi();
  EXPECT_TRUE(ux.Loaded);
  EXPECT_NE(ux.OpenThemeData, nullptr);
  EXPECT_NE(ux.IsThemeActive, nullptr);
  EXPECT_NE(ux.DrawThemeBackground, nullptr);

  // The bound function is the system's: a monitor for the origin, with a
  // work area inside its bounds.
  HMONITOR monitor = user.MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  ASSERT_NE(monitor, nullptr);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  ASSERT_TRUE(user.GetMonitorInfoA(monitor, &info));
  EXPECT_GT(info.rcMonitor.right, info.rcMonitor.left);
  EXPECT_GE(info.rcWork.left, info.rcMonitor.left);
  EXPECT_LE(info.rcWork.bottom, info.rcMonitor.bottom);
}

TEST(SystemApi, MissingFunctionsAndLibrariesGiveNull) {
  EXPECT_EQ(GetSystemProcAddress(L"user32.dll", "NoSuchFunctionAnywhere"), nullptr);
  EXPECT_EQ(GetSystemProcAddress(L"no-such-library-here.dll", "AlphaBlend"), nullptr);
  EXPECT_NE(GetSystemProcAddress(L"kernel32.dll", "GetTickCount"), nullptr);
}

TEST(SystemApi, TheLoadedOnlyLookupNeverLoadsTheLibrary) {
  // A library the test program has no reason to load.
  const wchar_t* dll = L"shfolder.dll";
  ASSERT_EQ(GetModuleHandleW(dll), nullptr);
  EXPECT_EQ(GetLoadedSystemProcAddress(dll, "SHGetFolderPathA"), nullptr);
  EXPECT_EQ(GetModuleHandleW(dll), nullptr);

  HMODULE loaded = LoadLibraryW(dll);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(GetLoadedSystemProcAddress(dll, "SHGetFolderPathA"),
            GetProcAddress(loaded, "SHGetFolderPathA"));
  EXPECT_EQ(GetLoadedSystemProcAddress(dll, "NoSuchFunctionAnywhere"), nullptr);
  FreeLibrary(loaded);
}

TEST(SystemApi, AlphaBlendBlendsInMemory) {
  // What the pop-up shadows and layered windows compute: checked in memory,
  // where Wine's result is the real one.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = -2;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* dstBits = nullptr;
  void* srcBits = nullptr;
  HDC dstDC = CreateCompatibleDC(nullptr);
  HDC srcDC = CreateCompatibleDC(nullptr);
  HBITMAP dst = CreateDIBSection(dstDC, &bi, DIB_RGB_COLORS, &dstBits, nullptr, 0);
  HBITMAP src = CreateDIBSection(srcDC, &bi, DIB_RGB_COLORS, &srcBits, nullptr, 0);
  HGDIOBJ oldDst = SelectObject(dstDC, dst);
  HGDIOBJ oldSrc = SelectObject(srcDC, src);
  GdiFlush();
  auto* d = static_cast<uint32_t*>(dstBits);
  auto* s = static_cast<uint32_t*>(srcBits);
  for (int i = 0; i < 4; ++i) {
    d[i] = 0x0000FF00; // green
    s[i] = 0x00FF0000; // red
  }
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 0x80, 0};
  ASSERT_TRUE(MsImg32Api().AlphaBlend(dstDC, 0, 0, 2, 2, srcDC, 0, 0, 2, 2, blend));
  GdiFlush();
  uint32_t px = d[0];
  EXPECT_NEAR((px >> 16) & 0xFF, 0x80, 2);
  EXPECT_NEAR((px >> 8) & 0xFF, 0x7F, 2);
  EXPECT_EQ(px & 0xFF, 0u);
  SelectObject(dstDC, oldDst);
  SelectObject(srcDC, oldSrc);
  DeleteObject(dst);
  DeleteObject(src);
  DeleteDC(dstDC);
  DeleteDC(srcDC);
}

// The window layer reaches the system headers through one file, and binds
// optional functions only in SystemApi.
TEST(SystemApi, TheLayerIncludesTheSystemHeadersOnceAndBindsByNameInOnePlace) {
  std::string folder = testsupport::SourcePath("platform/gui/");
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileW(Utf8ToWide(folder + "*").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE) << folder;
  int files = 0;
  do {
    std::string name = WideToUtf8(found.cFileName);
    if (name.size() < 3 || (name.substr(name.size() - 2) != ".h" && name.substr(name.size() - 4) != ".cpp")) continue;
    ++files;
    std::string text = testsupport::ReadFileBytes(folder + name);
    if (name != "Win.h") {
      EXPECT_EQ(text.find("#include <windows.h>"), std::string::npos) << name;
    }
    if (name != "SystemApi.cpp") {
      EXPECT_EQ(text.find("GetProcAddress("), std::string::npos) << name;
      EXPECT_EQ(text.find("LoadLibrary"), std::string::npos) << name;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  EXPECT_GT(files, 40);
}

TEST(SystemApi, TheLibrariesAboveTheLayerBindNothingByNameThemselves) {
  // The crash reporter is left out on purpose: it runs inside a failing
  // process and keeps to the few system calls it makes itself.
  int files = 0;
  for (const char* sub : {"core", "db", "html", "commandbars", "themes", "vtree", "controls", "ui"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::SourcePath(sub))) {
      const std::string ext = entry.path().extension().string();
      if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      ++files;
      const std::string text = testsupport::ReadFileBytes(entry.path().string());
      EXPECT_EQ(text.find("GetProcAddress("), std::string::npos) << entry.path().string();
      // Nor do they load a library: that is the layer's one binding too.
      EXPECT_EQ(text.find("LoadLibrary"), std::string::npos) << entry.path().string();
    }
  }
  EXPECT_GT(files, 300);
}

// The crash reporter finds functions of modules the process has loaded
// anyway, but a library it needs for its code (its mail routes') is bound
// by the layer like every other; reading a library's resources as data is
// no binding.
TEST(SystemApi, TheCrashReporterLoadsNoLibraryForItsCode) {
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(testsupport::SourcePath("crashreport"))) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
    ++files;
    const std::string text = testsupport::ReadFileBytes(entry.path().string());
    for (const char* call : {"LoadLibraryW(", "LoadLibraryA(", "LoadLibrary("})
      EXPECT_EQ(text.find(call), std::string::npos) << entry.path().string() << ": " << call;
  }
  EXPECT_GT(files, 30);
}

} // namespace

namespace {

// Every entry of a table that binds its DLL late, as untyped pointers.
template <class... F>
std::vector<const void*> Entries(F... f) {
  return {reinterpret_cast<const void*>(f)...};
}

TEST(SystemApi, TheLibrariesOfDialogsPrintingTransfersAndMailAreBoundWhole) {
  const TComDlg32Api& dlg = ComDlg32Api();
  const TWinSpoolApi& spool = WinSpoolApi();
  const TWinInetApi& net = WinInetApi();
  const TWinSockApi& ws = WinSockApi();
  const TOleAutApi& aut = OleAutApi();
  const std::vector<std::vector<const void*>> tables = {
      Entries(dlg.GetOpenFileNameW, dlg.GetSaveFileNameW, dlg.PrintDlgW, dlg.PrintDlgA,
              dlg.ChooseColorW),
      Entries(spool.EnumPrintersW, spool.GetDefaultPrinterW, spool.OpenPrinterW, spool.ClosePrinter,
              spool.DocumentPropertiesW),
      Entries(OleDlgApi().OleUIObjectPropertiesW, aut.SysAllocString, aut.VariantInit, MsImg32Api().TransparentBlt),
      Entries(net.InternetOpenA, net.InternetConnectA, net.HttpOpenRequestA, net.HttpSendRequestA, net.HttpQueryInfoA,
              net.InternetReadFile, net.InternetSetOptionA, net.InternetCloseHandle),
      Entries(ws.WSAStartup, ws.WSACleanup, ws.socket, ws.bind, ws.connect, ws.send, ws.recv, ws.sendto, ws.recvfrom,
              ws.select, ws.closesocket, ws.inet_addr, ws.gethostbyname, ws.htons)};
  for (size_t t = 0; t < tables.size(); ++t)
    for (size_t i = 0; i < tables[t].size(); ++i) EXPECT_NE(tables[t][i], nullptr) << "table " << t << ", entry " << i;
  EXPECT_TRUE(ws.Loaded);
  EXPECT_EQ(&ws, &WinSockApi()); // bound once

  // The entries are the systems' own: network order is big-endian, and a
  // dotted address reads as its four bytes in order.
  EXPECT_EQ(ws.htons(0x1234), 0x3412);
  const unsigned long address = ws.inet_addr("10.20.30.40");
  const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[3], 40);
  BSTR text = aut.SysAllocString(L"Genesis");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::wstring(text), L"Genesis");
  EXPECT_EQ(reinterpret_cast<const uint32_t*>(text)[-1], 7u * sizeof(wchar_t)); // the length before the text
  reinterpret_cast<void(WINAPI*)(BSTR)>(reinterpret_cast<void*>(GetSystemProcAddress(L"oleaut32.dll", "SysFreeString")))(
      text);
}

// The rich edit's library is the newer one here, loaded once; its loading
// registered the control's window class.
TEST(SystemApi, TheRichEditLibraryIsLoadedOnceAndRegistersItsClass) {
  const TRichEditDll& dll = RichEditDll();
  ASSERT_NE(dll.Module, nullptr);
  EXPECT_FALSE(dll.Old);
  EXPECT_EQ(dll.Module, GetModuleHandleW(L"riched20.dll"));
  EXPECT_EQ(&RichEditDll(), &dll);
  WNDCLASSEXW info{sizeof(info)};
  EXPECT_TRUE(GetClassInfoExW(nullptr, L"RichEdit20W", &info) || GetClassInfoExW(dll.Module, L"RichEdit20W", &info));
}

TEST(SystemApi, ALateLibraryIsLoadedOnlyWhenItsTableIsFirstAskedFor) {
  // Nothing in the test program links the session functions' library.
  ASSERT_EQ(GetModuleHandleW(L"wtsapi32.dll"), nullptr);
  const TWtsApi& wts = WtsApi();
  HMODULE module = GetModuleHandleW(L"wtsapi32.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(wts.WTSFreeMemory), reinterpret_cast<void*>(GetProcAddress(module, "WTSFreeMemory")));
  EXPECT_EQ(reinterpret_cast<void*>(wts.WTSQuerySessionInformationA),
            reinterpret_cast<void*>(GetProcAddress(module, "WTSQuerySessionInformationA")));
}

} // namespace
