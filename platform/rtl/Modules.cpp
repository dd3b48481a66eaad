// Module file names through the system's loader.
#include "platform/rtl/Modules.h"

#include <windows.h>

std::string ModuleFilePath(void* module) {
  // A name that fills the buffer may have been cut: try a larger one.
  std::string name(MAX_PATH + 1, '\0');
  for (;;) {
    DWORD n = GetModuleFileNameA(static_cast<HMODULE>(module), name.data(), static_cast<DWORD>(name.size()));
    if (n == 0) return std::string();
    if (n < name.size() || name.size() >= 0x8000) {
      name.resize(n);
      return name;
    }
    name.resize(name.size() * 2);
  }
}
