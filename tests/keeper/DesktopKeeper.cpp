// Keeps a test desktop up for a whole test run: tools/run-tests starts one
// on each desktop before the tests and ends it with the desktop's server.
//
// Wine closes a desktop about a second after the last program on it has
// ended, and the next program's first window waits for a new desktop process
// to start; when that start takes longer than ten seconds (a loaded machine,
// many test programs starting at once) the window is not made and
// CreateWindow fails without an error code. With this program on the
// desktop from start to end, every test program joins a desktop that is up.
//
// It makes and destroys one hidden top-level window, which waits for the
// desktop as a test program would, prints "ready" (or what failed) and then
// waits until it is ended. It owns no window while the tests run.
#include <windows.h>

#include <cstdio>

int main() {
  // Each try waits for the desktop for up to ten seconds: a minute in all.
  DWORD error = 0;
  for (int attempt = 0; attempt < 6; ++attempt) {
    SetLastError(0);
    HWND probe = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    if (probe) {
      DestroyWindow(probe);
      std::printf("ready\n");
      std::fflush(stdout);
      Sleep(INFINITE);
      return 0;
    }
    error = GetLastError();
  }
  std::printf("no window could be made on this desktop (error %lu)\n", static_cast<unsigned long>(error));
  std::fflush(stdout);
  return 1;
}
