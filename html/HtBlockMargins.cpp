// Vertical margins of blocks, collapsed once as the parser builds them: a
// block's top margin meets the bottom margin of the block before it (which
// becomes 0, so layout adds the two in turn without counting the gap twice),
// and a paragraph at the top of a cell loses its default top margin.
#include <algorithm>

#include "html/HtDocument.h"

namespace {

int Combined(int a, int b) {
  if (a >= 0 && b >= 0) return std::max(a, b);
  if (a < 0 && b < 0) return std::min(a, b);
  return a + b;
}

bool IsFloated(const TBlock& b) { return b.FloatKind == ALeft || b.FloatKind == ARight; }

} // namespace

void TBlock::CollapseMargins() {
  bool bottomDefault = false, topDefault = false;
  // Percentages of a nominal 400 pixels: the final width is not known yet.
  GetVerticalMargins(BoxValues, 400, EmPixels, ExPixels, MargArray, topDefault, bottomDefault);
  TopIsParagraph = topDefault;
  BottomIsParagraph = bottomDefault;
  BottomIsParagraphDefault = bottomDefault;
  int& top = MargArray[MarginTopIdx];
  if (Positioning == 1) {
    if (topDefault) top = 0;
    return;
  }
  if (IsFloated(*this) || !OwnerCell) return;
  TSectionBase* before = nullptr;
  for (int i = OwnerCell->Sections.Count() - 1; i >= 0 && !before; --i) {
    auto* b = dynamic_cast<TBlock*>(OwnerCell->Sections[i]);
    if (!b || b->Positioning != 1) before = OwnerCell->Sections[i];
  }
  if (before) {
    auto* block = dynamic_cast<TBlock*>(before);
    bool tableKind = dynamic_cast<TTableBlock*>(before) || dynamic_cast<TTableAndCaptionBlock*>(before);
    if (block && tableKind && IsFloated(*block) && topDefault) {
      top = 0;
    } else if (block) {
      int a = block->MargArray[MarginBottomIdx];
      block->MargArray[MarginBottomIdx] = 0;
      block->BottomIsParagraph = block->BottomIsParagraphDefault = false;
      top = Combined(a, top);
    } else if (topDefault && OwnerCell->OwnerBlock && OwnerCell->OwnerBlock->TagName == "li" &&
               (TagName == "ul" || TagName == "ol")) {
      // A nested list that follows text inside its item.
      top = 0;
    }
    return;
  }
  if (topDefault) {
    top = 0;
  } else if (auto* body = dynamic_cast<TBodyBlock*>(OwnerCell->OwnerBlock)) {
    // The body's own margin already stands above its first block.
    top = std::max(0, top - body->MargArray[MarginTopIdx]);
  }
}
