// Table files in a folder: handles through the run-time's file functions.
#include "db/files/DiskFiles.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/FileOpenEx.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"

// ---- TDiskFile ----

TDiskFile::TDiskFile(TAbstractPlainFileSystem* fileSystem, const std::string& directory, std::string fileName,
                     bool readOnly, bool exclusive)
    : TAbstractFile(fileSystem, std::move(fileName), readOnly, exclusive), FDirectory(directory) {}

TDiskFile::~TDiskFile() {
  try {
    Close();
  } catch (const std::exception&) {
    // The handle is closed; nothing more can be done here.
  }
}

// Sharing is settled when the handle is opened, so a change on an open file needs Reopen. The flag
// is stored first because Open reads it. A temporary file only records the new value; its present
// handle keeps the sharing it was opened with.
void TDiskFile::SetExclusive(bool value) {
  if (value == FExclusive) return;
  FExclusive = value;
  // Closing a temporary file would delete it: it keeps its handle.
  if (IsOpen() && !FTemporary) Reopen();
}

void TDiskFile::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (IsOpen() && !FTemporary) Reopen();
}

void TDiskFile::SetSize(int32_t newSize) {
  if (FReadOnly || newSize < 0 || !IsOpen())
    throw EWriteError("TDiskFile.SetSize - cannot change the size of \"" + FullName() + "\"");
  Seek(newSize, 0);
  if (!FileSetSize(FHandle, newSize)) RaiseLastOSError("TDiskFile.SetSize");
  // The position ends at the new end of file wherever it stood before: cutting 100 bytes to 40
  // with the position at 70 leaves it at 40.
  FileSeek(FHandle, newSize, 0);
}

void TDiskFile::Close() {
  if (!IsOpen()) return;
  // The flush result is kept instead of raising here, so that the handle is closed even when the
  // data could not be written. A read-only file has nothing to flush and counts as flushed.
  bool flushed = FReadOnly || FileFlush(FHandle);
  FileClose(FHandle);
  // Marked closed before the raise: the destructor calls Close again, and that second call must
  // return at once.
  FHandle = INVALID_FILE;
  if (!flushed) throw EWriteError("TDiskFile.Close - cannot write \"" + FullName() + "\" out");
}

void TDiskFile::Flush() {
  if (IsOpen() && !FReadOnly && !FileFlush(FHandle))
    throw EWriteError("TDiskFile.Flush - cannot write \"" + FullName() + "\" out");
}

void TDiskFile::Open(bool createNew) {
  const std::string path = FullName();
  const uint32_t share = FExclusive ? fmShareExclusive : fmShareDenyNone;
  // Deletion on close is a property of the handle, so FTemporary has to be set before Open runs.
  const uint32_t flags = ffRandomAccess | (FTemporary ? uint32_t(ffTemporaryDeleteOnClose) : 0u);
  if (createNew) {
    FHandle = FileCreate(path, share, flags);
    if (!IsOpen()) RaiseCannotCreate(path);
    return;
  }
  FHandle = FileOpenEx(path, (FReadOnly ? fmOpenRead : fmOpenReadWrite) | share, flags);
  if (IsOpen()) return;
  if (FReadOnly) RaiseCannotOpen(path);
  // From here on Write and SetSize refuse, matching the handle the retry asks for.
  FReadOnly = true;
  FHandle = FileOpenEx(path, fmOpenRead | share, flags);
  if (IsOpen()) return;
  // Both attempts failed, so the flag goes back to what the caller asked for before the error is
  // raised.
  FReadOnly = false;
  RaiseCannotOpen(path);
}

int32_t TDiskFile::Read(void* buffer, int32_t count) {
  if (!IsOpen() || count <= 0) return 0;
  int64_t n = FileRead(FHandle, buffer, count);
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

int32_t TDiskFile::Seek(int32_t offset, uint16_t origin) {
  if (!IsOpen()) return -1;
  // The old position is remembered because the range check can only follow the move. A target that
  // FitsAt refuses is undone with it, and the caller gets -1 with the position unchanged.
  int64_t old = FileSeek(FHandle, 0, 1);
  int64_t pos = FileSeek(FHandle, offset, origin);
  if (pos >= 0 && FitsAt(pos, 0)) return static_cast<int32_t>(pos);
  if (old >= 0) FileSeek(FHandle, old, 0);
  return -1;
}

int32_t TDiskFile::Write(const void* buffer, int32_t count) {
  if (!IsOpen() || FReadOnly || count < 0) return 0;
  int64_t pos = FileSeek(FHandle, 0, 1);
  if (pos < 0) return 0;
  if (count == 0) {
    // With the position at 40 in a file of 100 bytes, this cuts it to 40. The container and memory
    // files return 0 for a zero count and leave their size alone.
    FileSetSize(FHandle, pos);
    return 0;
  }
  // A write that would not fit is refused whole, before any byte reaches the file.
  if (!FitsAt(pos, count)) return 0;
  int64_t n = FileWrite(FHandle, buffer, count);
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

// ---- TDiskPlainFileSystem ----

TDiskPlainFileSystem::TDiskPlainFileSystem(const std::string& directory, TFileStoreMode mode)
    : TAbstractPlainFileSystem(directory, mode), FDirectory(directory) {
  // Full names are made by plain concatenation, so "data" must become "data\". An empty directory
  // stays empty, since a lone backslash would mean the root of the drive instead of the current
  // folder.
  if (!FDirectory.empty() && FDirectory.back() != '\\') FDirectory += '\\';
}

TAbstractFile* TDiskPlainFileSystem::OpenFile(const std::string& fileName, bool createNew, bool exclusive,
                                              bool readOnly) {
  // AddOpenFile does not look for duplicates, so the check belongs here. It ignores case, as
  // FindOpenFile compares lower-cased names.
  if (FindOpenFile(fileName))
    throw Exception("TDiskPlainFileSystem.OpenFile - File \"" + GetFullName(fileName) + "\" is already open.");
  return AddOpenFile(std::make_unique<TDiskFile>(this, FDirectory, fileName, readOnly, exclusive), createNew);
}

// The leading :: picks the run-time's function; without it the method would call itself. The list
// of open files is not consulted.
bool TDiskPlainFileSystem::DeleteFile(const std::string& fileName) { return ::DeleteFile(GetFullName(fileName)); }

bool TDiskPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  return ::RenameFile(GetFullName(oldName), GetFullName(newName));
}

bool TDiskPlainFileSystem::FileExists(const std::string& fileName) { return ::FileExists(GetFullName(fileName)); }

// An ext of ".dat" searches for "*.dat" and lists "Orders.dat" as "Orders". An ext with wildcards
// has no single extension to compare, so everything the pattern finds is listed, folders excepted.
void TDiskPlainFileSystem::GetFileList(const std::string& ext, TStrings& list) {
  list.Clear();
  TSearchRec rec;
  for (int r = FindFirst(FDirectory + "*" + ext, faAnyFile, rec); r == 0; r = FindNext(rec)) {
    if (rec.Attr & faDirectory) continue;
    // The system's pattern also matches longer extensions through short
    // names ("*.dat" finds "x.data"); only the asked extension counts.
    if (ext.find_first_of("*?") == std::string::npos && !AnsiSameText(ExtractFileExt(rec.Name), ext)) continue;
    list.Add(ChangeFileExt(rec.Name, ""));
  }
  FindClose(rec);
}

// ---- TTemporaryPlainFileSystem ----

TAbstractFile* TTemporaryPlainFileSystem::OpenFile(const std::string& fileName, bool createNew, bool exclusive,
                                                   bool readOnly) {
  // CloseFile does nothing in this store, so a name used earlier is normally still open. Its
  // handle is shared again, and the exclusive and readOnly of this call are not applied to it.
  if (TAbstractFile* file = FindOpenFile(fileName)) {
    if (createNew) file->SetSize(0);
    file->SetPosition(0);
    return file;
  }
  auto file = std::make_unique<TDiskFile>(this, FDirectory, fileName, readOnly, exclusive);
  // Must come before AddOpenFile, which opens the file and thereby fixes the handle's flags.
  file->SetTemporary(true);
  return AddOpenFile(std::move(file), createNew);
}

bool TTemporaryPlainFileSystem::DeleteFile(const std::string& fileName) {
  if (TAbstractFile* file = FindOpenFile(fileName)) {
    FreeFile(file); // the system deletes it as the handle closes
    // If the name is still on disk after the handle has closed, it is deleted explicitly, and that
    // call decides the result.
    return !::FileExists(GetFullName(fileName)) || ::DeleteFile(GetFullName(fileName));
  }
  return TDiskPlainFileSystem::DeleteFile(fileName);
}

bool TTemporaryPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  TAbstractFile* old = FindOpenFile(oldName);
  if (!old) return TDiskPlainFileSystem::RenameFile(oldName, newName);
  // Closing the old handle deletes the file, so the contents move into a new
  // temporary file under the new name before it goes.
  if (AnsiLowerCase(oldName) == AnsiLowerCase(newName)) return false;
  // Creating the new file would empty an existing one, so the name must be free both in the open
  // list and on disk.
  if (FindOpenFile(newName) || ::FileExists(GetFullName(newName))) return false;
  TAbstractFile* moved = nullptr;
  try {
    // Opened writable even when the old file is read only, because the contents have to be copied
    // in.
    moved = OpenFile(newName, true, old->Exclusive(), false);
    moved->CopyFrom(*old, 0);
    moved->SetPosition(0);
  } catch (const std::exception&) {
    // Freeing the half-filled copy also deletes it; the old file stays open under its old name.
    if (moved) FreeFile(moved);
    return false;
  }
  // Freed only after the copy is complete. Pointers to the old file are invalid from here on; the
  // contents are reached through the new name.
  FreeFile(old);
  return true;
}
