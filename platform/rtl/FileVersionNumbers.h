// The fixed version numbers of a program or library file.
#pragma once

#include <cstdint>
#include <string>

// Four 16-bit parts, most significant first (1.2.3.4 is {1, 2, 3, 4}).
struct TFileVersionNumbers {
  uint16_t Parts[4] = {0, 0, 0, 0};
};

// The file's fixed file and product versions from its version resource;
// false when the file is missing or has no (readable) version resource.
bool ReadFileVersionNumbers(const std::string& fileName, TFileVersionNumbers& fileVersion,
                            TFileVersionNumbers& productVersion);
