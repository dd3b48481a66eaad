// The crash report's code listing: one instruction as text, and a whole
// function with labels, case and handler tables, branch layout and a line
// limit around the failing instruction.
#pragma once

#include <string>

#include "crashreport/ZorCodeFlow.h"
#include "crashreport/ZorDisAsm.h"

void InstrText(TAddr code, std::string& text, TRegState* regState, TInstrInfo& info, bool useRegState);

// The function's listing; empty text when the parse fails.
void ParseFunction(TAddr address, std::string& text, TAddr crashAddress, int lineLimit, bool branchLayout,
                   TFunctionInfo& info);

// The name of an address for the listing's comments: an export name, else the
// name the map data gives for that exact address.
std::string ProcNameOf(uintptr_t module, TAddr address);
// As ProcNameOf, following a jump thunk and naming a foreign module.
std::string NameOfAddress(TAddr address);

using TListingNameLookup = std::string (*)(TAddr address);
// The map-data reader installs its exact-address look-up here.
void SetListingNameLookup(TListingNameLookup lookup);
