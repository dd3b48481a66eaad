// Index files beside the modules: "<module file>.idx" records where each line
// of the module starts and how long it is, so that a verse is read without
// scanning the text. Also the buffered byte reader the index builder scans with.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Streams.h"

enum : uint32_t {
  IndexFormat = 4,
  IndexHeaderSize = 29,
  IndexTableOffset = 1000,
};

// The first 29 bytes of an index file.
struct TIndexHeader {
  uint8_t Format = 0;
  uint8_t Unicode = 0;       // the module starts with a byte-order mark
  uint32_t TableOffset = 0;  // 1000
  uint32_t ModuleSize = 0;   // bytes, when the index was built
  int32_t ModuleTime = 0;    // packed file date and time (FileAge)

  void Read(const uint8_t* bytes);  // 29 bytes
  void Write(uint8_t* bytes) const; // 29 bytes, reserved ones zero
};

// The index file of a module.
std::string IndexFileName(const std::string& modulePath);
// Offset in the index of the 4-byte start offset of line n (from 1).
inline int64_t IndexLineOffsetPos(int64_t line) { return 994 + 6 * line; }

// True unless the index exists, is longer than 999 bytes, its header reads
// and holds format 4, table offset 1000 and the module's current size and
// file age, and its line table fits the module: whole records that follow
// on from each other by line ends, the first after the byte-order mark, the
// last ending at the module's end, and sampled line starts after a line
// feed of the module. Every error counts as stale.
bool IndexIsStale(const std::string& modulePath);
// Writes the index file (replacing any) and gives back its header. Raises the
// file stream errors when the module cannot be read or the index written.
void BuildModuleIndex(const std::string& modulePath, TIndexHeader& header);
// The same in two steps: the index's bytes made from the module (raises the
// module's read errors), then written to its file (raises the write errors;
// a half-written file is deleted).
std::string ModuleIndexBytes(const std::string& modulePath, TIndexHeader& header);
void WriteModuleIndex(const std::string& modulePath, const std::string& bytes);

// A read-only file stream that hands out single bytes through a 4096-byte
// buffer and can step back within the current buffer.
class TBufFileStream : public TFileStream {
public:
  static constexpr int BufferSize = 4096;
  TBufFileStream(const std::string& fileName, uint32_t mode);

  // 1 with the next byte, 0 at the end of the file. A peek leaves the
  // position where it was.
  int ReadByte(uint8_t& byte, bool peek = false) {
    if (FPos >= FCount && !Fill()) return 0;
    byte = FBuffer[FPos];
    if (!peek) {
      ++FPos;
      ++FConsumed;
    }
    return 1;
  }
  // Steps back n bytes; EInvalidOperation "Cannot push back n chars to stream"
  // when fewer than n bytes of the current buffer have been consumed.
  void PushBack(int n);
  // File offset of the next byte.
  int64_t Consumed() const { return FConsumed; }

private:
  bool Fill();
  uint8_t FBuffer[BufferSize];
  int FPos = 0;   // next byte in the buffer, from 0
  int FCount = 0; // bytes in the buffer
  bool FEnd = false;
  int64_t FConsumed = 0;
};
