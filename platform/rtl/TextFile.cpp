// Buffered line reader over a shared read-only file stream.
#include "platform/rtl/TextFile.h"

#include "platform/rtl/Streams.h"

namespace {
constexpr int64_t kBufferSize = 65536;
}

TTextReader::TTextReader(const std::string& fileName)
    : FStream(std::make_unique<TFileStream>(fileName, fmOpenRead | fmShareDenyNone)) {}

TTextReader::~TTextReader() = default;

// Overwrites the whole buffer, so it is called only once FPos has reached its end. A read that
// gives no bytes sets FAtEnd, and from then on the stream is not read again.
bool TTextReader::Fill() {
  if (FAtEnd) return false;
  FBuffer.resize(static_cast<size_t>(kBufferSize));
  int64_t n = FStream->Read(FBuffer.data(), kBufferSize);
  FBuffer.resize(static_cast<size_t>(n > 0 ? n : 0));
  FPos = 0;
  if (n <= 0) FAtEnd = true;
  return n > 0;
}

bool TTextReader::Eof() { return FPos >= FBuffer.size() && !Fill(); }

bool TTextReader::ReadLine(std::string& line) {
  line.clear();
  if (Eof()) return false;
  bool ended = false;
  for (;;) {
    size_t lf = FBuffer.find('\n', FPos);
    if (lf != std::string::npos) {
      line.append(FBuffer, FPos, lf - FPos);
      FPos = lf + 1;
      ended = true;
      break;
    }
    line.append(FBuffer, FPos, std::string::npos);
    FPos = FBuffer.size();
    if (!Fill()) break; // last line without a line end
  }
  // Checked on the joined line, so a CR ending one buffer and an LF opening the next still make
  // one line end; without an LF the CR stays as text.
  if (ended && !line.empty() && line.back() == '\r') line.pop_back();
  return true;
}
