// Table files in memory, each over its own memory stream.
#include "db/files/MemoryFiles.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

// ---- TMemoryFile ----

TMemoryFile::TMemoryFile(TAbstractPlainFileSystem* fileSystem, std::string fileName, bool readOnly, bool exclusive)
    : TAbstractFile(fileSystem, std::move(fileName), readOnly, exclusive) {}

// Defined here because the header only declares TMemoryStream, and unique_ptr needs the complete
// type to delete it.
TMemoryFile::~TMemoryFile() = default;

void TMemoryFile::SetSize(int32_t newSize) {
  if (!FStream || FReadOnly || newSize < 0)
    throw EWriteError("TMemoryFile.SetSize - cannot change the size of \"" + FFileName + "\"");
  FStream->SetSize(newSize);
  FStream->Seek(newSize, 0); // at the new end, as on disk and in a container
}

// The stream is the only copy of the data. That is why the file system's CloseFile does nothing
// and contents go only through FreeFile or the end of the store.
void TMemoryFile::Close() { FStream.reset(); }

void TMemoryFile::Open(bool createNew) {
  if (!createNew) throw Exception("TMemoryFile.Open - File cannot be open, only creation is available.");
  FStream = std::make_unique<TMemoryStream>();
}

int32_t TMemoryFile::Read(void* buffer, int32_t count) {
  if (!FStream || count <= 0) return 0;
  return static_cast<int32_t>(FStream->Read(buffer, count));
}

int32_t TMemoryFile::Seek(int32_t offset, uint16_t origin) {
  if (!FStream) return -1;
  // Origin 1 counts from the position, 2 from the end, anything else from the start: position 100
  // with offset -30 and origin 1 gives 70. The sum is made in 64 bits and checked before the
  // stream moves, so a refused seek changes nothing.
  int64_t base = origin == 1 ? FStream->Position() : origin == 2 ? FStream->Size() : 0;
  int64_t target = base + offset;
  if (!FitsAt(target, 0)) return -1;
  return static_cast<int32_t>(FStream->Seek(target, 0));
}

int32_t TMemoryFile::Write(const void* buffer, int32_t count) {
  if (!FStream || FReadOnly || count <= 0) return 0;
  if (!FitsAt(FStream->Position(), count)) return 0;
  try {
    return static_cast<int32_t>(FStream->Write(buffer, count));
  } catch (const EStreamError&) {
    return 0; // out of memory: a failed write, reported by its count
  }
}

// ---- TMemoryPlainFileSystem ----

TAbstractFile* TMemoryPlainFileSystem::OpenFile(const std::string& fileName, bool createNew, bool exclusive,
                                                bool readOnly) {
  if (TAbstractFile* file = FindOpenFile(fileName)) {
    // SetSize raises on a read-only file, so the file is made writable for the reset and gets the
    // asked mode last.
    file->SetReadOnly(false);
    if (createNew) file->SetSize(0);
    file->SetPosition(0);
    file->SetReadOnly(readOnly);
    return file;
  }
  // Without createNew, Open raises before the file is listed, so a failed open leaves no empty
  // entry behind.
  return AddOpenFile(std::make_unique<TMemoryFile>(this, fileName, readOnly, exclusive), createNew);
}

bool TMemoryPlainFileSystem::DeleteFile(const std::string& fileName) {
  TAbstractFile* file = FindOpenFile(fileName);
  if (!file) return false;
  // Drops the contents and invalidates every pointer to this file that OpenFile handed out.
  FreeFile(file);
  return true;
}

bool TMemoryPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  TAbstractFile* file = FindOpenFile(oldName);
  if (!file) return false;
  TAbstractFile* other = FindOpenFile(newName);
  // Finding the file itself is allowed: "Orders" may become "ORDERS", as lookups ignore case.
  if (other && other != file) return false; // two files of one name: one would hide the other
  // Only the name changes; handles already given out stay valid and keep their contents and
  // position.
  file->SetFileName(newName);
  return true;
}

void TMemoryPlainFileSystem::GetFileList(const std::string& ext, TStrings& list) {
  list.Clear();
  const std::string wanted = AnsiLowerCase(ext);
  // Names without the extension, as the folder and container stores list them.
  for (int i = 0; i < OpenFileCount(); ++i) {
    const std::string& name = FileAt(i)->FileName();
    if (AnsiLowerCase(ExtractFileExt(name)) == wanted) list.Add(ChangeFileExt(name, ""));
  }
}
