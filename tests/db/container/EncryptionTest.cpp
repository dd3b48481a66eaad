/*
 * Checks the two levels of password protection: one password for a whole container and one for a
 * single file inside it. Each store test writes a text full of a known marker, closes the store
 * and searches the raw file for that marker, then opens the container again with wrong and right
 * passwords. The password block, which carries the random key, is tested by itself first.
 */
#include <gtest/gtest.h>

#include "db/container/ESFCPassword.h"
#include "db/container/ESFCBytes.h"
#include "db/container/ESFCCodec.h"
#include "db/container/ESingleFileStore.h"
#include "platform/rtl/Exceptions.h"
#include "tests/TestSupport.h"
#include "tests/db/container/ContainerTestSupport.h"

using containertest::ReadWhole;
using containertest::WriteWhole;
using testsupport::ReadFileBytes;
using testsupport::TempDir;

namespace {

std::string Marked(size_t n) {
  std::string s;
  while (s.size() < n) s += "PLAINTEXT-MARKER ";
  s.resize(n);
  return s;
}

TEST(ESFCPasswordBlock, HoldsARandomKeyUnderThePassword) {
  TESFCPasswordBlock a, b;
  WritePasswordBlock(a, "same", "", "");
  WritePasswordBlock(b, "same", "", "");
  // The password is the same, so only the random key can make the blocks differ.
  EXPECT_NE(a, b); // a fresh key every time
  EXPECT_TRUE(std::all_of(a.begin() + 32, a.begin() + 64, [](uint8_t c) { return c == 0; }));
  EXPECT_TRUE(std::all_of(a.begin() + 68, a.end(), [](uint8_t c) { return c == 0; }));
  std::string key;
  ASSERT_TRUE(CheckPasswordBlock(a, "same", key));
  // The key is 32 bytes and a closing zero. Its CRC lies at byte 64 of the block and lets a wrong
  // password be told from the right one.
  ASSERT_EQ(key.size(), 33u);
  EXPECT_EQ(key[32], '\0');
  EXPECT_EQ(esfc::Crc16(reinterpret_cast<const uint8_t*>(key.data()), 32), esfc::GetU32(&a[64]));
  for (int i = 0; i < 32; ++i) EXPECT_TRUE(uint8_t(key[i]) >= 1 && uint8_t(key[i]) <= 254);
  EXPECT_FALSE(CheckPasswordBlock(a, "other", key));
  EXPECT_FALSE(CheckPasswordBlock(a, "", key));
  WritePasswordBlock(a, "pw", "Favourite colour?", "blue");
  EXPECT_NE(esfc::GetU32(&a[68]), 0u);
  // The limit is inclusive: 32 characters pass and 33 throw.
  EXPECT_NO_THROW(WritePasswordBlock(a, std::string(32, 'p'), "", ""));
  try {
    WritePasswordBlock(a, std::string(33, 'p'), "", "");
    ADD_FAILURE() << "33 characters accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Password length should be shorter then 32");
  }
}

TEST(ESingleFileStoreEncrypted, OpensOnlyWithItsPasswordAndHidesItsPages) {
  TempDir dir;
  std::string path = dir.File("secret.edb");
  std::string data = Marked(9000);
  {
    // The store ends with this block, so the raw bytes below are read after it has closed.
    TESingleFileStore store(path, ESFCCreateMode, false, "s3cret");
    EXPECT_TRUE(store.HasPassword());
    ASSERT_TRUE(WriteWhole(store, "\\hidden-name.dat", data));
  }
  std::string raw = ReadFileBytes(path);
  EXPECT_EQ(raw.find("PLAINTEXT-MARKER"), std::string::npos);
  // The names in the directory are hidden too, not only the contents of files.
  EXPECT_EQ(raw.find("hidden-name"), std::string::npos);
  EXPECT_TRUE(TESingleFileStore::IsContainerEncrypted(path));
  EXPECT_FALSE(TESingleFileStore::CheckContainerPassword(path, "wrong"));
  try {
    TESingleFileStore store(path, 2, false, "wrong");
    ADD_FAILURE() << "opened with a wrong password";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "TESingleFileStore.Create - invalid password specified, file name = \"" + path + "\"");
  }
  TESingleFileStore store(path, 2, false, "s3cret");
  EXPECT_EQ(ReadWhole(store, "\\hidden-name.dat"), data);
}

TEST(ESingleFileStoreEncrypted, AFilePasswordIsAskedForUntilRightOrCancelled) {
  TempDir dir;
  std::string path = dir.File("files.edb");
  std::string data = Marked(5000);
  {
    TESingleFileStore store(path, ESFCCreateMode, false);
    int h = store.FileOpen("\\locked.dat", ESFCCreateMode, "key");
    ASSERT_GE(h, 0);
    ASSERT_EQ(store.FileWrite(h, data.data(), 5000), 5000);
    store.FileClose(h);
  }
  // A password on a file leaves the container itself open to all, yet the bytes of that file are
  // still unreadable in it.
  EXPECT_FALSE(TESingleFileStore::IsContainerEncrypted(path));
  EXPECT_EQ(ReadFileBytes(path).find("PLAINTEXT-MARKER"), std::string::npos);
  TESingleFileStore store(path, 2, false);
  int h;

  std::vector<std::string> asked;
  store.OnPassword = [&](TESingleFileStore&, const std::string& name, std::string& pw, bool& cancel) {
    asked.push_back(name);
    // The first answer is wrong on purpose, so the handler must be asked again. The password given
    // to FileOpen fails before that without counting as a question, which makes two in all.
    pw = asked.size() == 1 ? "still wrong" : "key";
  };
  h = store.FileOpen("\\locked.dat", 0x40, "wrong");
  ASSERT_GE(h, 0);
  EXPECT_EQ(asked.size(), 2u);
  std::string back(5000, '\0');
  EXPECT_EQ(store.FileRead(h, &back[0], 5000), 5000);
  EXPECT_EQ(back, data);
  store.FileClose(h);

  // Without a handler the user interface's prompt is asked.
  store.OnPassword = nullptr;
  std::string caption, prompt;
  TESingleFileStore::SetPasswordQuery([&](const std::string& c, const std::string& p, std::string&) {
    caption = c;
    prompt = p;
    // Returning false cancels the prompt, and the open then fails with esfcPasswordRefused.
    return false;
  });
  EXPECT_EQ(store.FileOpen("\\locked.dat", 0x40, ""), -1);
  // The query is static and holds references to the local caption and prompt, so it must be
  // removed before they go out of scope.
  TESingleFileStore::SetPasswordQuery(nullptr);
  EXPECT_EQ(caption, "Password for \"\\locked.dat\"");
  EXPECT_EQ(prompt, "Enter password: ");
  EXPECT_EQ(store.LastError(), esfcPasswordRefused);
}

} // namespace
