/*
 * Checks the registry class against the system's own calls: values stored raw are read through the
 * class, and values written through the class are read back raw, so a mistake shared by its
 * reading and writing cannot cancel out. Each test gets a fresh key, filled by the fixture and
 * removed afterwards. Opening, existence checks and deleting report failure as false, while writes
 * and integer or binary reads that cannot be done raise ERegistryException.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/gui/Registry.h"

namespace {

// A key of its own under HKCU\Software, removed with everything below it.
class RegistryFixture : public testing::Test {
protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's keys.
    FPath = L"Software\\LexaroTests\\Registry" + std::to_wstring(GetCurrentProcessId());
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, FPath.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &FKey, nullptr),
              ERROR_SUCCESS);
    SetSz(L"Text", L"Hello");
    SetSz(L"", L"the default");
    SetSz(L"Accented", L"caf\u00e9");
    // Sizes are in bytes: eight characters and the null make nine UTF-16 units, hence 18.
    Set(L"Expand", REG_EXPAND_SZ, L"%TEMP%\\x", 18);
    Set(L"Unterminated", REG_SZ, L"abcd", 8); // no null stored
    // Five characters, one of them a null in the middle, and the closing null make 12 bytes.
    Set(L"Embedded", REG_SZ, L"ab\0cd", 12);
    // As a signed 32-bit number this is -2, which ReadInteger has to return.
    DWORD number = 0xFFFFFFFE;
    Set(L"Number", REG_DWORD, &number, 4);
    const uint8_t bytes[] = {1, 2, 3, 0, 255};
    Set(L"Bytes", REG_BINARY, bytes, sizeof(bytes));
    Set(L"Empty", REG_BINARY, nullptr, 0);
    uint64_t wide = 1;
    Set(L"Wide", REG_QWORD, &wide, 8);
    HKEY sub = nullptr;
    // One call creates both Sub and Deeper; the key tests count on Sub being the only direct
    // child.
    RegCreateKeyExW(FKey, L"Sub\\Deeper", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr);
    RegSetValueExW(sub, L"Leaf", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"x"), 4);
    RegCloseKey(sub);
  }
  void TearDown() override {
    // TearDown also runs when the assertion in SetUp failed, and then there is no key to close.
    if (FKey) RegCloseKey(FKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, FPath.c_str());
    // RegDeleteKeyW refuses a key that still has subkeys, so the shared parent stays as long as
    // another run has its key there.
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\LexaroTests");
  }
  void Set(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    RegSetValueExW(FKey, name, 0, type, static_cast<const BYTE*>(data), size);
  }
  void SetSz(const wchar_t* name, const std::wstring& text) {
    // The stored size includes the closing null, two bytes per unit: "Hello" takes 12 bytes.
    Set(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * 2));
  }
  std::string Path() const {
    std::string s;
    // Cutting each character to a byte loses nothing here, because the path consists of ASCII
    // letters, backslashes and digits.
    for (wchar_t c : FPath) s += static_cast<char>(c);
    return s;
  }

  std::wstring FPath;
  HKEY FKey = nullptr;
};

TEST_F(RegistryFixture, ReadsEachKindOfValue) {
  TRegistry reg;
  EXPECT_EQ(reg.RootKey(), HKEY_CURRENT_USER);
  ASSERT_TRUE(reg.OpenKeyReadOnly(Path()));
  EXPECT_EQ(reg.CurrentPath(), Path());

  EXPECT_EQ(reg.ReadString("Text"), "Hello");
  EXPECT_EQ(reg.ReadString(""), "the default");
  EXPECT_EQ(reg.ReadString("Accented"), "caf\xE9"); // code page 1252
  EXPECT_EQ(reg.ReadStringW("Accented"), L"caf\u00e9");
  EXPECT_EQ(reg.ReadString("Expand"), "%TEMP%\\x"); // not expanded
  EXPECT_EQ(reg.ReadString("Unterminated"), "abcd");
  EXPECT_EQ(reg.ReadString("Embedded"), "ab");
  // A missing text value reads as empty, whereas a missing integer or binary value raises, as the
  // next test shows.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_EQ(reg.ReadInteger("Number"), -2);

  uint8_t buffer[8];
  // The fill pattern shows how far the read wrote: five bytes arrive, and buffer[5] must still be
  // 0xAA.
  std::memset(buffer, 0xAA, sizeof(buffer));
  EXPECT_EQ(reg.ReadBinaryData("Bytes", buffer, sizeof(buffer)), 5);
  EXPECT_EQ(buffer[3], 0);
  EXPECT_EQ(buffer[4], 255);
  EXPECT_EQ(buffer[5], 0xAA);
  EXPECT_EQ(reg.ReadBinaryData("Empty", buffer, 0), 0);
  EXPECT_EQ(reg.ReadBinaryData("Number", buffer, 4), 4); // any type but text

  TRegDataInfo info;
  ASSERT_TRUE(reg.GetDataInfo("Bytes", info));
  EXPECT_EQ(info.RegData, rdBinary);
  EXPECT_EQ(info.DataSize, 5);
  EXPECT_EQ(reg.GetDataType("Text"), rdString);
  EXPECT_EQ(reg.GetDataType("Expand"), rdExpandString);
  EXPECT_EQ(reg.GetDataType("Number"), rdInteger);
  EXPECT_EQ(reg.GetDataType("Wide"), rdUnknown);
  EXPECT_EQ(reg.GetDataSize("Missing"), -1);
  EXPECT_TRUE(reg.ValueExists("Empty"));
  EXPECT_TRUE(reg.ValueExists(""));
  EXPECT_FALSE(reg.ValueExists("Missing"));
}

TEST_F(RegistryFixture, WrongTypesMissingValuesAndSmallBuffersRaise) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(Path()));
  uint8_t buffer[4] = {7, 7, 7, 7};
  EXPECT_THROW(reg.ReadString("Number"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Text"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Bytes"), ERegistryException);
  // The stored number is 1 and would fit, but the type decides: a 64-bit value is not read as an
  // integer.
  EXPECT_THROW(reg.ReadInteger("Wide"), ERegistryException);
  EXPECT_THROW(reg.ReadInteger("Missing"), ERegistryException);
  // The value has five bytes and the buffer four; the read raises instead of cutting the data
  // short.
  EXPECT_THROW(reg.ReadBinaryData("Bytes", buffer, 4), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Text", buffer, 4), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData("Missing", buffer, 4), ERegistryException);
  EXPECT_EQ(buffer[0], 7); // untouched on failure

  reg.CloseKey();
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_THROW(reg.ReadString("Text"), ERegistryException);
  EXPECT_FALSE(reg.ValueExists("Text"));
}

TEST_F(RegistryFixture, KeysRelativeAbsoluteAndMissing) {
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(Path()));
  EXPECT_FALSE(reg.KeyExists(Path() + "\\Nope"));
  ASSERT_TRUE(reg.OpenKeyReadOnly(Path()));
  HKEY before = reg.CurrentKey();
  // A key that is not there leaves the open key as it was.
  EXPECT_FALSE(reg.OpenKeyReadOnly("Nope"));
  EXPECT_EQ(reg.CurrentKey(), before);
  EXPECT_EQ(reg.CurrentPath(), Path());

  EXPECT_TRUE(reg.KeyExists("Sub\\Deeper"));
  // The closing backslash is dropped, so it does not appear in CurrentPath.
  ASSERT_TRUE(reg.OpenKeyReadOnly("Sub\\"));
  EXPECT_EQ(reg.CurrentPath(), Path() + "\\Sub");
  // Without a leading backslash the name is taken from the open key, here Sub.
  ASSERT_TRUE(reg.OpenKeyReadOnly("Deeper"));
  EXPECT_EQ(reg.CurrentPath(), Path() + "\\Sub\\Deeper");
  EXPECT_EQ(reg.ReadString("Leaf"), "x");
  // A leading backslash starts again from the root key.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + Path()));
  EXPECT_EQ(reg.CurrentPath(), Path());

  std::vector<std::string> keys = reg.GetKeyNames();
  // Only direct subkeys are listed; Deeper lies one level further down.
  EXPECT_EQ(keys, std::vector<std::string>{"Sub"});
  std::vector<std::string> values = reg.GetValueNames();
  // The system promises no order for value names, so they are sorted before the comparison. The
  // empty name is the key's default value.
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, (std::vector<std::string>{"", "Accented", "Bytes", "Embedded", "Empty", "Expand", "Number", "Text",
                                              "Unterminated", "Wide"}));

  // Another root key closes the open key.
  reg.SetRootKey(HKEY_LOCAL_MACHINE);
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  EXPECT_FALSE(reg.OpenKeyReadOnly(Path()));
}

// What the system itself holds for a value: type and bytes.
struct RawValue {
  DWORD type = 0;
  std::vector<uint8_t> bytes;
  bool found = false;
};
// Reads past the class under test, with a handle of its own. The first query gives type and size,
// the second the bytes. Only the second call's success sets found, so a value of zero bytes still
// counts as found, and a missing key or value leaves it false.
RawValue ReadRawValue(const std::wstring& path, const wchar_t* name) {
  RawValue v;
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return v;
  DWORD size = 0;
  if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
    v.bytes.resize(size);
    v.found = RegQueryValueExW(key, name, nullptr, &v.type, v.bytes.data(), &size) == ERROR_SUCCESS;
  }
  RegCloseKey(key);
  return v;
}
// Lays text out as the registry stores it: UTF-16, low byte first, then a null of two bytes. The
// character 0x00E9 gives E9 00, and an empty text gives just 00 00.
std::vector<uint8_t> WideBytes(const std::wstring& text) {
  std::vector<uint8_t> b;
  for (wchar_t c : text) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

TEST_F(RegistryFixture, WritesAreWhatTheSystemHolds) {
  TRegistry reg;
  // A new key two levels deep is made only when creation is allowed.
  EXPECT_FALSE(reg.OpenKey(Path() + "\\New\\Deep", false));
  // The refused open has not left any key open.
  EXPECT_EQ(reg.CurrentKey(), nullptr);
  ASSERT_TRUE(reg.OpenKey(Path() + "\\New\\Deep", true));
  EXPECT_EQ(reg.CurrentPath(), Path() + "\\New\\Deep");
  std::wstring deep = FPath + L"\\New\\Deep";

  const uint8_t bytes[] = {0, 1, 0xFE, 0xFF, 0x80};
  reg.WriteString("S", "caf\xE9");                   // code page 1252 in, UTF-16 stored
  reg.WriteStringW("W", L"\u05E9\u05DC\u05D5\u05DD"); // Hebrew
  reg.WriteString("Empty", "");
  reg.WriteExpandString("X", "%TEMP%");
  reg.WriteInteger("Neg", -2);
  reg.WriteInteger("Big", 0x12345678);
  reg.WriteBinaryData("B", bytes, sizeof(bytes));
  reg.WriteBinaryData("B0", nullptr, 0);
  reg.WriteString("Replaced", "first");
  reg.WriteInteger("Replaced", 7); // another type replaces the value

  // The bytes expected in the registry itself. Integers are little-endian, so 0x12345678 is stored
  // as 78 56 34 12 and -2 as FE FF FF FF. An empty text still has its two null bytes, while empty
  // binary data has none.
  struct Case {
    const wchar_t* name;
    DWORD type;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {L"S", REG_SZ, WideBytes(L"caf\u00e9")},
      {L"W", REG_SZ, WideBytes(L"\u05E9\u05DC\u05D5\u05DD")},
      {L"Empty", REG_SZ, WideBytes(L"")},
      {L"X", REG_EXPAND_SZ, WideBytes(L"%TEMP%")},
      {L"Neg", REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}},
      {L"Big", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
      {L"B", REG_BINARY, {0, 1, 0xFE, 0xFF, 0x80}},
      {L"B0", REG_BINARY, {}},
      {L"Replaced", REG_DWORD, {7, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    RawValue v = ReadRawValue(deep, c.name);
    // Stops at a missing value, since comparing its type and bytes would only add noise.
    ASSERT_TRUE(v.found) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(v.type, c.type) << testing::PrintToString(std::wstring(c.name));
    EXPECT_EQ(v.bytes, c.bytes) << testing::PrintToString(std::wstring(c.name));
  }
  // And the reading side gets back what was written.
  EXPECT_EQ(reg.ReadString("S"), "caf\xE9");
  EXPECT_EQ(reg.ReadInteger("Neg"), -2);

  EXPECT_TRUE(reg.DeleteValue("S"));
  EXPECT_FALSE(reg.DeleteValue("S")); // already gone
  EXPECT_FALSE(ReadRawValue(deep, L"S").found);
  // Deleting one value must leave its neighbours in place.
  EXPECT_TRUE(ReadRawValue(deep, L"W").found);

  // A key opened read-only refuses writes with the value's name.
  ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + Path()));
  // Caught by hand because the message is examined too: it has to name the value that was refused.
  try {
    reg.WriteInteger("Nope", 1);
    ADD_FAILURE() << "a read-only key took a write";
  } catch (const ERegistryException& e) {
    EXPECT_NE(std::string(e.Message()).find("Nope"), std::string::npos);
  }
  EXPECT_THROW(reg.WriteBinaryData("Nope", bytes, -1), ERegistryException);
  reg.CloseKey();
  EXPECT_THROW(reg.WriteString("Nope", "x"), ERegistryException);
  // With no key open, deleting answers false where writing raises.
  EXPECT_FALSE(reg.DeleteValue("Text"));

  // Deleting a key takes everything below it; the root itself is refused.
  EXPECT_TRUE(reg.DeleteKey(Path() + "\\New"));
  EXPECT_FALSE(reg.KeyExists(Path() + "\\New"));
  EXPECT_FALSE(reg.DeleteKey(Path() + "\\New"));
  EXPECT_FALSE(reg.DeleteKey(""));
  EXPECT_TRUE(reg.KeyExists(Path()));
}

TEST(Registry, TheSystemsMenuDelayAndSoundKeysRead) {
  // What the menus read: the value is text on every system.
  TRegistry reg;
  // The second check depends on the first having opened the key. A system without this key or
  // value skips the test instead of failing it.
  if (!reg.OpenKeyReadOnly("Control Panel\\Desktop") || !reg.ValueExists("MenuShowDelay")) GTEST_SKIP();
  EXPECT_EQ(reg.GetDataType("MenuShowDelay"), rdString);
  EXPECT_FALSE(reg.ReadString("MenuShowDelay").empty());
}

} // namespace
