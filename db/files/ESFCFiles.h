// Table files inside one single-file container: the bare file name is a path
// below the container's root.
#pragma once

#include <memory>

#include "db/files/PlainFileSystem.h"

class TESingleFileStore;

class TESFCFile : public TAbstractFile {
public:
  LEXARO_CLASS_NAME(TESFCFile)
  TESFCFile(TESingleFileStore* store, TAbstractPlainFileSystem* fileSystem, std::string fileName, bool readOnly,
            bool exclusive);
  ~TESFCFile() override;

  void SetExclusive(bool value) override;
  void SetReadOnly(bool value) override;
  // Raises when the container cannot give the file that size.
  void SetSize(int32_t newSize) override;
  void Close() override;
  void Flush() override;
  // A name that is not in the container fails at once; a file that cannot
  // be opened for writing (a read-only container) opens read only.
  void Open(bool createNew) override;
  int32_t Read(void* buffer, int32_t count) override;
  int32_t Seek(int32_t offset, uint16_t origin) override;
  int32_t Write(const void* buffer, int32_t count) override;

  bool IsOpen() const { return FHandle >= 0; }

private:
  int TryOpen(uint32_t mode);
  TESingleFileStore* FStore;
  int FHandle = -1;
  std::string FPathPrefix; // below the container's root
};

class TESFCPlainFileSystem : public TAbstractPlainFileSystem {
public:
  LEXARO_CLASS_NAME(TESFCPlainFileSystem)
  // Opens (or with createNew creates) the container fileName: read only, or
  // read-write denying others write access. Raises when it cannot, or when
  // the password is wrong.
  TESFCPlainFileSystem(const std::string& fileName, const std::string& password, TFileStoreMode mode, bool readOnly,
                       bool inMemory, bool createNew);
  ~TESFCPlainFileSystem() override;

  // Opening a name that is open already raises.
  TAbstractFile* OpenFile(const std::string& fileName, bool createNew, bool exclusive, bool readOnly) override;
  void CloseFile(TAbstractFile* file) override { FreeFile(file); }
  bool DeleteFile(const std::string& fileName) override;
  bool RenameFile(const std::string& oldName, const std::string& newName) override;
  bool FileExists(const std::string& fileName) override;
  void GetFileList(const std::string& ext, TStrings& list) override;
  void SetInMemory(bool value);

  bool ReadOnly() const { return FReadOnly; }
  bool InMemory() const { return FInMemory; }
  TESingleFileStore& Store() { return *FStore; }

private:
  bool FReadOnly;
  bool FInMemory;
  std::unique_ptr<TESingleFileStore> FStore;
};
