// The process-wide registry of plain file systems: one per store name and
// mode, made on first use. Opening a container first probes whether this
// process may write it; when another holder denies that, the container is
// opened read only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/files/FileStoreMode.h"
#include "platform/rtl/Object.h"

class TAbstractPlainFileSystem;
class TUnitRegistry;

class TPFSManager : public TObject {
public:
  LEXARO_CLASS_NAME(TPFSManager)
  TPFSManager();
  ~TPFSManager() override; // frees every registered file system
  TPFSManager(const TPFSManager&) = delete;
  TPFSManager& operator=(const TPFSManager&) = delete;

  // The latest registered file system of that name (ignoring ASCII case) and
  // mode, or null.
  TAbstractPlainFileSystem* FindPFS(const std::string& name, TFileStoreMode mode) const;
  // The registered file system, or a new one: a folder (disk, temporary),
  // a memory store, or a container file that must exist. readOnly matters
  // for containers only: it asks for read-only access and comes back true
  // when the container could only be opened so. Null on any failure (wrong
  // password, damaged container, unsupported mode); never raises.
  TAbstractPlainFileSystem* GetPFSHandle(const std::string& name, const std::string& password, TFileStoreMode mode,
                                         bool& readOnly, bool inMemory);
  // Unregisters and frees the container file system of that name.
  void ClosePFS(const std::string& name);
  // Makes a new, empty container (replacing a file of that name). One on
  // disk is closed again at once; one in memory stays registered. False on
  // any failure; never raises.
  bool CreateESFC(const std::string& name, const std::string& password, bool inMemory);

  int Count() const { return static_cast<int>(FList.size()); }

private:
  std::vector<std::unique_ptr<TAbstractPlainFileSystem>> FList;
};

// The engine's registry, alive between the start and the end of the
// engine's units.
extern TPFSManager* PFSManager;

namespace db {
void RegisterFileUnits(TUnitRegistry& registry);
}
