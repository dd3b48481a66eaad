/*
 * Swaps the program file out of the way, runs the setup in its place and settles afterwards which
 * file carries the program's name. The steps depend on their order: the window must be gone before
 * the rename is tried, and the old file can only return once the setup is done with. Failures go
 * out through Report, and the result code decides whether the program is started again.
 */
#include "ui/update/Updater.h"

#include "platform/gui/Win.h"

namespace {

uint64_t Ticks() { return GetTickCount64(); }

std::string SystemErrorText(DWORD code) {
  char text[512] = {};
  FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text, sizeof(text),
                 nullptr);
  std::string s = text;
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ')) s.pop_back();
  // An unknown code leaves the zeroed buffer empty, so 12345 without a system text reads "error
  // 12345".
  return s.empty() ? "error " + std::to_string(code) : s;
}

} // namespace

int RunUpdater(const std::vector<std::string>& params, const TUpdaterEnvironment& environment) {
  const auto report = [&](const std::string& text) {
    if (environment.Report) environment.Report(text);
  };
  const auto restart = [&](const std::string& path) {
    if (environment.StartProgram) environment.StartProgram(path);
  };
  SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
  if (params.size() < 3 || params[0].empty() || params[0].size() > 20 ||
      params[0].find_first_not_of("0123456789") != std::string::npos || params[1].empty() || params[2].empty()) {
    report("The update could not start: the updater was given wrong parameters.");
    return 1;
  }
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(params[0])));
  const std::string program = params[1];
  const std::string aside = program + ".$$$";

  uint64_t start = Ticks();
  // A handle of 0 passes the parameter check and skips this wait.
  while (window && IsWindow(window)) {
    if (Ticks() - start >= environment.WindowWaitMs) {
      report("The update was not installed: the program did not close.");
      return 2;
    }
    Sleep(100);
  }

  // MoveFileA fails when its target exists. An old file stays behind under this name whenever a
  // setup has placed a new program, so it is removed before the next rename.
  DeleteFileA(aside.c_str());
  start = Ticks();
  while (!MoveFileA(program.c_str(), aside.c_str())) {
    // The code is taken at once, before another system call can replace it.
    const DWORD error = GetLastError();
    if (Ticks() - start >= environment.RenameWaitMs) {
      report("The update was not installed: the program file \"" + program + "\" could not be replaced (" +
             SystemErrorText(error) + ").");
      // The rename never succeeded, so the program still has its own name and can be started. The
      // timeout above starts nothing, because there the window is still open.
      restart(program);
      return 3;
    }
    Sleep(100);
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION process{};
  // CreateProcessA takes a writable command line, hence the copy of the constant parameter.
  std::string command = params[2];
  int result = 0;
  DWORD setupCode = 0;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
    report("The update was not installed: the setup program could not start (" + SystemErrorText(GetLastError()) +
           ").");
    result = 4;
  } else {
    WaitForInputIdle(process.hProcess, environment.SetupWaitMs);
    // Each of the two waits has the full limit, so with the default of 1800000 ms they can last an
    // hour together. A setup that runs over is not ended, only no longer waited for.
    if (WaitForSingleObject(process.hProcess, environment.SetupWaitMs) != WAIT_OBJECT_0) {
      report("The update may not be complete: the setup program did not end in time.");
      result = 4;
    } else if (GetExitCodeProcess(process.hProcess, &setupCode) && setupCode != 0) {
      // Exit code 3 from a setup that placed no file lets the move below succeed, and the user
      // reads "The update was not installed" with error code 3. If a program file is already
      // there, the move fails and the text says the update may not be complete.
      result = 5;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  // Back under its own name unless the setup placed a new program file.
  const bool putBack = MoveFileA(aside.c_str(), program.c_str()) != 0;
  // A setup that says it failed may have installed nothing or only a part:
  // the user learns which.
  if (result == 5)
    report(std::string(putBack ? "The update was not installed" : "The update may not be complete") +
           ": the setup program ended with error code " + std::to_string(setupCode) + ".");
  // A finished setup leaves the starting to the user (or to the setup); one
  // that failed must not leave the user without the program they were using.
  if (result != 0) restart(program);
  return result;
}
