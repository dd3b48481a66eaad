// Table files inside a single-file container, through its handle interface.
#include "db/files/ESFCFiles.h"

#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Files.h"
#include "platform/rtl/StringList.h"

namespace {
// This value also contains the kReadWrite bit, so creation counts as a writing mode in TryOpen's
// first test.
constexpr uint32_t kCreate = 0xFFFF;
constexpr uint32_t kReadWrite = 0x02;
constexpr uint32_t kExclusive = 0x10;
constexpr uint32_t kShared = 0x40;
constexpr uint32_t kDenyWrite = 0x22; // the container file: read-write, others may only read
} // namespace

// ---- TESFCFile ----

TESFCFile::TESFCFile(TESingleFileStore* store, TAbstractPlainFileSystem* fileSystem, std::string fileName,
                     bool readOnly, bool exclusive)
    : TAbstractFile(fileSystem, std::move(fileName), readOnly, exclusive), FStore(store) {}

TESFCFile::~TESFCFile() {
  try {
    Close();
  } catch (const std::exception&) {
    // The handle is closed; the container flushes again when it ends.
  }
}

void TESFCFile::SetExclusive(bool value) {
  if (value == FExclusive) return;
  FExclusive = value;
  if (IsOpen()) Reopen();
}

void TESFCFile::SetReadOnly(bool value) {
  if (value == FReadOnly) return;
  FReadOnly = value;
  if (IsOpen()) Reopen();
}

void TESFCFile::SetSize(int32_t newSize) {
  // The store returns the size it reached, and anything but the asked size is a failure. The tests
  // before it keep a closed handle from reaching the store.
  if (!IsOpen() || FReadOnly || newSize < 0 || FStore->SetFileSize(FHandle, newSize) != newSize)
    throw EWriteError("TESFCFile.SetSize - cannot change the size of \"" + FFileName + "\"");
}

void TESFCFile::Close() {
  if (!IsOpen()) return;
  // A read-only container is not flushed, whatever the file's own flag says. As with disk files, a
  // failed flush is reported only after the handle is closed and reset.
  bool flushed = FReadOnly || FStore->ReadOnly() || FStore->FileFlush(FHandle);
  FStore->FileClose(FHandle);
  FHandle = -1;
  if (!flushed) throw EWriteError("TESFCFile.Close - cannot write \"" + FFileName + "\" out");
}

void TESFCFile::Flush() {
  if (IsOpen() && !FReadOnly && !FStore->ReadOnly() && !FStore->FileFlush(FHandle))
    throw EWriteError("TESFCFile.Flush - cannot write \"" + FFileName + "\" out");
}

// Gives a handle, or a negative value that IsOpen reads as closed. Refusals made here never reach
// the store, and raising is left to Open.
int TESFCFile::TryOpen(uint32_t mode) {
  // The container does not check the mode of a handle; a read-only
  // container must not hand out handles that look writable.
  if (mode != 0 && (mode & kReadWrite) && FStore->ReadOnly()) return -1;
  if (mode == kCreate && FStore->ReadOnly()) return -1;
  return FStore->FileOpen(FPathPrefix + FFileName, mode);
}

void TESFCFile::Open(bool createNew) {
  const std::string path = FPathPrefix + FFileName;
  const uint32_t share = FExclusive ? kExclusive : kShared;
  if (createNew) {
    FHandle = TryOpen(kCreate);
    if (!IsOpen()) RaiseCannotCreate(path);
    return;
  }
  // A shared writable open passes 0x02 | 0x40 = 0x42, an exclusive one 0x12; read only leaves just
  // the sharing bit.
  FHandle = TryOpen((FReadOnly ? 0 : kReadWrite) | share);
  if (IsOpen()) return;
  // A missing name is not retried: it would fail the same way.
  if (FReadOnly || !FStore->FileExists(path)) RaiseCannotOpen(path);
  // The retry drops the write bit, 0x42 becoming 0x40, and the flag makes Write and SetSize
  // refuse. It is taken back if this attempt fails too.
  FReadOnly = true;
  FHandle = TryOpen(share);
  if (IsOpen()) return;
  FReadOnly = false;
  RaiseCannotOpen(path);
}

int32_t TESFCFile::Read(void* buffer, int32_t count) {
  if (!IsOpen() || count <= 0) return 0;
  int64_t n = FStore->FileRead(FHandle, buffer, count);
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

int32_t TESFCFile::Seek(int32_t offset, uint16_t origin) {
  if (!IsOpen()) return -1;
  // The store's FileSeek takes the origin before the offset, the reverse of this method and of the
  // run-time's function. Origin 1 with offset 0 just reads the position, which is restored below
  // if the target does not fit.
  int64_t old = FStore->FileSeek(FHandle, 1, 0);
  int64_t pos = FStore->FileSeek(FHandle, origin, offset);
  if (FitsAt(pos, 0)) return static_cast<int32_t>(pos);
  FStore->FileSeek(FHandle, 0, old);
  return -1;
}

int32_t TESFCFile::Write(const void* buffer, int32_t count) {
  if (!IsOpen() || FReadOnly || count <= 0) return 0;
  // Position and count are checked together before writing, so a write too large is refused whole
  // and gives 0.
  if (!FitsAt(FStore->FileSeek(FHandle, 1, 0), count)) return 0;
  int64_t n = FStore->FileWrite(FHandle, buffer, count);
  return n > 0 ? static_cast<int32_t>(n) : 0;
}

// ---- TESFCPlainFileSystem ----

TESFCPlainFileSystem::TESFCPlainFileSystem(const std::string& fileName, const std::string& password,
                                           TFileStoreMode mode, bool readOnly, bool inMemory, bool createNew)
    : TAbstractPlainFileSystem(fileName, mode), FReadOnly(readOnly), FInMemory(inMemory) {
  // createNew wins over readOnly in choosing the mode.
  const uint16_t fileMode = createNew ? 0xFFFF : readOnly ? 0x40 : kDenyWrite;
  FStore = std::make_unique<TESingleFileStore>(fileName, fileMode, inMemory, password, "", "", 4, 16);
  // The store can turn out read only though writing was asked for; the flag follows it, and
  // GetPFSHandle passes it on to its caller.
  FReadOnly = FReadOnly || FStore->ReadOnly();
}

// The files must go while FStore still exists, since their Close flushes and closes through it.
// Left to the base destructor, this would run after the member FStore had been destroyed.
TESFCPlainFileSystem::~TESFCPlainFileSystem() { FreeAllFiles(); }

TAbstractFile* TESFCPlainFileSystem::OpenFile(const std::string& fileName, bool createNew, bool exclusive,
                                              bool readOnly) {
  if (FindOpenFile(fileName))
    throw Exception("TESFCPlainFileSystem.OpenFile - File \"" + fileName + "\" is already open.");
  // The file borrows the store's pointer and does not own it, so it must not outlive this file
  // system.
  return AddOpenFile(std::make_unique<TESFCFile>(FStore.get(), this, fileName, readOnly, exclusive), createNew);
}

bool TESFCPlainFileSystem::DeleteFile(const std::string& fileName) { return FStore->DeleteFile(fileName); }

bool TESFCPlainFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  return FStore->RenameFile(oldName, newName);
}

bool TESFCPlainFileSystem::FileExists(const std::string& fileName) { return FStore->FileExists(fileName); }

void TESFCPlainFileSystem::GetFileList(const std::string& ext, TStrings& list) {
  list.Clear();
  TSearchRec rec;
  // The leading backslash searches from the container's root: ".dat" becomes "\*.dat".
  for (int r = FStore->FindFirst("\\*" + ext, faAnyFile, rec); r == 0; r = FStore->FindNext(rec)) {
    if (rec.Attr & faDirectory) continue;
    std::string name = ChangeFileExt(rec.Name, "");
    // With a wildcard ext, "Orders.dat" and "Orders.idx" both shorten to "Orders", which is listed
    // once.
    if (list.IndexOf(name) < 0) list.Add(name);
  }
  FStore->FindClose(rec);
}

void TESFCPlainFileSystem::SetInMemory(bool value) {
  // The store switches first, so if it raises, FInMemory still tells the old state.
  FStore->SetInMemory(value);
  FInMemory = value;
}
