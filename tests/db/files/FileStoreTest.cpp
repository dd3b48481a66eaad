// Every store behind the one file interface: the same round trips of table
// files (create, write, read, size, truncate, rename, delete, exists, list)
// on a folder, a temporary folder, memory and a container.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "db/files/DiskFiles.h"
#include "db/files/ESFCFiles.h"
#include "db/files/MemoryFiles.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "tests/TestSupport.h"

using testsupport::TempDir;

namespace {

struct TStoreKind {
  // Doubles as the suffix of the generated test names, and ReadOnlyHandlesNeverWrite compares it
  // to skip one store, so renaming an entry can change which tests run.
  const char* Name;
  // Memory and temporary files stay open after CloseFile and come back as
  // the same handle; the others open afresh.
  bool KeepsHandles;
  // Called once per test from SetUp with the fixture's own folder, so no test sees files left by
  // another. The memory maker ignores the folder.
  std::function<std::unique_ptr<TAbstractPlainFileSystem>(const TempDir&)> Make;
};

// Repeatable noise from a linear congruential generator: the same n and seed give the same bytes.
// The unsigned arithmetic wraps by definition, and bits 16 to 23 of the state become the byte, as
// the low bits of such a generator repeat quickly.
std::string Bytes(size_t n, uint32_t seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = char(seed >> 16);
  }
  return s;
}

// Reads from the start whatever the current position, and leaves the position at the end of the
// file. Later position checks depend on that. An empty file skips the transfer.
std::string ReadAll(TAbstractFile& f) {
  std::string s(size_t(f.GetSize()), '\0');
  f.SetPosition(0);
  if (!s.empty()) f.ReadBuffer(s.data(), int32_t(s.size()));
  return s;
}

class FileStoreTest : public ::testing::TestWithParam<TStoreKind> {
protected:
  void SetUp() override { FS = GetParam().Make(Dir); }
  // Writes data into a new file and closes it again.
  void Put(const std::string& name, const std::string& data) {
    // The three flags are, in order, create, a second one that stays false in these tests, and
    // read-only.
    TAbstractFile* f = FS->OpenFile(name, true, false, false);
    f->WriteBuffer(data.data(), int32_t(data.size()));
    f->Flush();
    FS->CloseFile(f);
  }
  std::string Get(const std::string& name) {
    TAbstractFile* f = FS->OpenFile(name, false, false, false);
    std::string s = ReadAll(*f);
    FS->CloseFile(f);
    return s;
  }
  // Members are destroyed in reverse order, so the store goes first, while its folder object still
  // exists. Keep Dir above FS.
  TempDir Dir;
  std::unique_ptr<TAbstractPlainFileSystem> FS;
};

TEST_P(FileStoreTest, WrittenFilesReadBackAfterClosing) {
  const std::string big = Bytes(70000, 1); // spans container pages
  Put("notes.dat", big);
  Put("notes.idx", "");
  EXPECT_TRUE(FS->FileExists("notes.dat"));
  EXPECT_TRUE(FS->FileExists("NOTES.DAT")) << "names ignore case in every store";
  EXPECT_TRUE(FS->FileExists("notes.idx"));
  EXPECT_FALSE(FS->FileExists("notes.bif"));
  EXPECT_EQ(Get("notes.dat"), big);
  EXPECT_EQ(Get("notes.idx"), "");
}

TEST_P(FileStoreTest, SeekReadWriteAndSizeFollowOneModel) {
  TAbstractFile* f = FS->OpenFile("t.dat", true, false, false);
  EXPECT_FALSE(f->ReadOnly());
  f->WriteBuffer("0123456789", 10);
  EXPECT_EQ(f->GetPosition(), 10);
  EXPECT_EQ(f->GetSize(), 10);
  EXPECT_EQ(f->GetPosition(), 10) << "asking the size keeps the position";
  // Origin 2 counts from the end, 1 from the current position and 0 from the start, so this lands
  // on 10 - 4 = 6.
  EXPECT_EQ(f->Seek(-4, 2), 6);
  char buf[8] = {};
  EXPECT_EQ(f->Read(buf, 8), 4) << "a read stops at the end";
  EXPECT_EQ(std::string(buf, 4), "6789");
  EXPECT_EQ(f->Read(buf, 8), 0);
  // The two reads stopped at 10, so eight back is 2, where "ab" replaces "23" without moving the
  // tail.
  EXPECT_EQ(f->Seek(-8, 1), 2);
  f->WriteBuffer("ab", 2);
  EXPECT_EQ(ReadAll(*f), "01ab456789");
  f->SetSize(5); // truncate
  EXPECT_EQ(f->GetSize(), 5);
  EXPECT_EQ(ReadAll(*f), "01ab4");
  // ReadAll left the position at 5. The check after the refused seek finds 8, so growing the file
  // also carries the position to the new end. What the three added bytes hold is left unchecked.
  f->SetSize(8); // and grow again
  EXPECT_EQ(f->GetSize(), 8);
  EXPECT_EQ(f->Seek(-1, 0), -1) << "no position before the start";
  EXPECT_EQ(f->GetPosition(), 8) << "a refused seek leaves the position";
  FS->CloseFile(f);
}

TEST_P(FileStoreTest, ShortTransfersRaise) {
  TAbstractFile* f = FS->OpenFile("t.dat", true, false, false);
  f->WriteBuffer("abc", 3);
  // Two of the three bytes remain from here, so the exact read of four must raise instead of
  // returning a partial buffer.
  f->SetPosition(1);
  char buf[4];
  try {
    f->ReadBuffer(buf, 4);
    FAIL() << "a short read passed";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "TAbstractFile.ReadBuffer - Stream read error");
  }
  // The 32-bit limit of a table file: a write that would cross it fails
  // whole instead of wrapping the position.
  ASSERT_EQ(f->Seek(INT32_MAX - 1, 0), INT32_MAX - 1);
  // The position is 2147483646, and three more bytes would pass 2147483647, the largest 32-bit
  // signed value. The answer is 0, not the one byte that would still fit.
  EXPECT_EQ(f->Write("xyz", 3), 0);
  try {
    f->WriteBuffer("xyz", 3);
    FAIL() << "a write past the limit passed";
  } catch (const EWriteError& e) {
    EXPECT_EQ(e.Message(), "TAbstractFile.WriteBuffer - Stream write error");
  }
  // Seeking far past the end and failing to write there must not have grown the file.
  EXPECT_EQ(f->GetSize(), 3);
  EXPECT_EQ(f->Seek(10, 1), -1) << "no position past the limit";
  FS->CloseFile(f);
}

TEST_P(FileStoreTest, RenameDeleteAndListFiles) {
  Put("a.dat", "A");
  Put("b.DAT", "B");
  Put("c.idx", "C");
  EXPECT_TRUE(FS->RenameFile("a.dat", "d.dat"));
  EXPECT_FALSE(FS->FileExists("a.dat"));
  EXPECT_EQ(Get("d.dat"), "A");
  EXPECT_FALSE(FS->RenameFile("missing.dat", "e.dat"));
  // Both names exist here, so a refusal has to leave both files as they were; the next line checks
  // that the target kept its content.
  EXPECT_FALSE(FS->RenameFile("d.dat", "c.idx")) << "renaming onto another file must not lose it";
  EXPECT_EQ(Get("c.idx"), "C");

  TStringList list;
  // An entry from before the call must be gone afterwards, which proves that GetFileList replaces
  // the content of the list instead of adding to it.
  list.Add("stale");
  FS->GetFileList(".dat", list);
  // The stores may list files in different orders, so the names are sorted before they are
  // compared.
  list.Sort();
  EXPECT_EQ(list.CommaText(), "b,d") << "table names without extension, any case";

  EXPECT_TRUE(FS->DeleteFile("d.dat"));
  EXPECT_FALSE(FS->FileExists("d.dat"));
  EXPECT_FALSE(FS->DeleteFile("d.dat"));
  EXPECT_THROW(FS->OpenFile("d.dat", false, false, false), Exception);
  FS->GetFileList(".dat", list);
  EXPECT_EQ(list.CommaText(), "b");
}

TEST_P(FileStoreTest, CopyFromCopiesInChunks) {
  // A chunk is 61440 bytes, so 61441 forces a second round that moves a single byte.
  const std::string data = Bytes(61441, 7); // one full chunk and one byte
  Put("src.dat", data);
  TAbstractFile* src = FS->OpenFile("src.dat", false, false, false);
  TAbstractFile* dst = FS->OpenFile("dst.dat", true, false, false);
  // A count of 0 has to ignore this position; starting from 500 would give 60941 bytes instead of
  // 61441.
  src->SetPosition(500);
  EXPECT_EQ(dst->CopyFrom(*src, 0), 61441) << "count 0 copies all from the start";
  EXPECT_EQ(ReadAll(*dst), data);
  // With a count above 0 the copy starts at the source's current position, so bytes 10 to 29 are
  // expected. The target is emptied first, or the old tail would still follow them.
  src->SetPosition(10);
  dst->SetSize(0);
  EXPECT_EQ(dst->CopyFrom(*src, 20), 20);
  EXPECT_EQ(ReadAll(*dst), data.substr(10, 20));
  // One byte is left after 61440, and two are asked for.
  src->SetPosition(61440);
  EXPECT_THROW(dst->CopyFrom(*src, 2), EReadError) << "a source that runs out is an error";
  FS->CloseFile(src);
  FS->CloseFile(dst);
}

TEST_P(FileStoreTest, StorageInterfaceReadsAndWritesAtOffsets) {
  TAbstractFile* f = FS->OpenFile("r.dat", true, false, false);
  // The same object seen through its storage interface, where every call brings its own offset
  // instead of relying on a seek before it.
  TdbStorageFile& s = *f;
  // Writing four bytes at offset 4 of an empty file makes it 8 long. The gap before them counts
  // towards the size, and its content is not checked.
  EXPECT_EQ(s.WriteAt(4, "wxyz", 4), 4);
  EXPECT_EQ(s.Size(), 8);
  char buf[4];
  EXPECT_EQ(s.ReadAt(4, buf, 4), 4);
  EXPECT_EQ(std::string(buf, 4), "wxyz");
  EXPECT_EQ(s.ReadAt(6, buf, 4), 2) << "a short read shows in the count";
  EXPECT_EQ(s.WriteAt(2, "", 0), 0);
  EXPECT_EQ(s.Size(), 8) << "an empty write at an offset cuts nothing";
  // An offset that cannot be reached gives -1, which keeps it apart from a transfer of 0 bytes.
  EXPECT_EQ(s.ReadAt(-1, buf, 1), -1);
  EXPECT_EQ(s.WriteAt(int64_t(INT32_MAX), "a", 1), -1);
  FS->CloseFile(f);
}

TEST_P(FileStoreTest, ReadOnlyHandlesNeverWrite) {
  if (std::string(GetParam().Name) == "Temporary") GTEST_SKIP() << "hands the open file back as it is";
  Put("ro.dat", "keep");
  TAbstractFile* f = FS->OpenFile("ro.dat", false, false, true);
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_EQ(f->Write("x", 1), 0);
  // Even an empty write is tried, since a length of 0 could take a different path from the refusal
  // above.
  EXPECT_EQ(f->Write("", 0), 0);
  EXPECT_THROW(f->WriteBuffer("x", 1), EWriteError);
  EXPECT_THROW(f->SetSize(1), Exception);
  EXPECT_EQ(ReadAll(*f), "keep");
  FS->CloseFile(f);
  EXPECT_EQ(Get("ro.dat"), "keep");
}

TEST_P(FileStoreTest, OpenFilesAreFoundIgnoringCaseByTheLocale) {
  // 0xC4 / 0xE4 are A and a with diaeresis in code page 1252.
  TAbstractFile* f = FS->OpenFile("\xC4rger.dat", true, false, false);
  // Both the accented first letter and the ASCII letters differ in case, so folding ASCII alone
  // would not find the file.
  EXPECT_EQ(FS->FindOpenFile("\xE4RGER.DAT"), f);
  EXPECT_EQ(FS->FindOpenFile("other.dat"), nullptr);
  FS->CloseFile(f);
}

// The name is opened again while its first handle is still open. Stores that keep handles give
// back the same pointer, rewound, so a caller holding the first one sees its position move; the
// others refuse, even when the case differs.
TEST_P(FileStoreTest, SecondOpenOfAnOpenName) {
  TAbstractFile* f = FS->OpenFile("x.dat", true, false, false);
  f->WriteBuffer("abc", 3);
  if (GetParam().KeepsHandles) {
    EXPECT_EQ(FS->OpenFile("X.dat", false, false, false), f);
    EXPECT_EQ(f->GetPosition(), 0);
    EXPECT_EQ(FS->OpenFile("x.dat", true, false, false), f);
    EXPECT_EQ(f->GetSize(), 0) << "creating again empties it";
  } else {
    EXPECT_THROW(FS->OpenFile("X.dat", false, false, false), Exception);
  }
  FS->CloseFile(f);
}

// A store added here runs through the whole suite. KeepsHandles must match its behaviour, because
// SecondOpenOfAnOpenName chooses its expectations by it.
const TStoreKind kStores[] = {
    {"Disk", false, [](const TempDir& d) { return std::make_unique<TDiskPlainFileSystem>(d.Path()); }},
    {"Temporary", true, [](const TempDir& d) { return std::make_unique<TTemporaryPlainFileSystem>(d.Path()); }},
    {"Memory", true, [](const TempDir&) { return std::make_unique<TMemoryPlainFileSystem>("mem"); }},
    {"Container", false,
     [](const TempDir& d) {
       return std::make_unique<TESFCPlainFileSystem>(d.File("user.edb"), "", fsmESFC, false, false, true);
     }},
    {"EncryptedContainer", false,
     [](const TempDir& d) {
       return std::make_unique<TESFCPlainFileSystem>(d.File("user.edb"), "secret", fsmESFC, false, false, true);
     }},
};

// GoogleTest accepts only unique names of letters and digits here, so Name must hold no blanks or
// punctuation.
INSTANTIATE_TEST_SUITE_P(Stores, FileStoreTest, ::testing::ValuesIn(kStores),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
