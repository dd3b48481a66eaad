// TRegistry: open a key of a root key (read-only, or for writing and created
// on demand), read and write its values (text, numbers, binary data), delete
// values and list the names below it. Key paths
// and names are 8-bit text in the system code page; the wide system calls are
// used underneath, so a value's text reads the same in every code page it
// can be written in.
#pragma once

#include "platform/gui/Win.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Object.h"

// A value of the wrong type, a number that is not 32 bits, binary data that
// does not fit the caller's buffer, reading without an open key.
LEXARO_EXCEPTION(ERegistryException, Exception);

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

struct TRegDataInfo {
  TRegDataType RegData = rdUnknown;
  int DataSize = 0; // bytes
};

class TRegistry : public TObject {
public:
  // The root key is HKEY_CURRENT_USER until SetRootKey.
  TRegistry() = default;
  ~TRegistry() override; // closes the open key
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;
  LEXARO_CLASS_NAME(TRegistry)

  HKEY RootKey() const { return FRootKey; }
  // Closes the open key first.
  void SetRootKey(HKEY value);
  // The open key (null when none) and its path below the root key.
  HKEY CurrentKey() const { return FCurrentKey; }
  const std::string& CurrentPath() const { return FCurrentPath; }

  // Opens key for reading, relative to the open key, or to the root key when
  // none is open or key starts with "\". Closes the key open before only on
  // success. False when the key does not exist or cannot be read.
  bool OpenKeyReadOnly(const std::string& key);
  // Opens key for reading and writing, relative as in OpenKeyReadOnly; with
  // canCreate a missing key (and every missing key above it) is created.
  // False when the key is missing and not to be created, or cannot be
  // opened for writing; the key open before stays open then.
  bool OpenKey(const std::string& key, bool canCreate);
  void CloseKey();
  // Whether key (relative as in OpenKeyReadOnly) exists; the open key stays.
  bool KeyExists(const std::string& key) const;

  // The value names (an empty name is the key's default value).
  bool ValueExists(const std::string& name) const;
  // False when there is no such value.
  bool GetDataInfo(const std::string& name, TRegDataInfo& info) const;
  // rdUnknown when there is no such value, or for a type not listed.
  TRegDataType GetDataType(const std::string& name) const;
  // -1 when there is no such value.
  int GetDataSize(const std::string& name) const;

  // A text value (REG_SZ or REG_EXPAND_SZ, not expanded), up to its first
  // null character; "" when there is no such value. Another type raises
  // ERegistryException.
  std::string ReadString(const std::string& name) const;
  std::wstring ReadStringW(const std::string& name) const;
  // A REG_DWORD value. No such value or another type raises ERegistryException.
  int ReadInteger(const std::string& name) const;
  // Copies a value of any type but text into buffer and returns its size.
  // Data longer than size, a text value or no such value raise
  // ERegistryException; the buffer is then untouched.
  int ReadBinaryData(const std::string& name, void* buffer, int size) const;

  // Writing values of the open key (which must be open for writing):
  // each replaces a value of that name whatever its type. Without an open
  // key, or when the system refuses, ERegistryException says which value.
  void WriteString(const std::string& name, const std::string& value);
  void WriteStringW(const std::string& name, const std::wstring& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int value);
  // REG_BINARY of size bytes (0 writes an empty value); a negative size raises.
  void WriteBinaryData(const std::string& name, const void* buffer, int size);
  // True when the value was there and is gone.
  bool DeleteValue(const std::string& name);
  // Deletes key (relative as in OpenKeyReadOnly) with everything below it;
  // true when it was there and is gone.
  bool DeleteKey(const std::string& key);

  // The names of the values and of the sub-keys of the open key.
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetKeyNames() const;

private:
  HKEY CheckedKey(const std::string& name) const;
  // Reads the raw value; false when it does not exist.
  bool ReadRaw(const std::string& name, DWORD& type, std::vector<uint8_t>& data) const;
  HKEY BaseFor(const std::string& key, std::string& relative) const;
  void Adopt(HKEY opened, HKEY base, const std::string& relative);
  void WriteRaw(const std::string& name, DWORD type, const void* data, DWORD size);

  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = nullptr;
  std::string FCurrentPath;
};
