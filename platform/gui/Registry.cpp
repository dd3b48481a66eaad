// Reading the registry through the wide calls.
#include "platform/gui/Registry.h"

#include <cstring>

#include "platform/rtl/Unicode.h"

namespace {

// Key and value names arrive as 8-bit strings; each call to a wide registry function converts them
// through here first.
std::wstring Wide(const std::string& s) {
  return AnsiToWide(s);
}

// Text data as stored: UTF-16 units, up to the first null (a value written
// without its terminator, or with an odd byte count, is read as far as it goes).
std::wstring TextOf(const std::vector<uint8_t>& data) {
  // Dividing by 2 drops an odd last byte, so 7 bytes give 3 units. Data holding 'A', 'B', null,
  // 'C' comes back as "AB".
  std::wstring text(data.size() / 2, L'\0');
  if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
  size_t end = text.find(L'\0');
  if (end != std::wstring::npos) text.resize(end);
  return text;
}

// Types without a case, such as REG_QWORD or REG_MULTI_SZ, become rdUnknown. ReadRaw hands out the
// raw type instead, so the Read methods don't depend on this mapping.
TRegDataType DataTypeOf(DWORD type) {
  switch (type) {
  case REG_SZ: return rdString;
  case REG_EXPAND_SZ: return rdExpandString;
  case REG_DWORD: return rdInteger;
  case REG_BINARY: return rdBinary;
  default: return rdUnknown;
  }
}

// Strips backslashes at both ends and keeps the inner ones: "\Software\App\" becomes
// "Software\App". A string of nothing but backslashes becomes empty, which DeleteKey relies on to
// refuse it.
std::string TrimSlashes(std::string s) {
  while (!s.empty() && s.back() == '\\') s.pop_back();
  size_t start = s.find_first_not_of('\\');
  return start == std::string::npos ? std::string() : s.substr(start);
}

} // namespace

TRegistry::~TRegistry() {
  CloseKey();
}

// The open key and its path belong to the old root, so they are dropped before the root changes.
// The root handle itself is not closed here or in CloseKey.
void TRegistry::SetRootKey(HKEY value) {
  CloseKey();
  FRootKey = value;
}

// Picks the handle a key name starts from and gives the trimmed name in relative. With
// "Software\App" open, "Sub" is looked up under that key, while "\Sub" is looked up under the
// root. With no key open, both start at the root.
HKEY TRegistry::BaseFor(const std::string& key, std::string& relative) const {
  bool absolute = !key.empty() && key[0] == '\\';
  relative = TrimSlashes(key);
  if (absolute || !FCurrentKey) return FRootKey;
  return FCurrentKey;
}

// On failure the previously open key stays current, because the switch happens in Adopt, after the
// new handle has been obtained.
bool TRegistry::OpenKeyReadOnly(const std::string& key) {
  std::string relative;
  HKEY base = BaseFor(key, relative);
  HKEY opened = nullptr;
  if (RegOpenKeyExW(base, Wide(relative).c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  Adopt(opened, base, relative);
  return true;
}

// Asks for read and write access even when the key exists, so a key the user may only read fails
// here but can still open through OpenKeyReadOnly. With canCreate, missing parent keys along the
// path are created too.
bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
  std::string relative;
  HKEY base = BaseFor(key, relative);
  HKEY opened = nullptr;
  LONG rc = canCreate ? RegCreateKeyExW(base, Wide(relative).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                                        &opened, nullptr)
                      : RegOpenKeyExW(base, Wide(relative).c_str(), 0, KEY_READ | KEY_WRITE, &opened);
  if (rc != ERROR_SUCCESS) return false;
  Adopt(opened, base, relative);
  return true;
}

// Takes ownership of opened; CloseKey releases it later. The new path is worked out before
// CloseKey, which clears FCurrentPath: from "Software\App", opening "Sub" gives
// "Software\App\Sub". An empty relative name keeps the current path.
void TRegistry::Adopt(HKEY opened, HKEY base, const std::string& relative) {
  std::string path = relative;
  if (base != FRootKey && !FCurrentPath.empty()) path = relative.empty() ? FCurrentPath : FCurrentPath + "\\" + relative;
  CloseKey();
  FCurrentKey = opened;
  FCurrentPath = path;
}

// May be called repeatedly: once the handle is null, there is nothing left to release.
void TRegistry::CloseKey() {
  if (FCurrentKey) RegCloseKey(FCurrentKey);
  FCurrentKey = nullptr;
  FCurrentPath.clear();
}

// Leaves the current key and path alone, since the probe handle is closed at once and never
// adopted.
bool TRegistry::KeyExists(const std::string& key) const {
  std::string relative;
  HKEY base = BaseFor(key, relative);
  HKEY opened = nullptr;
  // Asking for no particular right: a key we may not read still exists.
  LONG rc = RegOpenKeyExW(base, Wide(relative).c_str(), 0, KEY_QUERY_VALUE, &opened);
  if (rc == ERROR_SUCCESS) {
    RegCloseKey(opened);
    return true;
  }
  return rc == ERROR_ACCESS_DENIED;
}

HKEY TRegistry::CheckedKey(const std::string& name) const {
  if (!FCurrentKey) throw ERegistryException("No registry key is open to read '%s'", {name});
  return FCurrentKey;
}

// Returns false for a missing value and throws for other failures, so callers choose what absence
// means. The type is fetched again along with the data, so the two match even if the value was
// rewritten after the size query.
bool TRegistry::ReadRaw(const std::string& name, DWORD& type, std::vector<uint8_t>& data) const {
  HKEY key = CheckedKey(name);
  std::wstring wname = Wide(name);
  // The value may grow between asking for its size and reading it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = 0;
    LONG rc = RegQueryValueExW(key, wname.c_str(), nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) throw ERegistryException("Cannot read the registry value '%s'", {name});
    data.resize(size);
    rc = RegQueryValueExW(key, wname.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc == ERROR_FILE_NOT_FOUND) return false;
    if (rc != ERROR_SUCCESS) throw ERegistryException("Cannot read the registry value '%s'", {name});
    // The second query sets size to the bytes really delivered, so a value that shrank in between
    // leaves no stale tail.
    data.resize(size);
    return true;
  }
  // Reached when the value outgrew the buffer on all eight attempts.
  throw ERegistryException("Cannot read the registry value '%s'", {name});
}

bool TRegistry::ValueExists(const std::string& name) const {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

// Unlike the Read methods, this doesn't throw: no open key, a missing value and a failed query all
// give false, with info reset.
bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) const {
  info = {};
  if (!FCurrentKey) return false;
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(FCurrentKey, Wide(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return false;
  info.RegData = DataTypeOf(type);
  info.DataSize = static_cast<int>(size);
  return true;
}

TRegDataType TRegistry::GetDataType(const std::string& name) const {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.RegData : rdUnknown;
}

// The size is in bytes and counts a stored terminator, so "AB" written by WriteString gives 6. An
// empty value gives 0, distinct from -1 for none.
int TRegistry::GetDataSize(const std::string& name) const {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataSize : -1;
}

// A missing value reads as empty text, whereas ReadInteger and ReadBinaryData throw. Variables
// such as %PATH% in a REG_EXPAND_SZ value are returned unexpanded.
std::wstring TRegistry::ReadStringW(const std::string& name) const {
  DWORD type = 0;
  std::vector<uint8_t> data;
  if (!ReadRaw(name, type, data)) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException("Invalid data type for '%s'", {name});
  return TextOf(data);
}

std::string TRegistry::ReadString(const std::string& name) const {
  return WideToAnsi(ReadStringW(name));
}

int TRegistry::ReadInteger(const std::string& name) const {
  DWORD type = 0;
  std::vector<uint8_t> data;
  if (!ReadRaw(name, type, data)) throw ERegistryException("The registry value '%s' does not exist", {name});
  if (type != REG_DWORD || data.size() != 4) throw ERegistryException("Invalid data type for '%s'", {name});
  // Assembled lowest byte first: 2C 01 00 00 gives 44 + 256 = 300, and FF FF FF FF gives -1.
  uint32_t value = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                   static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
  return static_cast<int>(value);
}

// Returns the number of bytes copied. Types other than text are accepted, REG_DWORD included; data
// too large for the buffer throws before anything is copied.
int TRegistry::ReadBinaryData(const std::string& name, void* buffer, int size) const {
  DWORD type = 0;
  std::vector<uint8_t> data;
  if (!ReadRaw(name, type, data)) throw ERegistryException("The registry value '%s' does not exist", {name});
  if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
    throw ERegistryException("Invalid data type for '%s'", {name});
  // The negative test must come first, as casting -1 to size_t would make the limit enormous.
  if (size < 0 || data.size() > static_cast<size_t>(size))
    throw ERegistryException("The registry value '%s' is larger than the buffer (%d bytes)", {name, size});
  if (!data.empty()) std::memcpy(buffer, data.data(), data.size());
  return static_cast<int>(data.size());
}

// Every write ends here; size is in bytes, not characters. A subkey opened with OpenKeyReadOnly
// lacks the right to set values, so writing to it throws.
void TRegistry::WriteRaw(const std::string& name, DWORD type, const void* data, DWORD size) {
  if (!FCurrentKey) throw ERegistryException("No registry key is open to write '%s'", {name});
  if (RegSetValueExW(FCurrentKey, Wide(name).c_str(), 0, type, static_cast<const BYTE*>(data), size) != ERROR_SUCCESS)
    throw ERegistryException("Cannot write the registry value '%s'", {name});
}

// "App" is stored as (3 + 1) * 2 = 8 bytes. A null inside value is stored too, but ReadStringW
// stops at it.
void TRegistry::WriteStringW(const std::string& name, const std::wstring& value) {
  // Stored with its terminating null, as readers of other programs expect.
  WriteRaw(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  WriteStringW(name, Wide(value));
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  std::wstring text = Wide(value);
  WriteRaw(name, REG_EXPAND_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void TRegistry::WriteInteger(const std::string& name, int value) {
  // Mirrors ReadInteger: 300 is written as 2C 01 00 00, whatever the machine's byte order.
  uint32_t bits = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
                            static_cast<uint8_t>(bits >> 24)};
  WriteRaw(name, REG_DWORD, bytes, 4);
}

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, int size) {
  if (size < 0) throw ERegistryException("Invalid size %d for the registry value '%s'", {size, name});
  // With size 0 the buffer is ignored and may be null; an empty value is stored.
  WriteRaw(name, REG_BINARY, size ? buffer : nullptr, static_cast<DWORD>(size));
}

bool TRegistry::DeleteValue(const std::string& name) {
  if (!FCurrentKey) return false;
  return RegDeleteValueW(FCurrentKey, Wide(name).c_str()) == ERROR_SUCCESS;
}

// Removes the key with all its subkeys and values. A leading backslash counts from the root here
// as well, even while another key is open.
bool TRegistry::DeleteKey(const std::string& key) {
  std::string relative;
  HKEY base = BaseFor(key, relative);
  // The root key itself, or the whole open key, is never deleted this way.
  if (relative.empty()) return false;
  return RegDeleteTreeW(base, Wide(relative).c_str()) == ERROR_SUCCESS;
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  if (!FCurrentKey) return names;
  // 16,383 characters is the longest value name the system allows.
  std::wstring buffer(16384, L'\0');
  for (DWORD i = 0;; ++i) {
    // The call takes the buffer size in length and replaces it with the name's length without the
    // null, so it must be reset on each pass.
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG rc = RegEnumValueW(FCurrentKey, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS || (rc != ERROR_SUCCESS && rc != ERROR_MORE_DATA)) break;
    names.push_back(WideToAnsi(std::wstring_view(buffer.data(), length)));
  }
  return names;
}

// Lists direct subkeys, not deeper ones. Any error ends the loop just as running out of items
// does, and the names gathered so far are returned.
std::vector<std::string> TRegistry::GetKeyNames() const {
  std::vector<std::string> names;
  if (!FCurrentKey) return names;
  std::wstring buffer(256, L'\0'); // key names are at most 255 characters
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(buffer.size());
    LONG rc = RegEnumKeyExW(FCurrentKey, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    names.push_back(WideToAnsi(std::wstring_view(buffer.data(), length)));
  }
  return names;
}
