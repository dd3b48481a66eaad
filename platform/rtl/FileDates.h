// Setting a file's last write time, the counterpart of FileAge.
#pragma once

#include <cstdint>
#include <string>

// Sets the last write time of a file from a packed local DOS date and time
// (as FileAge gives it); false when the file or the time is unusable.
bool FileSetDate(const std::string& name, int32_t dosDateTime);
