// Throughput of the engine's cipher path (AES-256, default chaining mode) and
// of CRC-32 over a 16 MB buffer, in MB/s.
#include <chrono>
#include <cstdio>
#include <vector>

#include "db/cipher/CipherRijndael.h"
#include "db/cipher/Crc.h"

namespace {

// Averages over all the repeats rather than taking the best one. A megabyte here is 1024 * 1024
// bytes: 16 MB run 3 times in 0.5 s gives 96 MB/s.
template <class F>
double MegabytesPerSecond(size_t bytes, int repeats, F&& run) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < repeats; ++i) run();
  std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(bytes) * repeats / (1024.0 * 1024.0) / elapsed.count();
}

} // namespace

int main() {
  constexpr size_t size = 16u << 20;
  std::vector<uint8_t> buffer(size);
  // The pattern starts 7, 138, 13 and repeats every 256 bytes.
  for (size_t i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(i * 131 + 7);
  const int32_t n = static_cast<int32_t>(size);

  TCipherRijndael cipher("benchmark key");
  double encode = MegabytesPerSecond(size, 3, [&] {
    // Each pass starts the chain afresh; the buffer is encrypted in place, so the second and third
    // passes encrypt the output of the one before.
    cipher.ResetChain();
    cipher.EncryptBuffer(buffer.data(), buffer.data(), n);
  });
  double decode = MegabytesPerSecond(size, 3, [&] {
    cipher.ResetChain();
    cipher.DecryptBuffer(buffer.data(), buffer.data(), n);
  });
  // Volatile, so the checksums count as used and the compiler can't drop the stores.
  volatile uint32_t sink = 0;
  double crc = MegabytesPerSecond(size, 5, [&] { sink = sink ^ ~Crc32Update(0xFFFFFFFFu, buffer.data(), n); });

  std::printf("AES-256 mode 0 encode: %8.1f MB/s\n", encode);
  std::printf("AES-256 mode 0 decode: %8.1f MB/s\n", decode);
  std::printf("CRC-32:                %8.1f MB/s\n", crc);
  return 0;
}
