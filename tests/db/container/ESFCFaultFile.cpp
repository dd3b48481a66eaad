// Fault-injecting part controller.
#include "tests/db/container/ESFCFaultFile.h"

#include <algorithm>

#include "db/container/ESFCHugeFile.h"
#include "platform/rtl/Exceptions.h"

// The base class is initialised before the members, so inner still owns the file when its name and
// modes are read; it is moved into FInner only afterwards. inner must not be null.
TESFCFaultFile::TESFCFaultFile(std::unique_ptr<TESFCAbstractFile> inner, std::shared_ptr<TESFCFaultPlan> plan)
    : TESFCAbstractFile(inner->FileName(), inner->ReadOnly(), inner->Exclusive()), FInner(std::move(inner)),
      FPlan(std::move(plan)) {}

int TESFCFaultFile::Next(bool isWrite) {
  if (!isWrite && !FPlan->CountReads) return 0;
  // Once triggered, a sticky plan fails each later write outright, whatever Kind is, and no longer
  // counts it.
  if (isWrite && FPlan->Sticky && FPlan->Triggered) return TESFCFaultPlan::fkFail + 1;
  // FailAt counts from 0: with 2, the third counted call fails. Step never equals -1, so that
  // value only counts.
  if (FPlan->Step++ != FPlan->FailAt) return 0;
  FPlan->Triggered = true;
  return FPlan->Kind + 1;
}

void TESFCFaultFile::SetSize(int64_t newSize) {
  int64_t old = FInner->GetSize();
  switch (Next(true)) {
    case TESFCFaultPlan::fkFail + 1: throw EOSError("TESFCFaultFile.SetSize - injected failure");
    case TESFCFaultPlan::fkShort + 1: // the disk filled up half way
    case TESFCFaultPlan::fkTorn + 1:
      FInner->SetSize(newSize > old ? old + (newSize - old) / 2 : newSize);
      return;
    default: FInner->SetSize(newSize);
  }
}

int64_t TESFCFaultFile::Read(void* buffer, int64_t count) {
  switch (Next(false)) {
    // A failed read or write moves no bytes and throws nothing; the caller has to notice the
    // count.
    case TESFCFaultPlan::fkFail + 1: return 0;
    case TESFCFaultPlan::fkShort + 1: return FInner->Read(buffer, count / 2);
    default: return FInner->Read(buffer, count);
  }
}

int64_t TESFCFaultFile::Write(const void* buffer, int64_t count) {
  switch (Next(true)) {
    case TESFCFaultPlan::fkFail + 1: return 0;
    case TESFCFaultPlan::fkShort + 1: return FInner->Write(buffer, count / 2); // a torn write
    case TESFCFaultPlan::fkTorn + 1: {
      int64_t at = FInner->Seek(0, 1);
      // At position 5000 this allows 4096 - 904 = 3192 bytes, ending at 8192. A shorter write goes
      // through whole.
      int64_t n = std::min<int64_t>(count, 4096 - at % 4096);
      return FInner->Write(buffer, n);
    }
    default: return FInner->Write(buffer, count);
  }
}

void InstallESFCFaults(std::shared_ptr<TESFCFaultPlan> plan) {
  if (!plan) {
    SetESFCPartFactory(nullptr);
    return;
  }
  // The lambda holds its own share of plan, so all parts count their calls in one Step.
  SetESFCPartFactory([plan](const std::string& name, bool readOnly, bool exclusive, bool inMemory) {
    std::unique_ptr<TESFCAbstractFile> inner;
    if (inMemory) inner = std::make_unique<TESFCMemoryFile>(name, readOnly, exclusive);
    else inner = std::make_unique<TESFCDiskFile>(name, readOnly, exclusive);
    return std::unique_ptr<TESFCAbstractFile>(std::make_unique<TESFCFaultFile>(std::move(inner), plan));
  });
}
