// TRegistry, the reading side: open a key of a root key read-only and read
// its values (text, numbers, binary data) and the names below it. Key paths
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

  // The names of the values and of the sub-keys of the open key.
  std::vector<std::string> GetValueNames() const;
  std::vector<std::string> GetKeyNames() const;

private:
  HKEY CheckedKey(const std::string& name) const;
  // Reads the raw value; false when it does not exist.
  bool ReadRaw(const std::string& name, DWORD& type, std::vector<uint8_t>& data) const;
  HKEY BaseFor(const std::string& key, std::string& relative) const;

  HKEY FRootKey = HKEY_CURRENT_USER;
  HKEY FCurrentKey = nullptr;
  std::string FCurrentPath;
};
