// The list of open files every store keeps.
#include "db/files/PlainFileSystem.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

TAbstractPlainFileSystem::~TAbstractPlainFileSystem() { FreeAllFiles(); }

TAbstractFile* TAbstractPlainFileSystem::FindOpenFile(const std::string& fileName) const {
  const std::string wanted = AnsiLowerCase(fileName);
  for (const auto& file : FFiles)
    if (AnsiLowerCase(file->FileName()) == wanted) return file.get();
  return nullptr;
}

TAbstractFile* TAbstractPlainFileSystem::AddOpenFile(std::unique_ptr<TAbstractFile> file, bool createNew) {
  file->Open(createNew);
  FFiles.push_back(std::move(file));
  return FFiles.back().get();
}

void TAbstractPlainFileSystem::FreeFile(TAbstractFile* file) {
  auto it = std::find_if(FFiles.begin(), FFiles.end(), [file](const auto& f) { return f.get() == file; });
  if (it == FFiles.end()) return;
  // Out of the list first, so that a failing close cannot leave a dead entry.
  std::unique_ptr<TAbstractFile> owned = std::move(*it);
  FFiles.erase(it);
  owned->Close();
}

void TAbstractPlainFileSystem::FreeAllFiles() {
  while (!FFiles.empty()) {
    std::unique_ptr<TAbstractFile> owned = std::move(FFiles.back());
    FFiles.pop_back();
    try {
      owned->Close();
    } catch (const std::exception&) {
      // Shutting down: the data was flushed as far as it could be.
    }
  }
}
