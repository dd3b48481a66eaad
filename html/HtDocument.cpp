/*
 * Builds the tree that a page is read into: cells hold sections, and a section is a run of text, a
 * rule, a table or a block with a cell of its own. Constructors turn tag attributes and style
 * properties into fields, and the order in which they read the two settles which wins. Text
 * sections grow by appending, with font runs, images and controls tied to the text by index. The
 * root also keeps lists of plain pointers into the sections, such as link runs, controls and
 * anchors. A section that is thrown away must therefore be unregistered first, and clearing the
 * document empties those lists before it frees the sections.
 */
#include "html/HtDocument.h"

#include <algorithm>
#include <cstdio>

#include "html/HtForms.h"
#include "html/HtReader.h"
#include "html/HtMeasure.h"
#include "html/HtSymbols.h"
#include "platform/rtl/SysUtils.h"

// ---- Anchors ------------------------------------------------------------------------

bool TIDNameList::TNameLess::operator()(const std::string& a, const std::string& b) const {
  // Names that differ only in case count as equal, so "Top" and "TOP" share one entry.
  return CompareText(a, b) < 0;
}

// The list does not own obj, so whoever does must call Remove before freeing it. A name used twice
// points to the object added last.
void TIDNameList::AddObject(const std::string& name, TIDObject* obj) {
  TEntry& entry = FEntries[name];
  entry.Obj = obj;
  entry.Owned.reset(); // a replaced anchor object is freed
}

// Here the entry owns the position object it points to, unlike one made by AddObject.
void TIDNameList::AddChPos(const std::string& name, int pos) {
  auto obj = std::make_unique<TChPosObj>(Document, pos);
  TEntry& entry = FEntries[name];
  // The plain pointer has to be read before the move below empties obj.
  entry.Obj = obj.get();
  entry.Owned = std::move(obj);
}

// An unknown name gives null. The result still belongs to the list or to the section that
// registered it.
TIDObject* TIDNameList::Find(const std::string& name) const {
  auto it = FEntries.find(name);
  return it == FEntries.end() ? nullptr : it->second.Obj;
}

std::vector<std::string> TIDNameList::Names() const {
  std::vector<std::string> names;
  names.reserve(FEntries.size());
  for (const auto& entry : FEntries) names.push_back(entry.first);
  return names;
}

// One object can stand under several names, so the whole list is searched and each entry that
// points to it goes.
void TIDNameList::Remove(const TIDObject* target) {
  std::erase_if(FEntries, [target](const auto& entry) { return entry.second.Obj == target; });
}

// Keeps the names but makes them lead to a place in the source instead of an object about to
// vanish. Each entry gets a position object of its own, because each owns what it points to.
void TIDNameList::Retarget(const TIDObject* target, int pos) {
  for (auto& [name, entry] : FEntries)
    if (entry.Obj == target) {
      auto obj = std::make_unique<TChPosObj>(Document, pos);
      entry.Obj = obj.get();
      entry.Owned = std::move(obj);
    }
}

// ---- Cells and sections --------------------------------------------------------------

namespace {
std::string Indent(int n) { return std::string(static_cast<size_t>(n) * 2, ' '); }

// Red sits in the lowest byte, so 0x00FF8000 prints as "#0080FF". A value with its top byte at FF
// is a system colour and prints as its index, for example "sys5".
std::string ColorText(TColor c) {
  if (c == clNone) return "none";
  char buf[16];
  unsigned v = static_cast<unsigned>(c);
  if ((v & 0xFF000000u) == 0xFF000000u) {
    std::snprintf(buf, sizeof buf, "sys%u", v & 0xFF);
    return buf;
  }
  // Shown as the page writes it: red, green, blue.
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF);
  return buf;
}

std::string WideForDump(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    if (c == 2) out += "{ctl}";
    else if (c == 4) out += "{img}";
    else if (c == 8) out += "{br}";
    else if (c == '"') out += "\\\"";
    else if (c >= 32 && c < 127) out += static_cast<char>(c);
    else {
      char buf[16];
      std::snprintf(buf, sizeof buf, "\\u%04X", static_cast<unsigned>(c));
      out += buf;
    }
  }
  return out;
}
} // namespace

// Without an owner the document stays null here, which is why the derived constructors set it
// again from their own argument.
TSectionBase::TSectionBase(TCellBasic* owner) : OwnerCell(owner), Document(owner ? owner->Document : nullptr) {}

void TSectionBase::Dump(std::string& out, int indent) const { out += Indent(indent) + KindName() + "\n"; }

TCellBasic::TCellBasic(TSectionList* document, TBlock* ownerBlock) : Document(document), OwnerBlock(ownerBlock) {}
TCellBasic::~TCellBasic() = default;

// Takes ownership in either case: a section with content joins the cell, an empty one is freed on
// return.
void TCellBasic::AddSection(std::unique_ptr<TSectionBase> section) {
  if (!section) return;
  if (section->IsEmptySection()) {
    // The document may already list the runs and anchors of this section, so they must be
    // withdrawn before it is freed.
    if (auto* s = dynamic_cast<TSection*>(section.get())) s->Unregister();
    return;
  }
  section->OwnerCell = this;
  Sections.Add(std::move(section));
}

// Hands ownership back to the caller, or gives null if the section is not in this cell. Its
// OwnerCell goes on naming this cell until AddSection puts it into another.
std::unique_ptr<TSectionBase> TCellBasic::ExtractSection(TSectionBase* section) {
  int i = Sections.IndexOf(section);
  return i < 0 ? nullptr : Sections.Extract(i);
}

// Takes away the space under the last block only if it is a paragraph's default space; a margin
// flagged as neither kind stays. The result tells whether something was dropped, so a last
// paragraph with the 14 pixels of SetParagraphBottom goes to 0 and gives true.
bool TCellBasic::DropLastBottomMargin() {
  // The last block that is not positioned absolutely; text passed over.
  for (int i = Sections.Count() - 1; i >= 0; --i) {
    auto* block = dynamic_cast<TBlock*>(Sections[i]);
    // Sections that are not blocks, and absolute blocks, do not end the search. The first other
    // block from the end does, whatever its margin.
    if (!block || block->Positioning == 1) continue;
    bool dropped = block->BottomIsParagraph || block->BottomIsParagraphDefault;
    if (dropped) {
      block->MargArray[MarginBottomIdx] = 0;
      block->BottomIsParagraph = block->BottomIsParagraphDefault = false;
    }
    // For a list item the answer is that of its own content.
    if (dynamic_cast<TBlockLI*>(block)) return block->MyCell->DropLastBottomMargin();
    return dropped;
  }
  return false;
}

void TCellBasic::DumpSections(std::string& out, int indent) const {
  for (const auto& s : Sections) s->Dump(out, indent);
}

// ---- Blocks -----------------------------------------------------------------------------

TBlock::TBlock(TSectionList* document, TProperties* props, TCellBasic* owner, TAttributeList* attributes,
               bool collapseMargins)
    : TSectionBase(owner) {
  // The base class took the document from the owner, which may be null; the argument decides.
  Document = document;
  MyCell = std::make_unique<TBlockCell>(document, this);
  if (props) {
    TagName = props->Tag;
    Class = props->Class;
    ID = props->ID;
    GetBoxValues(*props, BoxValues);
    EmPixels = props->EmPixels;
    ExPixels = props->ExPixels;
    // Margins given in em or ex need the two font sizes just read, so this cannot move above them.
    GetVerticalMargins(BoxValues, 0, EmPixels, ExPixels, MargArray, TopIsParagraph, BottomIsParagraph);
    Justify = AlignmentFromName(props->TextValue(piTextAlign));
    int f = ANone;
    // FloatKind changes only when the style gives a float; otherwise its default stays.
    if (props->GetFloat(f)) FloatKind = f;
    Positioning = props->GetPosition();
    // The factor of ten leaves room between neighbouring z-index values: z-index 1 becomes 10,
    // which keeps level 1 free for the two cases below. The clamp limits the product to a million
    // either way, so it cannot overflow.
    if (Positioning == 1 || Positioning == 2) StackLevel = std::clamp(props->GetZIndex(), -100000, 100000) * 10;
    // An absolute block with z-index 0 rises to level 1, still below a block with z-index 1, which
    // stands at 10.
    if (Positioning == 1 && StackLevel == 0) StackLevel = 1;
    if ((FloatKind == ALeft || FloatKind == ARight) && StackLevel == 0) StackLevel = 1;
    Visibility = props->GetVisibility();
    DisplayNone = props->DisplayNone();
    int clear = clrNone;
    if (props->GetClear(clear)) ClearKind = clear;
    Title = props->Title;
    BackgroundColor = props->GetBackgroundColor();
    BorderStyle = props->GetBorderStyle();
    props->GetPageBreaks(PageBreakBefore, PageBreakAfter, AvoidBreakInside);
    // The call can succeed with an empty name, which means no picture, so both are tested.
    if (props->GetBackgroundImage(BackgroundImage) && !BackgroundImage.empty() && document) {
      BackgroundPosition pos;
      GetBackgroundPosition(*props, EmPixels, ExPixels, pos);
      Background = std::make_unique<TBackgroundImage>(document, BackgroundImage, pos);
    }
  }
  // The entry only points to this block. When two elements share an ID, the later one takes the
  // name.
  if (attributes && !attributes->GetID().empty() && document) document->IDNameList.AddObject(attributes->GetID(), this);
  // Derived classes that still have to settle their float pass false, since collapsing looks at
  // the block as it is at this moment.
  if (collapseMargins) CollapseMargins();
}

// The flag marks these 14 pixels as a default, which lets DropLastBottomMargin remove them again
// at the end of a cell.
void TBlock::SetParagraphBottom() {
  MargArray[MarginBottomIdx] = 14;
  BottomIsParagraphDefault = true;
}

void TBlock::DumpHead(std::string& out) const {
  out += KindName();
  if (!TagName.empty() && TagName != KindName()) out += " " + TagName;
  if (!Class.empty()) out += " ." + Class;
  if (!ID.empty()) out += " #" + ID;
  // Indexed directly by the alignment constant, so the names must stay in the order of those
  // constants, with ANone at 0.
  static const char* const aligns[] = {"", "top", "middle", "baseline", "bottom", "left", "right", "justify", "sub", "super"};
  if (Justify != ANone && Justify != ALeft) out += std::string(" align=") + aligns[Justify];
  if (MargArray[MarginTopIdx] || MargArray[MarginBottomIdx])
    out += " margins=" + std::to_string(MargArray[MarginTopIdx]) + "/" + std::to_string(MargArray[MarginBottomIdx]);
  if (BackgroundColor != clNone) out += " bg=" + ColorText(BackgroundColor);
  if (Positioning == 1) out += " absolute";
  if (MarkerGutter) out += " gutter";
}

void TBlock::Dump(std::string& out, int indent) const {
  out += Indent(indent);
  DumpHead(out);
  out += "\n";
  MyCell->DumpSections(out, indent + 1);
}

TBlockLI::TBlockLI(TSectionList* document, TProperties* props, TCellBasic* owner, int listSymbol, bool plain,
                   char listType, int listNumber, int listLevel, TAttributeList* attributes)
    : TBlock(document, props, owner, attributes), ListSymbol(listSymbol), Plain(plain), ListType(listType),
      ListNumber(listNumber), ListLevel(listLevel), ListStyleType(props ? props->GetListStyleType() : 0) {
  // Without a document there is nothing to attach a picture to, so the marker then stays the plain
  // one.
  if (props && document) {
    std::string image = props->GetListStyleImage();
    if (!image.empty()) MarkerImage = std::make_unique<TImageObj>(document, image);
  }
  // An item outside any list stands 16 pixels in, unless its style moves it.
  if (listSymbol != tgOL && listSymbol != tgUL && listSymbol != tgDIR && listSymbol != tgMENU && listSymbol != tgDL) {
    // A zero margin comes in several forms: no value, NotSet, the number 0, or text starting with
    // 0 that has no other digit. So "0px" and "0.0em" become 16, while "0.5em" is kept for its 5.
    TPropValue& left = BoxValues[MarginLeftIdx];
    bool zero = left.IsEmptyOrNull() || (left.IsInt() && left.Int() == NotSet) ||
                (!left.IsText() && left.Float() == 0) ||
                (left.IsText() && !left.Text().empty() && left.Text()[0] == '0' &&
                 left.Text().find_first_of("123456789") == std::string::npos);
    if (zero) left = TPropValue::OfInt(16);
  }
}

void TBlockLI::DumpHead(std::string& out) const {
  TBlock::DumpHead(out);
  // This "#" is the item's number; an ID printed by the block's own head uses the same sign
  // earlier on the line.
  out += " #" + std::to_string(ListNumber) + " type=" + std::string(1, ListType) + " level=" + std::to_string(ListLevel);
  if (Plain) out += " plain";
}

THorzLine::THorzLine(TSectionList* document, TProperties* props, TCellBasic* owner, TAttributeList* attributes)
    : TSectionBase(owner) {
  Document = document;
  // An empty list stands in for missing attributes, so the loop needs no separate null test.
  static const TAttributeList none;
  for (const auto& a : attributes ? *attributes : none) {
    switch (a->Code) {
    case atALIGN: Align = AlignmentFromName(LowerCase(a->Value)); break;
    case atSIZE:
      // A thickness outside 1 to 20 is ignored, not clamped: SIZE=25 leaves the default.
      if (a->NumericValue >= 1 && a->NumericValue <= 20) VSize = a->NumericValue;
      break;
    case atWIDTH:
      Width = std::clamp(a->NumericValue, 0, MaxPixels);
      // NumericValue holds just the number, so the raw text has to tell "50%" from "50".
      WidthIsPercent = a->Value.find('%') != std::string::npos;
      break;
    case atCOLOR: {
      TColor c = 0;
      if (ParseColor(a->Value, false, c)) Color = c | PaletteBit;
      break;
    }
    case atNOSHADE: NoShade = true; break;
    default: break;
    }
  }
  if (!props) return;
  // The style sheet and the element's own style decide over the attributes:
  // a height is the rule's thickness, a colour its own, an alignment its place.
  const TPropValue& height = props->Props[piHeight];
  // A height of text is converted with the element's font sizes, and a number counts unless it is
  // one of the markers NotSet and AutoLength. What remains gives 0, which fails the test below and
  // leaves the thickness from SIZE in place.
  int h = height.IsText() ? LengthToPixels(height.Text(), false, 0, props->EmPixels, props->ExPixels, 0)
          : height.IsInt() && height.Int() != NotSet && height.Int() != AutoLength ? height.Int()
                                                                                   : 0;
  // A style may go up to 200 pixels, where the attribute stops at 20.
  if (h >= 1) VSize = std::min(h, 200);
  TColor own = props->GetOwnColor();
  if (own != clNone) Color = own;
  // Only a text-align flagged as assigned for this element replaces ALIGN; without the flag the
  // attribute stands.
  if (props->AssignedFlags[piTextAlign]) {
    int j = AlignmentFromName(props->TextValue(piTextAlign));
    if (j != ANone) Align = j;
  }
}

void THorzLine::Dump(std::string& out, int indent) const {
  out += Indent(indent) + "hr";
  if (Width) out += " width=" + std::to_string(Width) + (WidthIsPercent ? "%" : "");
  out += "\n";
}

// ---- Objects in text ----------------------------------------------------------------------

namespace {
// Serves the WIDTH of both cells and tables. The bound is MaxPixels for percentages too, so a
// reader of size must look at percent before using it: "50%" gives 50 and true.
void ReadSize(const TAttribute& a, int& size, bool& percent) {
  size = std::clamp(a.NumericValue, 0, MaxPixels);
  percent = a.Value.find('%') != std::string::npos;
}
} // namespace

TFormControlObj::TFormControlObj(ThtmlForm* form, const std::string& kind, TAttributeList* attributes, int pos)
    : MyForm(form), Kind(kind), Pos(pos) {
  if (attributes)
    for (const auto& a : *attributes) {
      // Each attribute is kept as name=value, including those the switch below has no field for.
      AllAttributes.push_back(a->Name + "=" + a->Value);
      switch (a->Code) {
      case atNAME: Name = a->Value; break;
      case atVALUE: Value = a->Value; break;
      case atCHECKED: Checked = true; break;
      case atTABINDEX: TabIndex = a->NumericValue; break;
      case atID: IDText = a->Value; break;
      case atONCLICK: ClickScript = a->Value; break;
      case atONFOCUS: FocusScript = a->Value; break;
      case atONBLUR: BlurScript = a->Value; break;
      case atONCHANGE: ChangeScript = a->Value; break;
      case atDISABLED: IsDisabled = true; break;
      default: break;
      }
    }
  // The form holds a plain pointer to the control, and TSection::Unregister takes it out again if
  // the section is discarded.
  if (form) form->AddControl(this);
}

// With no attributes this is the form made for a control that stands outside any form: method
// "Get" and no action.
ThtmlForm::ThtmlForm(TSectionList* document, TAttributeList* attributes) : Document(document), Method("Get") {
  if (!attributes) return;
  for (const auto& a : *attributes) {
    // Only the first four characters are kept, in the case the page used.
    if (a->Code == atMETHOD) Method = a->Value.substr(0, 4);
    else if (a->Code == atACTION) Action = a->Value;
    else if (a->Code == atTARGET) Target = a->Value;
    else if (a->Code == atENCTYPE) EncType = a->Value;
  }
}

// ---- Text sections ---------------------------------------------------------------------------

TSection::TSection(TSectionList* document, TCellBasic* owner, TProperties* props, TAttributeList* attributes,
                   const TUrlTarget& urlTarget, bool firstLineIndent)
    : TSectionBase(owner), FirstLineIndent(firstLineIndent) {
  Document = document;
  // Numbers start at 1, with 0 for a section without a document. The count does not go back when
  // an empty section is dropped, so the numbers can have gaps.
  SectionNumber = document ? ++document->TextSectionCount : 0;
  if (props) {
    int j = AlignmentFromName(props->TextValue(piTextAlign));
    // A missing or unknown text-align leaves the default, so Justify does not become ANone here.
    if (j != ANone) Justify = j;
    TextIndent = props->GetTextIndent(TextIndentPercent);
  }
  if (attributes) {
    const TAttribute* clear = attributes->Find(atCLEAR);
    if (clear) {
      // Any value but these two sides (and none) clears both.
      std::string c = LowerCase(Trim(clear->Value));
      ClearAttr = c == "left" ? clrLeft : c == "right" ? clrRight : c == "none" ? clrNone : clrAll;
    }
    ID = attributes->GetID();
  }
  // The paragraph's own CSS clear decides over the line break's.
  int clear = clrNone;
  if (props && props->GetClear(clear)) ClearAttr = clear;
  // Room for the runs of a paragraph with a few words in bold or a link,
  // which would otherwise grow the list three times.
  Fonts.Reserve(4);
  if (props) {
    // A section can begin inside a link that was opened earlier. The first run is a link only if
    // there is an address and the properties carry the link fonts that AddRun copies.
    bool inLink = !urlTarget.URL.empty() && props->HasLinkFonts;
    AddRun(props, inLink, inLink ? &urlTarget : nullptr);
    // Must follow AddRun, because the line height is worked out from the height of the run's font.
    LineHeight = props->GetLineHeight(Fonts.Last() ? Fonts.Last()->TmHeight : 0);
  }
}

TSection::~TSection() = default;

// Decides whether AddSection keeps the section. The placeholders 2 and 4 are not spaces, so a
// section with nothing but an image or a control is kept.
bool TSection::IsEmptySection() const {
  // Every line of preformatted text is kept, empty ones too.
  if (AnchorName || KeepsBlanks()) return false;
  for (wchar_t c : Buff)
    if (c != ' ') return false;
  return true;
}

// Starts a font at the end of the text so far. A run reaches up to the start of the next one, so
// the starts must rise and no two runs may share one: after "ab" a new font starts at 2, and a
// second change before the next character reuses that run.
void TSection::AddRun(TProperties* props, bool link, const TUrlTarget* target) {
  int start = static_cast<int>(Buff.size());
  const TMyFont& font = props->ElementFont();
  TFontObj* run = Fonts.Last();
  if (run && run->StartIndex == start) {
    // No character took the previous font: it is replaced.
    if (Document && run->LinkFonts) {
      // A link run that took no character is usually the last one listed.
      auto& runs = Document->LinkRuns;
      auto it = std::find(runs.rbegin(), runs.rend(), run);
      // The base of a reverse iterator lies one element further on, so stepping once before the
      // conversion hits the run that was found.
      if (it != runs.rend()) runs.erase(std::next(it).base());
    }
    run->TakeFont(font);
    // Without this a run reused for plain text would still carry the old link's fonts and address.
    run->LinkFonts.reset();
    run->LinkTarget.ClearLink();
  } else {
    run = Fonts.Add(std::make_unique<TFontObj>(this, start, std::make_unique<TMyFont>(font)));
  }
  run->TitleText = props->Title;
  int va = ANone;
  // Only sub and super shift a run; other vertical alignments are stored as ANone.
  run->ScriptShift = props->GetVerticalAlign(va) && (va == ASub || va == ASuper) ? va : ANone;
  if (link && target) {
    run->LinkTarget = *target;
    // The variants must exist before the fonts are copied into them, and the copy must precede the
    // next line, which shows the run in the first variant.
    run->EnsureLinkVariants();
    props->CopyLinkFonts(*run->LinkFonts);
    run->UseFontInfo(run->LinkFonts->Ar[0]);
    // The list holds plain pointers, so the run must leave it before it is freed or stops being a
    // link.
    if (Document) Document->LinkRuns.push_back(run);
  }
}

namespace {
// The run's font, and its link variants, in another face.
void UseFace(TFontObj& run, const std::string& face) {
  TMyFont font = *run.RunFont;
  font.Name = face;
  // The run's font carries its own measurements, so a new name alone would leave the height and
  // descent of the old face.
  const THtTextMetrics tm = HtMeasurer().Metrics(font);
  font.TmHeight = tm.Height;
  font.TmDescent = tm.Descent;
  font.TmExternalLeading = tm.ExternalLeading;
  font.TmMaxCharWidth = tm.MaxCharWidth;
  font.TmCharSet = tm.CharSet;
  run.TakeFont(font);
  // The variants need the new face too, or a run that switches to one of them would return to the
  // old face.
  if (run.LinkFonts)
    for (ThtFontInfo& variant : run.LinkFonts->Ar) variant.Name = face;
}
} // namespace

// Splits runs wherever their face cannot draw a character and gives that piece a face that can.
// FallbackFace answers with an empty name when the face asked about will do. For Latin text with
// three foreign characters at 4 to 6, new runs start at 4 in the borrowed face and at 7, if a
// Latin letter stands there, in the original one.
void TSection::ApplyFontFallback() {
  ITextMeasurer& measurer = HtMeasurer();
  const int length = static_cast<int>(Buff.size());
  for (int r = 0; r < Fonts.Count(); ++r) {
    TFontObj* run = Fonts[r];
    // Taken once, before any splitting: the pieces added below all lie in front of this end, so it
    // stays right. The limit to length guards the index into Buff.
    const int end = r + 1 < Fonts.Count() ? std::min(Fonts[r + 1]->StartIndex, length) : length;
    // A copy, because UseFace changes the run's font while later characters must still be tested
    // against the original face.
    const ThtFontInfo base = *run->RunFont;
    std::string face; // the face of the piece being read; empty: the run's own
    for (int i = std::max(run->StartIndex, 0); i < end; ++i) {
      const wchar_t c = Buff[static_cast<size_t>(i)];
      // Once in a borrowed face, the text stays there while that face draws
      // it, up to the next Latin letter: a word is not split between faces
      // for the letters both have, and points stay on their letters.
      bool stay = false;
      // An ASCII letter always goes back to the test against the run's own face, even if the
      // borrowed one could draw it.
      if (!face.empty() && (c >= 0x80 || !IsCharAlphaW(c))) {
        ThtFontInfo current = base;
        current.Name = face;
        stay = measurer.FallbackFace(current, c).empty();
      }
      const std::string want = stay ? face : measurer.FallbackFace(base, c);
      // No change of face, so the current piece simply goes on; want and face are both empty while
      // the run's own face serves.
      if (want == face) continue;
      // A change on the very first character has no text before it. The run itself switches, since
      // splitting here would leave an empty run with the same start.
      if (i == run->StartIndex) {
        UseFace(*run, want.empty() ? base.Name : want);
      } else {
        // The piece is a copy of the run before it, possibly in a borrowed face, and UseFace below
        // sets the right one. Shift, title and link are copied too, so the split changes nothing
        // but the face.
        auto piece = std::make_unique<TFontObj>(this, i, std::make_unique<TMyFont>(*run->RunFont));
        piece->ScriptShift = run->ScriptShift;
        piece->TitleText = run->TitleText;
        piece->LinkTarget = run->LinkTarget;
        if (run->LinkFonts) {
          piece->EnsureLinkVariants();
          // The piece gets its own copy of the variants, as UseFace is about to rename them.
          piece->LinkFonts->Assign(*run->LinkFonts);
        }
        TFontObj* added = Fonts.Insert(r + 1, std::move(piece));
        UseFace(*added, want.empty() ? base.Name : want);
        if (Document && run->LinkFonts) {
          // The piece goes directly behind the run it was cut from, which keeps the link runs in
          // text order.
          auto& links = Document->LinkRuns;
          auto at = std::find(links.begin(), links.end(), run);
          links.insert(at == links.end() ? at : at + 1, added);
        }
        // The next split must copy from this piece and go in after it. Moving r along also keeps
        // the outer loop from reading the piece again.
        run = added;
        ++r;
      }
      face = want;
    }
  }
}

// Uses the link state left by SetLinkRun, so bold text within a link is still part of the link.
void TSection::StartFontRun(TProperties* props) {
  if (!props) return;
  AddRun(props, FInLink, &FLinkTarget);
}

// The state is stored even when props is null; the next StartFontRun then picks it up.
void TSection::SetLinkRun(bool start, TProperties* props, const TUrlTarget& target) {
  FInLink = start;
  if (start) FLinkTarget = target;
  else FLinkTarget.ClearLink();
  if (props) AddRun(props, start, &FLinkTarget);
}

// The three arrays grow together and share one index, so text must not be added to Buff in another
// way. In NoBreaks an 'n' marks a character where no break is allowed and 'y' the others.
void TSection::AppendChar(wchar_t ch, int pos, bool noBreak) {
  Buff.push_back(ch);
  XP.push_back(pos);
  NoBreaks.push_back(noBreak ? 'n' : 'y');
}

void TSection::AppendToken(const TokenObj& token, bool noBreak, int textTransform) {
  const std::wstring& text = token.GetText();
  const std::vector<int>& pos = token.Positions();
  bool keep = KeepsBlanks();
  std::wstring transformed;
  if (textTransform == 1) transformed = WideToUpper(text);
  else if (textTransform == 2) transformed = WideToLower(text);
  const std::wstring& t = textTransform == 1 || textTransform == 2 ? transformed : text;
  // Room for the whole token at once, in the three parallel arrays: grown
  // a character at a time they were reallocated some twenty times a
  // paragraph, most of a page's reading time.
  // The first token gets half as much again: a paragraph's first token is
  // most of it, and the rest then fits without growing the arrays again.
  size_t need = Buff.size() + t.size();
  if (need > Buff.capacity()) {
    // A first token of 100 characters reserves 150. If the text later needs 160, doubling the old
    // capacity gives 300, so many small tokens do not each cause a new allocation.
    size_t room = std::max(Buff.empty() ? need + need / 2 : need, Buff.capacity() * 2);
    Buff.reserve(room);
    XP.reserve(room);
    NoBreaks.reserve(room);
  }
  for (size_t i = 0; i < t.size(); ++i) {
    wchar_t c = t[i];
    // Unless blanks are kept, a space is dropped at the start of the text, after another space and
    // after a line break: "a " followed by the token " b" becomes "a b". Looking at Buff instead
    // of the token makes this work across tokens.
    if (!keep && c == ' ' && (Buff.empty() || Buff.back() == ' ' || Buff.back() == 8)) continue;
    // A character for which the token has no position gets -1.
    AppendChar(c, i < pos.size() ? pos[i] : -1, noBreak);
  }
}

TImageObj* TSection::AppendImage(TAttributeList* attributes, int pos) {
  // The index is taken before the placeholder is appended, so it is that of the placeholder
  // itself. Appending first would put it one too far.
  TImageObj* image = Images.Add(std::make_unique<TImageObj>(Document, attributes, static_cast<int>(Buff.size())));
  image->OwnerCell = OwnerCell;
  AppendChar(4, pos);
  return image;
}

TPanelObj* TSection::AppendPanel(TAttributeList* attributes, int pos) {
  TPanelObj* panel = Panels.Add(std::make_unique<TPanelObj>(Document, attributes, static_cast<int>(Buff.size())));
  // The section owns the panel and the document only lists it. Its placeholder is the same 4 as an
  // image's, so the stored index has to tell the two apart.
  if (Document) Document->Panels.push_back(panel);
  AppendChar(4, pos);
  return panel;
}

TFormControlObj* TSection::AppendFormControl(ThtmlForm* form, const std::string& kind, TAttributeList* attributes,
                                             int pos) {
  // A control outside any form makes one of its own.
  if (!form && Document) form = Document->FormList.Add(std::make_unique<ThtmlForm>(Document, nullptr));
  // The section owns the control while FormList owns its form, so the form remains if the section
  // is dropped.
  TFormControlObj* control = Controls.Add(NewFormControlObj(form, kind, attributes, pos));
  control->Document = Document;
  AppendChar(2, pos);
  // An image input shows a picture made from the same attributes, tied to it both ways.
  if (auto* input = dynamic_cast<TImageFormControlObj*>(control)) {
    // An image input thus takes two characters of the text, the control's 2 and then the picture's
    // 4.
    input->ImageObj = AppendImage(attributes, pos);
    input->ImageObj->FormControl = control;
  }
  // The control takes the font in force at its place, that of the last run so far.
  if (Fonts.Count() > 0) control->Font = *Fonts[Fonts.Count() - 1]->RunFont;
  // The browse button of a file input: its edit has the name, ID and tab order.
  bool browse = kind == "browse";
  if (Document) {
    Document->FormControls.push_back(control);
    if (control->TabIndex >= 1 && !browse) {
      // The key sorts as text by tab index and then by order of arrival: with one entry already
      // waiting, TABINDEX 3 gives "00003001". The leading zeros are what put 3 before 10.
      char key[32];
      std::snprintf(key, sizeof key, "%.5d%.3d", std::min(control->TabIndex, 99999),
                    static_cast<int>(Document->PendingTabOrders.size() % 1000));
      Document->PendingTabOrders.emplace(key, control);
    }
    if (!control->IDText.empty() && !browse) Document->IDNameList.AddObject(LowerCase(control->IDText), control);
  }
  return control;
}

// Withdraws each pointer the document and the forms hold into this section. It must run while the
// section still has its objects, as the lists are searched by their addresses.
void TSection::Unregister() {
  if (!Document) return;
  // Finding out first whether the section has a link spares most plain text a pass over the
  // document's whole list of link runs.
  bool hasLinks = false;
  for (const auto& f : Fonts) hasLinks |= f->LinkFonts != nullptr;
  auto& runs = Document->LinkRuns;
  if (hasLinks)
    runs.erase(std::remove_if(runs.begin(), runs.end(), [this](TFontObj* f) { return f->OwnerSection == this; }),
               runs.end());
  auto& controls = Document->FormControls;
  for (const auto& c : Controls) {
    controls.erase(std::remove(controls.begin(), controls.end(), c.get()), controls.end());
    std::erase_if(Document->PendingTabOrders, [&](const auto& entry) { return entry.second == c.get(); });
    if (c->MyForm) {
      auto& own = c->MyForm->Controls;
      // Only the control leaves; a form left with no controls stays in FormList.
      own.erase(std::remove(own.begin(), own.end(), c.get()), own.end());
    }
  }
  auto& panels = Document->Panels;
  for (const auto& p : Panels) panels.erase(std::remove(panels.begin(), panels.end(), p.get()), panels.end());
  // The section's objects go with it, so no anchor may name them afterwards.
  for (const auto& p : Panels) Document->IDNameList.Remove(p.get());
  for (const auto& c : Controls) Document->IDNameList.Remove(c.get());
  for (const auto& i : Images) Document->IDNameList.Remove(i.get());
  // Anchors naming the section itself (inside PRE) lose their target.
  if (AnchorName) Document->IDNameList.Retarget(this, SourcePos);
}

std::wstring TSection::DisplayText() const { return Buff; }

void TSection::Dump(std::string& out, int indent) const {
  out += Indent(indent) + KindName() + " \"" + WideForDump(Buff) + "\"";
  if (Justify != ALeft) out += Justify == AMiddle ? " center" : Justify == ARight ? " right" : " justify";
  if (AnchorName) out += " anchor";
  out += "\n";
  for (const auto& f : Fonts) {
    char buf[160];
    const TMyFont& font = *f->RunFont;
    std::string style;
    if (font.Style & fsBold) style += "b";
    if (font.Style & fsItalic) style += "i";
    if (font.Style & fsUnderline) style += "u";
    if (font.Style & fsStrikeOut) style += "s";
    // A very long font name is cut to fit the buffer. The mask on the colour removes its top byte,
    // so a text colour prints as hex digits and not as a system index.
    std::snprintf(buf, sizeof buf, "@%d %s %gpt %s %s", f->StartIndex, font.Name.c_str(), font.Size,
                  style.empty() ? "-" : style.c_str(), ColorText(font.Color & 0xFFFFFF).c_str());
    out += Indent(indent + 1) + buf;
    if (font.BGColor != clNone) out += " bg=" + ColorText(font.BGColor);
    if (!f->LinkTarget.URL.empty()) out += " link=" + f->LinkTarget.URL;
    out += "\n";
  }
}

// ---- Tables -------------------------------------------------------------------------------------

namespace {
constexpr int MaxSpan = 1000;

// A background-image of the style replaces the address an attribute gave;
// "none" removes it.
void ReadBackgroundImage(const TProperties& props, std::string& url, BackgroundPosition& pos) {
  std::string image;
  // When the style has no say, the address and placement from the attribute stay as they are.
  if (!props.GetBackgroundImage(image)) return;
  url = image;
  GetBackgroundPosition(props, props.EmPixels, props.ExPixels, pos);
}
} // namespace

TCellObj::TCellObj(TSectionList* document, int vAlign, TAttributeList* attributes, TProperties* props)
    : Cell(std::make_unique<TBlockCell>(document, nullptr)), VAlign(vAlign) {
  if (props) {
    TagName = props->Tag;
    BgColor = props->GetBackgroundColor();
    Justify = AlignmentFromName(props->TextValue(piTextAlign));
    TBoxValues v;
    GetBoxValues(*props, v);
    // Padding in em or ex depends on the font sizes of the cell's own style, so those are passed
    // along.
    ResolveCellPadding(v, props->EmPixels, props->ExPixels, Padding);
    ReadBorders(*props, v);
  }
  // The attributes are read between two passes over the style. The colour came before, so BGCOLOR
  // only fills a gap; sizes and picture come after and replace what the attributes set.
  if (attributes) ReadCellAttributes(*attributes);
  if (props) {
    ReadCellStyleSizes(*props);
    ReadBackgroundImage(*props, BackgroundURL, BackgroundPos);
  }
}

void TCellObj::ReadCellStyleSizes(const TProperties& props) {
  // Other values, baseline among them, leave the alignment passed to the constructor or set
  // before.
  const std::string valign = LowerCase(props.TextValue(piVerticalAlign));
  if (valign == "top") VAlign = ATop;
  else if (valign == "middle") VAlign = AMiddle;
  else if (valign == "bottom") VAlign = ABottom;
  // A width in percent counts only below the whole table's; one in pixels
  // and a height replace the attributes'.
  const TPropValue& width = props.Props[piWidth];
  if (width.IsText()) {
    const std::string& t = width.Text();
    if (t.find('%') != std::string::npos) {
      // Measured against 100, a percentage comes out as its own number: "30%" gives 30. At 0 or at
      // 100 and above it is ignored and WIDTH still counts.
      int percent = LengthToPixels(t, false, 100, props.EmPixels, props.ExPixels, 0);
      if (percent > 0 && percent < 100) {
        SpecWidth = percent;
        WidthIsPercent = true;
      }
    } else if (int px = LengthToPixels(t, false, 0, props.EmPixels, props.ExPixels, 0); px > 0) {
      SpecWidth = std::min(px, MaxPixels);
      WidthIsPercent = false;
    }
  }
  const TPropValue& height = props.Props[piHeight];
  // A height in percent from the style is passed over, which leaves the HEIGHT attribute in force.
  if (height.IsText() && height.Text().find('%') == std::string::npos) {
    int px = LengthToPixels(height.Text(), false, 0, props.EmPixels, props.ExPixels, 0);
    if (px > 0) SpecHeight = std::min(px, MaxPixels);
  }
}

void TCellObj::ReadCellAttributes(const TAttributeList& attributes) {
  for (const auto& a : attributes) {
    switch (a->Code) {
    // Spans are kept to a bound before any grid is allocated for them.
    case atCOLSPAN: ColSpan = std::clamp(a->NumericValue, 1, MaxSpan); break;
    // Zero and negative spans count as 1, and 5000 becomes 1000.
    case atROWSPAN: RowSpan = std::clamp(a->NumericValue, 1, MaxSpan); break;
    case atWIDTH: ReadSize(*a, SpecWidth, WidthIsPercent); break;
    case atHEIGHT:
      // Percent and pixels go to separate fields, so a percentage cannot be mistaken for a pixel
      // height.
      if (a->Value.find('%') != std::string::npos) HeightPercent = std::clamp(a->NumericValue, 0, 100);
      else SpecHeight = std::clamp(a->NumericValue, 0, MaxPixels);
      break;
    case atNOWRAP: NoWrap = true; break;
    case atBACKGROUND: BackgroundURL = a->Value; break;
    case atBGCOLOR: {
      TColor c = 0;
      // BgColor is already set if the style named a colour, and then the attribute is not even
      // parsed.
      if (BgColor == clNone && ParseColor(a->Value, false, c)) BgColor = c;
      break;
    }
    default: break;
    }
  }
}

// The same precedence as for a cell: the style's colour is read first and kept, while its picture
// is read last and replaces BACKGROUND.
TCellList::TCellList(TAttributeList* attributes, TProperties* props) {
  if (props) BgColor = props->GetBackgroundColor();
  if (attributes)
    for (const auto& a : *attributes) {
      TColor c = 0;
      if (a->Code == atBGCOLOR && BgColor == clNone && ParseColor(a->Value, false, c)) BgColor = c;
      if (a->Code == atBACKGROUND) BackgroundURL = a->Value;
      if (a->Code == atHEIGHT) {
        if (a->Value.find('%') != std::string::npos) GivenHeightPercent = std::clamp(a->NumericValue, 0, 100);
        else GivenHeight = std::clamp(a->NumericValue, 0, MaxPixels);
      }
    }
  if (props) ReadBackgroundImage(*props, BackgroundURL, BackgroundPos);
}

// Passes the row's height and picture on to one of its cells. The larger height wins, so a cell of
// 20 in a row of 30 gets 30, and a picture of the cell's own is kept.
void TCellObj::TakeRowBackground(const TCellList& row) {
  if (row.GivenHeight > 0) SpecHeight = std::max(SpecHeight, row.GivenHeight);
  else if (row.GivenHeightPercent > 0) HeightPercent = std::max(HeightPercent, row.GivenHeightPercent);
  if (BackgroundURL.empty() && !row.BackgroundURL.empty()) {
    BackgroundURL = row.BackgroundURL;
    BackgroundPos = row.BackgroundPos;
  }
  // Runs for the cell's own picture as well as the row's, so this call also turns a cell's own
  // address into a picture object.
  if (!BackgroundURL.empty() && Cell && Cell->Document)
    Background = std::make_unique<TBackgroundImage>(Cell->Document, BackgroundURL, BackgroundPos);
}

ThtmlTable::ThtmlTable(TSectionList* document, TCellBasic* owner, TAttributeList* attributes, TProperties* props)
    : TSectionBase(owner) {
  Document = document;
  (void)props;
  if (!attributes) return;
  for (const auto& a : *attributes) {
    TColor c = 0;
    switch (a->Code) {
    case atBORDER: Border = std::clamp(a->NumericValue, 0, 1000); break;
    // Negative values keep the defaults.
    case atCELLSPACING: if (a->NumericValue >= 0) CellSpacing = std::min(a->NumericValue, 40); break;
    case atCELLPADDING: if (a->NumericValue >= 0) CellPadding = std::min(a->NumericValue, 50); break;
    case atWIDTH: ReadSize(*a, SpecWidth, WidthIsPercent); break;
    case atHEIGHT:
      // A height in percent is ignored here, which leaves the table's height to its rows.
      if (a->Value.find('%') == std::string::npos) SpecHeight = std::clamp(a->NumericValue, 0, MaxPixels);
      break;
    case atBGCOLOR: if (ParseColor(a->Value, false, c)) BgColor = c; break;
    case atBORDERCOLOR:
      // Sets both edge colours too; a light or dark colour that comes later in the tag can still
      // change its edge.
      if (ParseColor(a->Value, false, c)) BorderColor = LightColor = DarkColor = c;
      break;
    case atBORDERCOLORLIGHT: if (ParseColor(a->Value, false, c)) LightColor = c; break;
    case atBORDERCOLORDARK: if (ParseColor(a->Value, false, c)) DarkColor = c; break;
    case atID: ID = LowerCase(a->Value); break;
    default: break;
    }
  }
}

void ThtmlTable::AddColumnInfo(int width, bool percent, const std::string& align, int vAlign) {
  ColumnInfo.push_back({width, percent, align, vAlign});
}

void ThtmlTable::Dump(std::string& out, int indent) const {
  out += Indent(indent) + "table";
  if (SpecWidth) out += " width=" + std::to_string(SpecWidth) + (WidthIsPercent ? "%" : "");
  out += " border=" + std::to_string(Border) + " spacing=" + std::to_string(CellSpacing) +
         " padding=" + std::to_string(CellPadding) + "\n";
  for (const auto& row : Rows) {
    out += Indent(indent + 1) + "tr\n";
    // Each cell prints once, in the row that holds it, with its spans; the places it covers in
    // other rows are not shown. Null cells are not expected.
    for (const auto& cell : row->Cells) {
      out += Indent(indent + 2) + cell->TagName;
      if (cell->ColSpan > 1) out += " colspan=" + std::to_string(cell->ColSpan);
      if (cell->RowSpan > 1) out += " rowspan=" + std::to_string(cell->RowSpan);
      if (cell->SpecWidth) out += " width=" + std::to_string(cell->SpecWidth) + (cell->WidthIsPercent ? "%" : "");
      if (cell->BgColor != clNone) out += " bg=" + ColorText(cell->BgColor);
      out += "\n";
      cell->Cell->DumpSections(out, indent + 3);
    }
  }
}

TTableBlock::TTableBlock(TSectionList* document, TProperties* props, TCellBasic* owner, ThtmlTable* table,
                         TAttributeList* attributes)
    : TBlock(document, props, owner, attributes, false), Table(table) {
  // ALIGN is applied after the base class has read the style, so left or right replaces the
  // style's float.
  if (attributes) {
    const TAttribute* align = attributes->Find(atALIGN);
    if (align) {
      std::string a = LowerCase(align->Value);
      if (a == "left") FloatKind = ALeft;
      else if (a == "right") FloatKind = ARight;
      else if (a == "center") Justify = AMiddle;
    }
    const TAttribute* image = attributes->Find(atBACKGROUND);
    // The base class has already made the picture if the style named one, and that one wins over
    // BACKGROUND.
    if (!Background && image && !image->Value.empty() && document)
      Background = std::make_unique<TBackgroundImage>(document, image->Value, BackgroundPosition{});
  }
  // A CSS width wins over WIDTH. The table carries it: a percentage as the
  // table's share of the room (the block's own width then follows the
  // table), pixels as the box's outer width, so that the table inside is
  // that width less the block's padding and border.
  TPropValue& cssWidth = BoxValues[WidthIdx];
  if (table) {
    TMarginArray m{};
    int autoCount = 0;
    // With a room of 1000 a percentage comes out in tenths: "45%" gives 450, which the division
    // below turns into 45. Pixel values pass through unchanged.
    ResolveBoxMetrics(BoxValues, 1000, 0, EmPixels, ExPixels, autoCount, m);
    int sides = std::max(0, m[PaddingLeftIdx]) + std::max(0, m[PaddingRightIdx]);
    // Border widths count only when a border is drawn at all.
    if (BorderStyle != bssNone) sides += std::max(0, m[BorderLeftWidthIdx]) + std::max(0, m[BorderRightWidthIdx]);
    const int w = m[WidthIdx];
    const bool css = (cssWidth.IsText() || cssWidth.IsInt()) && w > 0 && w != AutoLength && w != NotSet;
    if (css && cssWidth.IsText() && cssWidth.Text().find('%') != std::string::npos) {
      table->WidthIsPercent = true;
      // The limit of 1000 holds the share at 100 percent.
      table->SpecWidth = std::min(1000, w) / 10;
      cssWidth = TPropValue();
    } else if (css || (table->SpecWidth > 0 && !table->WidthIsPercent && sides > 0)) {
      // Pixels, of CSS or of WIDTH, are the box's outer width: the block's
      // own padding and border come off the table inside.
      const int inner = std::clamp((css ? w : table->SpecWidth) - sides, 0, MaxPixels);
      // For a width of 300 with 10 pixels of padding and 1 of border on each side, sides is 22 and
      // the table gets 278. Without CSS this branch is taken only when there is something to
      // subtract.
      table->WidthIsPercent = false;
      table->SpecWidth = inner;
      // The block's content width is set to the same number as the table's, so that the two agree.
      cssWidth = TPropValue::OfInt(inner);
    }
    // A CSS height in pixels wins over HEIGHT; the rows grow to fill it.
    const TPropValue& cssHeight = BoxValues[HeightIdx];
    if (cssHeight.IsText() && cssHeight.Text().find('%') == std::string::npos && m[HeightIdx] > 0 &&
        m[HeightIdx] != AutoLength && m[HeightIdx] != NotSet)
      table->SpecHeight = std::min(m[HeightIdx], MaxPixels);
  }
  // The base class did this for a float from the style; ALIGN may have made the block a float
  // since then.
  if ((FloatKind == ALeft || FloatKind == ARight) && StackLevel == 0) StackLevel = 1;
  // Once floated by its ALIGN, since a floated table collapses nothing.
  CollapseMargins();
}

TTableAndCaptionBlock::TTableAndCaptionBlock(TSectionList* document, TProperties* props, TCellBasic* owner,
                                             TTableBlock* tableBlock)
    : TBlock(document, props, owner, nullptr, false), TableBlock(tableBlock) {
  // The wrapper was given no attributes, so it does not claim the table's ID, and an ALIGN=center
  // reaches it only through the table block.
  if (tableBlock) Justify = tableBlock->Justify;
  // ALIGN floats the table with its caption, as it would the table alone.
  if (tableBlock && FloatKind == ANone) FloatKind = tableBlock->FloatKind;
  if ((FloatKind == ALeft || FloatKind == ARight) && StackLevel == 0) StackLevel = 1;
  // The table block inside paints the table's picture.
  Background.reset();
  // A percentage width is the table's, of the wrapper's room: the wrapper
  // taking it as well would apply it twice.
  if (TPropValue& w = BoxValues[WidthIdx]; w.IsText() && w.Text().find('%') != std::string::npos) w = TPropValue();
}

void TTableAndCaptionBlock::SetCaption(TBlock* caption) {
  CaptionBlock = caption;
  // The wrapper took over the float in its constructor. Left on the table as well, it would float
  // the table again inside the wrapper, away from its caption.
  if (TableBlock) TableBlock->FloatKind = ANone;
  // The wrapper shares the table's style but keeps only its margins: the
  // padding, border and colour are the table's.
  for (int idx : {PaddingLeftIdx, PaddingRightIdx, PaddingTopIdx, PaddingBottomIdx, BorderLeftWidthIdx,
                  BorderRightWidthIdx, BorderTopWidthIdx, BorderBottomWidthIdx})
    BoxValues[static_cast<size_t>(idx)] = TPropValue::OfInt(0);
  BorderStyle = bssNone;
  BackgroundColor = clNone;
}

// ---- Selection buffers ----------------------------------------------------------------------------

void SelTextCount::Append(const wchar_t* chars, int count) {
  // Placeholders for controls, images and line breaks are not text. SelTextBuf skips the same
  // three codes, so a count made here matches what a copy will hold.
  for (int i = 0; i < count; ++i)
    if (chars[i] != 2 && chars[i] != 4 && chars[i] != 8) ++CharCount;
}

void SelTextBuf::Append(const wchar_t* chars, int count) {
  for (int i = 0; i < count; ++i) {
    wchar_t c = chars[i];
    if (c == 2 || c == 4 || c == 8) continue;
    // One place is kept for the closing zero, so a buffer of 10 takes 9 characters; the rest is
    // dropped without notice.
    if (CharCount >= DestSize - 1) return;
    Dest[CharCount++] = c;
  }
}

// Closes the text with a zero and returns the length including it: 9 characters give 10. A buffer
// of size 0 is not written to.
int SelTextBuf::Finish() {
  if (DestSize > 0) Dest[std::min(CharCount, DestSize - 1)] = 0;
  return CharCount + 1;
}

void AppendLine(SelTextCount& buffer, const wchar_t* chars, int count) {
  buffer.Append(chars, count);
  // The line end goes through Append like other text, so it adds two to the count.
  buffer.Append(L"\r\n", 2);
}

// ---- The root --------------------------------------------------------------------------------------

TSectionList::TSectionList() : TCellBasic(this, nullptr), IDNameList(this) {
  // The style sheet gets the address of the flag and not its value, so a later SetFonts is seen
  // there without another call.
  StyleSheet.HoverHighlightTarget = &HoverHighlight;
}

// Clearing here makes the parts go in the order Clear sets, not in the order of the members.
TSectionList::~TSectionList() { Clear(); }

// Returns the document to empty for another page; fonts, colours and margins from SetFonts stay.
// The lists of plain pointers are emptied first, so none of them is left pointing at freed
// sections.
void TSectionList::Clear() {
  ClearPictures();
  IDNameList.Clear();
  PositionList.clear();
  InlineList.clear();
  BackgroundName.clear();
  BackgroundFetched = false;
  SelStart = SelEnd = 0;
  Maps.Clear();
  LinkRuns.clear();
  LinkUnderMouse = nullptr;
  Panels.clear();
  FormControls.clear();
  PendingTabOrders.clear();
  TabSequence.clear();
  WindowedControls.clear();
  FocusNeighbours[0] = FocusNeighbours[1] = nullptr;
  Sections.Clear();
  // Controls point to their form through MyForm, so the forms go only after the sections that own
  // the controls.
  FormList.Clear();
  TextSectionCount = 0;
}

void TSectionList::SetFonts(const std::string& name, const std::string& preName, double size, TColor color,
                            TColor linkColor, TColor visitedColor, TColor hoverColor, TColor background,
                            bool hoverHighlight, bool linkUnderline, uint8_t charSet, int marginHeight,
                            int marginWidth) {
  StyleSheet.BuildDefaultSheet(name, preName, size, color, linkColor, visitedColor, hoverColor, linkUnderline, charSet,
                               marginHeight, marginWidth);
  // FONT SIZE steps are fractions of the default size.
  SetFontSizes(size);
  DefMarginHeight = marginHeight;
  DefMarginWidth = marginWidth;
  PreformattedFont = preName.substr(0, 33);
  LinkColor = linkColor;
  VisitedLinkColor = visitedColor;
  HoverLinkColor = hoverColor;
  HoverHighlight = hoverHighlight;
  SetBackground(background);
}

void TSectionList::SetBackgroundImage(const std::string& name, const BackgroundPosition& placement) {
  BackgroundName = name;
  // The new name has not been fetched yet, whatever was true of the old one.
  BackgroundFetched = false;
  BackgroundPos = placement;
}

// Called twice for an inline element, at its start and at its end. The first call adds a record
// that runs to 999999, and the second replaces that end with the real position; props must not be
// null.
void TSectionList::RecordInlineBox(int sourcePos, TProperties* props, bool start) {
  if (start) {
    TInlineRec rec{sourcePos, 999999, props->Serial, {}};
    TBoxValues v;
    GetBoxValues(*props, v);
    int autoCount = 0;
    // Percentages are resolved against a fixed 200 and not the real width, so a 10% margin counts
    // as 20 pixels.
    ResolveBoxMetrics(v, 200, 200, props->EmPixels, props->ExPixels, autoCount, rec.Metrics);
    InlineList.push_back(rec);
    return;
  }
  // Searching from the back finds the record opened last with this serial. An end without a start
  // changes nothing.
  for (auto it = InlineList.rbegin(); it != InlineList.rend(); ++it)
    if (it->Serial == props->Serial) {
      it->EndSource = sourcePos;
      return;
    }
}

// Only the pointers are dropped; the controls and panels still belong to their sections.
void TSectionList::ForgetControls() {
  Panels.clear();
  FormControls.clear();
  TabSequence.clear();
  WindowedControls.clear();
  FocusNeighbours[0] = FocusNeighbours[1] = nullptr;
}

// What an earlier paint marked as shown may not be in view at the new position, so the marks are
// cleared. The forms are walked as well as FormControls, because ForgetControls empties the second
// but not the first.
void TSectionList::MoveView(int y) {
  ViewTop = y;
  ViewMoved = true;
  for (const auto& form : FormList)
    for (TFormControlObj* control : form->Controls) control->ShownByPaint = false;
  for (TFormControlObj* control : FormControls) control->ShownByPaint = false;
  for (TPanelObj* panel : Panels) panel->ShownByPaint = false;
}

// Gives one list per form, in the order of FormList, or null when there are no forms. A form
// without named controls still adds an empty list, so the index of a list matches that of its
// form.
std::unique_ptr<std::vector<std::vector<std::string>>> TSectionList::CollectFormValues() const {
  if (FormList.Count() == 0) return nullptr;
  auto values = std::make_unique<std::vector<std::vector<std::string>>>();
  for (const auto& form : FormList) {
    std::vector<std::string>& list = values->emplace_back();
    for (const TFormControlObj* control : form->Controls) {
      if (control->Name.empty()) continue;
      // Lines take the place of Value when there are any. They are joined without a final line
      // end: "a" and "b" under the name n give "n=a", a line end and "b".
      if (!control->Lines.empty()) {
        std::string text;
        for (size_t i = 0; i < control->Lines.size(); ++i) text += (i ? "\r\n" : "") + control->Lines[i];
        list.push_back(control->Name + "=" + text);
      } else {
        list.push_back(control->Name + "=" + control->Value);
      }
    }
  }
  return values;
}

// Finds the last object that starts at or above y, which needs PositionList to be in order of
// rising tops. With tops 0, 40 and 90, a y of 50 gives index 1 and objectY 40. Above the first
// object the result is null and both outputs stay untouched.
TIDObject* TSectionList::FindPositionByY(int y, int& objectY, int& index) const {
  for (int i = static_cast<int>(PositionList.size()) - 1; i >= 0; --i) {
    int top = PositionList[static_cast<size_t>(i)]->GetTopY();
    if (top <= y) {
      objectY = top;
      index = i;
      return PositionList[static_cast<size_t>(i)];
    }
  }
  return nullptr;
}

std::string TSectionList::Dump() const {
  std::string out;
  DumpSections(out, 0);
  return out;
}

// The last arguments are: no hover highlight, underlined links, character set 1, and margins of 5
// pixels in height and 10 in width.
void SetDefaultFonts(TSectionList& document, double defFontSize) {
  document.SetFonts("Times New Roman", "Courier New", defFontSize, clBlack, RGBColor(0, 0, 255),
                    RGBColor(128, 0, 128), RGBColor(0, 0, 255), clWhite, false, true, 1, 5, 10);
}
