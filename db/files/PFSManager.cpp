// The registry of plain file systems and its unit.
#include "db/files/PFSManager.h"

#include "db/files/DiskFiles.h"
#include "db/files/ESFCFiles.h"
#include "db/files/MemoryFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileIO.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Units.h"

// Keeps the plain file systems in one list and hands out borrowed pointers to them, so that
// callers naming the same store and mode share one object and its open files. A request is first
// looked up in the list; only when nothing matches is a store built for the mode and added.
// Containers can also be created, or closed singly, which invalidates the pointers given out for
// them. The registry itself exists only between the start and end steps registered at the bottom,
// and this pointer is null outside them.
TPFSManager* PFSManager = nullptr;

TPFSManager::TPFSManager() = default;

// Frees the stores one by one, the latest registered first.
TPFSManager::~TPFSManager() {
  while (!FList.empty()) FList.pop_back();
}

TAbstractPlainFileSystem* TPFSManager::FindPFS(const std::string& name, TFileStoreMode mode) const {
  const std::string wanted = LowerCase(name);
  for (auto it = FList.rbegin(); it != FList.rend(); ++it)
    if ((*it)->Mode() == mode && LowerCase((*it)->Name()) == wanted) return it->get();
  return nullptr;
}

TAbstractPlainFileSystem* TPFSManager::GetPFSHandle(const std::string& name, const std::string& password,
                                                    TFileStoreMode mode, bool& readOnly, bool inMemory) {
  if (TAbstractPlainFileSystem* found = FindPFS(name, mode)) {
    // The caller's readOnly is overwritten with the state of the container already open, even when
    // that turns true into false.
    if (auto* esfc = dynamic_cast<TESFCPlainFileSystem*>(found)) readOnly = esfc->ReadOnly();
    return found;
  }
  try {
    std::unique_ptr<TAbstractPlainFileSystem> fs;
    switch (mode) {
      case fsmDisk: fs = std::make_unique<TDiskPlainFileSystem>(name); break;
      case fsmTemporary: fs = std::make_unique<TTemporaryPlainFileSystem>(name); break;
      case fsmMemory: fs = std::make_unique<TMemoryPlainFileSystem>(name); break;
      case fsmESFC: {
        if (!::FileExists(name)) return nullptr;
        bool probeReadOnly = readOnly;
        // The probe handle is closed before the container is opened, since its own share mode
        // would deny the container write access.
        if (!probeReadOnly) {
          // Another holder that writes, or denies us writing, makes us a reader.
          TFileHandle probe = FileOpen(name, fmOpenReadWrite | fmShareDenyWrite);
          if (probe == INVALID_FILE) probeReadOnly = true;
          else FileClose(probe);
        }
        auto esfc = std::make_unique<TESFCPlainFileSystem>(name, password, fsmESFC, probeReadOnly, inMemory, false);
        readOnly = esfc->ReadOnly();
        fs = std::move(esfc);
        break;
      }
      // fsmDefault ends here too, as the database must resolve it first. The handler below turns
      // the raise into null.
      default: throw Exception("TPFSManager.GetPFSHandle - unsupported file store mode %d", {int(mode)});
    }
    // Registered only once fully built, so a constructor that raises leaves the list as it was.
    FList.push_back(std::move(fs));
    return FList.back().get();
  } catch (const std::exception&) {
    return nullptr; // the caller reports the failure in its own words
  }
}

void TPFSManager::ClosePFS(const std::string& name) {
  TAbstractPlainFileSystem* fs = FindPFS(name, fsmESFC);
  if (!fs) return;
  for (auto it = FList.begin(); it != FList.end(); ++it)
    if (it->get() == fs) {
      // Taken out of the list before it is freed, so the registry no longer finds a store that is
      // closing.
      std::unique_ptr<TAbstractPlainFileSystem> owned = std::move(*it);
      FList.erase(it);
      return; // owned frees it: its files close and the container is written out
    }
}

bool TPFSManager::CreateESFC(const std::string& name, const std::string& password, bool inMemory) {
  try {
    // A registered container of this name still holds its file and would be found under the same
    // name, so it goes first.
    ClosePFS(name);
    FList.push_back(std::make_unique<TESFCPlainFileSystem>(name, password, fsmESFC, false, inMemory, true));
    // Freeing the new container writes it to disk; one in memory would lose its contents this way
    // and stays registered.
    if (!inMemory) ClosePFS(name);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

namespace db {
void RegisterFileUnits(TUnitRegistry& registry) {
  registry.Add({"EdbFileManage", ulDatabase, [] { PFSManager = new TPFSManager(); },
                [] {
                  delete PFSManager;
                  PFSManager = nullptr;
                }});
}
} // namespace db
