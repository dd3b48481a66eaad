// A stand-in for the installer the update service offers: it installs the
// program file it carries into its own folder, as a real setup installs a
// new version over the old one. What it does is written on its own tail by
// the test that serves it:
//   [this program][payload][payload size, 4 bytes][exit code, 4 bytes]["LXSTANDN"]
// Exit code 0 writes the payload as "lexaro.exe" and "installed.txt" (the
// command line it was given); any other code ends with that code at once,
// writing nothing, as a setup that fails.
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

std::string Folder(const std::string& path) { return path.substr(0, path.find_last_of('\\') + 1); }

bool ReadWhole(const std::string& path, std::string& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  const bool ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) && got == bytes.size();
  CloseHandle(file);
  return ok;
}

bool WriteWhole(const std::string& path, const char* data, size_t size) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD put = 0;
  const bool ok = WriteFile(file, data, static_cast<DWORD>(size), &put, nullptr) && put == size;
  CloseHandle(file);
  return ok;
}

uint32_t Le32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
  return v;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string bytes;
  if (!ReadWhole(self, bytes) || bytes.size() < 16 || bytes.compare(bytes.size() - 8, 8, "LXSTANDN") != 0) return 10;
  const uint32_t exitCode = Le32(bytes, bytes.size() - 12);
  const uint32_t payloadSize = Le32(bytes, bytes.size() - 16);
  if (exitCode != 0) return static_cast<int>(exitCode);
  if (payloadSize > bytes.size() - 16) return 11;
  const std::string folder = Folder(self);
  if (!WriteWhole(folder + "lexaro.exe", bytes.data() + bytes.size() - 16 - payloadSize, payloadSize)) return 12;
  const std::string commandLine = GetCommandLineA();
  if (!WriteWhole(folder + "installed.txt", commandLine.data(), commandLine.size())) return 13;
  return 0;
}
