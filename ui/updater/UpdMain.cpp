// "upd.exe": the small updater the program writes from its resources and
// starts, hidden, when it hands over to a downloaded setup. Command line: the
// main window's handle in decimal, the program's full path, the setup
// command line.
#include "platform/gui/Win.h"

#include <shellapi.h>

#include "ui/update/Updater.h"

namespace {

std::string ToAnsi(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return "";
  std::string result(static_cast<size_t>(size - 1), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, result.data(), size, nullptr, nullptr);
  return result;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::string> params;
  int count = 0;
  if (wchar_t** args = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) params.push_back(ToAnsi(args[i]));
    LocalFree(args);
  }
  TUpdaterEnvironment environment;
  environment.Report = [](const std::string& text) {
    MessageBoxA(nullptr, text.c_str(), "Lexaro update", MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
  };
  environment.StartProgram = [](const std::string& path) {
    std::string command = "\"" + path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
    }
  };
  return RunUpdater(params, environment);
}
