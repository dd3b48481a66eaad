// Command-line parameters, the program file and the environment.
#include "platform/rtl/Process.h"

#include <windows.h>

#include <vector>

#include "platform/rtl/Files.h"

#undef GetEnvironmentVariable

// Quotes may open in the middle of a parameter: a.exe "" x"y z" gives two parameters, a.exe and xy
// z.
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> params;
  size_t i = 0, n = commandLine.size();
  auto blank = [&](size_t k) { return static_cast<unsigned char>(commandLine[k]) <= ' '; };
  for (;;) {
    // Blanks and empty quoted pairs lead to the next parameter.
    for (;;) {
      while (i < n && blank(i)) ++i;
      // Only a pair followed by a blank or the end is dropped; ""abc still gives abc.
      if (i + 1 < n && commandLine[i] == '"' && commandLine[i + 1] == '"' && (i + 2 >= n || blank(i + 2)))
        i += 2;
      else
        break;
    }
    if (i >= n) break;
    std::string param;
    bool quoted = false;
    // Inside quotes a blank is ordinary text, so a quote that is never closed runs to the end of
    // the line.
    for (; i < n && (quoted || !blank(i)); ++i) {
      if (commandLine[i] == '"')
        quoted = !quoted;
      else
        param += commandLine[i];
    }
    params.push_back(std::move(param));
  }
  return params;
}

int ParamCount() {
  auto params = SplitCommandLine(GetCommandLineA());
  // The first entry is the program's own name, so it is not counted.
  return params.empty() ? 0 : static_cast<int>(params.size()) - 1;
}

std::string ParamStr(int index) {
  if (index == 0) return ExeName();
  auto params = SplitCommandLine(GetCommandLineA());
  return index > 0 && index < static_cast<int>(params.size()) ? params[static_cast<size_t>(index)] : std::string();
}

std::string ExeName() { return ModuleFilePath(nullptr); }

std::string ModuleFilePath(void* module) {
  // A name that fills the buffer may have been cut: try a larger one.
  std::vector<char> buf(MAX_PATH + 1);
  for (;;) {
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    // A cut name returns the full buffer size, so a smaller n proves it whole. Sizes double from
    // 261 and stop at 33408.
    if (n < buf.size() || buf.size() >= 0x8000) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);
  }
}

std::string ExePath() {
  return ExtractFilePath(ExeName());
}

std::string GetEnvironmentVariable(const std::string& name) {
  // Without a buffer the call returns the size including the final null; the second returns the
  // length without it. For "abc" that is 4, then 3.
  DWORD n = GetEnvironmentVariableA(name.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::string value(n, '\0');
  n = GetEnvironmentVariableA(name.c_str(), value.data(), n);
  value.resize(n);
  return value;
}
