// Loaded program modules (the program file and its DLLs).
#pragma once

#include <string>

// Full file name of a loaded module; a null handle means the program file.
// Empty when the handle is no loaded module.
std::string ModuleFilePath(void* module);
