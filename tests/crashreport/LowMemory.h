// Code and stack fixtures of 32-bit x86 at fixed low addresses of the test
// process, where 32-bit addresses can name them; read through the same
// fault-free reader the stack tracer uses.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

// Holds one block of memory at an exact address, so tests can write bytes by absolute address; the
// destructor releases it. Check Ok() before any write, because the writers test neither for a null
// block nor for range. HexBytes turns readable hex into a string that Put accepts.
class TLowMemory {
public:
  TLowMemory(uint32_t base, uint32_t size, DWORD protect = PAGE_EXECUTE_READWRITE) : FSize(size) {
    FBase = static_cast<uint8_t*>(VirtualAlloc(reinterpret_cast<void*>(uintptr_t(base)), size,
                                               MEM_RESERVE | MEM_COMMIT, protect));
    // VirtualAlloc rounds a reservation down to its 64 KB granularity: 0x10001000 would yield
    // 0x10000000. Such a block is given back.
    if (FBase && reinterpret_cast<uintptr_t>(FBase) != base) {
      VirtualFree(FBase, 0, MEM_RELEASE);
      FBase = nullptr;
    }
  }
  ~TLowMemory() {
    if (FBase) VirtualFree(FBase, 0, MEM_RELEASE);
  }
  // A copy would release the same block twice.
  TLowMemory(const TLowMemory&) = delete;
  TLowMemory& operator=(const TLowMemory&) = delete;

  bool Ok() const { return FBase != nullptr; }
  uint32_t Base() const { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(FBase)); }
  // With base 0x10000000, address 0x10001000 gives FBase + 0x1000.
  uint8_t* At(uint32_t address) const { return FBase + (address - Base()); }
  void Put(uint32_t address, std::initializer_list<uint8_t> bytes) const {
    std::memcpy(At(address), bytes.begin(), bytes.size());
  }
  void Put(uint32_t address, const std::string& bytes) const { std::memcpy(At(address), bytes.data(), bytes.size()); }
  void PutDword(uint32_t address, uint32_t v) const { std::memcpy(At(address), &v, 4); }
  void Fill(uint8_t value) const { std::memset(FBase, value, FSize); }

private:
  uint8_t* FBase = nullptr;
  uint32_t FSize;
};

// "8B 45 08" -> bytes.
inline std::string HexBytes(const char* text) {
  std::string r;
  unsigned value = 0;
  int digits = 0;
  for (const char* c = text;; ++c) {
    const char ch = *c;
    int d = -1;
    if (ch >= '0' && ch <= '9') d = ch - '0';
    else if (ch >= 'a' && ch <= 'f') d = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F') d = ch - 'A' + 10;
    // "8B" gives 8, then 8 * 16 + 11 = 0x8B. Other characters are skipped, and an unpaired last
    // digit adds no byte.
    if (d >= 0) {
      value = value * 16 + unsigned(d);
      if (++digits == 2) {
        r.push_back(static_cast<char>(value));
        value = 0;
        digits = 0;
      }
    }
    if (!ch) break;
  }
  return r;
}
