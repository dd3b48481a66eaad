// How much memory the process can still have, for in-memory stores that must
// say how much room they have left.
#pragma once

#include <cstdint>

// Bytes of physical memory still available, clamped to what the process's
// address space can take; -1 when unknown.
int64_t AvailableMemoryBytes();
