// Owner-drawn items of list and combo boxes: the state the system hands
// with an item, the events that size and paint items, and the one paint
// step every owner-draw control shares.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/gui/Controls.h"
#include "platform/rtl/StringList.h"

// The state of an item being drawn (a set of bits, as the system passes them).
using TOwnerDrawState = uint32_t;
constexpr TOwnerDrawState odSelected = 0x0001;
constexpr TOwnerDrawState odGrayed = 0x0002;
constexpr TOwnerDrawState odDisabled = 0x0004;
constexpr TOwnerDrawState odChecked = 0x0008;
constexpr TOwnerDrawState odFocused = 0x0010;
constexpr TOwnerDrawState odDefault = 0x0020;
constexpr TOwnerDrawState odHotLight = 0x0040;
constexpr TOwnerDrawState odInactive = 0x0080;
constexpr TOwnerDrawState odNoAccel = 0x0100;
constexpr TOwnerDrawState odNoFocusRect = 0x0200;
// The item is drawn in the selection field of a combo box, not its list.
constexpr TOwnerDrawState odComboBoxEdit = 0x1000;

using TDrawItemEvent = std::function<void(TWinControl* control, int index, const TRect& rect, TOwnerDrawState state)>;
// height comes in as the control's item height; the handler may change it.
using TMeasureItemEvent = std::function<void(TWinControl* control, int index, int& height)>;

// Paints the item a CN_DRAWITEM message (drawItem: its DRAWITEMSTRUCT)
// asks for: canvas draws into the item's context with the control's font
// and colour, in highlight colours when selected, and draw paints the item;
// an empty list's place is filled, and a focused item gets its focus frame.
// Answers a CN_MEASUREITEM message (msg): the height starts at baseHeight
// and measure may change it (index -1: a combo box's selection field); the
// answer is kept to what the list classes take, 1 to 255 pixels.
void AnswerMeasureItem(TMessage& msg, int baseHeight, const std::function<void(int index, int& height)>& measure);
// An item's look without a handler: the background and the item's text.
// Text the font has no glyphs for is drawn in a face that has them.
void DrawItemText(TCanvas& canvas, const TRect& rect, std::wstring_view text);

// One item of a system control's custom draw: canvas draws into dc with
// control's font and the item's colours (text and back as the window passes
// them; the control's own where the window leaves them to be chosen), and
// draw runs the handler, false when it painted the item itself. The colours
// the handler changed go back into text and back, its font into dc; the
// answer is the custom-draw result for the window: a new font when the
// handler changed the font or a colour, the window's own drawing when it
// changed nothing. An item whose text (itemText) the font has no glyphs for
// gets the same font in a face that has them (FaceForText).
LRESULT DrawCustomItem(TWinControl& control, TCanvas& canvas, HDC dc, DWORD& text, DWORD& back,
                       const std::function<bool()>& draw, std::wstring_view itemText = {});

void PaintOwnerDrawItem(TWinControl& control, TCanvas& canvas, LPARAM drawItem,
                        const std::function<void(int index, const TRect& rect, TOwnerDrawState state)>& draw);
