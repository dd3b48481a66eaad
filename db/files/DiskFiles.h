// Table files in a folder on disk, and the temporary flavour whose files the
// system deletes when their handle closes.
#pragma once

#include "db/files/PlainFileSystem.h"
#include "platform/rtl/FileIO.h"

class TDiskFile : public TAbstractFile {
public:
  LEXARO_CLASS_NAME(TDiskFile)
  TDiskFile(TAbstractPlainFileSystem* fileSystem, const std::string& directory, std::string fileName, bool readOnly,
            bool exclusive);
  ~TDiskFile() override;

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  // Raises the system's error when the end of file cannot be moved.
  void SetSize(int32_t newSize) override;
  void Close() override;
  void Flush() override;
  // A file that cannot be opened for writing is opened read only instead
  // (ReadOnly reads true afterwards).
  void Open(bool createNew) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  // Writing 0 bytes ends the file at the current position.
  int32_t Write(const void* buffer, int32_t count) override;

  std::string FullName() const { return FDirectory + FFileName; }
  bool IsOpen() const { return FHandle != INVALID_FILE; }

private:
  TFileHandle FHandle = INVALID_FILE;
  std::string FDirectory;
};

class TDiskPlainFileSystem : public TAbstractPlainFileSystem {
public:
  LEXARO_CLASS_NAME(TDiskPlainFileSystem)
  // An empty directory means the current folder.
  explicit TDiskPlainFileSystem(const std::string& directory, TFileStoreMode mode = fsmDisk);

  // Opening a name that is open already raises.
  TAbstractFile* OpenFile(const std::string& fileName, bool createNew, bool exclusive, bool readOnly) override;
  void CloseFile(TAbstractFile* file) override { FreeFile(file); }
  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) override;
  void GetFileList(const std::string& ext, TStrings& list) override;

  const std::string& Directory() const { return FDirectory; }
  std::string GetFullName(const std::string& fileName) const { return FDirectory + fileName; }

protected:
  std::string FDirectory; // empty, or ending in "\"
};

// Files that live only while open: CloseFile leaves them open, and they go
// when deleted, renamed away or when the file system ends.
class TTemporaryPlainFileSystem : public TDiskPlainFileSystem {
public:
  LEXARO_CLASS_NAME(TTemporaryPlainFileSystem)
  explicit TTemporaryPlainFileSystem(const std::string& directory) : TDiskPlainFileSystem(directory, fsmTemporary) {}

  // A name open already gives the same handle at position 0 (emptied with createNew).
  TAbstractFile* OpenFile(const std::string& fileName, bool createNew, bool exclusive, bool readOnly) override;
  void CloseFile(TAbstractFile*) override {}
  bool DeleteFile(const std::string& fileName) override;
  // An open file moves to the new name with its contents.
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
};
