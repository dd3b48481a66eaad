// The fixed part of a file's version resource (file and product version,
// flags, kind).
#pragma once

#include <cstdint>
#include <string>

// The system's 52-byte fixed version record, field by field.
struct TVsFixedFileInfo {
  uint32_t Signature = 0; // 0xFEEF04BD
  uint32_t StrucVersion = 0;
  uint32_t FileVersionMS = 0;
  uint32_t FileVersionLS = 0;
  uint32_t ProductVersionMS = 0;
  uint32_t ProductVersionLS = 0;
  uint32_t FileFlagsMask = 0;
  uint32_t FileFlags = 0;
  uint32_t FileOS = 0;
  uint32_t FileType = 0;
  uint32_t FileSubtype = 0;
  uint32_t FileDateMS = 0;
  uint32_t FileDateLS = 0;
};

// Reads the root block of the file's version resource. False when the file
// has no version resource, cannot be read, or the block is not 52 bytes.
bool QueryFixedFileInfo(const std::string& fileName, TVsFixedFileInfo& info);
