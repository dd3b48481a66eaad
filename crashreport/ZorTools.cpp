// Operating-system services of the crash reporter.
#include "crashreport/ZorTools.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "crashreport/ZorStrings.h"
#include "platform/gui/Clipboard.h"

// Answers the crash reporter's questions about the system, loaded images and their exports, and
// puts the finished text on the clipboard. Image data is read from memory that may be damaged, so
// the header and export readers check the pages through OwnRangeReadable before copying.
// ReadImageLayout turns the headers into a TImageLayout, on which the range, directory and export
// functions build. Export look-ups go from a name or ordinal to an index in the function table and
// then through EntryAddress, which can consult the file on disk and follow forwarders. The fixture
// module list is shared state that ModuleOfAddress consults before it asks the system.
const char* const OsKindTexts[13] = {
    "None",         "Windows 95",    "Windows 95 OSR-2", "Windows 98",   "Windows 98 SE",
    "Windows ME",   "Windows 9x New", "Windows NT 3",    "Windows NT 4", "Windows 2000",
    "Windows XP",   "Windows 2003",  "Windows NT New"};

namespace {

// Copies a value only after its whole range was found readable. The copy goes through memcpy
// because addresses taken from image tables need not be aligned.
template <typename T>
bool ReadAt(uintptr_t address, T& value) {
  if (!OwnRangeReadable(address, sizeof value)) return false;
  std::memcpy(&value, reinterpret_cast<const void*>(address), sizeof value);
  return true;
}

// Tests each byte on its own, so a name that ends just before an unreadable page is still read.
// Without a terminator among the first 1024 bytes it returns false, and name then holds the part
// read so far.
bool ReadName(uintptr_t address, std::string& name) {
  name.clear();
  for (int i = 0; i < 1024; ++i) {
    char c;
    if (!ReadAt(address + i, c)) return false;
    if (!c) return true;
    name.push_back(c);
  }
  return false;
}

// A copy of the export directory with its address and size in memory. ResolveEntry needs that
// range to tell forwarders from code.
struct TExportTable {
  IMAGE_EXPORT_DIRECTORY Dir{};
  uintptr_t Start = 0;
  uint32_t Size = 0;
};

bool ExportTable(uintptr_t module, TExportTable& t) {
  t.Start = ImageDirectory(module, IMAGE_DIRECTORY_ENTRY_EXPORT, &t.Size);
  return t.Start && ReadAt(t.Start, t.Dir);
}

uint32_t ImageSize(uintptr_t module) {
  TImageLayout layout;
  return ReadImageLayout(module, layout) ? layout.SizeOfImage : 0;
}

// A made-up address range that ModuleOfAddress reports as a module under the given file name.
struct TFixtureModule {
  uintptr_t Base;
  uint32_t Size;
  std::string FileName;
};
std::vector<TFixtureModule>& FixtureModules() {
  static std::vector<TFixtureModule> modules;
  return modules;
}

// An entry that points into the export directory itself is text, not code. "NTDLL.RtlAllocateHeap"
// leads to a look-up of RtlAllocateHeap in ntdll.dll, and since ExportByName comes back here,
// chains of forwarders are followed. 0 means unresolved.
uintptr_t ResolveEntry(uintptr_t module, const TExportTable& t, uint32_t rva) {
  const uintptr_t address = module + rva;
  if (address >= t.Start && address < t.Start + t.Size) {
    // A forwarder: "Module.Name", looked up only in a module already loaded.
    std::string text;
    if (!ReadName(address, text)) return 0;
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos) return 0;
    HMODULE target = GetModuleHandleA((text.substr(0, dot) + ".dll").c_str());
    if (!target) return 0;
    return ExportByName(reinterpret_cast<uintptr_t>(target), text.substr(dot + 1));
  }
  return address;
}

// A patched export table in memory holds entries beyond the image; the
// file on disk still has the original one.
bool EntryFromDisk(uintptr_t module, uint32_t index, uint32_t& rva) {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(reinterpret_cast<HMODULE>(module), path, MAX_PATH)) return false;
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  // Stays 0 if the size cannot be read; toOffset then refuses every address.
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping) {
    if (auto* base = static_cast<const unsigned char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0))) {
      const uint64_t fileSize = static_cast<uint64_t>(size.QuadPart);
      // Turns an address relative to the image into a position in the file, where sections are
      // packed differently. With a section at 0x1000 whose data starts at 0x400 in the file,
      // 0x1234 becomes 0x634. False when the headers or the result lie outside the file.
      auto toOffset = [&](uint32_t va, uint64_t& offset) {
        IMAGE_DOS_HEADER dos;
        if (fileSize < sizeof dos) return false;
        std::memcpy(&dos, base, sizeof dos);
        const uint64_t ntOffset = static_cast<uint32_t>(dos.e_lfanew);
        if (ntOffset + 4 + sizeof(IMAGE_FILE_HEADER) > fileSize) return false;
        IMAGE_FILE_HEADER fh;
        std::memcpy(&fh, base + ntOffset + 4, sizeof fh);
        const uint64_t sectionsOffset = ntOffset + 4 + sizeof fh + fh.SizeOfOptionalHeader;
        const unsigned count = fh.NumberOfSections;
        if (sectionsOffset + uint64_t(count) * sizeof(IMAGE_SECTION_HEADER) > fileSize) return false;
        const auto* sections = reinterpret_cast<const IMAGE_SECTION_HEADER*>(base + sectionsOffset);
        // The section with the highest start not above va is the one that holds it, whatever the
        // order of the section table.
        const IMAGE_SECTION_HEADER* best = nullptr;
        for (unsigned i = 0; i < count; ++i)
          if (sections[i].VirtualAddress <= va && (!best || sections[i].VirtualAddress > best->VirtualAddress))
            best = &sections[i];
        // An address below the first section belongs to the headers, which have the same offset in
        // the file as in memory.
        offset = best ? uint64_t(va) - best->VirtualAddress + best->PointerToRawData : va;
        return offset < fileSize;
      };
      TImageLayout layout;
      uint64_t dirOffset = 0, tableOffset = 0;
      if (ReadImageLayout(module, layout)) {
        const uint32_t dirRva = layout.DirectoryAddress[IMAGE_DIRECTORY_ENTRY_EXPORT];
        if (toOffset(dirRva, dirOffset) && dirOffset + sizeof(IMAGE_EXPORT_DIRECTORY) <= fileSize) {
          IMAGE_EXPORT_DIRECTORY dir;
          std::memcpy(&dir, base + dirOffset, sizeof dir);
          // Both the index and the end of its 4-byte entry are checked, in 64 bits, so that large
          // values from the file cannot wrap round.
          if (index < dir.NumberOfFunctions && toOffset(dir.AddressOfFunctions, tableOffset) &&
              tableOffset + (uint64_t(index) + 1) * 4 <= fileSize) {
            std::memcpy(&rva, base + tableOffset + uint64_t(index) * 4, 4);
            ok = true;
          }
        }
      }
      UnmapViewOfFile(base);
    }
    CloseHandle(mapping);
  }
  CloseHandle(file);
  return ok;
}

// index counts from 0 in the function table and is not the ordinal. An entry of 0 is an unused
// slot. One beyond the image is replaced by the entry from disk, or given up when that cannot be
// read.
uintptr_t EntryAddress(uintptr_t module, const TExportTable& t, uint32_t index) {
  uint32_t rva = 0;
  if (!ReadAt(module + t.Dir.AddressOfFunctions + uintptr_t(index) * 4, rva) || rva == 0) return 0;
  if (rva > ImageSize(module) && !EntryFromDisk(module, index, rva)) return 0;
  return ResolveEntry(module, t, rva);
}

} // namespace

TOS OsInfoFromVersion(bool is9x, uint32_t major, uint32_t minor, uint32_t build, const std::string& servicePack) {
  TOS os;
  os.MajorVersion = major;
  os.MinorVersion = minor;
  // On the 9x family the high word of the build number repeats the version, so only the low word
  // is kept.
  os.BuildNumber = is9x ? (build & 0xFFFF) : build;
  os.ServicePackText = servicePack;
  os.Is9x = is9x;
  os.IsNT = !is9x;
  // Kinds 0 to 6 index the 9x texts. Version 4.0 with build 950 gives 1 and with build 1111 gives
  // 2; version 4.10 with build 2222 gives 4, "Windows 98 SE".
  if (is9x) {
    uint8_t k;
    if (major < 4) k = 0;
    else if (major > 4) k = 6;
    else if (minor < 10) k = os.BuildNumber > 1000 ? 2 : 1;
    else if (minor == 10) k = os.BuildNumber > 2700 ? 5 : os.BuildNumber > 2000 ? 4 : 3;
    else if (minor <= 90) k = 5;
    else k = 6;
    os.Kind9x = os.Kind = k;
  } else {
    uint8_t k;
    // Kinds 7 to 12 index the NT texts. Version 5.1 gives 10, "Windows XP"; 6.1 falls to the last
    // entry, "Windows NT New".
    if (major < 4) k = 7;
    else if (major == 4) k = 8;
    else if (major == 5) k = minor == 0 ? 9 : minor == 1 ? 10 : minor == 2 ? 11 : 12;
    else k = 12;
    os.KindNT = os.Kind = k;
    // "Service Pack " is 13 characters long, so "Service Pack 2" just reaches the needed 14 and
    // the digits start at offset 13, giving 2. Shorter texts leave the number alone.
    if (servicePack.size() >= 14) os.ServicePackNumber = static_cast<uint32_t>(NumFromChars(false, servicePack.data() + 13, static_cast<int>(servicePack.size() - 13)));
  }
  os.Description = OsKindTexts[os.Kind];
  if (os.IsNT && !servicePack.empty()) os.Description += " " + servicePack;
  return os;
}

TOS OsInfo() {
  static TOS cached;
  // An empty description marks the cache as unfilled; OsInfoFromVersion always sets one, so the
  // system is asked once.
  if (cached.Description.empty()) {
    OSVERSIONINFOEXW v{};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v));
    std::string sp;
    for (const wchar_t* c = v.szCSDVersion; *c; ++c) sp.push_back(static_cast<char>(*c & 0xFF));
    cached = OsInfoFromVersion(v.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS, v.dwMajorVersion, v.dwMinorVersion,
                               v.dwBuildNumber, sp);
  }
  return cached;
}

int FreeResourcePercent(int) { return 0; }

// Packs the four 16-bit parts of the version into one number, highest part first. 0 stands for a
// file without version data or one that cannot be read.
uint64_t FileVersionOf(const std::string& fileName) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(fileName.c_str(), &handle);
  if (!size) return 0;
  std::string buffer(size, '\0');
  if (!GetFileVersionInfoA(fileName.c_str(), 0, size, buffer.data())) return 0;
  // Will point into buffer, so the numbers must be taken out before buffer goes away.
  VS_FIXEDFILEINFO* info = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(buffer.data(), "\\", reinterpret_cast<void**>(&info), &length) || !info) return 0;
  return (uint64_t(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
}

// Takes the parts from the top down: 0x000600011DB10001 becomes "6.1.7601.1".
std::string VersionToStr(uint64_t version) {
  return DecStr(uint32_t(version >> 48)) + "." + DecStr(uint32_t((version >> 32) & 0xFFFF)) + "." +
         DecStr(uint32_t((version >> 16) & 0xFFFF)) + "." + DecStr(uint32_t(version & 0xFFFF));
}

// For a real module the base of the allocation that holds the address is the module handle. Heap,
// stack and other memory that is not an image gives false. If only the file name cannot be had,
// the result is also false, but module is set already.
bool ModuleOfAddress(uintptr_t address, uintptr_t& module, std::string& fileName) {
  for (const TFixtureModule& f : FixtureModules())
    if (address >= f.Base && address - f.Base < f.Size) {
      module = f.Base;
      fileName = f.FileName;
      return true;
    }
  MEMORY_BASIC_INFORMATION mbi;
  if (!VirtualQuery(reinterpret_cast<const void*>(address), &mbi, sizeof mbi) || mbi.State != MEM_COMMIT ||
      mbi.Type != MEM_IMAGE || !mbi.AllocationBase)
    return false;
  module = reinterpret_cast<uintptr_t>(mbi.AllocationBase);
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(static_cast<HMODULE>(mbi.AllocationBase), path, MAX_PATH);
  fileName.assign(path, n);
  return n > 0;
}

void RegisterFixtureModule(uintptr_t base, uint32_t size, const std::string& fileName) {
  // Removes an earlier entry first, so a base occurs at most once and registering it again
  // replaces its size and name.
  UnregisterFixtureModule(base);
  FixtureModules().push_back({base, size, fileName});
}

void UnregisterFixtureModule(uintptr_t base) {
  auto& list = FixtureModules();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].Base == base) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

namespace {

// An image's headers copied in one read: every guarded read is a round trip
// to the system (under Wine a call to its server), and the reporter reads
// the headers of every loaded module when it installs its thread hooks.
// Whatever lies outside the copy is read field by field as before.
class THeaderCopy {
public:
  explicit THeaderCopy(uintptr_t base) : FBase(base) {
    // The copy is taken whole or not at all. If the 1024 bytes are not all readable, FSize stays 0
    // and each Read goes to ReadAt.
    if (!OwnRangeReadable(base, sizeof FBytes)) return;
    std::memcpy(FBytes, reinterpret_cast<const void*>(base), sizeof FBytes);
    FSize = sizeof FBytes;
  }
  template <typename T>
  bool Read(uintptr_t address, T& value) const {
    // The offset is checked against FSize before it is subtracted, so the unsigned difference
    // cannot wrap. A 40-byte section header at offset 1000 does not fit in the 24 bytes left and
    // is read from memory instead.
    if (address >= FBase && address - FBase <= FSize && FSize - (address - FBase) >= sizeof value) {
      std::memcpy(&value, FBytes + (address - FBase), sizeof value);
      return true;
    }
    return ReadAt(address, value);
  }

private:
  uintptr_t FBase;
  std::size_t FSize = 0;
  unsigned char FBytes[1024]; // the headers of every usual image, and little stack
};

} // namespace

// The values are compared whole, not bit by bit, so a page that also carries PAGE_GUARD is
// refused; reading it would set off its guard.
bool ReadableProtection(uint32_t state, uint32_t protect) {
  // Image pages are often copy-on-write: readable like the others.
  return state == MEM_COMMIT && (protect == PAGE_READONLY || protect == PAGE_READWRITE || protect == PAGE_WRITECOPY ||
                                 protect == PAGE_EXECUTE || protect == PAGE_EXECUTE_READ ||
                                 protect == PAGE_EXECUTE_READWRITE || protect == PAGE_EXECUTE_WRITECOPY);
}

// Walks the regions that the range touches, since neighbouring pages may differ in protection.
// Four bytes at 0x1ffe end at 0x2002, so the page at 0x2000 is looked at too. Address 0 and a
// range that wraps round are refused.
bool OwnRangeReadable(uintptr_t address, size_t count) {
  if (address == 0 || address + count < address) return false;
  const uintptr_t end = address + count;
  while (address < end) {
    MEMORY_BASIC_INFORMATION mbi;
    if (!VirtualQuery(reinterpret_cast<void*>(address), &mbi, sizeof mbi)) return false;
    if (!ReadableProtection(mbi.State, mbi.Protect)) return false;
    const uintptr_t regionEnd = reinterpret_cast<uintptr_t>(mbi.BaseAddress) + mbi.RegionSize;
    // Without progress, as when the region's end wraps to 0, the loop would not end.
    if (regionEnd <= address) return false;
    address = regionEnd;
  }
  return true;
}

// Checks both signatures, then fills l from the 32-bit or 64-bit optional header. On false, l
// holds only its default values, as it is reset first and filled after the last check that can
// fail.
bool ReadImageLayout(uintptr_t module, TImageLayout& l) {
  l = TImageLayout{};
  if (!module) return false;
  const THeaderCopy headers(module);
  IMAGE_DOS_HEADER dos;
  uint32_t signature = 0;
  if (!headers.Read(module, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return false;
  const uintptr_t nt = module + static_cast<uint32_t>(dos.e_lfanew);
  if (!headers.Read(nt, signature) || signature != IMAGE_NT_SIGNATURE) return false;
  IMAGE_FILE_HEADER file;
  uint16_t magic = 0;
  // The magic number is the first field of the optional header and is read ahead of it, because it
  // decides which of the two structures applies.
  if (!headers.Read(nt + 4, file) || !headers.Read(nt + 4 + sizeof file, magic)) return false;
  const uintptr_t optional = nt + 4 + sizeof file;
  if (magic == IMAGE_NT_OPTIONAL_HDR32_MAGIC) {
    IMAGE_OPTIONAL_HEADER32 h;
    if (!headers.Read(optional, h)) return false;
    l.SizeOfImage = h.SizeOfImage;
    l.EntryPoint = h.AddressOfEntryPoint;
    l.BaseOfCode = h.BaseOfCode;
    l.SizeOfCode = h.SizeOfCode;
    l.BaseOfData = h.BaseOfData;
    l.SizeOfInitializedData = h.SizeOfInitializedData;
    l.SizeOfUninitializedData = h.SizeOfUninitializedData;
    // Bounded by the 16 places of the table and by the count the header declares; entries beyond
    // that count keep their defaults.
    for (unsigned i = 0; i < 16 && i < h.NumberOfRvaAndSizes; ++i) {
      l.DirectoryAddress[i] = h.DataDirectory[i].VirtualAddress;
      l.DirectorySize[i] = h.DataDirectory[i].Size;
    }
  } else if (magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    IMAGE_OPTIONAL_HEADER64 h;
    if (!headers.Read(optional, h)) return false;
    l.Is64 = true;
    l.SizeOfImage = h.SizeOfImage;
    l.EntryPoint = h.AddressOfEntryPoint;
    l.BaseOfCode = h.BaseOfCode;
    l.SizeOfCode = h.SizeOfCode;
    // The 64-bit layout declares no data base: the data follows the code.
    l.BaseOfData = h.BaseOfCode + h.SizeOfCode;
    l.SizeOfInitializedData = h.SizeOfInitializedData;
    l.SizeOfUninitializedData = h.SizeOfUninitializedData;
    for (unsigned i = 0; i < 16 && i < h.NumberOfRvaAndSizes; ++i) {
      l.DirectoryAddress[i] = h.DataDirectory[i].VirtualAddress;
      l.DirectorySize[i] = h.DataDirectory[i].Size;
    }
  } else {
    return false;
  }
  IMAGE_SECTION_HEADER section;
  // The section table starts after the optional header's declared size, which can differ from the
  // size of the structure. An unreadable section does not fail the call; the first-section fields
  // just keep their defaults.
  if (file.NumberOfSections && headers.Read(optional + file.SizeOfOptionalHeader, section)) {
    l.FirstSectionIsCode = (section.Characteristics & IMAGE_SCN_CNT_CODE) != 0;
    l.FirstSectionAddress = section.VirtualAddress;
    l.FirstSectionSize = section.Misc.VirtualSize;
  }
  return true;
}

// Gives a range with end just past the last byte. A first section marked as code is preferred to
// the sizes declared in the optional header.
bool ImageCodeRange(uintptr_t module, uintptr_t& start, uintptr_t& end) {
  TImageLayout l;
  if (!ReadImageLayout(module, l)) return false;
  if (l.FirstSectionIsCode) {
    start = module + l.FirstSectionAddress;
    end = start + l.FirstSectionSize;
  } else {
    start = module + l.BaseOfCode;
    end = start + l.SizeOfCode;
  }
  return true;
}

// The range starts at the layout's data base, which for a 64-bit image is the end of the code:
// code at 0x1000 of size 0x5000 puts it at 0x6000.
bool ImageDataRange(uintptr_t module, uintptr_t& start, uintptr_t& end) {
  TImageLayout l;
  if (!ReadImageLayout(module, l)) return false;
  start = module + l.BaseOfData;
  end = start + l.SizeOfInitializedData + l.SizeOfUninitializedData;
  return true;
}

// On failure end is still written and then equals module, an empty range.
bool ModuleImageEnd(uintptr_t module, uintptr_t& end) {
  const uint32_t size = ImageSize(module);
  end = module + size;
  return size != 0;
}

uintptr_t OwnModule() { return reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr)); }

uintptr_t ImageNtHeaders(uintptr_t module) {
  IMAGE_DOS_HEADER dos;
  if (!module || !ReadAt(module, dos) || dos.e_magic != IMAGE_DOS_SIGNATURE || dos.e_lfanew <= 0) return 0;
  uint32_t signature = 0;
  const uintptr_t nt = module + static_cast<uint32_t>(dos.e_lfanew);
  if (!ReadAt(nt, signature) || signature != IMAGE_NT_SIGNATURE) return 0;
  return nt;
}

// Returns 0 for an index outside 0 to 15 and for a directory without address or size. size may be
// null and is written only on success.
uintptr_t ImageDirectory(uintptr_t module, int index, uint32_t* size) {
  TImageLayout l;
  if (index < 0 || index >= 16 || !ReadImageLayout(module, l)) return 0;
  if (!l.DirectoryAddress[index] || !l.DirectorySize[index]) return 0;
  if (size) *size = l.DirectorySize[index];
  return module + l.DirectoryAddress[index];
}

// The position of a name in the name table selects an entry of the ordinal table, and that entry
// is the index into the function table. The comparison respects case. When the walk finds nothing
// or an entry cannot be resolved, GetProcAddress is asked instead.
uintptr_t ExportByName(uintptr_t module, const std::string& name) {
  TExportTable t;
  if (ExportTable(module, t)) {
    for (uint32_t i = 0; i < t.Dir.NumberOfNames; ++i) {
      uint32_t nameRva = 0;
      uint16_t ordinalIndex = 0;
      std::string candidate;
      // An unreadable name ends the walk, as the table can no longer be relied on.
      if (!ReadAt(module + t.Dir.AddressOfNames + uintptr_t(i) * 4, nameRva) || !ReadName(module + nameRva, candidate))
        break;
      if (candidate != name) continue;
      if (!ReadAt(module + t.Dir.AddressOfNameOrdinals + uintptr_t(i) * 2, ordinalIndex)) break;
      if (const uintptr_t a = EntryAddress(module, t, ordinalIndex)) return a;
      break;
    }
  }
  return reinterpret_cast<uintptr_t>(
      reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(module), name.c_str())));
}

uintptr_t ExportByOrdinal(uintptr_t module, uint32_t ordinal) {
  TExportTable t;
  // Ordinals start at the directory's base: with base 5, ordinal 7 is index 2. The first
  // comparison keeps the subtraction from wrapping.
  if (ExportTable(module, t) && ordinal >= t.Dir.Base && ordinal - t.Dir.Base < t.Dir.NumberOfFunctions)
    if (const uintptr_t a = EntryAddress(module, t, ordinal - t.Dir.Base)) return a;
  // GetProcAddress takes a pointer value whose high part is zero as an ordinal, hence the mask to
  // 16 bits.
  return reinterpret_cast<uintptr_t>(reinterpret_cast<void*>(
      GetProcAddress(reinterpret_cast<HMODULE>(module), reinterpret_cast<const char*>(uintptr_t(ordinal & 0xFFFF)))));
}

// Searches backward from address to name and matches only the exact start of an export, not an
// address inside a routine. The name tables are read only once an entry has matched.
std::string ExportNameOfAddress(uintptr_t module, uintptr_t address, bool unmangle) {
  TExportTable t;
  if (!ExportTable(module, t)) return {};
  // The tables are read whole: a read per entry costs a system call each,
  // and a report names many addresses in modules of thousands of exports.
  auto readTable = [&](uint32_t rva, uint32_t count, std::size_t width, std::vector<uint8_t>& bytes) {
    // Limits the memory that a damaged count could ask for to about a million entries.
    if (count > (1u << 20)) return false;
    bytes.resize(std::size_t(count) * width);
    SIZE_T done = 0;
    return bytes.empty() || (ReadProcessMemory(GetCurrentProcess(), reinterpret_cast<const void*>(module + rva),
                                               bytes.data(), bytes.size(), &done) &&
                             done == bytes.size());
  };
  std::vector<uint8_t> functions, ordinals, names;
  if (!readTable(t.Dir.AddressOfFunctions, t.Dir.NumberOfFunctions, 4, functions)) return {};
  for (uint32_t index = 0; index < t.Dir.NumberOfFunctions; ++index) {
    uint32_t rva = 0;
    std::memcpy(&rva, functions.data() + std::size_t(index) * 4, 4);
    if (!rva || module + rva != address) continue;
    std::string name;
    if (readTable(t.Dir.AddressOfNameOrdinals, t.Dir.NumberOfNames, 2, ordinals) &&
        readTable(t.Dir.AddressOfNames, t.Dir.NumberOfNames, 4, names))
      for (uint32_t i = 0; i < t.Dir.NumberOfNames; ++i) {
        uint16_t ordinalIndex = 0;
        uint32_t nameRva = 0;
        std::memcpy(&ordinalIndex, ordinals.data() + std::size_t(i) * 2, 2);
        std::memcpy(&nameRva, names.data() + std::size_t(i) * 4, 4);
        if (ordinalIndex == index && ReadName(module + nameRva, name)) break;
        // A failed ReadName can leave part of a name behind, which must not pass for a result.
        name.clear();
      }
    // An export without a name is shown by its ordinal: base 1 and index 4 give "#5".
    if (name.empty()) return "#" + DecStr(static_cast<uint32_t>(t.Dir.Base + index));
    if (unmangle) {
      std::string unit;
      if (UnmangleName(name, unit) && !unit.empty()) name = unit + "." + name;
    }
    return name;
  }
  return {};
}

// Splits names of the form "@Unit@Class@Method$types". "@Classes@TStream@Read$qqrv" gives unit
// "Classes" and name "TStream.Read". On false the name is not split, but any "::" in it has become
// "." already.
bool UnmangleName(std::string& name, std::string& unitName) {
  unitName.clear();
  ReplaceAllStr(name, "::", ".");
  if (name.empty() || name[0] != '@') return false;
  const std::size_t second = name.find('@', 1);
  if (second == std::string::npos) return false;
  unitName = name.substr(1, second - 1);
  std::string rest = name.substr(second + 1);
  for (std::size_t i = 1; i < rest.size(); ++i)
    if (rest[i] == '@') rest[i] = '.';
  bool destructor = false;
  if (const std::size_t dollar = rest.find('$'); dollar != std::string::npos) {
    // Constructors and destructors have no plain name, only a code after the "$". For
    // "TStream.$bdtr$qqrv" the second character after the "$" is 'd', so "TStream." becomes
    // "TStream.Destroy"; "$bctr" gives "TStream.Create".
    destructor = dollar + 2 < rest.size() && rest[dollar + 2] == 'd';
    rest.resize(dollar);
  }
  if (!rest.empty() && rest.back() == '.') rest += destructor ? "Destroy" : "Create";
  name = rest;
  return true;
}

uint32_t TickSince(uint32_t startTick, uint32_t now) {
  uint32_t d = now - startTick;
  if (now < startTick) --d;
  return d;
}

uint32_t TickSince(uint32_t startTick) { return TickSince(startTick, GetTickCount()); }

bool PutTextOnClipboard(const std::string& text, void* ownerWindow) {
  // The report goes out when something went wrong: a clipboard that another
  // program holds for a moment is waited for, not given up at once.
  const HWND owner = static_cast<HWND>(ownerWindow);
  if (!WhileClipboardBusy([owner] { return OpenClipboard(owner) != 0; })) return false;
  // Emptying makes this window the clipboard's owner and must come before SetClipboardData.
  EmptyClipboard();
  bool put = false;
  // The clipboard needs a movable block, and CF_TEXT ends at a zero byte, hence the extra byte.
  if (HGLOBAL g = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1)) {
    if (void* p = GlobalLock(g)) {
      std::memcpy(p, text.c_str(), text.size() + 1);
      GlobalUnlock(g);
      put = SetClipboardData(CF_TEXT, g) != nullptr;
    }
    // After a successful SetClipboardData the system owns the block and it must not be freed here;
    // otherwise it is still ours.
    if (!put) GlobalFree(g);
  }
  CloseClipboard();
  return put;
}
