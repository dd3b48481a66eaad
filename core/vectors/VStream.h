// The stream a vector writes itself to and reads itself from: any TStream,
// named as the vector library's own object so that its errors say whose
// stream ran short.
#pragma once

#include <cstdint>

#include "platform/rtl/Object.h"
#include "platform/rtl/Streams.h"

class TVectorStream : public TObject {
public:
  LEXARO_CLASS_NAME(TVectorStream)
  explicit TVectorStream(TStream& stream) : FStream(stream) {}
  int64_t Read(void* buffer, int64_t count) { return FStream.Read(buffer, count); }
  int64_t Write(const void* buffer, int64_t count) { return FStream.Write(buffer, count); }

private:
  TStream& FStream;
};

// Layout helpers (little-endian). ReadExact raises EVStream
// "read after end error" when the stream holds fewer bytes; a short write
// raises EVStream "write error".
void WriteExact(TVectorStream& stream, const void* buffer, int64_t count);
void WriteInt32(TVectorStream& stream, int32_t value);
void WriteInt16(TVectorStream& stream, int16_t value);
void ReadExact(TVectorStream& stream, void* buffer, int64_t count);
int32_t ReadInt32(TVectorStream& stream);
int16_t ReadInt16(TVectorStream& stream);
