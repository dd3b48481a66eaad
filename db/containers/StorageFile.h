// What the record cache and the write log need of a table file: positioned
// reads and writes and the size. The table file layer implements it.
#pragma once

#include <cstdint>

class TdbStorageFile {
public:
  virtual ~TdbStorageFile() = default;
  // Both give the number of bytes transferred, or -1 on failure; a count
  // below the one asked for is a short transfer that callers must treat as
  // an error.
  virtual int64_t ReadAt(int64_t offset, void* buffer, int64_t count) = 0;
  virtual int64_t WriteAt(int64_t offset, const void* buffer, int64_t count) = 0;
  virtual int64_t Size() = 0;
};
