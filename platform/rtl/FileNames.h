// Whole-file operations by name: exists, delete, rename. Names are 8-bit text
// in the system code page, as in FileIO.h.
#pragma once

#include <string>

// True when name is an existing file (not a folder).
bool FileNameExists(const std::string& name);
bool FileNameDelete(const std::string& name);
// Fails when newName exists already.
bool FileNameRename(const std::string& oldName, const std::string& newName);
