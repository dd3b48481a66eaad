// The PPMd (variant G) context model: symbol coding through the context chain
// with escapes, and the model updates that grow, rescale and restart it.
#include "db/compress/ContextModelPpmd.h"

#include <algorithm>

#include "db/compress/ContextModelError.h"

namespace {

// Predicts each byte from the bytes before it and turns the prediction into intervals for the
// range coder, learning as it goes. Coding starts in FMinContext and, when the symbol is not
// there, escapes along the suffix links to shorter contexts; an update method then adjusts the
// counts and picks the next FMinContext and FMaxContext. Encoder and decoder share these updates,
// so both must take the same steps in the same order. Contexts and states are offsets into the
// memory of FHeap, and running out of it restarts the model on both sides alike.
constexpr uint16_t InitBinEsc[16] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3, 0x5FFB, 0x5545, 0x63D1, 0x5D9D,
                                     0x64A1, 0x5ABC, 0x6632, 0x6051, 0x68F6, 0x549B, 0x6BCA, 0x3AB0};
constexpr uint8_t ExpEscape[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
constexpr unsigned BinScale = 1u << 14;
constexpr unsigned PeriodBits = 7;
constexpr unsigned MaxCodingTotal = 1u << 15;

struct TIndexTables {
  // Column offset of the binary probabilities by the suffix's state count - 1.
  uint8_t SuffixStates[256];
  // Row of the escape estimates by the number of unmasked states - 1: one row
  // each for 1-5, then rows covering 2, 3, ... counts, widening every 3 rows.
  uint8_t NewStates[256];
  TIndexTables() {
    for (unsigned i = 0; i < 256; i++)
      SuffixStates[i] = static_cast<uint8_t>(i == 0 ? 0 : i == 1 ? 2 : i <= 10 ? 4 : 6);
    unsigned i = 0;
    for (; i < 5; i++) NewStates[i] = static_cast<uint8_t>(i);
    // Counts 6, 7 and 8 still get a row each (5 to 7), 9 and 10 share row 8, and three counts
    // share a row from row 11 on. The bound on i cuts the last row, 42, short at four counts.
    for (unsigned row = 5; i < 256; row++)
      for (unsigned span = 1 + (row - 5) / 3; span > 0 && i < 256; span--) NewStates[i++] = static_cast<uint8_t>(row);
  }
};
const TIndexTables Tables;

// Symbols of the upper ASCII half and above select separate statistics.
inline unsigned HighBitsFlag(unsigned symbol) { return symbol >= 0x40 ? 8 : 0; }

} // namespace

// Takes the mean out of Sum as it reads it, so a call changes the estimate and must happen exactly
// once per context tried, in both directions. A fresh row 0 has Sum 80 and Shift 3: the mean is 10
// and Sum drops to 70. The result is at least 1, so an escape can always be coded.
unsigned TPpmdModel::TSee::Mean() {
  unsigned mean = Sum >> Shift;
  Sum = static_cast<uint16_t>(Sum - mean);
  mean &= 0x3FF;
  return mean != 0 ? mean : 1;
}

// Sum and Shift grow together, which keeps the mean but makes later changes weigh less. The waits
// between steps lengthen from 3 to 24, 48, 96 and 192 calls, until Shift reaches PeriodBits.
void TPpmdModel::TSee::Update() {
  if (Shift < PeriodBits && --Count == 0) {
    Sum = static_cast<uint16_t>(Sum << 1);
    Count = static_cast<uint8_t>(3 << Shift++);
  }
}

TPpmdModel::TPpmdModel(unsigned maxOrder, uint32_t memorySize)
    : FHeap(memorySize), FBase(FHeap.Base()), FMaxOrder(maxOrder) {
  if (maxOrder < MinOrder || maxOrder > MaxOrderLimit) throw EContextModelError("Bad context-model order");
  Restart();
}

void TPpmdModel::Inconsistent() { throw EContextModelError("Context model inconsistent"); }

void TPpmdModel::SwapStates(uint32_t a, uint32_t b) {
  uint8_t t[StateSize];
  std::memcpy(t, FBase + a, StateSize);
  std::memcpy(FBase + a, FBase + b, StateSize);
  std::memcpy(FBase + b, t, StateSize);
}

// The symbol must be present: callers rely on a shorter context holding every symbol of the longer
// one, and use the result without a check. A miss means broken links, so it raises.
uint32_t TPpmdModel::FindState(uint32_t c, unsigned symbol) {
  unsigned n = NumStats(c);
  if (n == 1) {
    uint32_t s = OneState(c);
    if (Sym(s) != symbol) Inconsistent();
    return s;
  }
  uint32_t s = Stats(c);
  for (unsigned i = 0; i < n; i++, s += StateSize)
    if (Sym(s) == symbol) return s;
  Inconsistent();
}

// Runs at construction and whenever an update runs out of memory. All statistics go back to their
// starting values, so encoder and decoder stay in step by restarting after the same symbol.
void TPpmdModel::Restart() {
  FHeap.Reset();
  FText = 0;
  // FOrderFall is how far FMinContext lies below the maximum order. It starts at the maximum
  // because the root has order 0, rises with each step to a suffix and falls as contexts lengthen.
  FOrderFall = FMaxOrder;
  FPrevSuccess = 0;
  FInitEsc = ExpEscape[0];

  uint32_t root = FHeap.AllocContext();
  // 256 states at two per unit need 128 units. Neither allocation is checked, because the
  // allocator's constructor refuses a memory size that could not hold both after a reset.
  uint32_t stats = FHeap.AllocUnits(TPpmdAllocator::UnitsToIndex(256 / 2));
  SetNumStats(root, 256);
  SetSummFreq(root, 256 + 1);
  SetStats(root, stats);
  SetSuffix(root, 0);
  for (unsigned i = 0; i < 256; i++) {
    uint32_t s = stats + i * StateSize;
    Sym(s) = static_cast<uint8_t>(i);
    Freq(s) = 1;
    SetSuccessor(s, 0);
  }
  FMinContext = FMaxContext = root;
  FFoundState = stats;

  // The first entry, 0x3CDD (15581), gives row 0 a probability of 16384 - 15581 / 2 = 8594. Higher
  // rows, for states seen more often, subtract less and so start closer to certainty.
  for (unsigned i = 0; i < 128; i++)
    for (unsigned k = 0; k < 16; k++) FBinSumm[i][k] = static_cast<uint16_t>(BinScale - InitBinEsc[k] / (i + 2));
  for (unsigned i = 0; i < SeeRows; i++)
    for (TSee& see : FSee[i]) see = TSee{static_cast<uint16_t>(32 * i + 80), 3, 3};
}

// Empties the set of masked symbols by moving to a new stamp instead of clearing the table. When
// the stamp wraps to 0, old marks could match again, so the table is cleared then and counting
// resumes at 1, which no cleared entry equals.
void TPpmdModel::NewMask() {
  if (++FMaskStamp == 0) {
    std::memset(FMask, 0, sizeof FMask);
    FMaskStamp = 1;
  }
}

// Valid only for a one-state context. It gives a reference so that the caller can adapt the entry
// in place after coding.
uint16_t& TPpmdModel::BinaryProbability() {
  uint32_t s = OneState(FMinContext);
  unsigned row = (Freq(s) - 1u) & 127u;
  // The parts cannot collide: 0 or 1, plus 0, 2, 4 or 6, plus 0 or 8 stays within 0-15. After a
  // success, with three states in the suffix and a previous symbol of 0x41, the column is 1 + 4 +
  // 8 = 13.
  unsigned column = FPrevSuccess + Tables.SuffixStates[(NumStats(Suffix(FMinContext)) - 1u) & 255u] +
                    HighBitsFlag(Sym(FFoundState));
  return FBinSumm[row][column];
}

unsigned TPpmdModel::ContextTotal(uint32_t c) const {
  // The states' frequencies add up to at most 256 x 124 < 2^15, so the cut
  // still leaves the escape an interval of its own.
  return std::min(SummFreq(c), MaxCodingTotal);
}

// Gives the frequency to code an escape with, and the estimate it came from so that the caller can
// adapt it. With 256 states the frequency is fixed and the result is null, hence the callers'
// tests of see.
TPpmdModel::TSee* TPpmdModel::MakeEscFreq(unsigned numMasked, unsigned& escFreq) {
  uint32_t mc = FMinContext;
  int n = static_cast<int>(NumStats(mc));
  if (n == 256) {
    escFreq = 1;
    return nullptr;
  }
  int diff = std::max(n - static_cast<int>(numMasked), 1);
  unsigned row = Tables.NewStates[std::min(diff - 1, 255)];
  // With 6 states, 2 of them masked, 12 in the suffix and a sum of 50: diff is 4 (row 3), 4 < 12 -
  // 6 adds 1, 50 < 66 adds 2, and 2 > 4 fails, so the column is 3.
  unsigned column = (diff < static_cast<int>(NumStats(Suffix(mc))) - n ? 1 : 0) +
                    (SummFreq(mc) < 11u * static_cast<unsigned>(n) ? 2 : 0) +
                    (static_cast<int>(numMasked) > diff ? 4 : 0);
  TSee* see = &FSee[row][column];
  escFreq = see->Mean();
  return see;
}

// Symbol -1 matches no state, so it escapes from every context and leaves FMinContext at 0;
// nothing can be coded with the model after that.
void TPpmdModel::EncodeSymbol(TPpmdRangeEncoder& rc, int symbol) {
  if (NumStats(FMinContext) != 1) {
    uint32_t s = Stats(FMinContext);
    unsigned n = NumStats(FMinContext);
    unsigned total = ContextTotal(FMinContext);
    if (Sym(s) == symbol) {
      rc.Encode(0, Freq(s), total);
      FFoundState = s;
      UpdateFirst();
      return;
    }
    FPrevSuccess = 0;
    unsigned cum = Freq(s);
    for (unsigned i = 1; i < n; i++) {
      s += StateSize;
      if (Sym(s) == symbol) {
        rc.Encode(cum, Freq(s), total);
        FFoundState = s;
        UpdateOther();
        return;
      }
      cum += Freq(s);
    }
    // The escape takes whatever part of the total the states leave over.
    rc.Encode(cum, total - cum, total);
    NewMask();
    for (uint32_t t = Stats(FMinContext), i = 0; i < n; i++, t += StateSize) Mask(Sym(t));
  } else {
    uint16_t& prob = BinaryProbability();
    uint32_t s = OneState(FMinContext);
    if (Sym(s) == symbol) {
      rc.EncodeBinary(0, prob);
      // Moves the probability about 1/128 of the way towards certainty: 8594 becomes 8594 + 128 -
      // 67 = 8655, while an escape would make it 8527. The rounding stops it between 95 and 16352,
      // so neither outcome ever loses its interval.
      prob = static_cast<uint16_t>(prob + (1u << PeriodBits) - ((prob + 32u) >> PeriodBits));
      FFoundState = s;
      UpdateBinary();
      return;
    }
    rc.EncodeBinary(prob, BinScale - prob);
    prob = static_cast<uint16_t>(prob - ((prob + 32u) >> PeriodBits));
    // The less likely the lone symbol was, the larger the escape share that TryUpdateModel gives a
    // context growing from one state to two. A probability of 8527 picks entry 8, which is 4.
    FInitEsc = ExpEscape[prob >> 10];
    NewMask();
    Mask(Sym(s));
    FPrevSuccess = 0;
  }
  for (;;) {
    // The masked symbols are exactly those of the context just left, since it includes all symbols
    // of the longer ones. A suffix with the same count therefore offers nothing new and is passed
    // over without coding an escape.
    unsigned numMasked = NumStats(FMinContext);
    do {
      FOrderFall++;
      FMinContext = Suffix(FMinContext);
      if (FMinContext == 0) return; // past the root: the end mark is coded
    } while (NumStats(FMinContext) == numMasked);

    unsigned escFreq;
    TSee* see = MakeEscFreq(numMasked, escFreq);
    unsigned n = NumStats(FMinContext);
    uint32_t s = Stats(FMinContext);
    uint32_t found = 0;
    unsigned low = 0, sum = 0;
    for (unsigned i = 0; i < n; i++, s += StateSize) {
      unsigned sym = Sym(s);
      if (Masked(sym)) continue;
      if (static_cast<int>(sym) == symbol) {
        found = s;
        low = sum;
      }
      // The sum must run over all unmasked states, even after the symbol is found, because the
      // decoder needs the same total before it knows the symbol.
      sum += Freq(s);
      Mask(sym);
    }
    if (found != 0) {
      rc.Encode(low, Freq(found), sum + escFreq);
      if (see) see->Update();
      FFoundState = found;
      UpdateAfterEscape();
      return;
    }
    rc.Encode(sum, escFreq, sum + escFreq);
    // A failed guess puts back more than Mean took out, which raises later escape estimates; a hit
    // leaves the reduced Sum.
    if (see) see->Sum = static_cast<uint16_t>(see->Sum + sum + escFreq);
  }
}

// Mirrors EncodeSymbol step by step, with the same totals, adaptation and updates. Gives the byte,
// or -1 when the escapes run past the root.
int TPpmdModel::DecodeSymbol(TPpmdRangeDecoder& rc) {
  if (NumStats(FMinContext) != 1) {
    uint32_t s = Stats(FMinContext);
    unsigned n = NumStats(FMinContext);
    unsigned total = ContextTotal(FMinContext);
    unsigned count = rc.GetFreq(total);
    unsigned high = Freq(s);
    if (count < high) {
      rc.Decode(0, high);
      FFoundState = s;
      // Read before the update, which may move the state, shrink its block or restart the whole
      // model.
      int symbol = Sym(s);
      UpdateFirst();
      return symbol;
    }
    FPrevSuccess = 0;
    for (unsigned i = 1; i < n; i++) {
      s += StateSize;
      unsigned low = high;
      high += Freq(s);
      if (count < high) {
        rc.Decode(low, Freq(s));
        FFoundState = s;
        int symbol = Sym(s);
        UpdateOther();
        return symbol;
      }
    }
    rc.Decode(high, total - high);
    NewMask();
    for (uint32_t t = Stats(FMinContext), i = 0; i < n; i++, t += StateSize) Mask(Sym(t));
  } else {
    uint16_t& prob = BinaryProbability();
    uint32_t s = OneState(FMinContext);
    if (rc.GetBinaryFreq() < prob) {
      rc.Decode(0, prob);
      prob = static_cast<uint16_t>(prob + (1u << PeriodBits) - ((prob + 32u) >> PeriodBits));
      FFoundState = s;
      int symbol = Sym(s);
      UpdateBinary();
      return symbol;
    }
    rc.Decode(prob, BinScale - prob);
    prob = static_cast<uint16_t>(prob - ((prob + 32u) >> PeriodBits));
    FInitEsc = ExpEscape[prob >> 10];
    NewMask();
    Mask(Sym(s));
    FPrevSuccess = 0;
  }
  uint32_t candidates[256];
  for (;;) {
    unsigned numMasked = NumStats(FMinContext);
    do {
      FOrderFall++;
      FMinContext = Suffix(FMinContext);
      if (FMinContext == 0) return -1;
    } while (NumStats(FMinContext) == numMasked);

    unsigned escFreq;
    TSee* see = MakeEscFreq(numMasked, escFreq);
    unsigned n = NumStats(FMinContext);
    uint32_t s = Stats(FMinContext);
    unsigned count = 0, sum = 0;
    for (unsigned i = 0; i < n && count < 256; i++, s += StateSize) {
      if (Masked(Sym(s))) continue;
      // Masking waits until an escape is certain, as a found symbol ends the call and the next
      // escape starts a new mask.
      candidates[count++] = s;
      sum += Freq(s);
    }
    unsigned target = rc.GetFreq(sum + escFreq);
    if (target < sum) {
      // As target is below sum, the walk ends inside the candidates. With frequencies 3, 5 and 2,
      // a target of 6 stops at the second one with low = 3.
      unsigned low = 0;
      unsigned k = 0;
      while (low + Freq(candidates[k]) <= target) low += Freq(candidates[k++]);
      uint32_t found = candidates[k];
      rc.Decode(low, Freq(found));
      if (see) see->Update();
      FFoundState = found;
      int symbol = Sym(found);
      UpdateAfterEscape();
      return symbol;
    }
    rc.Decode(sum, escFreq);
    if (see) see->Sum = static_cast<uint16_t>(see->Sum + sum + escFreq);
    for (unsigned k = 0; k < count; k++) Mask(Sym(candidates[k]));
  }
}

void TPpmdModel::UpdateFirst() {
  uint32_t s = FFoundState;
  // Judged on the counts before this hit: 10 out of 18 is more than half and gives 1. The flag
  // then selects the column of the next binary context.
  FPrevSuccess = 2u * Freq(s) > SummFreq(FMinContext) ? 1 : 0;
  Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
  SetSummFreq(FMinContext, SummFreq(FMinContext) + 4);
  if (Freq(s) > MaxFreq) Rescale();
  NextContext();
}

void TPpmdModel::UpdateOther() {
  uint32_t s = FFoundState;
  Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
  SetSummFreq(FMinContext, SummFreq(FMinContext) + 4);
  // One step towards the front keeps the states roughly by frequency; every
  // other frequency is at most MaxFreq, so only a state that moved can pass it.
  if (Freq(s) > Freq(s - StateSize)) {
    SwapStates(s, s - StateSize);
    FFoundState = s -= StateSize;
    if (Freq(s) > MaxFreq) Rescale();
  }
  NextContext();
}

// There is no sum to raise, as the single state is stored inline over that field. The cap of 128
// matches the 128 rows of FBinSumm.
void TPpmdModel::UpdateBinary() {
  uint32_t s = FFoundState;
  if (Freq(s) < 128) Freq(s)++;
  FPrevSuccess = 1;
  NextContext();
}

// Goes straight to UpdateModel, because the longer contexts that were escaped from still lack the
// symbol.
void TPpmdModel::UpdateAfterEscape() {
  uint32_t s = FFoundState;
  Freq(s) = static_cast<uint8_t>(Freq(s) + 4);
  SetSummFreq(FMinContext, SummFreq(FMinContext) + 4);
  if (Freq(s) > MaxFreq) Rescale();
  UpdateModel();
}

// At full order, a successor that is already a context can simply be entered, as no longer context
// needs the symbol. Otherwise the successor is 0 or a text position and the model has to grow
// first.
void TPpmdModel::NextContext() {
  uint32_t c = Successor(FFoundState);
  if (FOrderFall == 0 && IsContext(c))
    FMinContext = FMaxContext = c;
  else
    UpdateModel();
}

void TPpmdModel::UpdateModel() {
  if (!TryUpdateModel()) Restart();
}

// Gives false when the memory ran out; the caller then restarts the model.
bool TPpmdModel::TryUpdateModel() {
  // The update runs in a fixed order: raise the symbol in the suffix, settle which context comes
  // next, then add the symbol to the contexts that lacked it. It may stop halfway when memory runs
  // out, since the restart discards everything.
  const unsigned fSymbol = Sym(FFoundState);
  const unsigned fFreq = Freq(FFoundState);
  uint32_t fSuccessor = Successor(FFoundState);

  // The symbol also gains a little in the next shorter context.
  if (fFreq < MaxFreq / 4 && Suffix(FMinContext) != 0) {
    uint32_t c = Suffix(FMinContext);
    if (NumStats(c) == 1) {
      uint32_t s = OneState(c);
      if (Freq(s) < 32) Freq(s)++;
    } else {
      uint32_t s = Stats(c);
      if (Sym(s) != fSymbol) {
        s = FindState(c, fSymbol);
        // The symbol is not the first state here, so there is always one in front to compare and
        // swap with.
        if (Freq(s) >= Freq(s - StateSize)) {
          SwapStates(s, s - StateSize);
          s -= StateSize;
        }
      }
      if (Freq(s) < MaxFreq - 9) {
        Freq(s) = static_cast<uint8_t>(Freq(s) + 2);
        SetSummFreq(c, SummFreq(c) + 2);
      }
    }
  }

  // At full order nothing was escaped from, so no context lacks the symbol; only its successor,
  // still a text position, has to become a context.
  if (FOrderFall == 0) {
    uint32_t c = CreateSuccessors(true);
    if (c == 0) return false;
    FMinContext = FMaxContext = c;
    SetSuccessor(FFoundState, c);
    return true;
  }

  // After the increment FText is where the next symbol will be stored, so a successor kept as a
  // text position later tells which symbol came next. It is never 0, and staying below UnitsStart
  // is what tells it from a context.
  FBase[FText++] = static_cast<uint8_t>(fSymbol);
  uint32_t successor = FText;
  if (FText >= FHeap.UnitsStart()) return false;

  if (fSuccessor != 0) {
    if (!IsContext(fSuccessor)) {
      uint32_t c = CreateSuccessors(false);
      if (c == 0) return false;
      fSuccessor = c;
    }
    // On reaching full order, the states added below link to the finished context instead of the
    // text, so the byte just stored is given back if there are any such states.
    if (--FOrderFall == 0) {
      successor = fSuccessor;
      FText -= FMaxContext != FMinContext ? 1 : 0;
    }
  } else {
    // The symbol had not been followed up from this context yet: remember the text position and
    // stay in the context it was found in.
    SetSuccessor(FFoundState, successor);
    fSuccessor = FMinContext;
  }

  // Add the symbol to every context between the longest one and the one it
  // was found in. For a one-state context the sum field reads the inline
  // state's symbol and frequency, as the published model does.
  const unsigned ns = NumStats(FMinContext);
  // What the found context's sum holds beyond one count per state and the symbol's own surplus: a
  // sum of 20 with 5 states and frequency 4 gives 20 - 5 - 3 = 12.
  const uint32_t s0 = SummFreq(FMinContext) - ns - (fFreq - 1);
  for (uint32_t c = FMaxContext; c != FMinContext; c = Suffix(c)) {
    if (c == 0) Inconsistent();
    unsigned ns1 = NumStats(c);
    if (ns1 != 1) {
      if ((ns1 & 1) == 0) {
        // Two states per unit: a full block grows by one unit.
        unsigned oldUnits = ns1 >> 1;
        unsigned index = TPpmdAllocator::UnitsToIndex(oldUnits);
        // Within a size class there is already room: going from 5 to 6 units stays in the class of
        // 6, while 4 to 5 needs a new block. When the class changes, the old block was exactly
        // full, so the next class is large enough.
        if (index != TPpmdAllocator::UnitsToIndex(oldUnits + 1)) {
          uint32_t grown = FHeap.AllocUnits(index + 1);
          if (grown == 0) return false;
          uint32_t old = Stats(c);
          std::memcpy(FBase + grown, FBase + old, oldUnits * TPpmdAllocator::UnitSize);
          // Freeing writes a list link into the old block, so the states must be copied out first.
          FHeap.FreeUnits(old, index);
          SetStats(c, grown);
        }
      }
      unsigned sum = SummFreq(c);
      SetSummFreq(c, sum + (2 * ns1 < ns ? 1 : 0) + 2 * ((4 * ns1 <= ns && sum <= 8 * ns1) ? 1 : 0));
    } else {
      uint32_t s = FHeap.AllocUnits(0);
      if (s == 0) return false;
      // The lone state lives inside the context, so it has to be copied before SetStats and
      // SetSummFreq write there.
      CopyState(s, OneState(c));
      SetStats(c, s);
      Freq(s) = static_cast<uint8_t>(Freq(s) < MaxFreq / 4 - 1 ? Freq(s) * 2 : MaxFreq - 4);
      SetSummFreq(c, Freq(s) + FInitEsc + (ns > 3 ? 1 : 0));
    }
    uint32_t cf = 2 * fFreq * (SummFreq(c) + 6);
    uint32_t sf = s0 + SummFreq(c);
    // Sets the new state's first frequency from how common the symbol was in the found context:
    // 1-3 here, 4-7 below. With fFreq 4, a sum of 10 and s0 12, cf is 128 and sf is 22; 128 < 132,
    // and both tests pass, so the frequency is 3.
    if (cf < 6 * sf) {
      cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + 3);
    } else {
      cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
      SetSummFreq(c, SummFreq(c) + cf);
    }
    uint32_t s = Stats(c) + ns1 * StateSize;
    SetSuccessor(s, successor);
    Sym(s) = static_cast<uint8_t>(fSymbol);
    Freq(s) = static_cast<uint8_t>(cf);
    SetNumStats(c, ns1 + 1);
  }
  if (!IsContext(fSuccessor)) Inconsistent();
  FMaxContext = FMinContext = fSuccessor;
  return true;
}

// Creates the contexts one symbol longer along the chain of suffixes that
// still point at the same text position, and links them to the found state
// (unless skip) and the states of those suffixes. Gives 0 when out of memory.
uint32_t TPpmdModel::CreateSuccessors(bool skip) {
  uint32_t c = FMinContext;
  const uint32_t upBranch = Successor(FFoundState);
  const unsigned fSymbol = Sym(FFoundState);
  uint32_t pending[MaxOrderLimit + 1];
  unsigned numPending = 0;
  if (!skip) pending[numPending++] = FFoundState;

  while (Suffix(c) != 0) {
    c = Suffix(c);
    uint32_t s = FindState(c, fSymbol);
    uint32_t successor = Successor(s);
    if (successor != upBranch) {
      if (!IsContext(successor)) Inconsistent();
      c = successor;
      // With skip set and the nearest suffix already linked to a context, that one serves as the
      // result and nothing is created.
      if (numPending == 0) return c;
      break;
    }
    if (numPending == MaxOrderLimit + 1) Inconsistent();
    pending[numPending++] = s;
  }
  if (numPending == 0 || upBranch == 0 || IsContext(upBranch)) Inconsistent();

  // The byte at the shared text position is the symbol that followed last time; it becomes the
  // only state of each new context.
  const unsigned upSymbol = FBase[upBranch];
  unsigned upFreq;
  if (NumStats(c) == 1) {
    upFreq = Freq(OneState(c));
  } else {
    uint32_t s = FindState(c, upSymbol);
    // Scales the symbol's weight in the shorter context down to a starting frequency. Frequency 5
    // with a sum of 20 over 4 states gives cf 4 and s0 12, so 2; frequency 11 with 3 states gives
    // 10 and 7, so 1 + 40 / 14 = 3. Keeping s0 at 1 or more avoids a division by zero.
    uint32_t cf = Freq(s) - 1u;
    uint32_t s0 = std::max(SummFreq(c) - NumStats(c) - cf, 1u);
    upFreq = 1 + (2 * cf <= s0 ? (5 * cf > s0 ? 1 : 0) : (2 * cf + 3 * s0 - 1) / (2 * s0));
  }

  // Works from the shortest context to the longest, because each new one is the suffix of the
  // next. Running out midway needs no undoing, as the caller restarts the model.
  do {
    uint32_t child = FHeap.AllocContext();
    if (child == 0) return 0;
    SetNumStats(child, 1);
    uint32_t s = OneState(child);
    Sym(s) = static_cast<uint8_t>(upSymbol);
    Freq(s) = static_cast<uint8_t>(upFreq);
    SetSuccessor(s, upBranch + 1);
    SetSuffix(child, c);
    SetSuccessor(pending[--numPending], child);
    c = child;
  } while (numPending != 0);
  return c;
}

// Halves the frequencies of the current context (keeping them sorted), drops
// states that fall to 0 and shrinks the context's block to match.
void TPpmdModel::Rescale() {
  const uint32_t mc = FMinContext;
  const uint32_t stats = Stats(mc);
  const unsigned n = NumStats(mc);

  uint8_t found[StateSize];
  std::memcpy(found, FBase + FFoundState, StateSize);
  // Shifts the states before the found one back by a place so that it can go first, where the end
  // of this method expects it.
  for (uint32_t s = FFoundState; s != stats; s -= StateSize) CopyState(s, s - StateSize);
  std::memcpy(FBase + stats, found, StateSize);

  // Once every state's frequency is subtracted, this is the share of the sum that belongs to the
  // escape.
  unsigned escFreq = SummFreq(mc) - Freq(stats);
  // Below full order halving rounds up, so a frequency of 1 survives; at full order it falls to 0
  // and the state is dropped.
  const unsigned adder = FOrderFall != 0 ? 1 : 0;
  Freq(stats) = static_cast<uint8_t>((Freq(stats) + 4 + adder) >> 1);
  unsigned sumFreq = Freq(stats);
  for (unsigned i = 1; i < n; i++) {
    uint32_t s = stats + i * StateSize;
    escFreq -= Freq(s);
    Freq(s) = static_cast<uint8_t>((Freq(s) + adder) >> 1);
    sumFreq += Freq(s);
    if (Freq(s) > Freq(s - StateSize)) {
      uint8_t moving[StateSize];
      std::memcpy(moving, FBase + s, StateSize);
      uint32_t t = s;
      do {
        CopyState(t, t - StateSize);
        t -= StateSize;
      } while (t != stats && moving[1] > Freq(t - StateSize));
      std::memcpy(FBase + t, moving, StateSize);
    }
  }

  uint32_t last = stats + (n - 1) * StateSize;
  if (Freq(last) == 0) {
    unsigned zeros = 0;
    // Stops at the first state at the latest, whose frequency cannot be 0 after the bonus of 4.
    // Sorting has put all the zeros at the end.
    do {
      zeros++;
      last -= StateSize;
    } while (Freq(last) == 0);
    escFreq += zeros;
    const unsigned left = n - zeros;
    SetNumStats(mc, left);
    if (left == 1) {
      uint8_t only[StateSize];
      std::memcpy(only, FBase + stats, StateSize);
      // Scales the survivor along with the escape share, at least once: frequency 64 with escape 6
      // goes to 32 and 3, then to 16 and 1.
      do {
        only[1] = static_cast<uint8_t>(only[1] - (only[1] >> 1));
        escFreq >>= 1;
      } while (escFreq > 1);
      FHeap.FreeUnits(stats, TPpmdAllocator::UnitsToIndex((n + 1) >> 1));
      FFoundState = OneState(mc);
      std::memcpy(FBase + FFoundState, only, StateSize);
      return;
    }
    // Units are rounded up from two states each: 7 states take 4 units, and the 4 that are left
    // take 2.
    unsigned oldUnits = (n + 1) >> 1, newUnits = (left + 1) >> 1;
    if (oldUnits != newUnits) SetStats(mc, FHeap.ShrinkUnits(stats, oldUnits, newUnits));
  }
  // The escape share is halved too, rounding up: 9 becomes 5.
  SetSummFreq(mc, sumFreq + escFreq - (escFreq >> 1));
  // Read again from the context, because ShrinkUnits may have moved the block.
  FFoundState = Stats(mc);
}
