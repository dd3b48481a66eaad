// The token kinds of the HTML reader: a start code per known tag, an end code
// for the tags that have one, a code per known attribute name, and the kinds
// of text, unknown tags and the end of the input.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

using ParseSymbol = int;

// Start codes, in the order of the tag table; the first 53 have end codes.
enum THtTag : int {
  tgHTML, tgTITLE, tgBODY, tgHEAD, tgB, tgI, tgH, tgEM, tgSTRONG, tgU, tgCITE, tgVAR, tgTT, tgCODE,
  tgKBD, tgSAMP, tgOL, tgUL, tgDIR, tgMENU, tgDL, tgA, tgADDRESS, tgBLOCKQUOTE, tgPRE, tgCENTER,
  tgTABLE, tgTD, tgTH, tgCAPTION, tgFORM, tgTEXTAREA, tgSELECT, tgOPTION, tgFONT, tgSUB, tgSUP,
  tgBIG, tgSMALL, tgP, tgMAP, tgFRAMESET, tgNOFRAMES, tgSCRIPT, tgDIV, tgS, tgSTRIKE, tgTR, tgNOBR,
  tgSTYLE, tgSPAN, tgCOLGROUP, tgLABEL,
  // without end codes
  tgLI, tgBR, tgHR, tgDD, tgDT, tgIMG, tgBASE, tgBUTTON, tgINPUT, tgSELECTED, tgBASEFONT, tgAREA,
  tgFRAME, tgPAGE, tgBGSOUND, tgWRAP, tgMETA, tgPANEL, tgWBR, tgLINK, tgCOL,
  HtTagCount
};
constexpr int HtTagsWithEnd = tgLABEL + 1;
static_assert(HtTagsWithEnd == 53 && HtTagCount == 74);

constexpr int HtEndBase = 100;
constexpr ParseSymbol EndOf(int tag) { return HtEndBase + tag; }

enum THtAttr : int {
  atHREF = 200, atNAME, atSRC, atALT, atALIGN, atTEXT, atBGCOLOR, atLINK, atBACKGROUND, atCOLSPAN,
  atROWSPAN, atBORDER, atCELLPADDING, atCELLSPACING, atVALIGN, atWIDTH, atSTART, atVALUE, atTYPE,
  atCHECKBOX, atRADIO, atMETHOD, atACTION, atCHECKED, atSIZE, atMAXLENGTH, atCOLS, atROWS,
  atMULTIPLE, atSELECTED, atFACE, atCOLOR, atTRANSP, atCLEAR, atISMAP, atBORDERCOLOR, atUSEMAP,
  atSHAPE, atCOORDS, atNOHREF, atHEIGHT, atPLAIN, atTARGET, atNORESIZE, atSCROLLING, atHSPACE,
  atLANGUAGE, atFRAMEBORDER, atMARGINWIDTH, atMARGINHEIGHT, atLOOP, atONCLICK, atWRAP, atNOSHADE,
  atHTTPEQUIV, atCONTENT, atENCTYPE, atVLINK, atOLINK, atACTIVE, atVSPACE, atCLASS, atID, atSTYLE,
  atREL, atREV, atNOWRAP, atBORDERCOLORLIGHT, atBORDERCOLORDARK, atCHARSET, atRATIO, atTITLE,
  atONFOCUS, atONBLUR, atONCHANGE, atSPAN, atTABINDEX, atBGPROPERTIES, atDISABLED, atTOPMARGIN,
  atLEFTMARGIN, atLABEL,
  HtAttrEnd
};

enum : int {
  sySymbolText = 300,
  syUnknownTag,
  syEndOfInput,
  syLineEnd,
  syUnknownAttr,
  syNone,
};

constexpr int HtAttrClass = atCLASS;
constexpr int HtAttrId = atID;
constexpr int HtAttrTitle = atTITLE;
constexpr int HtAttrStyle = atSTYLE;

// Looking names up: the upper-case tag name, or -1; the attribute code or
// syUnknownAttr.
int TagCodeOfName(std::string_view upperName);
int AttributeCodeOfName(std::string_view upperName);
std::string TagNameOfSymbol(ParseSymbol start);
std::string EndTagNameOfSymbol(ParseSymbol end);
ParseSymbol EndSymbolOf(ParseSymbol start);
inline bool IsEndSymbol(ParseSymbol s) { return s >= HtEndBase && s < HtEndBase + HtTagsWithEnd; }

// A fixed table of names, found by a map made from it once: the reader looks
// up a tag, attribute or style property name at every step, and searching
// along the table cost a comparison, and a count of the entry's length, per
// entry passed (some thirty thousand for a chapter page).
class THtNameIndex {
public:
  THtNameIndex(const char* const* names, int count);
  // The first index of name in the table; -1 when it is not there.
  int Find(std::string_view name) const;

private:
  std::unordered_map<std::string_view, int> FIndex;
};
