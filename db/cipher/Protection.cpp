// The protection chain and its buffer and string drivers.
#include "db/cipher/Protection.h"

#include <algorithm>

#include "db/cipher/CipherErrors.h"
#include "db/cipher/TextFormats.h"

TProtection::TProtection(std::shared_ptr<TProtection> protection) { SetProtection(std::move(protection)); }

void TProtection::SetProtection(std::shared_ptr<TProtection> value) {
  for (const TProtection* p = value.get(); p; p = p->FProtection.get())
    if (p == this) throw EProtection("Circular Protection detected, Protection Object is invalid.");
  FProtection = std::move(value);
}

void TProtection::BeginAction(TPAction action) {
  if (FProtection) FProtection->BeginAction(action);
}

void TProtection::EndAction(TPAction action) {
  if (FProtection) FProtection->EndAction(action);
}

void TProtection::ProcessData(void* buffer, int32_t size, TPAction action) {
  if (FProtection) FProtection->ProcessData(buffer, size, action);
}

int32_t TProtection::ProcessBuffer(void* buffer, int32_t size, TPAction action) {
  BeginAction(action);
  try {
    ProcessData(buffer, size, action);
  } catch (...) {
    EndAction(action);
    throw;
  }
  EndAction(action);
  return size;
}

void TProtection::ProcessBytes(std::string& data, TPAction action) {
  constexpr size_t chunk = 4096;
  BeginAction(action);
  try {
    for (size_t pos = 0; pos < data.size(); pos += chunk)
      ProcessData(data.data() + pos, static_cast<int32_t>(std::min(chunk, data.size() - pos)), action);
  } catch (...) {
    EndAction(action);
    throw;
  }
  EndAction(action);
}

std::string TProtection::ProcessString(const std::string& text, TPAction action, int32_t format) {
  if (text.empty()) return {};
  std::string data = action == actDecode ? FormatToBytes(text.data(), static_cast<int32_t>(text.size()), format) : text;
  ProcessBytes(data, action);
  if (action == actDecode) return data;
  return BytesToFormat(data.data(), static_cast<int32_t>(data.size()), format);
}
