// The predefined layouts travel inside the program as raw-data resources
// ("layout_" + name) and are used as files "<name>.lyt" in the program's
// folder, written from the resource the first time they are asked for, and
// again whenever the program's reader can no longer use the file there.
#pragma once

#include <string>

// The path of folder\<name>.lyt, written from the resource "layout_" + name
// of module (a module handle; null: the program) unless the file is there
// already and the program's reader of layouts can use it: a text in which
// that reader finds at least one key of the resource (values, free lines, a
// byte-order mark, keys left out or added are the reader's). Empty when there
// is neither such a resource nor the file; raises the file's error when it
// cannot be written (a half-written file is removed).
std::string ExtractLayoutResource(const std::string& name, const std::string& folder, void* module);
// folder\<name>.lyt: where that file is.
std::string PredefinedLayoutFile(const std::string& name, const std::string& folder);
