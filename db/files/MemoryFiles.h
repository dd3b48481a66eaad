// Table files held in memory: a file exists from its creation until it is
// deleted or its file system ends; closing a handle keeps the contents.
#pragma once

#include <memory>

#include "db/files/PlainFileSystem.h"

class TMemoryStream;

class TMemoryFile : public TAbstractFile {
public:
  LEXARO_CLASS_NAME(TMemoryFile)
  TMemoryFile(TAbstractPlainFileSystem* fileSystem, std::string fileName, bool readOnly, bool exclusive);
  ~TMemoryFile() override;

  void SetSize(int32_t newSize) override;
  // Drops the contents.
  void Close() override;
  void Flush() override {}
  // Only creation is possible: there is nothing to open.
  void Open(bool createNew) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Write(const void* buffer, int32_t count) override;

private:
  std::unique_ptr<TMemoryStream> FStream;
};

class TMemoryPlainFileSystem : public TAbstractPlainFileSystem {
public:
  LEXARO_CLASS_NAME(TMemoryPlainFileSystem)
  explicit TMemoryPlainFileSystem(const std::string& name) : TAbstractPlainFileSystem(name, fsmMemory) {}

  // A name held already gives the same handle at position 0 (emptied with
  // createNew, with the asked ReadOnly); a name not held needs createNew.
  TAbstractFile* OpenFile(const std::string& fileName, bool createNew, bool exclusive, bool readOnly) override;
  void CloseFile(TAbstractFile*) override {}
  bool DeleteFile(const std::string& fileName) override;
  // False when the old name is not held or the new one is taken by another file.
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) override { return FindOpenFile(fileName) != nullptr; }
  void GetFileList(const std::string& ext, TStrings& list) override;
};
