// Opening an existing file with the extra flags of FileCreate (random-access
// hint, temporary and deleted when its last handle closes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/FileIO.h"

// mode is one open mode | one share mode as in FileOpen; flags are the
// ffRandomAccess / ffTemporaryDeleteOnClose bits. INVALID_FILE on failure.
TFileHandle FileOpenEx(const std::string& name, uint32_t mode, uint32_t flags);
