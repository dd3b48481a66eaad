#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>

#include "crashreport/ZorListing.h"
#include "crashreport/ZorReport.h"
#include "crashreport/ZorSettings.h"
#include "crashreport/ZorStackTrace.h"
#include "crashreport/ZorStrings.h"
#include "crashreport/ZorTools.h"
#include "LowMemory.h"
#include "tests/TestSupport.h"

namespace {

constexpr uint32_t M = 0x10400000;     // a 32-bit module with headers of its own
constexpr uint32_t StackCode = M + 0x1000;  // its code section
constexpr uint32_t S = 0x10500000;     // a stack
constexpr uint32_t Top = S + 0x1000;

// Minimal 32-bit image headers: one code section at +0x1000.
void PutImageHeaders(const TLowMemory& m) {
  m.Put(M, {'M', 'Z'});
  m.PutDword(M + 0x3C, 0x40);
  m.Put(M + 0x40, {'P', 'E', 0, 0});
  IMAGE_FILE_HEADER file{};
  file.Machine = IMAGE_FILE_MACHINE_I386;
  file.NumberOfSections = 1;
  file.SizeOfOptionalHeader = sizeof(IMAGE_OPTIONAL_HEADER32);
  std::memcpy(m.At(M + 0x44), &file, sizeof file);
  IMAGE_OPTIONAL_HEADER32 opt{};
  opt.Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  opt.BaseOfCode = 0x1000;
  opt.SizeOfCode = 0x3000;
  opt.BaseOfData = 0x4000;
  opt.SizeOfInitializedData = 0x1000;
  opt.SizeOfImage = 0x10000;
  opt.NumberOfRvaAndSizes = 16;
  std::memcpy(m.At(M + 0x44 + sizeof file), &opt, sizeof opt);
  IMAGE_SECTION_HEADER text{};
  std::memcpy(text.Name, ".text", 5);
  text.VirtualAddress = 0x1000;
  text.Misc.VirtualSize = 0x3000;
  text.Characteristics = IMAGE_SCN_CNT_CODE | IMAGE_SCN_MEM_EXECUTE | IMAGE_SCN_MEM_READ;
  std::memcpy(m.At(M + 0x44 + sizeof file + sizeof opt), &text, sizeof text);
}

std::string SegmentLine(uint32_t offset, uint32_t length, const char* unit) {
  std::string line = " 0001:" + HexStr(offset, 8, '0').substr(1) + " " + HexStr(length, 8, '0').substr(1) +
                     " C=CODE     S=.text    G=(none)   M=" + unit;
  line.resize(std::max<std::size_t>(line.size() + 1, 76), ' ');
  return line + "ACBP=A9\r\n";
}

std::string PublicLine(uint32_t offset, const char* name) {
  return " 0001:" + HexStr(offset, 8, '0').substr(1) + "       " + name + "\r\n";
}

std::string LineEntry(int line, uint32_t offset) {
  return "    " + DecStr(line) + " 0001:" + HexStr(offset, 8, '0').substr(1);
}

// The map of the fixture module, in the linker's text layout.
std::string FixtureMap() {
  std::string map = "Detailed map of segments\r\n\r\n";
  map += SegmentLine(0x000, 0x300, "Chain");
  map += SegmentLine(0x300, 0x100, "Filler");
  map += SegmentLine(0x400, 0x300, "Recur");
  map += "\r\n  Address         Publics by Value\r\n\r\n";
  map += PublicLine(0x000, "Outer") + PublicLine(0x100, "Middle") + PublicLine(0x200, "Inner") +
         PublicLine(0x300, "Filler.Data") + PublicLine(0x380, "NoLines") + PublicLine(0x400, "Recur.A") + PublicLine(0x500, "Recur.B") +
         PublicLine(0x600, "Recur.Start");
  map += "\r\nLine numbers for Chain(Chain.pas) segment .text\r\n\r\n";
  map += LineEntry(10, 0x000) + LineEntry(11, 0x003) + LineEntry(12, 0x008) + "\r\n";
  map += LineEntry(20, 0x100) + LineEntry(22, 0x106) + LineEntry(23, 0x10B) + "\r\n";
  map += LineEntry(30, 0x200) + LineEntry(33, 0x203) + LineEntry(34, 0x204) + "\r\n";
  map += "\r\nLine numbers for Recur(Recur.pas) segment .text\r\n\r\n";
  map += LineEntry(50, 0x400) + LineEntry(52, 0x403) + LineEntry(60, 0x500) + LineEntry(62, 0x503) +
         LineEntry(70, 0x600) + LineEntry(71, 0x603) + "\r\n";
  return map + "\r\n";
}

void PutCall(const TLowMemory& m, uint32_t at, uint32_t target) {
  m.Put(at, {0xE8});
  m.PutDword(at + 1, target - (at + 5));
}

class StackTrace : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FModule.Ok() || !FStack.Ok()) GTEST_SKIP() << "no memory at the fixed low addresses";
    ClearStackTraceCaches();
    ClearMapFileCache();
    FModule.Fill(0xCC);
    FStack.Fill(0);
    PutImageHeaders(FModule);
    FFile = FDir.File("fixture.exe");
    testsupport::WriteFileBytes(FDir.File("fixture.map"), FixtureMap());
    RegisterFixtureModule(M, 0x10000, FFile);

    // Outer: push ebp; mov ebp, esp; call Middle; pop ebp; ret
    FModule.Put(StackCode, {0x55, 0x8B, 0xEC});
    PutCall(FModule, StackCode + 3, StackCode + 0x100);
    FModule.Put(StackCode + 8, {0x5D, 0xC3});
    // Middle: push ebp; mov ebp, esp; sub esp, 8; call Inner; mov esp, ebp; pop ebp; ret
    FModule.Put(StackCode + 0x100, {0x55, 0x8B, 0xEC, 0x83, 0xEC, 0x08});
    PutCall(FModule, StackCode + 0x106, StackCode + 0x200);
    FModule.Put(StackCode + 0x10B, {0x8B, 0xE5, 0x5D, 0xC3});
    // Inner: push ebp; mov ebp, esp; nop (fails here); pop ebp; ret
    FModule.Put(StackCode + 0x200, {0x55, 0x8B, 0xEC, 0x90, 0x5D, 0xC3});
    // Data that looks like a call's end to the byte test only.
    FModule.Put(StackCode + 0x300, {0xC3, 0xE8, 0x11, 0x22, 0x33, 0x44});
    // NoLines (no line numbers in the map) calls Outer.
    FModule.Put(StackCode + 0x380, {0x55, 0x8B, 0xEC});
    PutCall(FModule, StackCode + 0x383, StackCode);
    FModule.Put(StackCode + 0x388, {0x5D, 0xC3});
    // A and B call each other; Start calls A.
    for (uint32_t f : {StackCode + 0x400, StackCode + 0x500}) {
      FModule.Put(f, {0x55, 0x8B, 0xEC, 0x90});
      PutCall(FModule, f + 4, f == StackCode + 0x400 ? StackCode + 0x500 : StackCode + 0x400);
      FModule.Put(f + 9, {0x5D, 0xC3});
    }
    FModule.Put(StackCode + 0x600, {0x55, 0x8B, 0xEC});
    PutCall(FModule, StackCode + 0x603, StackCode + 0x400);
    FModule.Put(StackCode + 0x608, {0x5D, 0xC3});
  }
  void TearDown() override {
    UnregisterFixtureModule(M);
    ClearStackTraceCaches();
    ClearMapFileCache();
    SetTraceStackFaultPhase("");
  }
  // Frames from the top of the stack down: each a return address and the
  // saved frame pointer below it; returns the innermost frame pointer.
  uint32_t PutFrames(std::initializer_list<uint32_t> returns, uint32_t stray = 0) {
    uint32_t slot = Top - 4;
    FStack.PutDword(slot, 0); // the outermost saved frame pointer
    uint32_t frame = slot;
    for (uint32_t r : returns) {
      slot -= 4;
      FStack.PutDword(slot, r);
      if (stray && r == StackCode + 8) { // Middle's locals: a stray word and junk
        slot -= 4;
        FStack.PutDword(slot, 0x12345678);
        slot -= 4;
        FStack.PutDword(slot, stray);
        slot -= 4;
        FStack.PutDword(slot, r);
        FStack.PutDword(slot + 12, frame);
        slot -= 4;
        FStack.PutDword(slot, frame);
        frame = slot;
        continue;
      }
      slot -= 4;
      FStack.PutDword(slot, frame);
      frame = slot;
    }
    return frame;
  }
  std::string Trace(uint32_t start, uint32_t fp, uint32_t* call = nullptr, uint32_t* function = nullptr) {
    return TraceStack(false, false, true, start, true, true, fp, Top, 0, call, function, nullptr, fp);
  }

  TLowMemory FModule{M, 0x10000};
  TLowMemory FStack{S, 0x1000, PAGE_READWRITE};
  testsupport::TempDir FDir;
  std::string FFile;
};

TEST_F(StackTrace, LooksLikeReturnAddress) {
  struct Case {
    const char* Bytes; // the 8 bytes before the value
    bool Want;
  } cases[] = {
      {"90 90 90 E8 00 00 00 00", true},  // call rel32
      {"90 90 90 90 90 90 FF D0", true},  // call eax
      {"90 90 90 90 90 90 FF E0", false}, // jmp eax
      {"90 90 90 90 90 FF 55 08", true},  // call [ebp+8]
      {"90 90 FF 15 00 10 40 00", true},  // call [slot]
      {"90 9A 00 00 00 00 08 00", true},  // far call
      {"90 90 90 90 90 90 90 90", false},
  };
  for (const Case& c : cases) {
    FModule.Put(StackCode + 0x800, HexBytes(c.Bytes));
    EXPECT_EQ(LooksLikeReturnAddress(StackCode + 0x808), c.Want) << c.Bytes;
  }
  EXPECT_FALSE(LooksLikeReturnAddress(7));
  EXPECT_FALSE(LooksLikeReturnAddress(0x10300004)); // unreadable
}

TEST_F(StackTrace, ChainOfThreeFramesNewestFirst) {
  // Outer -> Middle (with a stray word among its locals) -> Inner, failing at
  // the nop of Inner.
  const uint32_t fp = PutFrames({StackCode + 8, StackCode + 0x10B}, StackCode + 0x306);
  uint32_t crashedCall = 0, crashedFunction = 0;
  const std::string text = Trace(StackCode + 0x203, fp, &crashedCall, &crashedFunction);
  EXPECT_EQ(text,
            "10401203 fixture.exe Chain 30 +3 Inner\r\n"
            "10401106 fixture.exe Chain 20 +2 Middle\r\n"
            "10401003 fixture.exe Chain 10 +1 Outer");
  EXPECT_EQ(crashedFunction, StackCode + 0x200);
  EXPECT_EQ(crashedCall, StackCode + 0x203);
  // What the trace learned stays: the three functions are approved.
  int approved = 0;
  for (const TCachedFunction& f : CachedFunctions()) approved += f.Approved;
  EXPECT_GE(approved, 3);
  // Absolute lines and relative addresses.
  const std::string absolute = TraceStack(false, true, false, StackCode + 0x203, true, true, fp, Top, 0, nullptr, nullptr,
                                          nullptr, fp);
  EXPECT_EQ(absolute,
            "10401200 +3 fixture.exe Chain 33 Inner\r\n"
            "10401100 +6 fixture.exe Chain 22 Middle\r\n"
            "10401000 +3 fixture.exe Chain 11 Outer");
}

TEST_F(StackTrace, ChainWithoutFramePointers) {
  // The same stack walked without the frame-pointer chain: the candidates
  // alone give the same calls.
  const uint32_t fp = PutFrames({StackCode + 8, StackCode + 0x10B}, StackCode + 0x306);
  const std::string text =
      TraceStack(false, false, true, StackCode + 0x203, true, true, fp, Top, 0, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(text,
            "10401203 fixture.exe Chain 30 +3 Inner\r\n"
            "10401106 fixture.exe Chain 20 +2 Middle\r\n"
            "10401003 fixture.exe Chain 10 +1 Outer");
}

TEST_F(StackTrace, RecursionIsCollapsed) {
  // Start -> A -> B -> A -> B -> A, failing at the nop of the last A.
  const uint32_t a = StackCode + 0x409, b = StackCode + 0x509;
  const uint32_t fp = PutFrames({StackCode + 0x608, a, b, a, b});
  const std::string text = Trace(StackCode + 0x403, fp);
  EXPECT_EQ(text,
            "10401403 fixture.exe Recur 50 +2 Recur.A\r\n"
            "10401504 fixture.exe Recur 60 +2 Recur.B\r\n"
            "10401404 fixture.exe Recur 50 +2 Recur.A\r\n"
            "10401603 fixture.exe Recur 70 +1 Recur.Start");
}

TEST_F(StackTrace, LinesOnlyAndCreator) {
  // NoLines -> Outer -> Middle -> Inner.
  const uint32_t fp = PutFrames({StackCode + 0x388, StackCode + 8, StackCode + 0x10B});
  const std::string all = TraceStack(false, false, true, StackCode + 0x203, true, true, fp, Top, 0, nullptr, nullptr,
                                     nullptr, fp);
  EXPECT_EQ(all,
            "10401203 fixture.exe Chain  30 +3 Inner\r\n"
            "10401106 fixture.exe Chain  20 +2 Middle\r\n"
            "10401003 fixture.exe Chain  10 +1 Outer\r\n"
            "10401383 fixture.exe Filler       NoLines");
  // Lines only: after the first item with a line, only items with lines.
  const std::string linesOnly = TraceStack(true, false, true, StackCode + 0x203, true, true, fp, Top, 0, nullptr,
                                           nullptr, nullptr, fp);
  EXPECT_EQ(linesOnly,
            "10401203 fixture.exe Chain 30 +3 Inner\r\n"
            "10401106 fixture.exe Chain 20 +2 Middle\r\n"
            "10401003 fixture.exe Chain 10 +1 Outer");
  // The thread's creator given apart from the stack: the oldest line.
  const uint32_t fp2 = PutFrames({StackCode + 8, StackCode + 0x10B});
  const std::string created = TraceStack(false, false, true, StackCode + 0x203, true, true, fp2, Top, StackCode + 0x388,
                                         nullptr, nullptr, nullptr, fp2);
  EXPECT_EQ(created,
            "10401203 fixture.exe Chain  30 +3 Inner\r\n"
            "10401106 fixture.exe Chain  20 +2 Middle\r\n"
            "10401003 fixture.exe Chain  10 +1 Outer\r\n"
            "10401383 fixture.exe Filler       NoLines");
}

// The report's own stack text (the system unwinder's frames, here the
// fixture's addresses) in the tracer's columns, under the three stack flags.
TEST_F(StackTrace, TheReportsStackTextFollowsTheStackFlags) {
  // Inner fails at 0x203; return addresses into Middle, Outer and NoLines.
  const std::vector<uintptr_t> frames = {StackCode + 0x203, StackCode + 0x10B, StackCode + 8, StackCode + 0x388};
  struct TCase {
    bool LinesOnly, RelativeAddresses, RelativeLines;
    const char* Text;
  } cases[] = {
      {false, false, true,
       "0000000010401203 fixture.exe Chain  30 +3 Inner\r\n"
       "000000001040110b fixture.exe Chain  20 +2 Middle\r\n"
       "0000000010401008 fixture.exe Chain  10 +1 Outer\r\n"
       "0000000010401388 fixture.exe Filler       NoLines"},
      {false, false, false,
       "0000000010401203 fixture.exe Chain  33 Inner\r\n"
       "000000001040110b fixture.exe Chain  22 Middle\r\n"
       "0000000010401008 fixture.exe Chain  11 Outer\r\n"
       "0000000010401388 fixture.exe Filler    NoLines"},
      {true, false, true,
       "0000000010401203 fixture.exe Chain 30 +3 Inner\r\n"
       "000000001040110b fixture.exe Chain 20 +2 Middle\r\n"
       "0000000010401008 fixture.exe Chain 10 +1 Outer"},
      {false, true, false,
       "0000000010401200 +3 fixture.exe Chain  33 Inner\r\n"
       "0000000010401100 +b fixture.exe Chain  22 Middle\r\n"
       "0000000010401000 +8 fixture.exe Chain  11 Outer\r\n"
       "0000000010401380 +8 fixture.exe Filler    NoLines"},
  };
  for (const TCase& c : cases) {
    TZorSettings settings = ZorSettings();
    settings.StackFlag1 = c.LinesOnly;
    settings.StackFlag2 = c.RelativeAddresses;
    settings.StackFlag3 = c.RelativeLines;
    TZorSettingsOverride override(settings);
    EXPECT_EQ(c.Text, StackText(frames, 0, "")) << c.LinesOnly << c.RelativeAddresses << c.RelativeLines;
  }
  // A wider offset fills the narrower ones with zeros; the creator comes last.
  TZorSettings settings = ZorSettings();
  settings.StackFlag2 = true;
  settings.StackFlag3 = false;
  TZorSettingsOverride override(settings);
  EXPECT_EQ("0000000010401600 +03 fixture.exe Recur  71 Recur.Start\r\n"
            "0000000010401400 +f0 fixture.exe Recur  52 Recur.A\r\n"
            ">> created by main thread ($1) at:\r\n"
            "0000000010401380 +09 fixture.exe Filler    NoLines",
            StackText({StackCode + 0x603, StackCode + 0x4F0}, StackCode + 0x389, "main thread ($1)"));
}

// The 32-bit report's failing thread: traced from its stack words under the
// stack settings, and the listing of the function it failed in, with the
// failure marked, under the listing settings.
TEST_F(StackTrace, TheFailingThreadsPartOfThe32BitReport) {
  // NoLines -> Outer -> Middle -> Inner, which fails at 0x203.
  const uint32_t fp = PutFrames({StackCode + 0x388, StackCode + 8, StackCode + 0x10B});
  TTracedFailure traced = TraceFailingThread(StackCode + 0x203, true, fp, Top, fp, 0);
  EXPECT_EQ("10401203 fixture.exe Chain  30 +3 Inner\r\n"
            "10401106 fixture.exe Chain  20 +2 Middle\r\n"
            "10401003 fixture.exe Chain  10 +1 Outer\r\n"
            "10401383 fixture.exe Filler       NoLines",
            traced.Stack);
  ASSERT_EQ(0u, traced.Listing.find("\r\n\r\ndisassembling:\r\n10401200 public Inner:")) << traced.Listing;
  EXPECT_NE(std::string::npos, traced.Listing.find("\r\n10401203 > nop")) << traced.Listing;
  EXPECT_NE(std::string::npos, traced.Listing.find("\r\n10401205   ret")) << traced.Listing;
  // Lines only and absolute lines; a listing of one line around the failure.
  TZorSettings settings = ZorSettings();
  settings.StackFlag1 = true;
  settings.StackFlag3 = false;
  settings.DisasmLimit = 1;
  TZorSettingsOverride override(settings);
  traced = TraceFailingThread(StackCode + 0x203, true, fp, Top, fp, 0);
  EXPECT_EQ("10401203 fixture.exe Chain 33 Inner\r\n"
            "10401106 fixture.exe Chain 22 Middle\r\n"
            "10401003 fixture.exe Chain 11 Outer",
            traced.Stack);
  EXPECT_NE(std::string::npos, traced.Listing.find("10401203 > nop")) << traced.Listing;
  EXPECT_EQ(std::string::npos, traced.Listing.find("10401205   ret")) << traced.Listing;
}

// Every other thread of the 32-bit report, and a frozen main thread, is
// traced from its stack words like the failing one: its section names the
// creator before the creation line, and the frozen thread's function is the
// one listed.
TEST_F(StackTrace, OtherThreadsOfThe32BitReportAreTracedToo) {
  // Outer -> Middle -> Inner, which waits at 0x203; created from NoLines.
  const uint32_t fp = PutFrames({StackCode + 8, StackCode + 0x10B});
  TThreadRegisters registers;
  registers.InstructionPointer = StackCode + 0x203;
  registers.StackPointer = fp;
  registers.FramePointer = fp;
  registers.StackTop = Top;
  std::string listing;
  const std::string section = TracedThreadSection("worker ($1a)", registers, false, false, StackCode + 0x388,
                                                  "main thread ($1)", nullptr, &listing);
  EXPECT_EQ("\r\n\r\nworker ($1a):\r\n"
            "10401203 fixture.exe Chain  30 +3 Inner\r\n"
            "10401106 fixture.exe Chain  20 +2 Middle\r\n"
            "10401003 fixture.exe Chain  10 +1 Outer\r\n"
            ">> created by main thread ($1) at:\r\n"
            "10401383 fixture.exe Filler       NoLines",
            section);
  ASSERT_EQ(0u, listing.find("\r\n\r\ndisassembling:\r\n10401200 public Inner:")) << listing;
  EXPECT_NE(std::string::npos, listing.find("\r\n10401203 > nop")) << listing;

  // Without a creator nothing is announced; without a listing asked for,
  // none is made; under lines-only the settings hold here too.
  TZorSettings settings = ZorSettings();
  settings.StackFlag1 = true;
  settings.StackFlag3 = false;
  TZorSettingsOverride override(settings);
  EXPECT_EQ("\r\n\r\nthread $2b:\r\n"
            "10401203 fixture.exe Chain 33 Inner\r\n"
            "10401106 fixture.exe Chain 22 Middle\r\n"
            "10401003 fixture.exe Chain 11 Outer",
            TracedThreadSection("thread $2b", registers, false, false, 0, "", nullptr, nullptr));
  // A hidden thread has no section; an unreadable stack leaves the caller
  // to the frame chain.
  EXPECT_EQ("", TracedThreadSection("", registers, false, false, 0, "", nullptr, nullptr));
  TThreadRegisters unreadable;
  unreadable.InstructionPointer = StackCode + 0x203;
  unreadable.StackPointer = 0x10300000;
  unreadable.FramePointer = 0x10300000;
  unreadable.StackTop = 0x10301000;
  EXPECT_EQ("", TracedThreadSection("thread $2b", unreadable, false, false, 0, "", nullptr, nullptr));
}

TEST_F(StackTrace, ListingNamesDestinationsThroughTheMap) {
  std::string text;
  TInstrInfo info;
  InstrText(StackCode + 3, text, nullptr, info, false);
  EXPECT_EQ(text, "10401003   call    +$f8 ($10401100)       ; Middle (fixture.exe)");
  // A pointer to text in the module: the text as a comment; a pointer to
  // bytes that read like no text: nothing.
  FModule.Put(StackCode + 0x900, std::string("Stack overflow in handler\0", 26));
  FModule.Put(StackCode + 0x940, {0x01, 0x02, 0x7F, 0x80, 0x00});
  FModule.PutDword(StackCode + 0x9C0, StackCode + 0x900); // a variable that points to the text
  FModule.Put(StackCode + 0x980, {0xA1});
  FModule.PutDword(StackCode + 0x981, StackCode + 0x9C0);
  InstrText(StackCode + 0x980, text, nullptr, info, false);
  EXPECT_EQ(text, "10401980   mov     eax, [$104019c0]       ; 'Stack overflow in handler'");
  FModule.Put(StackCode + 0x980, {0x8B, 0x0D}); // mov ecx, [variable]
  FModule.PutDword(StackCode + 0x982, StackCode + 0x9C0);
  InstrText(StackCode + 0x980, text, nullptr, info, false);
  EXPECT_EQ(text, "10401980   mov     ecx, [$104019c0]       ; 'Stack overflow in handler'");
  FModule.Put(StackCode + 0x980, {0x68});
  FModule.PutDword(StackCode + 0x981, StackCode + 0x900);
  InstrText(StackCode + 0x980, text, nullptr, info, false);
  EXPECT_EQ(text, "10401980   push    $10401900              ; 'Stack overflow in handler'");
  FModule.PutDword(StackCode + 0x981, StackCode + 0x940);
  InstrText(StackCode + 0x980, text, nullptr, info, false);
  EXPECT_EQ(text, "10401980   push    $10401940");
  TFunctionInfo function;
  ParseFunction(StackCode + 0x100, text, StackCode + 0x106, 0, false, function);
  EXPECT_EQ(text.substr(0, text.find("\r\n")),
            "10401100 public Middle:                   ; function entry point");
  EXPECT_NE(text.find("10401106 > call    +$f5 ($10401200)       ; Inner (fixture.exe)"), std::string::npos) << text;
}

TEST_F(StackTrace, FailuresGiveOneLine) {
  const uint32_t fp = PutFrames({StackCode + 8, StackCode + 0x10B});
  SetTraceStackFaultPhase("InDeepChecks");
  EXPECT_EQ(Trace(StackCode + 0x203, fp), "Internal error in zorStackTrace.InDeepChecks ($10401203)");
  SetTraceStackFaultPhase("");
  // An unreadable stack range gives nothing.
  uint32_t call = 1, function = 1;
  EXPECT_EQ(TraceStack(false, false, true, StackCode + 0x203, true, true, 0x10300000, 0x10301000, 0, &call, &function,
                       nullptr, 0),
            "");
  EXPECT_EQ(call, 0u);
  EXPECT_EQ(function, 0u);
}

TEST_F(StackTrace, FailureAtAnUnreadableAddress) {
  // Execution jumped to free memory from Inner's nop slot: the failing item
  // gets a minimal function and is named by its address; the trace goes on.
  const uint32_t fp = PutFrames({StackCode + 8, StackCode + 0x10B});
  const std::string text = Trace(0x10300010, fp);
  EXPECT_EQ(text.substr(0, 13), "10300010 ??? ") << text;
  EXPECT_NE(text.find("Middle"), std::string::npos) << text;
  EXPECT_NE(text.find("Outer"), std::string::npos) << text;
}

TEST_F(StackTrace, MapCacheIsKeyedByModule) {
  auto first = FindMapFile(StackCode + 0x10);
  ASSERT_TRUE(first->Valid());
  EXPECT_NE(first->SourceName().find("fixture.map"), std::string::npos);
  auto again = FindMapFile(StackCode + 0x200);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(MapFileCacheCount(), 1u);
  EXPECT_EQ(MapNameAt(StackCode + 0x100), "Middle");
  EXPECT_EQ(MapFileCacheCount(), 1u);
  // A changed file is read anew, still one entry.
  HANDLE h = CreateFileA(FDir.File("fixture.map").c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  FILETIME old{};
  GetFileTime(h, nullptr, nullptr, &old);
  ULARGE_INTEGER t{{old.dwLowDateTime, old.dwHighDateTime}};
  t.QuadPart -= 10ull * 60 * 10000000; // ten minutes earlier
  FILETIME earlier{t.LowPart, t.HighPart};
  SetFileTime(h, nullptr, nullptr, &earlier);
  CloseHandle(h);
  auto fresh = FindMapFile(StackCode + 0x10);
  EXPECT_NE(fresh.get(), first.get());
  EXPECT_EQ(MapFileCacheCount(), 1u);
  // An address in no module gives an invalid object, not cached.
  EXPECT_FALSE(FindMapFile(0x10300000)->Valid());
  EXPECT_EQ(MapFileCacheCount(), 1u);
}

// ---- Progress ----

struct TFakeBar : IProgressBar {
  static std::vector<int>* Positions;
  void SetPosition(int v) override { Positions->push_back(v); }
};
std::vector<int>* TFakeBar::Positions = nullptr;
uint32_t FakeNow = 0;
uint32_t FakeTicks() { return FakeNow; }
std::unique_ptr<IProgressBar> MakeFakeBar() { return std::make_unique<TFakeBar>(); }

TEST(Progress, BarOnlyForSlowWorkLessThanHalfDone) {
  std::vector<int> positions;
  TFakeBar::Positions = &positions;
  struct Case {
    uint32_t AtMs;   // time of the first report
    int PerMille;    // of the first of two equal phases
    bool BarShown;
  } cases[] = {
      {700, 100, false}, // fast work
      {800, 100, true},  // slow, 5 % done
      {800, 1000, false}, // slow, but 50 % done
      {751, 990, true},  // 49.5 % done
  };
  for (const Case& c : cases) {
    positions.clear();
    FakeNow = 1000;
    TProgress* p = NewProgress(&MakeFakeBar, &FakeTicks);
    AddProgressPhase(p, 5000);
    AddProgressPhase(p, 5000);
    FakeNow += c.AtMs;
    SetProgress(p, c.PerMille);
    EXPECT_EQ(p->Bar != nullptr, c.BarShown) << c.AtMs << " " << c.PerMille;
    if (c.BarShown) {
      ASSERT_FALSE(positions.empty());
      EXPECT_EQ(positions.back(), 0); // the bar starts at 0 over the remaining work
      NextProgressPhase(p);
      SetProgress(p, 1000);
      EXPECT_EQ(positions.back(), 1000);
    }
    FreeProgress(p);
    EXPECT_EQ(p, nullptr);
  }
}

// A slow report: one phase per thread section, the bar shown at the first
// and full at the end.
uint32_t SlowTicks() {
  static uint32_t now = 0;
  return now += 1000;
}

uintptr_t OwnStackBase() {
  using TLimits = void(WINAPI*)(PULONG_PTR, PULONG_PTR);
  static const auto limits =
      reinterpret_cast<TLimits>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetCurrentThreadStackLimits")));
  ULONG_PTR low = 0, high = 0;
  if (limits) limits(&low, &high);
  return high;
}

TEST(Progress, AReportMovesItOnAfterEachThread) {
  const bool opened = !ThreadRegistryOpen() && OpenThreadRegistry();
  std::vector<int> positions;
  TFakeBar::Positions = &positions;
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 3; ++i)
    threads.push_back(CreateThread(nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(e, 10000); }, go, 0,
                                   nullptr));
  TProgress* p = NewProgress(&MakeFakeBar, &SlowTicks);
  // The failing thread weighs its stack in use: handed a stack pointer near
  // the base, its walk is the lightest, so that the bar appears after it.
  const std::string report =
      ComposeBugReport(false, nullptr, GetCurrentThreadId(), OwnFrames(0), false, OwnStackBase() - 64, 0, p);
  SetEvent(go);
  for (HANDLE t : threads) {
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
  }
  CloseHandle(go);
  // Sections: the failing thread and every other thread of the process.
  std::size_t sections = 0;
  for (std::size_t at = report.find("\r\n\r\n"); at != std::string::npos; at = report.find("\r\n\r\n", at + 4))
    if (report.compare(at + 4, 7, "thread ") == 0 || report.compare(at + 4, 12, "main thread ") == 0) ++sections;
  EXPECT_GE(p->Phases.size(), 4u);
  EXPECT_LE(sections, p->Phases.size());
  EXPECT_EQ(p->Phases.size(), p->CurrentPhase);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(0, positions.front());
  EXPECT_EQ(1000, positions.back());
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  FreeProgress(p);
  if (opened) CloseThreadRegistry();
}

// What the stack tracer's progress weighs: each thread's stack in use
// (from its stack pointer to the stack's base in its thread block) times 100.
struct TDeepWaiter {
  HANDLE Go = nullptr, Ready = nullptr;
  uintptr_t Deepest = 0, Base = 0;
};

#if defined(__GNUC__)
__attribute__((noinline))
#endif
DWORD WaitDeep(TDeepWaiter* w, int depth) {
  volatile char frame[48 * 1024];
  frame[0] = static_cast<char>(depth);
  if (depth > 0) return WaitDeep(w, depth - 1) + frame[0] - static_cast<char>(depth);
  w->Deepest = reinterpret_cast<uintptr_t>(&frame[0]);
  w->Base = OwnStackBase();
  SetEvent(w->Ready);
  return WaitForSingleObject(w->Go, 10000) + frame[0];
}

TEST(Progress, EachThreadWeighsItsStackInUse) {
  // Other threads are read under the registry's locks.
  const bool opened = !ThreadRegistryOpen() && OpenThreadRegistry();
  TDeepWaiter waiter;
  waiter.Go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  waiter.Ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(
      nullptr, 1 << 20, [](LPVOID w) -> DWORD { return WaitDeep(static_cast<TDeepWaiter*>(w), 5); }, &waiter, 0,
      nullptr);
  ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(waiter.Ready, 5000));
  Sleep(50);
  volatile int here = 0;
  const uintptr_t sp = reinterpret_cast<uintptr_t>(&here);
  const uintptr_t ownBase = OwnStackBase();
  ASSERT_NE(0u, ownBase);
  TProgress* p = NewProgress(&MakeFakeBar, &SlowTicks);
  std::vector<int> positions;
  TFakeBar::Positions = &positions;
  ComposeBugReport(false, nullptr, GetCurrentThreadId(), OwnFrames(0), false, sp, 0, p);
  SetEvent(waiter.Go);
  WaitForSingleObject(thread, 5000);
  CloseHandle(thread);
  CloseHandle(waiter.Go);
  CloseHandle(waiter.Ready);
  ASSERT_FALSE(p->Phases.empty());
  // The failing thread's phase comes from the stack pointer handed in.
  EXPECT_EQ((ownBase - sp) * 100, p->Phases.front().Weight);
  // The deep thread's: at least its six 48 KB frames, and no more than the
  // few frames of its wait below the deepest of them.
  const uint64_t deep = (waiter.Base - waiter.Deepest) * 100;
  bool found = false;
  for (const TProgressPhase& phase : p->Phases)
    found = found || (phase.Weight >= deep && phase.Weight <= deep + 16 * 1024 * 100);
  EXPECT_TRUE(found);
  uint64_t total = 0;
  for (const TProgressPhase& phase : p->Phases) {
    EXPECT_EQ(total, phase.Before);
    EXPECT_GT(phase.Weight, 0u);
    total += phase.Weight;
  }
  EXPECT_EQ(total, p->TotalWeight);
  FreeProgress(p);
  if (opened) CloseThreadRegistry();
}

#if defined(__GNUC__)
__attribute__((noinline))
#endif
std::unique_ptr<IProgressBar> BrokenBar() {
  throw Exception("no bar");
}

// A failure while composing keeps what was made and names where it was
// raised: the throw lies inside the bar's factory.
TEST(Progress, AFailureWhileComposingNamesItsAddress) {
  // Threads to walk after the light first one, so that the bar is wanted.
  const bool opened = !ThreadRegistryOpen() && OpenThreadRegistry();
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::vector<HANDLE> threads;
  for (int i = 0; i < 3; ++i)
    threads.push_back(CreateThread(nullptr, 0, [](LPVOID e) -> DWORD { return WaitForSingleObject(e, 10000); }, go, 0,
                                   nullptr));
  Sleep(20);
  TProgress* p = NewProgress(&BrokenBar, &SlowTicks);
  const std::string report = ComposeBugReport(false, nullptr, GetCurrentThreadId(), OwnFrames(0), false,
                                              OwnStackBase() - 64, 0, p);
  FreeProgress(p);
  SetEvent(go);
  for (HANDLE t : threads) {
    WaitForSingleObject(t, 5000);
    CloseHandle(t);
  }
  CloseHandle(go);
  if (opened) CloseThreadRegistry();
  const std::string line = "\r\n\r\nAn exception occurred during composing the bug report. $";
  const std::size_t at = report.find(line);
  ASSERT_NE(std::string::npos, at) << report;
  EXPECT_EQ(0u, report.find("exception class   : Unknown")) << "the part made before stays";
  const std::string digits = report.substr(at + line.size());
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789abcdef")) << digits;
  const uintptr_t address = static_cast<uintptr_t>(std::stoull(digits, nullptr, 16));
  const uintptr_t factory = reinterpret_cast<uintptr_t>(&BrokenBar);
  EXPECT_GT(address, factory);
  EXPECT_LT(address, factory + 0x100);
}

TEST(Progress, NoWeightDividesNothing) {
  std::vector<int> positions;
  TFakeBar::Positions = &positions;
  FakeNow = 0;
  TProgress* p = NewProgress(&MakeFakeBar, &FakeTicks);
  FakeNow = 5000;
  SetProgress(p, 500); // no phase at all
  AddProgressPhase(p, 0);
  SetProgress(p, 500); // a phase without weight: total 0
  NextProgressPhase(p);
  SetProgress(p, 500); // beyond the last phase
  EXPECT_EQ(p->Bar, nullptr);
  EXPECT_TRUE(positions.empty());
  FreeProgress(p);
  SetProgress(nullptr, 10);
}

TEST(Progress, PercentTextAndEdges) {
  EXPECT_EQ(ProgressPercentText(994), "99%");
  EXPECT_EQ(ProgressPercentText(996), "100%");
  EXPECT_EQ(ProgressPercentText(0), "0%");
  EXPECT_EQ(ProgressEdge(4, 632, 0), 4);
  EXPECT_EQ(ProgressEdge(4, 632, 1000), 636);
  EXPECT_EQ(ProgressEdge(4, 632, 500), 320);
}

TEST(Progress, WindowIsATopmostStripInTheMiddle) {
  std::unique_ptr<IProgressBar> bar = NewProgressBarWindow();
  HWND window = FindWindowExW(nullptr, nullptr, L"STATIC", L"");
  for (; window; window = FindWindowExW(nullptr, window, L"STATIC", L""))
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) break;
  if (!window) GTEST_SKIP() << "no window station";
  RECT r{};
  GetWindowRect(window, &r);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(r.bottom - r.top, 23);
  EXPECT_EQ(r.right - r.left, (work.right - work.left) / 2);
  EXPECT_TRUE(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(window));
  bar->SetPosition(500);
  bar->SetPosition(500);
  bar.reset();
  EXPECT_FALSE(IsWindow(window));
}

} // namespace
