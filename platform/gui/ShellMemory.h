// The shell's task allocator, which owns item-id lists the shell hands out
// (for instance from the folder browser).
#pragma once

#include <cstddef>

// Memory from the shell allocator; null when it cannot be had.
void* ShellAlloc(size_t size);
// Frees p through the shell allocator when the allocator says it owns p.
// False when the allocator cannot be had or does not own p.
bool ShellFreeOwned(void* p);
