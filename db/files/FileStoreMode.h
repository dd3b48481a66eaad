// Where a table's files live: the store a plain file system is made for.
#pragma once

#include <cstdint>

enum TFileStoreMode : uint8_t {
  fsmDefault = 0,   // the database's own store; resolved by the database
  fsmDisk = 1,      // files in a folder
  fsmESFC = 2,      // files inside one single-file container
  fsmMemory = 3,    // files held in memory
  fsmTemporary = 4, // files in a folder, deleted when their handle closes
};
