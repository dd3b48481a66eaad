// Carry-less range coder of the context-model compressor: 32-bit low and range,
// a byte goes out once the top bytes of low and low + range agree, and a range
// that falls below 2^15 is cut back to the next 2^15 boundary of low.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class TPpmdRangeEncoder {
public:
  // Appends to out; output that would pass limit bytes raises the compression error.
  TPpmdRangeEncoder(std::string& out, size_t limit) : FOut(out), FLimit(limit) {}

  // Codes the interval [cum, cum + freq) of total; total must not exceed 2^15.
  void Encode(uint32_t cum, uint32_t freq, uint32_t total) {
    FRange /= total;
    FLow += cum * FRange;
    FRange *= freq;
    Normalize();
  }
  // Same with a total of 2^14, the scale of the binary contexts.
  void EncodeBinary(uint32_t cum, uint32_t freq) {
    FRange >>= 14;
    FLow += cum * FRange;
    FRange *= freq;
    Normalize();
  }
  // Writes the 4 bytes of low, most significant first.
  void Flush() {
    for (int i = 0; i < 4; i++) {
      Put(static_cast<uint8_t>(FLow >> 24));
      FLow <<= 8;
    }
  }

private:
  static constexpr uint32_t Top = 1u << 24;
  static constexpr uint32_t Bottom = 1u << 15;

  void Normalize() {
    for (;;) {
      if ((FLow ^ (FLow + FRange)) >= Top) {
        if (FRange >= Bottom) break;
        FRange = (0u - FLow) & (Bottom - 1);
      }
      Put(static_cast<uint8_t>(FLow >> 24));
      FLow <<= 8;
      FRange <<= 8;
    }
  }
  void Put(uint8_t b) {
    if (FOut.size() >= FLimit) Overflow();
    FOut.push_back(static_cast<char>(b));
  }
  [[noreturn]] static void Overflow();

  std::string& FOut;
  size_t FLimit;
  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFFu;
};

class TPpmdRangeDecoder {
public:
  // Reads size bytes at data; reads past them yield 0xFF and are counted, so the
  // caller can tell a stream that ran short.
  TPpmdRangeDecoder(const uint8_t* data, size_t size) : FData(data), FSize(size) {
    for (int i = 0; i < 4; i++) FCode = (FCode << 8) | Next();
  }

  // The position of the next symbol in a total (at most 2^15); raises the
  // decompression error when the stream points outside the total.
  uint32_t GetFreq(uint32_t total) {
    FRange /= total;
    uint32_t v = (FCode - FLow) / FRange;
    if (v >= total) Corrupt();
    return v;
  }
  uint32_t GetBinaryFreq() {
    FRange >>= 14;
    uint32_t v = (FCode - FLow) / FRange;
    if (v >= (1u << 14)) Corrupt();
    return v;
  }
  // Removes the interval found; follows GetFreq or GetBinaryFreq.
  void Decode(uint32_t cum, uint32_t freq) {
    FLow += cum * FRange;
    FRange *= freq;
    for (;;) {
      if ((FLow ^ (FLow + FRange)) >= Top) {
        if (FRange >= Bottom) break;
        FRange = (0u - FLow) & (Bottom - 1);
      }
      FCode = (FCode << 8) | Next();
      FLow <<= 8;
      FRange <<= 8;
    }
  }
  // Bytes taken so far, including those read past the end.
  size_t Consumed() const { return FPos; }

private:
  static constexpr uint32_t Top = 1u << 24;
  static constexpr uint32_t Bottom = 1u << 15;

  uint32_t Next() { return FPos < FSize ? FData[FPos++] : (FPos++, 0xFFu); }
  [[noreturn]] static void Corrupt();

  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  uint32_t FLow = 0;
  uint32_t FRange = 0xFFFFFFFFu;
  uint32_t FCode = 0;
};
