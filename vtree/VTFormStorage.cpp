// What a tree keeps in a form description besides its published
// properties (the background picture and the header's font among them,
// stored as the layer stores any picture and font): the header's columns
// (each with its caption and hint as wide strings), the string tree's
// default text, and the option sets older versions stored under names of
// their own, converted when read.
#include <string>
#include <vector>

#include "platform/gui/Filer.h"
#include "platform/gui/Picture.h"
#include "platform/gui/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "vtree/BaseVTree.h"
#include "vtree/VTHeader.h"
#include "vtree/VTOptions.h"
#include "vtree/VTStringTree.h"

namespace {

// These tables give names without values, so a name's place in its list is all that can tie it to
// its enumerator. Keep each list in the order of the enumeration it serves: two names swapped here
// would make forms load with the wrong settings and no error.
const TEnumInfo BiDiModeInfo{"TBiDiMode",
                             {"bdLeftToRight", "bdRightToLeft", "bdRightToLeftNoAlign", "bdRightToLeftReadingOnly"}};
const TEnumInfo ColumnLayoutInfo{"TVTHeaderColumnLayout", {"blGlyphLeft", "blGlyphRight", "blGlyphTop", "blGlyphBottom"}};
const TEnumInfo ColumnStyleInfo{"TVTreeColumnStyle", {"vsText", "vsOwnerDraw"}};
// This table describes a set: the co constants are masks, combined with | and tested with &, so a
// place in the list has to answer to a bit and not to a plain value. The tables passed to SetOf
// further down follow the same rule.
const TEnumInfo ColumnOptionInfo{"TVTColumnOption",
                                 {"coAllowClick", "coDraggable", "coEnabled", "coParentBidiMode", "coParentColor",
                                  "coResizable", "coShowDropMark", "coVisible", "coAutoSpring"}};

const TEnumInfo PaintOptionInfo{"TVTPaintOption",
                                {"toHideFocusRect", "toHideSelection", "toHotTrack", "toPopupMode", "toShowBackground",
                                 "toShowButtons", "toShowDropmark", "toShowHorzGridLines", "toShowRoot",
                                 "toShowTreeLines", "toShowVertGridLines", "toThemeAware", "toUseBlendedImages",
                                 "toGhostedIfUnfocused", "toFullVertGridLines", "toAlwaysHideSelection",
                                 "toUseBlendedSelection"}};
const TEnumInfo AnimationOptionInfo{"TVTAnimationOption", {"toAnimatedToggle"}};
const TEnumInfo AutoOptionInfo{"TVTAutoOption",
                               {"toAutoDropExpand", "toAutoExpand", "toAutoScroll", "toAutoScrollOnExpand", "toAutoSort",
                                "toAutoSpanColumns", "toAutoTristateTracking", "toAutoHideButtons",
                                "toAutoDeleteMovedNodes", "toDisableAutoscrollOnFocus", "toAutoChangeScale",
                                "toAutoFreeOnCollapse"}};
const TEnumInfo SelectionOptionInfo{"TVTSelectionOption",
                                    {"toDisableDrawSelection", "toExtendedFocus", "toFullRowSelect",
                                     "toLevelSelectConstraint", "toMiddleClickSelect", "toMultiSelect",
                                     "toRightClickSelect", "toSiblingSelectConstraint", "toCenterScrollIntoView",
                                     "toSimpleDrawSelection"}};
const TEnumInfo MiscOptionInfo{"TVTMiscOption",
                               {"toAcceptOLEDrop", "toCheckSupport", "toEditable", "toFullRepaintOnResize",
                                "toGridExtensions", "toInitOnSave", "toReportMode", "toToggleOnDblClick",
                                "toWheelPanning", "toReadOnly", "toVariableNodeHeight", "toFullRowDrag"}};
const TEnumInfo StringOptionInfo{"TVTStringOption", {"toSaveCaptions", "toShowStaticText", "toAutoAcceptEditChange"}};

const TEnumInfo ButtonFillModeInfo{"TVTButtonFillMode", {"fmTreeColor", "fmWindowColor", "fmShaded", "fmTransparent"}};
const TEnumInfo ButtonStyleInfo{"TVTButtonStyle", {"bsRectangle", "bsTriangle"}};
const TEnumInfo CheckImageKindInfo{"TCheckImageKind",
                                   {"ckLightCheck", "ckDarkCheck", "ckLightTick", "ckDarkTick", "ckFlat", "ckXP",
                                    "ckCustom", "ckSystem", "ckSystemFlat"}};
const TEnumInfo NodeAttachModeInfo{"TVTNodeAttachMode",
                                   {"amNoWhere", "amInsertBefore", "amInsertAfter", "amAddChildFirst", "amAddChildLast"}};
const TEnumInfo DragImageKindInfo{"TVTDragImageKind", {"diComplete", "diMainColumnOnly", "diNoImage"}};
// Registered through SetOf for DragOperations, so these names stand for mask bits as well,
// although the type reads like a plain enumeration.
const TEnumInfo DragOperationInfo{"TDragOperation", {"doCopy", "doMove", "doLink"}};
const TEnumInfo DragTypeInfo{"TVTDragType", {"dtOLE", "dtVCL"}};
const TEnumInfo DrawSelectionModeInfo{"TVTDrawSelectionMode", {"smDottedRectangle", "smBlendedRectangle"}};
const TEnumInfo HintAnimationInfo{"THintAnimationType", {"hatNone", "hatFade", "hatSlide", "hatSystemDefault"}};
const TEnumInfo HintModeInfo{"TVTHintMode", {"hmDefault", "hmHint", "hmHintAndDefault", "hmTooltip"}};
const TEnumInfo IncrementalSearchInfo{"TVTIncrementalSearch", {"isAll", "isNone", "isInitializedOnly", "isVisibleOnly"}};
const TEnumInfo SearchDirectionInfo{"TVTSearchDirection", {"sdForward", "sdBackward"}};
const TEnumInfo SearchStartInfo{"TVTSearchStart", {"ssAlwaysStartOver", "ssLastHit", "ssFocusedNode"}};
const TEnumInfo LineModeInfo{"TVTLineMode", {"lmNormal", "lmBands"}};
const TEnumInfo LineStyleInfo{"TVTLineStyle", {"lsCustomStyle", "lsDotted", "lsSolid"}};
const TEnumInfo NodeAlignmentInfo{"TVTNodeAlignment", {"naFromBottom", "naFromTop", "naProportional"}};

const TEnumInfo HeaderOptionInfo{"TVTHeaderOption",
                                 {"hoAutoResize", "hoColumnResize", "hoDblClickResize", "hoDrag", "hoHotTrack",
                                  "hoOwnerDraw", "hoRestrictDrag", "hoShowHint", "hoShowImages", "hoShowSortGlyphs",
                                  "hoVisible", "hoAutoSpring"}};
const TEnumInfo HeaderStyleInfo{"TVTHeaderStyle", {"hsThickButtons", "hsFlatButtons", "hsPlates", "hsXPStyle"}};
const TEnumInfo SortDirectionInfo{"TSortDirection", {"sdAscending", "sdDescending"}};
const TEnumInfo ScrollBarStyleInfo{"TScrollBarStyle", {"sbmRegular", "sbmFlat", "sbm3D"}};

// An option of the single set older versions stored as "Options", and where
// it lives now.
enum TOldOptionSet { osMisc, osAnimation, osAuto, osSelection, osPaint };
// Set is used as an index into the five masks that ReadOldOptions gathers, and Bit is the mask
// added there. Another TOldOptionSet enumerator needs that array enlarged too, or the conversion
// would write past its end.
struct TOldVTOption {
  const char* Name;
  TOldOptionSet Set;
  uint32_t Bit;
};

// The order of rows doesn't matter, as ReadOldOptions searches by name. A stored name with no row
// is ignored. Options that have no old name, such as toThemeAware or toAutoScrollOnExpand, get no
// bit from a conversion and so are passed on as off.
const TOldVTOption OldVTOptions[] = {
    {"voAcceptOLEDrop", osMisc, toAcceptOLEDrop},
    {"voAnimatedToggle", osAnimation, toAnimatedToggle},
    {"voAutoDropExpand", osAuto, toAutoDropExpand},
    {"voAutoExpand", osAuto, toAutoExpand},
    {"voAutoScroll", osAuto, toAutoScroll},
    {"voAutoSort", osAuto, toAutoSort},
    {"voAutoSpanColumns", osAuto, toAutoSpanColumns},
    {"voAutoTristateTracking", osAuto, toAutoTristateTracking},
    {"voCheckSupport", osMisc, toCheckSupport},
    {"voDisableDrawSelection", osSelection, toDisableDrawSelection},
    {"voEditable", osMisc, toEditable},
    {"voExtendedFocus", osSelection, toExtendedFocus},
    {"voFullRowSelect", osSelection, toFullRowSelect},
    {"voGridExtensions", osMisc, toGridExtensions},
    {"voHideFocusRect", osPaint, toHideFocusRect},
    {"voHideSelection", osPaint, toHideSelection},
    {"voHotTrack", osPaint, toHotTrack},
    {"voInitOnSave", osMisc, toInitOnSave},
    {"voLevelSelectConstraint", osSelection, toLevelSelectConstraint},
    {"voMiddleClickSelect", osSelection, toMiddleClickSelect},
    {"voMultiSelect", osSelection, toMultiSelect},
    {"voPopupMode", osPaint, toPopupMode},
    {"voRightClickSelect", osSelection, toRightClickSelect},
    {"voShowBackground", osPaint, toShowBackground},
    {"voShowButtons", osPaint, toShowButtons},
    {"voShowDropmark", osPaint, toShowDropmark},
    {"voShowHorzGridLines", osPaint, toShowHorzGridLines},
    {"voShowRoot", osPaint, toShowRoot},
    {"voShowTreeLines", osPaint, toShowTreeLines},
    {"voShowVertGridLines", osPaint, toShowVertGridLines},
    {"voSiblingSelectConstraint", osSelection, toSiblingSelectConstraint},
    {"voToggleOnDblClick", osMisc, toToggleOnDblClick},
};

// Captions and hints are stored as wide strings; older forms may hold them
// as ANSI strings, which the reader converts.
TFiler::TReaderProc ReadWide(std::wstring& target) {
  // The lambda stays bound to the string handed in, not to a copy, so that string must live as
  // long as the filer may call the procedure. It assigns directly, without a setter; where a
  // change has to have further effects, read through the setter instead, as "WideText" does.
  return [&target](TReader& reader) { target = reader.ReadWideString(); };
}

// The text is fetched when the procedure runs, not when it is made. Pass a member or another
// lasting string: a temporary would be gone by the time the filer writes.
TFiler::TWriterProc WriteWide(const std::wstring& source) {
  return [&source](TWriter& writer) { writer.WriteWideString(source); };
}

} // namespace

// ---- Columns --------------------------------------------------------------------

LEXARO_CLASS_IMPL(TVTreeColumn, TCollectionItem) {
  // By the usual rule of form streaming, a value equal to its Default is left out of the
  // description, and on loading the property keeps what the constructor gave it. Changing a
  // default here or in the constructor alone therefore changes how existing forms load.
  props.Enum("Alignment", TAlignmentInfo, &TVTreeColumn::Alignment, &TVTreeColumn::SetAlignment).Default(taLeftJustify);
  // While coParentBidiMode is on, the column's own direction is not written, whatever it is. With
  // the option off, it is written if it differs from bdLeftToRight.
  props.Enum("BiDiMode", BiDiModeInfo, &TVTreeColumn::BiDiMode, &TVTreeColumn::SetBiDiMode)
      .Default(bdLeftToRight)
      .Stored([](const TVTreeColumn& c) { return !(c.Options() & coParentBidiMode); });
  // The same rule as for BiDiMode, with coParentColor deciding: a column that takes its parent's
  // colour leaves its own out of the form.
  props.Integer("Color", &TVTreeColumn::Color, &TVTreeColumn::SetColor)
      .Default(clWindow)
      .Stored([](const TVTreeColumn& c) { return !(c.Options() & coParentColor); });
  // Caption and hint are stored as "WideText" and "WideHint" (below).
  props.WideString("Hint", &TVTreeColumn::Hint, &TVTreeColumn::Hint).Stored([](const TVTreeColumn&) { return false; });
  props.Integer("ImageIndex", &TVTreeColumn::ImageIndex, &TVTreeColumn::SetImageIndex).Default(-1);
  props.Enum("Layout", ColumnLayoutInfo, &TVTreeColumn::Layout, &TVTreeColumn::SetLayout).Default(blGlyphLeft);
  props.Integer("Margin", &TVTreeColumn::Margin, &TVTreeColumn::SetMargin).Default(4);
  props.Integer("MaxWidth", &TVTreeColumn::MaxWidth, &TVTreeColumn::SetMaxWidth).Default(10000);
  props.Integer("MinWidth", &TVTreeColumn::MinWidth, &TVTreeColumn::SetMinWidth).Default(10);
  props.SetOf("Options", ColumnOptionInfo, &TVTreeColumn::Options, &TVTreeColumn::SetOptions)
      .Default(DefaultColumnOptions);
  props.Integer("Position", &TVTreeColumn::Position, &TVTreeColumn::SetPosition);
  props.Integer("Spacing", &TVTreeColumn::Spacing, &TVTreeColumn::SetSpacing).Default(4);
  props.Enum("Style", ColumnStyleInfo, &TVTreeColumn::Style, &TVTreeColumn::SetStyle).Default(vsText);
  props.Integer("Tag", &TVTreeColumn::Tag, &TVTreeColumn::Tag).Default(0);
  // Stored governs writing alone. The property stays registered with its setter, so a form that
  // holds the caption under the plain name "Text" can still be read, while saving uses "WideText".
  props.WideString("Text", &TVTreeColumn::Text, &TVTreeColumn::SetText).Stored([](const TVTreeColumn&) {
    return false;
  });
  props.Integer("Width", &TVTreeColumn::Width, &TVTreeColumn::SetWidth).Default(50);
}

// One routine serves loading and saving: each entry pairs a name with a reader and a writer, and
// the last argument says whether there is anything to write. An empty caption or hint is not
// written, so loading such a column leaves that string untouched.
void TVTreeColumn::DefineStoredProperties(TFiler& filer) {
  TCollectionItem::DefineStoredProperties(filer);
  filer.DefineProperty("WideText", [this](TReader& reader) { SetText(reader.ReadWideString()); }, WriteWide(FText),
                       !FText.empty());
  // The hint goes straight into the field, as it has no setter; the caption above goes through
  // SetText.
  filer.DefineProperty("WideHint", ReadWide(Hint), WriteWide(Hint), !Hint.empty());
}

// hfLoading is on for as long as the stored columns are being read, which lets code called
// meanwhile tell loading from an ordinary change. It is cleared at the end and not restored, so it
// is off afterwards even if it was on before the call.
void TVTHeader::ReadColumnsProperty(TReader& reader) {
  HeaderFlags |= hfLoading;
  try {
    // The present columns go first, so the header ends up with just the stored ones, even when the
    // description holds none. If reading then fails, the old columns are already gone.
    FColumns->RemoveAllColumns();
    reader.ReadCollection(*FColumns);
  } catch (...) {
    // Without this a damaged description would leave the header marked as loading for good. The
    // exception goes on to the caller once the flag is off.
    HeaderFlags &= THeaderFlags(~hfLoading);
    throw;
  }
  HeaderFlags &= THeaderFlags(~hfLoading);
}

// Whether columns are written at all is not decided here but by MayWriteColumns, which the tree
// asks when it defines "Columns".
void TVTHeader::WriteColumnsProperty(TWriter& writer) const { writer.WriteCollection(*FColumns); }

LEXARO_CLASS_IMPL(TVTHeader, TPersistent) {
  using H = TVTHeader;
  props.Integer("AutoSizeIndex", &H::AutoSizeIndex, &H::SetAutoSizeIndex);
  props.Integer("Background", &H::Background, &H::SetBackground).Default(clBtnFace);
  // Written even when taken from the tree: reading it clears ParentFont, and
  // the ParentFont stored after it sets the tree's font back.
  props.Object("Font", &H::Font, [](H& h, TFont* font) {
    // SetFont takes a reference, so a null font must be stopped here; the header then keeps the
    // font it has.
    if (font)
      h.SetFont(*font);
  });
  props.Integer("Height", &H::Height, &H::SetHeight).Default(17);
  props.Integer("MainColumn", &H::MainColumn, &H::SetMainColumn).Default(0);
  // The stored default differs from the constructor's: a header made in
  // code has no sort glyphs until asked.
  props.SetOf("Options", HeaderOptionInfo, &H::Options, &H::SetOptions)
      .Default(hoColumnResize | hoDrag | hoShowSortGlyphs);
  // Must stay registered after Font. For a header that follows the tree, loading sets Font, which
  // turns ParentFont off, and the stored value of 1 then turns it on again. In the reverse order
  // the header would end with a font of its own.
  props.Boolean("ParentFont", &H::ParentFont, &H::SetParentFont).Default(0);
  props.Integer("SortColumn", &H::SortColumn, &H::SetSortColumn).Default(-1);
  props.Enum("SortDirection", SortDirectionInfo, &H::SortDirection, &H::SetSortDirection).Default(sdAscending);
  props.Enum("Style", HeaderStyleInfo, &H::Style, &H::SetStyle).Default(hsThickButtons);
}

// ---- Colours and scroll bars ----------------------------------------------------

LEXARO_CLASS_IMPL(TVTColors, TPersistent) {
  // names[i] belongs to colour slot i, so this list must follow TVTColorIndex: names[4],
  // "GridLineColor", reads and writes slot 4. Two names exchanged would silently exchange two
  // colours in forms already saved.
  static const char* const names[15] = {"DisabledColor",
                                        "DropMarkColor",
                                        "DropTargetColor",
                                        "FocusedSelectionColor",
                                        "GridLineColor",
                                        "TreeLineColor",
                                        "UnfocusedSelectionColor",
                                        "BorderColor",
                                        "HotColor",
                                        "FocusedSelectionBorderColor",
                                        "UnfocusedSelectionBorderColor",
                                        "DropTargetBorderColor",
                                        "SelectionRectangleBlendColor",
                                        "SelectionRectangleBorderColor",
                                        "HeaderHotColor"};
  // The defaults are those a fresh set of colours has.
  const TVTColorSlots defaults;
  // The bound repeats the array's size. A new colour needs both raised together: a larger array
  // alone would leave its last name unregistered, and a larger bound alone would read past the
  // end.
  for (int i = 0; i < 15; ++i) {
    // A fresh variable in each pass, captured by value below, gives each pair of accessors its own
    // slot. Capturing i by reference would leave them referring to a counter that no longer
    // exists.
    auto index = TVTColorIndex(i);
    props.Integer(
             names[i], [index](const TVTColors& c) { return c.Slot(index); },
             [index](TVTColors& c, TColor value) { c.SetSlot(index, value); })
        .Default(defaults.Slot(index));
  }
}

namespace {
// A line-scroll step: 1 to 10000 pixels; another value in a description is
// damage, refused before it is stored.
auto ScrollIncrementSetter(int TScrollBarOptions::*field) {
  // The pointer to member picks which increment the returned setter fills, so both directions
  // share one range check.
  return [field](TScrollBarOptions& o, int value) {
    // Both ends are allowed: 1 and 10000 pass, while 0 and 10001 throw. The throw comes before the
    // assignment, so the increment keeps its former value.
    if (value < 1 || value > 10000)
      throw EPropertyConvertError("Value %d is out of range for a scroll increment", {value});
    o.*field = value;
  };
}
} // namespace

LEXARO_CLASS_IMPL(TScrollBarOptions, TPersistent) {
  using S = TScrollBarOptions;
  props.Boolean("AlwaysVisible", &S::AlwaysVisible, &S::SetAlwaysVisible).Default(0);
  // Reading uses the field itself, and only the setter made here checks the range. Code that
  // assigns the field directly gets no such check.
  props.Integer("HorizontalIncrement", &S::HorizontalIncrement, ScrollIncrementSetter(&S::HorizontalIncrement))
      .Default(20);
  props.Enum("ScrollBars", TScrollStyleInfo, &S::ScrollBars, &S::SetScrollBars).Default(ssBoth);
  props.Enum("ScrollBarStyle", ScrollBarStyleInfo, &S::ScrollBarStyle, &S::SetScrollBarStyle).Default(sbmRegular);
  props.Integer("VerticalIncrement", &S::VerticalIncrement, ScrollIncrementSetter(&S::VerticalIncrement)).Default(20);
}

// ---- The tree ------------------------------------------------------------------

LEXARO_CLASS_IMPL(TCustomVTreeOptions, TPersistent) {
  using O = TCustomVTreeOptions;
  props.SetOf("AnimationOptions", AnimationOptionInfo, &O::AnimationOptions, &O::SetAnimationOptions).Default(0);
  // A set is stored whole, not as its difference from the default. With just these four options
  // nothing is written; with toAutoSort added, five names are. Loading replaces the set, so an
  // option missing from a stored list is off even if it is on by default.
  props.SetOf("AutoOptions", AutoOptionInfo, &O::AutoOptions, &O::SetAutoOptions)
      .Default(toAutoDropExpand | toAutoScrollOnExpand | toAutoTristateTracking | toAutoDeleteMovedNodes);
  props.SetOf("MiscOptions", MiscOptionInfo, &O::MiscOptions, &O::SetMiscOptions)
      .Default(toAcceptOLEDrop | toFullRepaintOnResize | toInitOnSave | toToggleOnDblClick | toWheelPanning);
  props.SetOf("PaintOptions", PaintOptionInfo, &O::PaintOptions, &O::SetPaintOptions)
      .Default(toShowButtons | toShowDropmark | toShowRoot | toShowTreeLines | toThemeAware | toUseBlendedImages);
  props.SetOf("SelectionOptions", SelectionOptionInfo, &O::SelectionOptions, &O::SetSelectionOptions).Default(0);
}

// Adds to the sets inherited from TCustomVTreeOptions. This "StringOptions" lies inside the tree's
// TreeOptions; the entry of the same name that TCustomVStringTree defines on the tree itself is
// the old form, which is read and converted but not written.
LEXARO_CLASS_IMPL(TCustomStringTreeOptions, TCustomVTreeOptions) {
  props.SetOf("StringOptions", StringOptionInfo, &TCustomStringTreeOptions::StringOptions,
              &TCustomStringTreeOptions::SetStringOptions)
      .Default(toSaveCaptions | toAutoAcceptEditChange);
}

LEXARO_CLASS_IMPL(TBaseVTree, TCustomControl) {
  using T = TBaseVTree;
  props.Enum("Alignment", TAlignmentInfo, &T::Alignment, &T::SetAlignment).Default(taLeftJustify);
  props.Integer("AnimationDuration", &T::AnimationDuration, &T::SetAnimationDuration).Default(200);
  props.Integer("AutoExpandDelay", &T::AutoExpandDelay, &T::SetAutoExpandDelay).Default(1000);
  props.Integer("AutoScrollDelay", &T::AutoScrollDelay, &T::SetAutoScrollDelay).Default(1000);
  props.Integer("AutoScrollInterval", &T::AutoScrollInterval, &T::SetAutoScrollInterval).Default(1);
  props.Object("Background", &T::Background, [](T& t, TPicture* picture) {
    if (picture)
      t.SetBackground(*picture);
  });
  // Both offsets share one setter, whose first argument picks the axis: 0 for X and 1 for Y.
  props.Integer("BackgroundOffsetX", &T::BackgroundOffsetX, [](T& t, int v) { t.SetBackgroundOffset(0, v); })
      .Default(0);
  props.Integer("BackgroundOffsetY", &T::BackgroundOffsetY, [](T& t, int v) { t.SetBackgroundOffset(1, v); })
      .Default(0);
  props.Enum("BorderStyle", TBorderStyleInfo, &T::BorderStyle, &T::SetBorderStyle).Default(bsSingle);
  props.Enum("ButtonFillMode", ButtonFillModeInfo, &T::ButtonFillMode, &T::SetButtonFillMode).Default(fmTreeColor);
  props.Enum("ButtonStyle", ButtonStyleInfo, &T::ButtonStyle, &T::SetButtonStyle).Default(bsRectangle);
  // Colors() gives a const reference, but an object property needs a pointer through which the
  // reader can change the tree's own colours in place, hence the cast. The setter passes on the
  // contents of the given object and ignores null.
  props.Object("Colors", [](const T& t) { return const_cast<TVTColors*>(&t.Colors()); },
               [](T& t, TVTColors* colors) {
                 if (colors)
                   t.SetColors(*colors);
               });
  props.Integer("ChangeDelay", &T::ChangeDelay, &T::SetChangeDelay).Default(0);
  props.Enum("CheckImageKind", CheckImageKindInfo, &T::CheckImageKind, &T::SetCheckImageKind).Default(ckLightCheck);
  props.Integer("DefaultNodeHeight", &T::DefaultNodeHeight, &T::SetDefaultNodeHeight).Default(18);
  props.Enum("DefaultPasteMode", NodeAttachModeInfo, &T::DefaultPasteMode, &T::SetDefaultPasteMode)
      .Default(amAddChildLast);
  props.Integer("DragHeight", &T::DragHeight, &T::SetDragHeight).Default(350);
  props.Enum("DragImageKind", DragImageKindInfo, &T::DragImageKind, &T::SetDragImageKind).Default(diComplete);
  props.SetOf("DragOperations", DragOperationInfo, &T::DragOperations, &T::SetDragOperations).Default(doCopy | doMove);
  props.Enum("DragType", DragTypeInfo, &T::DragType, &T::SetDragType).Default(dtOLE);
  props.Integer("DragWidth", &T::DragWidth, &T::SetDragWidth).Default(200);
  props.Enum("DrawSelectionMode", DrawSelectionModeInfo, &T::DrawSelectionMode, &T::SetDrawSelectionMode)
      .Default(T::smDottedRectangle);
  props.Integer("EditDelay", &T::EditDelay, &T::SetEditDelay).Default(1000);
  // Assigning copies into the header the tree already has; the pointer itself is not replaced, so
  // references to the tree's header stay good. Null is ignored.
  props.Object("Header", &T::Header, [](T& t, TVTHeader* header) {
    if (header)
      t.Header()->Assign(*header);
  });
  props.Enum("HintAnimation", HintAnimationInfo, &T::HintAnimation, &T::SetHintAnimation).Default(hatSystemDefault);
  props.Enum("HintMode", HintModeInfo, &T::HintMode, &T::SetHintMode).Default(hmDefault);
  props.Integer("HotCursor", &T::HotCursor, &T::SetHotCursor).Default(0);
  props.Enum("IncrementalSearch", IncrementalSearchInfo, &T::IncrementalSearch, &T::SetIncrementalSearch)
      .Default(isNone);
  props.Enum("IncrementalSearchDirection", SearchDirectionInfo, &T::IncrementalSearchDirection,
             &T::SetIncrementalSearchDirection)
      .Default(sdForward);
  props.Enum("IncrementalSearchStart", SearchStartInfo, &T::IncrementalSearchStart, &T::SetIncrementalSearchStart)
      .Default(ssFocusedNode);
  props.Integer("IncrementalSearchTimeout", &T::IncrementalSearchTimeout, &T::SetIncrementalSearchTimeout)
      .Default(1000);
  props.Integer("Indent", &T::Indent, &T::SetIndent).Default(18);
  props.Enum("LineMode", LineModeInfo, &T::LineMode, &T::SetLineMode).Default(lmNormal);
  props.Enum("LineStyle", LineStyleInfo, &T::LineStyle, &T::SetLineStyle).Default(lsDotted);
  props.Integer("Margin", &T::Margin, &T::SetMargin).Default(4);
  props.Enum("NodeAlignment", NodeAlignmentInfo, &T::NodeAlignment, &T::SetNodeAlignment).Default(naProportional);
  props.Integer("NodeDataSize", &T::NodeDataSize, &T::SetNodeDataSize).Default(-1);
  props.Integer("RootNodeCount", &T::RootNodeCount, &T::SetRootNodeCount).Default(0);
  // The cast makes it possible to call the accessor that yields changeable options from a const
  // tree. As with the header, setting the property copies values into the tree's own object.
  props.Object("ScrollBarOptions", [](const T& t) { return &const_cast<T&>(t).ScrollBarOptions(); },
               [](T& t, TScrollBarOptions* options) {
                 if (options)
                   t.ScrollBarOptions().Assign(*options);
               });
  props.Integer("SelectionBlendFactor", &T::SelectionBlendFactor, &T::SetSelectionBlendFactor).Default(128);
  props.Integer("SelectionCurveRadius", &T::SelectionCurveRadius, &T::SetSelectionCurveRadius).Default(0);
  props.Integer("TextMargin", &T::TextMargin, &T::SetTextMargin).Default(4);
  // No setter is given, so the options object can't be replaced through this property. Its own
  // properties are still loaded into it in place, including those a derived options class adds.
  props.Object("TreeOptions", &T::TreeOptions);
  props.Boolean("WantTabs", &T::WantTabs, &T::SetWantTabs).Default(0);
}

LEXARO_CLASS_IMPL(TCustomVStringTree, TBaseVTree) {
  // Stored as "WideDefaultText", and only when it is not "Node".
  props.WideString("DefaultText", &TCustomVStringTree::DefaultText, &TCustomVStringTree::SetDefaultText)
      .Stored([](const TCustomVStringTree&) { return false; });
}

// The inherited entries are defined first, then the tree's own. An entry's last argument is worked
// out when this runs, while its reader and writer run later, if the filer calls for them.
void TBaseVTree::DefineStoredProperties(TFiler& filer) {
  TCustomControl::DefineStoredProperties(filer);
  // There are no inherited forms, so the columns are always stored.
  filer.DefineProperty(
      "Columns", [this](TReader& reader) { FHeader->ReadColumnsProperty(reader); },
      [this](TWriter& writer) { FHeader->WriteColumnsProperty(writer); }, FHeader->MayWriteColumns());
  // Read but not written: the null writer is acceptable because the last argument is false, and
  // the two must change together. Once converted, the options live in TreeOptions and are saved
  // from there.
  filer.DefineProperty("Options", [this](TReader& reader) { ReadOldOptions(reader); }, nullptr, false);
  // The descriptions as a list of strings. The whole list is read before
  // the tree's is replaced, so a damaged one leaves it as it was; what is
  // not registered for this tree's class is dropped.
  filer.DefineProperty(
      "ClipboardFormats",
      [this](TReader& reader) {
        std::vector<std::string> formats;
        reader.ReadListBegin();
        while (!reader.EndOfList())
          formats.push_back(reader.ReadString());
        reader.ReadListEnd();
        // A stored list with no entries clears the tree's formats. An empty list is not written,
        // though, so a tree saved without formats has no such entry, and loading it leaves the
        // formats as they were.
        FClipboardFormats.Clear();
        for (const std::string& format : formats)
          FClipboardFormats.AddIfSupported(format);
      },
      [this](TWriter& writer) {
        // No count is stored. The closing mark is what ends the reader's loop above, so it must be
        // written even though the number of strings is known here.
        writer.WriteListBegin();
        for (int i = 0; i < FClipboardFormats.Count(); ++i)
          writer.WriteString(FClipboardFormats.Strings(i));
        writer.WriteListEnd();
      },
      FClipboardFormats.Count() > 0);
}

// Converts the single old set into the five present ones. The old set listed just the options that
// were on, so a name that is missing means off, and all five sets are replaced even where nothing
// was found for them.
void TBaseVTree::ReadOldOptions(TReader& reader) {
  // A value of another type is skipped whole, which leaves the reader at the next property and the
  // tree's options unchanged. NextValue only looks ahead, so the value is still there to be
  // skipped.
  if (reader.NextValue() != TValueType::vaSet) {
    reader.SkipValue();
    return;
  }
  // One mask for each TOldOptionSet, starting empty. A stored [voEditable, voAutoSort, voShowRoot]
  // gives toEditable in sets[0], toAutoSort in sets[2] and toShowRoot in sets[4]; the animation
  // and selection masks stay 0.
  uint32_t sets[5] = {};
  // The names are compared without regard to case, and a repeated one does no harm, since its bit
  // is merely set again. The options are touched after this loop, so an error while reading the
  // names leaves them as they were.
  for (const std::string& name : reader.ReadSetNames())
    for (const TOldVTOption& old : OldVTOptions)
      if (SameText(name, old.Name)) sets[old.Set] |= old.Bit;
  // The string options were never part of the old set and stay.
  FOptions->SetAnimationOptions(TVTAnimationOptions(sets[osAnimation]));
  FOptions->SetAutoOptions(TVTAutoOptions(sets[osAuto]));
  FOptions->SetMiscOptions(TVTMiscOptions(sets[osMisc]));
  FOptions->SetPaintOptions(TVTPaintOptions(sets[osPaint]));
  FOptions->SetSelectionOptions(TVTSelectionOptions(sets[osSelection]));
}

void TCustomVStringTree::DefineStoredProperties(TFiler& filer) {
  TBaseVTree::DefineStoredProperties(filer);
  // Loading goes through the setter, while saving takes the field. An empty default text differs
  // from "Node" and so is written, which keeps it from coming back as "Node".
  filer.DefineProperty("WideDefaultText", [this](TReader& reader) { SetDefaultText(reader.ReadWideString()); },
                       WriteWide(FDefaultText), FDefaultText != L"Node");
  filer.DefineProperty(
      "StringOptions",
      [this](TReader& reader) {
        // The same guard as in ReadOldOptions: anything but a set is passed over and the string
        // options stay as they are.
        if (reader.NextValue() != TValueType::vaSet) {
          reader.SkipValue();
          return;
        }
        // Starting from 0 makes the stored set decide alone: [soShowStaticText] yields
        // toShowStaticText and turns toSaveCaptions off, though that is on by default.
        // toAutoAcceptEditChange has no old name here, so it is passed on as off.
        TVTStringOptions options = 0;
        for (const std::string& name : reader.ReadSetNames()) {
          // Only the names with the so prefix are matched; others are ignored without an error.
          if (SameText(name, "soSaveCaptions"))
            options |= toSaveCaptions;
          else if (SameText(name, "soShowStaticText"))
            options |= toShowStaticText;
        }
        // Set once, after the whole list is read. This entry and the old "Options" touch different
        // sets, so a form may hold them in either order.
        StringTreeOptions()->SetStringOptions(options);
      },
      nullptr, false);
}
