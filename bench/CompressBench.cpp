// Throughput and ratio of buffer compression: zlib at level 1 and the
// context-model coder at levels 2 and 3, over a few MB of generated text.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "db/compress/EdbCompress.h"

namespace {

// Verse-like sentences of common words, drawn with a fixed-seed generator.
std::string GenerateText(size_t size) {
  static const char* const words[] = {
      "the", "and", "of", "to", "that", "in", "he", "shall", "unto", "for", "i", "his", "a",
      "lord", "they", "be", "is", "him", "not", "them", "it", "with", "all", "thou", "thy", "was",
      "god", "which", "my", "me", "said", "but", "ye", "their", "have", "will", "thee", "from",
      "as", "are", "when", "this", "out", "were", "upon", "man", "by", "you", "israel", "king",
      "son", "up", "there", "hath", "then", "people", "came", "had", "house", "into", "on", "her",
      "come", "one", "we", "children", "before", "your", "also", "day", "land", "so", "men",
      "against", "shalt", "if", "at", "let", "go", "hand", "us", "saying", "made", "went", "even",
      "do", "now", "behold", "saith", "therefore", "every", "these", "because", "or", "after",
      "our", "things", "father", "down", "sons", "hast", "david", "make", "say", "may", "over",
      "did", "earth", "what", "jerusalem", "she", "who", "an", "great", "name", "any", "thine"};
  constexpr unsigned wordCount = sizeof words / sizeof words[0];
  // The generator only shifts and xors its state, so a seed of zero would yield zeros for ever.
  // The fixed nonzero seed gives the same text on every run, which keeps ratios comparable.
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state](unsigned n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Drops the low 16 bits and reduces the rest to 0..n-1; n must not be zero.
    return static_cast<unsigned>((state >> 16) % n);
  };
  std::string s;
  s.reserve(size + 64);
  for (unsigned verse = 1; s.size() < size; verse++) {
    s += std::to_string(verse) + " ";
    // From 6 to 25 words a verse.
    unsigned n = 6 + next(20);
    for (unsigned i = 0; i < n; i++) {
      std::string w = words[next(wordCount)];
      // Works by ASCII distance, so every entry in the table must begin with a lower-case letter.
      if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      s += w;
      // The last word ends the verse without drawing a number; after any other, one draw in seven
      // gives a comma.
      s += i + 1 == n ? ".\r\n" : next(7) == 0 ? ", " : " ";
    }
  }
  // The loop stops only after a whole verse, so the text may overshoot; this cuts it to exactly
  // size, perhaps in mid-word.
  s.resize(size);
  return s;
}

// Best of a few runs, in seconds.
double Time(const std::function<void()>& work) { return bench::BestMilliseconds(3, work) / 1000; }

// Both rates count uncompressed bytes, in units of 1,000,000. With 4,000,000 bytes in, 1,000,000
// out and 0.5 s to pack, it prints ratio 0.250 and 8.00 MB/s; a smaller ratio means tighter
// packing.
void Report(const char* name, size_t inSize, size_t outSize, double packSeconds, double unpackSeconds) {
  double mb = inSize / 1e6;
  std::printf("%-22s ratio %6.3f  compress %8.2f MB/s  decompress %8.2f MB/s\n", name,
              static_cast<double>(outSize) / inSize, mb / packSeconds, mb / unpackSeconds);
}

} // namespace

int main() {
  const std::string text = GenerateText(4 * 1000 * 1000);
  const std::vector<uint8_t> data(text.begin(), text.end());
  const int32_t size = static_cast<int32_t>(data.size());
  std::printf("input: %d bytes of generated text\n", size);

  const struct {
    TCompressionLevel Level;
    const char* Name;
  } levels[] = {{clFastest, "level 1 (zlib)"}, {clDefault, "level 2 (order 5)"}, {clMax, "level 3 (order 16)"}};
  for (const auto& l : levels) {
    std::vector<uint8_t> packed, back;
    int32_t packedSize = 0, backSize = 0;
    bool packedOk = false, backOk = false;
    double pack = Time([&] { packedOk = dbCompressBuffer(data.data(), size, packed, l.Level, packedSize); });
    // Unpacks what the last packing run left in packed and packedSize, so it must come after the
    // packing, with the same level.
    double unpack = Time([&] {
      // Set anew for each of the three runs, so that none starts from a value left by the one
      // before.
      backSize = size;
      backOk = dbDecompressBuffer(packed.data(), packedSize, back, l.Level, backSize);
    });
    // A failed round trip is printed, but the level's figures still follow and the remaining
    // levels still run.
    if (!packedOk || !backOk || back != data) std::printf("%s: ROUND TRIP FAILED\n", l.Name);
    Report(l.Name, data.size(), static_cast<size_t>(packedSize), pack, unpack);
  }
  return 0;
}
