// A part controller that fails on purpose: it wraps a real one and makes the
// read, write or resize call number N fail outright, come back short or torn. Tests
// install it through SetESFCPartFactory to prove that every failure on the
// way to the disk is reported and leaves the container readable.
#pragma once

#include <cstdint>
#include <memory>

#include "db/container/ESFCFileCtrl.h"

struct TESFCFaultPlan {
  // fkTorn writes up to the next 4 KB boundary of the file and no further,
  // as a write cut by a kill does; with Sticky every later write fails, as
  // if the process had ended there.
  enum TKind { fkFail, fkShort, fkTorn };
  int64_t Step = 0;     // calls counted so far (reads, writes and resizes)
  int64_t FailAt = -1;  // the call that goes wrong; -1 never
  TKind Kind = fkFail;
  bool Sticky = false;  // every later write fails too, as on a full disk
  bool Triggered = false;
  bool CountReads = true;
};

class TESFCFaultFile : public TESFCAbstractFile {
public:
  TESFCFaultFile(std::unique_ptr<TESFCAbstractFile> inner, std::shared_ptr<TESFCFaultPlan> plan);
  void SetSize(int64_t newSize) override;
  int64_t GetSize() override { return FInner->GetSize(); }
  void Close() override { FInner->Close(); }
  bool Flush() override { return FInner->Flush(); }
  bool Open(bool createNew) override { return FInner->Open(createNew); }
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override { return FInner->Seek(offset, origin); }
  int64_t Write(const void* buffer, int64_t count) override;
  bool IsOpen() const override { return FInner->IsOpen(); }

private:
  // The fault for this call: 0 none, else the kind + 1.
  int Next(bool isWrite);
  std::unique_ptr<TESFCAbstractFile> FInner;
  std::shared_ptr<TESFCFaultPlan> FPlan;
};

// Routes every part the container opens from now on through plan; a null
// plan restores the plain controllers.
void InstallESFCFaults(std::shared_ptr<TESFCFaultPlan> plan);
