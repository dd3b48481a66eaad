// A store of table files: hands out open file handles by bare name (table
// name and extension) and owns them, and deletes, renames, tests and lists
// the files it holds.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/files/AbstractFile.h"
#include "db/files/FileStoreMode.h"
#include "platform/rtl/Files.h" // takes back DeleteFile from <windows.h>
#include "platform/rtl/Object.h"

class TStrings;

class TAbstractPlainFileSystem : public TObject {
public:
  LEXARO_CLASS_NAME(TAbstractPlainFileSystem)
  TAbstractPlainFileSystem(std::string name, TFileStoreMode mode) : FName(std::move(name)), FMode(mode) {}
  // Frees every file still open.
  ~TAbstractPlainFileSystem() override;
  TAbstractPlainFileSystem(const TAbstractPlainFileSystem&) = delete;
  TAbstractPlainFileSystem& operator=(const TAbstractPlainFileSystem&) = delete;

  // The open handle, owned by this file system. Raises when the file cannot
  // be created or opened.
  virtual TAbstractFile* OpenFile(const std::string& fileName, bool createNew, bool exclusive, bool readOnly) = 0;
  virtual void CloseFile(TAbstractFile* file) = 0;
  virtual bool DeleteFile(const std::string& fileName) = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName) = 0;
  virtual bool FileExists(const std::string& fileName) = 0;
  // Replaces list with the names (without extension) of the files whose
  // extension is ext, e.g. ".dat".
  virtual void GetFileList(const std::string& ext, TStrings& list) = 0;

  // The open file of that name, compared ignoring case by the locale's rules.
  TAbstractFile* FindOpenFile(const std::string& fileName) const;
  int OpenFileCount() const { return static_cast<int>(FFiles.size()); }
  TAbstractFile* FileAt(int index) const { return FFiles.at(static_cast<size_t>(index)).get(); }
  const std::string& Name() const { return FName; }
  TFileStoreMode Mode() const { return FMode; }

protected:
  // Opens file (creating it with createNew) and takes it into the list.
  TAbstractFile* AddOpenFile(std::unique_ptr<TAbstractFile> file, bool createNew);
  // Closes and frees an open file of this file system; nothing for others.
  void FreeFile(TAbstractFile* file);
  void FreeAllFiles();

private:
  std::vector<std::unique_ptr<TAbstractFile>> FFiles;
  std::string FName;
  TFileStoreMode FMode;
};
