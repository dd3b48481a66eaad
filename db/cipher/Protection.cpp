// The protection chain and its buffer and string drivers.
#include "db/cipher/Protection.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "db/cipher/CipherErrors.h"
#include "db/cipher/TextFormats.h"
#include "db/cipher/Wiping.h"
#include "platform/rtl/Streams.h"

// Passes every action down a linked chain of protections and drives whole buffers, streams, files
// and strings through it. ProcessFile and ProcessString only set up streams; ProcessStream then
// cuts the data into chunks for ProcessData. An override of a chain hook must call the base
// version if the next link is to see the call. The drivers bracket the data with BeginAction and
// EndAction.
TProtection::TProtection(std::shared_ptr<TProtection> protection) { SetProtection(std::move(protection)); }

void TProtection::SetProtection(std::shared_ptr<TProtection> value) {
  // The walk starts at value itself, so linking an object to itself is caught too. It must precede
  // the assignment: a loop would make the forwarding hooks recurse without end and keep the shared
  // pointers alive. On a throw the old link stays.
  for (const TProtection* p = value.get(); p; p = p->FProtection.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  FProtection = std::move(value);
}

void TProtection::BeginAction(TPAction action) {
  if (FProtection) FProtection->BeginAction(action);
}

void TProtection::EndAction(TPAction action) {
  if (FProtection) FProtection->EndAction(action);
}

void TProtection::ProcessData(void* buffer, int32_t size, TPAction action) {
  if (FProtection) FProtection->ProcessData(buffer, size, action);
}

int32_t TProtection::ProcessBuffer(void* buffer, int32_t size, TPAction action) {
  // This stands outside the try, so EndAction is not called when BeginAction itself throws.
  BeginAction(action);
  try {
    ProcessData(buffer, size, action);
  } catch (...) {
    EndAction(action);
    throw;
  }
  EndAction(action);
  return size;
}

void TProtection::ProcessStream(TStream* source, TStream* dest, TPAction action, int64_t count) {
  if (!source) return;
  if (!dest) dest = source;
  if (count < 0) {
    count = source->Size();
    // When source and dest are one stream, this rewind also sets where writing starts, because
    // writePos is read later.
    source->SetPosition(0);
  }
  constexpr int64_t chunk = 4096;
  std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
  BeginAction(action);
  try {
    // Positions are kept apart so that source and dest may be one stream.
    int64_t readPos = source->Position();
    int64_t writePos = dest->Position();
    while (count > 0) {
      if (action != actCalculate) source->Seek(readPos, soFromBeginning);
      // A short read is fine, as the loop runs until count is used up: 10000 bytes can arrive as
      // 4096, 4096 and 1808. A source that ends early stops the loop without an error.
      int64_t got = source->Read(buffer.data(), std::min(chunk, count));
      if (got <= 0) break;
      readPos += got;
      count -= got;
      ProcessData(buffer.data(), static_cast<int32_t>(got), action);
      if (action != actCalculate) {
        dest->Seek(writePos, soFromBeginning);
        dest->WriteBuffer(buffer.data(), got);
        writePos += got;
      }
    }
  } catch (...) {
    EndAction(action);
    throw;
  }
  EndAction(action);
}

namespace {

bool SameNameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool Blank(const std::string& s) {
  // An empty string counts as blank too.
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; });
}

} // namespace

void TProtection::ProcessFile(const std::string& sourceName, const std::string& destName, TPAction action) {
  if (action == actCalculate) {
    TFileStream source(sourceName, fmOpenRead | fmShareDenyNone);
    ProcessStream(&source, nullptr, action, -1);
  } else if (SameNameIgnoringCase(sourceName, destName) || Blank(destName)) {
    TFileStream source(sourceName, fmOpenReadWrite | fmShareDenyWrite);
    ProcessStream(&source, nullptr, action, -1);
  } else {
    TFileStream source(sourceName, fmOpenRead | fmShareDenyWrite);
    TFileStream dest(destName, fmCreate | fmShareExclusive);
    ProcessStream(&source, &dest, action, -1);
    dest.SetSize(dest.Position());
  }
}

std::string TProtection::ProcessString(const std::string& text, TPAction action, int32_t format) {
  if (text.empty()) return {};
  std::string data = action == actDecode ? FormatToBytes(text.data(), static_cast<int32_t>(text.size()), format) : text;
  TMemoryStream stream;
  stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
  WipeSecret(data.data(), data.size());
  // Writing left the position at the end; the count of -1 makes ProcessStream rewind before it
  // reads.
  ProcessStream(&stream, &stream, action, -1);
  std::string result;
  if (stream.Size() > 0) {
    result.assign(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    WipeSecret(stream.Memory(), static_cast<size_t>(stream.Size()));
  }
  if (action == actDecode) return result;
  return BytesToFormat(result.data(), static_cast<int32_t>(result.size()), format);
}
