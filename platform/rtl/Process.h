// The running process: its command-line parameters, its program file, its
// environment, and a pause.
#pragma once

#include <string>
#include <vector>

// <windows.h> makes GetEnvironmentVariable a macro; here it is the function below.
#ifdef GetEnvironmentVariable
#undef GetEnvironmentVariable
#endif

// Parameters split by the class library's rule: blanks (any character up to
// the space) separate them; a double quote starts or ends a quoted run and is
// removed ("C:\Program Files\x" is one parameter, and a backslash is an
// ordinary character, so "C:\dir\" keeps its final backslash); "" alone is no
// parameter at all.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// Number of parameters after the program name.
int ParamCount();
// ParamStr(0) is the program file's full path; out of range gives "".
std::string ParamStr(int index);

std::string ExeName(); // full path of the program file
// Full file name of a loaded module (the program file or a DLL); a null
// handle means the program file. Empty when the handle is no loaded module.
std::string ModuleFilePath(void* module);
std::string ExePath(); // its folder, with a trailing "\"

// The variable's value; empty when it is not set.
std::string GetEnvironmentVariable(const std::string& name);

// The system's pause, in milliseconds.
extern "C" __declspec(dllimport) void __stdcall Sleep(unsigned long milliseconds);
