// Field helpers of the vector stream.
#include "core/vectors/VStream.h"

#include "core/vectors/VectorErrors.h"

// Moves raw blocks and integers between vectors and a stream, with integers stored low byte first
// whatever the processor's order. The integer helpers go through WriteExact and ReadExact, which
// ignore a count of zero or less and raise on a short transfer.
void WriteExact(TVectorStream& stream, const void* buffer, int64_t count) {
  // A full disk must not pass for a written vector.
  if (count > 0 && stream.Write(buffer, count) != count) RaiseStreamError(stream, "write error");
}

void WriteInt32(TVectorStream& stream, int32_t value) {
  const uint32_t v = uint32_t(value);
  const unsigned char bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  WriteExact(stream, bytes, 4);
}

void WriteInt16(TVectorStream& stream, int16_t value) {
  const uint16_t v = uint16_t(value);
  const unsigned char bytes[2] = {uint8_t(v), uint8_t(v >> 8)};
  WriteExact(stream, bytes, 2);
}

void ReadExact(TVectorStream& stream, void* buffer, int64_t count) {
  if (count <= 0) return;
  if (stream.Read(buffer, count) != count) RaiseStreamError(stream, "read after end error");
}

int32_t ReadInt32(TVectorStream& stream) {
  unsigned char b[4];
  ReadExact(stream, b, 4);
  // Each byte is widened to unsigned first, because shifting a high b[3] by 24 would overflow a
  // signed int.
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int16_t ReadInt16(TVectorStream& stream) {
  unsigned char b[2];
  ReadExact(stream, b, 2);
  return int16_t(uint16_t(b[0] | b[1] << 8));
}
