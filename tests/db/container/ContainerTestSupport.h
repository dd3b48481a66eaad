// Shared helpers of the container tests: deterministic contents, a whole-
// container audit against an independent recount, and running this test
// program again as a child process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class TESingleFileStore;

namespace containertest {

// Deterministic bytes for a file: the same (seed, size) always gives the same.
std::string Pattern(uint32_t seed, size_t size);

// Writes all of data through a new handle (creating the file); true when
// every byte was accepted.
bool WriteWhole(TESingleFileStore& store, const std::string& name, const std::string& data);
// The whole file, or "<missing>" / "<error>".
std::string ReadWhole(TESingleFileStore& store, const std::string& name);

// Recounts which pages are in use from the directory and file maps and
// compares with the free-space maps as stored (decoded here from the raw
// bytes of the map pages); returns a description of every
// disagreement (empty when all agree). exactFree also demands that every
// page not in use is marked free (no space lost).
std::string Audit(TESingleFileStore& store, bool exactFree);

// Runs a disabled test of this program (filter names it without the
// DISABLED_ prefix's effect) as a child process with one environment
// variable, ended after timeoutMs and kept to memoryLimit bytes where the
// system can. Returns its exit code, -1 when it could not be started, -2
// when it was ended for running too long.
int RunChildWithin(const std::string& filter, const std::string& envName, const std::string& envValue,
                   unsigned timeoutMs, size_t memoryLimit);

} // namespace containertest
