// Throughput and ratio of buffer compression: zlib at level 1 and the
// context-model coder at levels 2 and 3, over a few MB of generated text.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "db/compress/ContextModel.h"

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
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state](unsigned n) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>((state >> 16) % n);
  };
  std::string s;
  s.reserve(size + 64);
  for (unsigned verse = 1; s.size() < size; verse++) {
    s += std::to_string(verse) + " ";
    unsigned n = 6 + next(20);
    for (unsigned i = 0; i < n; i++) {
      std::string w = words[next(wordCount)];
      if (i == 0) w[0] = static_cast<char>(w[0] - 'a' + 'A');
      s += w;
      s += i + 1 == n ? ".\r\n" : next(7) == 0 ? ", " : " ";
    }
  }
  s.resize(size);
  return s;
}

// Best of a few runs, in seconds.
double Time(const std::function<void()>& work) {
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    auto start = std::chrono::steady_clock::now();
    work();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

void Report(const char* name, size_t inSize, size_t outSize, double packSeconds, double unpackSeconds) {
  double mb = inSize / 1e6;
  std::printf("%-22s ratio %6.3f  compress %8.2f MB/s  decompress %8.2f MB/s\n", name,
              static_cast<double>(outSize) / inSize, mb / packSeconds, mb / unpackSeconds);
}

} // namespace

int main() {
  const std::string text = GenerateText(4 * 1000 * 1000);
  std::printf("input: %zu bytes of generated text\n", text.size());

  {
    std::string packed;
    double pack = Time([&] {
      uLongf size = compressBound(static_cast<uLong>(text.size()));
      packed.assign(size, '\0');
      compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                static_cast<uLong>(text.size()), 1);
      packed.resize(size);
    });
    std::string back;
    double unpack = Time([&] {
      uLongf size = static_cast<uLongf>(text.size());
      back.assign(size, '\0');
      uncompress(reinterpret_cast<Bytef*>(back.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                 static_cast<uLong>(packed.size()));
      back.resize(size);
    });
    if (back != text) std::printf("level 1: ROUND TRIP FAILED\n");
    Report("level 1 (zlib)", text.size(), packed.size(), pack, unpack);
  }

  for (int level : {2, 3}) {
    std::string packed, back;
    double pack = Time([&] { packed = ContextModelCompress(text.data(), text.size(), level); });
    double unpack = Time([&] { back = ContextModelDecompress(packed.data(), packed.size(), text.size()); });
    if (back != text) std::printf("level %d: ROUND TRIP FAILED\n", level);
    Report(level == 2 ? "level 2 (order 5)" : "level 3 (order 16)", text.size(), packed.size(), pack, unpack);
  }
  return 0;
}
