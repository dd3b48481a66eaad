// The context model (PPMd, variant G) that predicts each byte of a chunk from
// up to MaxOrder preceding bytes and drives the range coder with it. One model
// codes one chunk; encoder and decoder run the same updates in lockstep.
#pragma once

#include <cstdint>
#include <cstring>

#include "db/compress/ContextModelAllocator.h"
#include "db/compress/ContextModelRangeCoder.h"

class TPpmdModel {
public:
  static constexpr unsigned MinOrder = 2;
  static constexpr unsigned MaxOrderLimit = 16;

  // A fresh model: the root context with all 256 symbols. Raises the coder's
  // error when the memory cannot be had.
  TPpmdModel(unsigned maxOrder, uint32_t memorySize);

  // symbol -1 codes the end mark.
  void EncodeSymbol(TPpmdRangeEncoder& rc, int symbol);
  // Gives -1 at the end mark.
  int DecodeSymbol(TPpmdRangeDecoder& rc);

private:
  static constexpr unsigned MaxFreq = 124;
  static constexpr unsigned StateSize = 6;
  static constexpr unsigned SeeRows = 43;
  static constexpr unsigned SeeColumns = 8;

  // Adaptive escape estimate of the contexts with masked symbols.
  struct TSee {
    uint16_t Sum;
    uint8_t Shift;
    uint8_t Count;
    unsigned Mean();
    void Update();
  };

  // A context (12 bytes): state count (u16) at +0, frequency sum (u16) at +2,
  // states (u32) at +4, suffix (u32) at +8. A context with one state holds it
  // inline at +2 in place of the sum and the states reference.
  // A state (6 bytes): symbol, frequency, successor (u32): a context, or while
  // no context exists yet the position in the text area after the symbol.
  uint16_t Load16(uint32_t at) const { uint16_t v; std::memcpy(&v, FBase + at, 2); return v; }
  void Store16(uint32_t at, unsigned v) { uint16_t w = static_cast<uint16_t>(v); std::memcpy(FBase + at, &w, 2); }
  uint32_t Load32(uint32_t at) const { uint32_t v; std::memcpy(&v, FBase + at, 4); return v; }
  void Store32(uint32_t at, uint32_t v) { std::memcpy(FBase + at, &v, 4); }

  unsigned NumStats(uint32_t c) const { return Load16(c); }
  void SetNumStats(uint32_t c, unsigned v) { Store16(c, v); }
  unsigned SummFreq(uint32_t c) const { return Load16(c + 2); }
  void SetSummFreq(uint32_t c, unsigned v) { Store16(c + 2, v); }
  uint32_t Stats(uint32_t c) const { return Load32(c + 4); }
  void SetStats(uint32_t c, uint32_t v) { Store32(c + 4, v); }
  uint32_t Suffix(uint32_t c) const { return Load32(c + 8); }
  void SetSuffix(uint32_t c, uint32_t v) { Store32(c + 8, v); }
  static uint32_t OneState(uint32_t c) { return c + 2; }

  uint8_t& Sym(uint32_t s) { return FBase[s]; }
  uint8_t& Freq(uint32_t s) { return FBase[s + 1]; }
  uint32_t Successor(uint32_t s) const { return Load32(s + 2); }
  void SetSuccessor(uint32_t s, uint32_t v) { Store32(s + 2, v); }
  void CopyState(uint32_t to, uint32_t from) { std::memmove(FBase + to, FBase + from, StateSize); }
  void SwapStates(uint32_t a, uint32_t b);

  bool IsContext(uint32_t ref) const { return ref >= FHeap.UnitsStart(); }
  // The state of symbol in context c; a model that lacks it is inconsistent.
  uint32_t FindState(uint32_t c, unsigned symbol);
  [[noreturn]] static void Inconsistent();

  void Restart();
  uint16_t& BinaryProbability();
  TSee* MakeEscFreq(unsigned numMasked, unsigned& escFreq);
  // Coding total of a context's own states plus its escape, kept within the
  // coder's 2^15 limit.
  unsigned ContextTotal(uint32_t c) const;
  void NewMask();
  bool Masked(unsigned symbol) const { return FMask[symbol] == FMaskStamp; }
  void Mask(unsigned symbol) { FMask[symbol] = FMaskStamp; }

  // Model updates after a symbol was found in the first context tried
  // (first state, other state, one-state context) or after escapes.
  void UpdateFirst();
  void UpdateOther();
  void UpdateBinary();
  void UpdateAfterEscape();
  void NextContext();
  void UpdateModel();
  bool TryUpdateModel();
  uint32_t CreateSuccessors(bool skip);
  void Rescale();

  TPpmdAllocator FHeap;
  uint8_t* FBase;
  unsigned FMaxOrder;
  unsigned FOrderFall = 0;
  unsigned FInitEsc = 0;
  unsigned FPrevSuccess = 0;
  uint32_t FMinContext = 0;
  uint32_t FMaxContext = 0;
  uint32_t FFoundState = 0;
  uint32_t FText = 0;
  uint16_t FBinSumm[128][16];
  TSee FSee[SeeRows][SeeColumns];
  uint8_t FMask[256] = {};
  uint8_t FMaskStamp = 0;
};
