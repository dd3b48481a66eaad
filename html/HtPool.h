// Storage for the small objects a page is made of (nodes, font runs,
// attributes, style properties), kept for reuse when they are freed. A page
// of a thousand paragraphs makes some thirty thousand of them; given back
// to the heap at each load, their memory is released to the system and a
// fresh page faults on nearly every new object of the next load, which cost
// more than reading the page itself.
#pragma once

#include <cstddef>

// Room for size bytes: a kept block of the same size class, else the heap.
void* HtPoolAllocate(std::size_t size);
// Keeps p, size bytes from HtPoolAllocate, for the next allocation of its
// class; beyond what the pool keeps, p goes back to the heap.
void HtPoolFree(void* p, std::size_t size) noexcept;

// A class whose objects are allocated through the pool (with its derived
// classes, whose destructors are virtual or which are freed as themselves).
struct THtPooled {
  static void* operator new(std::size_t size) { return HtPoolAllocate(size); }
  static void operator delete(void* p, std::size_t size) noexcept { HtPoolFree(p, size); }
};
