// Byte coding of the store's files: unsigned little-endian integers of 2, 4
// and 8 bytes, read from and written to raw bytes (no alignment needed).
// Every file format of the store reads and writes its integers here.
#pragma once

#include <cstdint>

namespace tavrix::store {

inline std::uint16_t getLe16(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}

inline std::uint32_t getLe32(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

inline std::uint64_t getLe64(const void* at) {
  const auto* b = static_cast<const unsigned char*>(at);
  return getLe32(b) | (static_cast<std::uint64_t>(getLe32(b + 4)) << 32);
}

inline void putLe16(void* at, std::uint16_t v) {
  auto* b = static_cast<unsigned char*>(at);
  b[0] = static_cast<unsigned char>(v);
  b[1] = static_cast<unsigned char>(v >> 8);
}

inline void putLe32(void* at, std::uint32_t v) {
  auto* b = static_cast<unsigned char*>(at);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void putLe64(void* at, std::uint64_t v) {
  auto* b = static_cast<unsigned char*>(at);
  putLe32(b, static_cast<std::uint32_t>(v));
  putLe32(b + 4, static_cast<std::uint32_t>(v >> 32));
}

}  // namespace tavrix::store
