// Layout and hit testing of the document. Painting is in HtPaint.cpp.
#include "html/HtLayout.h"

#include <algorithm>
#include <climits>
#include <utility>

#include "html/HtForms.h"
#include "html/HtImageMaps.h"
#include "html/HtPanels.h"
#include "platform/rtl/SysUtils.h"

namespace {

bool IsObjectCode(wchar_t c) { return c == 2 || c == 4; }
bool IsWide(wchar_t c) { return c >= 0x3000; }
bool IsBlank(wchar_t c) { return c == ' '; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

// Box lengths of hostile pages stay in a range where sums cannot overflow.
int Sane(int v) {
  if (v == NotSet || v == AutoLength || v == ParagraphSpace) return 0;
  return Clamp(v, -MaxPixels, MaxPixels);
}

int VerticalMargin(int v) {
  if (v == ParagraphSpace) return 14;
  if (v == NotSet || v == AutoLength) return 0;
  return Clamp(v, -MaxPixels, MaxPixels);
}

int RunEnd(const TSection& s, int run) {
  return run + 1 < s.Fonts.Count() ? s.Fonts[run + 1]->StartIndex : static_cast<int>(s.Buff.size());
}

// Where the plain text from i on stops: at the end of i's font run, at
// limit, or before an object or a line break. run is i's run.
int TextStretchEnd(const TSection& s, int i, int limit, int& run) {
  run = RunIndexAt(s, i);
  int stop = std::min(limit, RunEnd(s, run));
  int j = i;
  while (j < stop && !IsObjectCode(s.Buff[static_cast<size_t>(j)]) && s.Buff[static_cast<size_t>(j)] != 8) ++j;
  return j;
}

bool NoBreakAt(const TSection& s, int i) {
  return i >= 0 && i < static_cast<int>(s.NoBreaks.size()) && s.NoBreaks[static_cast<size_t>(i)] == 'n';
}

bool RightToLeftLetter(wchar_t c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// Whether the first letter of the text reads from the right (1) or not
// (0); -1 without letters. Blanks, digits, punctuation and objects before
// it do not count.
int FirstLetterDirection(std::wstring_view text) {
  for (wchar_t c : text) {
    if (RightToLeftLetter(c)) return 1;
    if (c >= L'A' && IsCharAlphaW(c)) return 0;
  }
  return -1;
}

bool BeginsRightToLeft(std::wstring_view text) { return FirstLetterDirection(text) == 1; }

int FirstLetterDirection(const TCellBasic& cell, int depth);

int FirstLetterDirection(const ThtmlTable& table, int depth) {
  for (int r = 0; r < table.Rows.Count(); ++r)
    for (int c = 0; c < table.Rows[r]->Cells.Count(); ++c)
      if (const TCellObj* cell = table.Rows[r]->Cells[c]; cell && cell->Cell)
        if (int d = FirstLetterDirection(*cell->Cell, depth + 1); d >= 0) return d;
  return -1;
}

// The direction of the first letter of a cell's text, in the order of its
// sections, blocks and tables.
int FirstLetterDirection(const TCellBasic& cell, int depth) {
  if (depth > THtLayout::MaxLayoutDepth) return -1;
  for (const auto& owned : cell.Sections) {
    const TSectionBase* sb = owned.get();
    int d = -1;
    if (auto* s = dynamic_cast<const TSection*>(sb)) d = FirstLetterDirection(s->Buff);
    else if (auto* tb = dynamic_cast<const TTableBlock*>(sb)) d = tb->Table ? FirstLetterDirection(*tb->Table, depth + 1) : -1;
    else if (auto* b = dynamic_cast<const TBlock*>(sb)) d = b->MyCell ? FirstLetterDirection(*b->MyCell, depth + 1) : -1;
    else if (auto* t = dynamic_cast<const ThtmlTable*>(sb)) d = FirstLetterDirection(*t, depth + 1);
    if (d >= 0) return d;
  }
  return -1;
}

// 1 for text with right-to-left letters, 0 for other letters, 2 for
// blanks, digits and punctuation, which stand where their neighbours put them
// (3 once they stand among right-to-left text).
int ChunkDirection(std::wstring_view text) {
  int direction = 2;
  for (wchar_t c : text) {
    if (RightToLeftLetter(c)) return 1;
    if (c >= L'A' && IsCharAlphaW(c)) direction = 0;
  }
  return direction;
}

// Chunks of right-to-left text side by side, with only blanks, digits or
// punctuation between them, are one stretch read from the right: each
// takes the place mirrored within the stretch. The system orders the
// letters within a chunk; a word in another colour or face (a search hit, a
// maqaf drawn from another face) must keep its place in the sentence too.
template <class TPlaces>
void PlaceRightToLeftStretches(TPlaces& chunks, std::vector<std::pair<int, int>>& stretches) {
  stretches.clear();
  for (size_t a = 0; a < chunks.size();) {
    if (chunks[a].Direction != 1) {
      ++a;
      continue;
    }
    size_t b = a;
    for (size_t k = a + 1; k < chunks.size() && chunks[k].Direction != 0; ++k)
      if (chunks[k].Direction == 1) b = k;
    const int left = chunks[a].X1, right = chunks[b].X2;
    stretches.emplace_back(left, right);
    for (size_t k = a; k <= b; ++k) {
      const int x1 = chunks[k].X1;
      chunks[k].X1 = left + right - chunks[k].X2;
      chunks[k].X2 = left + right - x1;
      if (chunks[k].Direction == 2) chunks[k].Direction = 3; // read from the right too
    }
    a = b + 1;
  }
}


// Marks, joiners and direction marks belong with the letter before them:
// a piece never starts with one, and a caret never stands before one.
bool JoinsLetterBefore(wchar_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x0591 && c <= 0x05BD) ||
         c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 || c == 0x05C7 ||
         (c >= 0x0610 && c <= 0x061A) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
         (c >= 0x06D6 && c <= 0x06ED && c != 0x06DD && c != 0x06DE && c != 0x06E5 && c != 0x06E6 && c != 0x06E9) ||
         (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x200C && c <= 0x200F) ||
         (c >= 0x20D0 && c <= 0x20FF) || c == 0xFB1E || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F);
}

// Whether a piece of a line with right-to-left letters, begun at i, ends
// before j: right-to-left letters and whatever stands between them are
// pieces of their own, so that the blanks and punctuation between words
// take their place in the words' order, and the system, drawing a piece
// that holds only such letters, draws all of it from the right.
bool ScriptChangesAt(std::wstring_view text, size_t i, size_t j) {
  if (JoinsLetterBefore(text[j])) return false;
  size_t k = j - 1;
  while (k > i && JoinsLetterBefore(text[k])) --k;
  return RightToLeftLetter(text[k]) != RightToLeftLetter(text[j]);
}

} // namespace

// ---- IndentManager ---------------------------------------------------------------------------

void IndentManager::TSideIndex::Add(const TFloatRect& f) {
  MaxBottom.push_back(MaxBottom.empty() ? f.Bottom : std::max(MaxBottom.back(), f.Bottom));
  MinTop.push_back(f.Top);
  for (size_t i = MinTop.size() - 1; i-- > 0 && MinTop[i] > f.Top;) MinTop[i] = f.Top;
}

template <class F>
void IndentManager::ForCovering(const std::vector<TFloatRect>& list, const TSideIndex& index, int y, F f) {
  size_t i = 0, n = list.size();
  if (index.MaxBottom.size() == n) {
    i = static_cast<size_t>(std::upper_bound(index.MaxBottom.begin(), index.MaxBottom.end(), y) -
                            index.MaxBottom.begin());
    for (; i < n && index.MinTop[i] <= y; ++i)
      if (list[i].Top <= y && y < list[i].Bottom) f(list[i]);
    return;
  }
  for (; i < n; ++i)
    if (list[i].Top <= y && y < list[i].Bottom) f(list[i]);
}

int IndentManager::LeftEdgeAt(int y) const {
  int x = Lft;
  ForCovering(L, FLIndex, y, [&](const TFloatRect& f) { x = std::max(x, f.Right); });
  return x;
}

int IndentManager::RightEdgeAt(int y) const {
  int x = Rt;
  ForCovering(R, FRIndex, y, [&](const TFloatRect& f) { x = std::min(x, f.Left); });
  return x;
}

int IndentManager::NextFloatBottom(int y) const {
  int best = INT_MAX;
  auto lowest = [&](const TFloatRect& f) { best = std::min(best, f.Bottom); };
  ForCovering(L, FLIndex, y, lowest);
  ForCovering(R, FRIndex, y, lowest);
  return best == INT_MAX ? y : best;
}

void IndentManager::FloatBottoms(int& left, int& right) const {
  left = right = 0;
  for (const TFloatRect& f : L) left = std::max(left, f.Bottom);
  for (const TFloatRect& f : R) right = std::max(right, f.Bottom);
}

int IndentManager::FitY(int y, int width) const {
  // Each float bottom is a candidate. Floats placed one below the other ask
  // from the same Y again and again: the walk goes on from the last answer.
  int from = y;
  const TLastFit& last = FLastFit;
  if (last.Valid && last.Lft == Lft && last.Rt == Rt && width >= last.Width && y >= last.Y && y <= last.Result)
    from = last.Result;
  for (int guard = 0; guard < 1000; ++guard) {
    if (RightEdgeAt(from) - LeftEdgeAt(from) >= width) break;
    int next = NextFloatBottom(from);
    if (next <= from) break;
    from = next;
  }
  FLastFit = {true, Lft, Rt, y, width, from};
  return from;
}

int IndentManager::PlaceFloat(bool left, int y, int width, int height) {
  if (left) {
    int x = LeftEdgeAt(y);
    L.push_back({x, x + width, y, y + height});
    if (FLIndex.MaxBottom.size() + 1 == L.size()) FLIndex.Add(L.back());
    return x;
  }
  int x = RightEdgeAt(y) - width;
  R.push_back({x, x + width, y, y + height});
  if (FRIndex.MaxBottom.size() + 1 == R.size()) FRIndex.Add(R.back());
  return x;
}

// ---- list markers -----------------------------------------------------------------------------

std::wstring ListMarkerText(char listType, int number) {
  if (number < 1 || listType == '1' || (listType != 'a' && listType != 'A' && listType != 'i' && listType != 'I'))
    return std::to_wstring(number) + L".";
  std::wstring s;
  if (listType == 'i' || listType == 'I') {
    static const struct {
      int Value;
      const wchar_t* Text;
    } romans[] = {{1000, L"M"}, {900, L"CM"}, {500, L"D"}, {400, L"CD"}, {100, L"C"}, {90, L"XC"}, {50, L"L"},
                  {40, L"XL"},  {10, L"X"},   {9, L"IX"},  {5, L"V"},   {4, L"IV"},  {1, L"I"}};
    if (number >= 4000) return std::to_wstring(number) + L".";
    for (const auto& r : romans)
      while (number >= r.Value) {
        s += r.Text;
        number -= r.Value;
      }
    if (listType == 'i')
      for (wchar_t& c : s) c = static_cast<wchar_t>(c - L'A' + L'a');
  } else {
    // Bijective base 26: z, aa, ab...
    while (number > 0) {
      --number;
      s.insert(s.begin(), static_cast<wchar_t>((listType == 'a' ? L'a' : L'A') + number % 26));
      number /= 26;
    }
  }
  return s + L".";
}

void TRowSpans::Build(const std::vector<std::pair<int, int>>& extents) {
  size_t n = extents.size();
  MaxBottom.resize(n);
  MinTop.resize(n);
  int lowest = INT_MIN;
  for (size_t i = 0; i < n; ++i) MaxBottom[i] = lowest = std::max(lowest, extents[i].second);
  int highest = INT_MAX;
  for (size_t i = n; i-- > 0;) MinTop[i] = highest = std::min(highest, extents[i].first);
}

std::pair<size_t, size_t> TRowSpans::Within(int top, int end) const {
  size_t from = static_cast<size_t>(std::upper_bound(MaxBottom.begin(), MaxBottom.end(), top) - MaxBottom.begin());
  size_t to = static_cast<size_t>(
      std::lower_bound(MinTop.begin() + static_cast<std::ptrdiff_t>(from), MinTop.end(), end) - MinTop.begin());
  return {from, std::max(from, to)};
}

// ---- THtLayout: bookkeeping ----------------------------------------------------------------------

void THtLayout::ForgetIndexes() {
  FExtents.clear();
  FPaintIndexes.clear();
  FCellRows.clear();
  FPageEnds.reset();
}

void THtLayout::Clear() {
  ForgetIndexes();
  FSectionBoxes.clear();
  FBlockBoxes.clear();
  FTableBoxes.clear();
  FRuleBoxes.clear();
  FSections.clear();
  FPosCount = 0;
  FDocHeight = 0;
  FLaidOut = false;
}

const TSectionBox* THtLayout::BoxOf(const TSection* s) const {
  auto it = FSectionBoxes.find(s);
  return it == FSectionBoxes.end() ? nullptr : &it->second;
}

const TBlockBox* THtLayout::BoxOf(const TBlock* b) const {
  auto it = FBlockBoxes.find(b);
  return it == FBlockBoxes.end() ? nullptr : &it->second;
}

const TTableBox* THtLayout::BoxOf(const ThtmlTable* t) const {
  auto it = FTableBoxes.find(t);
  return it == FTableBoxes.end() ? nullptr : &it->second;
}

void THtLayout::AssignPositions(TCellBasic& cell, int depth) {
  if (depth > MaxLayoutDepth) return;
  for (const auto& sbOwned : cell.Sections) {
    TSectionBase* sb = sbOwned.get();
    if (auto* s = dynamic_cast<TSection*>(sb)) {
      TSectionBox& box = FSectionBoxes[s];
      box.FirstPos = FPosCount;
      FPosCount += static_cast<int>(s->Buff.size());
      FSections.push_back(s);
    } else if (auto* b = dynamic_cast<TBlock*>(sb)) {
      // Text that is not shown has no place: it is neither found nor copied.
      if (b->MyCell && !b->DisplayNone) AssignPositions(*b->MyCell, depth + 1);
    } else if (auto* t = dynamic_cast<ThtmlTable*>(sb)) {
      for (const auto& row : t->Rows)
        for (const auto& c : row->Cells)
          if (c && c->Cell) AssignPositions(*c->Cell, depth + 1);
    }
  }
}

std::vector<TSectionBase*> THtLayout::PaintOrder(const TCellBasic& cell) {
  std::vector<TSectionBase*> order;
  PaintOrder(cell, order);
  return order;
}

void THtLayout::PaintOrder(const TCellBasic& cell, std::vector<TSectionBase*>& order) {
  order.clear();
  order.reserve(static_cast<size_t>(cell.Sections.Count()));
  bool stacked = false;
  for (const auto& owned : cell.Sections) {
    order.push_back(owned.get());
    if (auto* b = dynamic_cast<const TBlock*>(owned.get()); b && b->StackLevel != 0) stacked = true;
  }
  if (stacked) {
    auto level = [](const TSectionBase* sb) {
      auto* b = dynamic_cast<const TBlock*>(sb);
      return b ? b->StackLevel : 0;
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const TSectionBase* a, const TSectionBase* b) { return level(a) < level(b); });
  }
}

void THtLayout::RankPaintOrder(const TCellBasic& cell, int& rank, int depth) {
  if (depth > MaxLayoutDepth) return;
  // The painter's lists, one a depth, as the cells nest.
  std::vector<TSectionBase*>& order = FPaintOrders[static_cast<size_t>(depth)];
  PaintOrder(cell, order);
  for (TSectionBase* sb : order) {
    if (auto* s = dynamic_cast<TSection*>(sb)) {
      if (auto it = FSectionBoxes.find(s); it != FSectionBoxes.end()) it->second.PaintRank = rank++;
    } else if (auto* b = dynamic_cast<TBlock*>(sb)) {
      if (b->MyCell) RankPaintOrder(*b->MyCell, rank, depth + 1);
    } else if (auto* t = dynamic_cast<ThtmlTable*>(sb)) {
      for (const auto& row : t->Rows)
        for (const auto& c : row->Cells)
          if (c && c->Cell) RankPaintOrder(*c->Cell, rank, depth + 1);
    }
  }
}

namespace {

// A picture's or panel's sizes as one layout measured them.
using TMeasuredSizes = std::array<int, 7>;

TMeasuredSizes ReadSizes(const TFloatingObj* obj) {
  TMeasuredSizes s{obj->FlowWidth, obj->FlowHeight, 0, 0, 0, 0, 0};
  if (auto* image = dynamic_cast<const TImageObj*>(obj)) {
    s[2] = image->BoxWidth;
    s[3] = image->BoxHeight;
    s[4] = image->SizeFixed;
  } else if (auto* panel = dynamic_cast<const TPanelObj*>(obj); panel && panel->Panel) {
    s[5] = panel->Panel->Width();
    s[6] = panel->Panel->Height();
  }
  return s;
}

void WriteSizes(TFloatingObj* obj, const TMeasuredSizes& s) {
  obj->FlowWidth = s[0];
  obj->FlowHeight = s[1];
  if (auto* image = dynamic_cast<TImageObj*>(obj)) {
    image->BoxWidth = s[2];
    image->BoxHeight = s[3];
    image->SizeFixed = s[4] != 0;
  } else if (auto* panel = dynamic_cast<TPanelObj*>(obj);
             panel && panel->Panel && (panel->Panel->Width() != s[5] || panel->Panel->Height() != s[6])) {
    panel->Panel->SetBounds(panel->Panel->Left(), panel->Panel->Top(), s[5], s[6]);
  }
}

} // namespace

THtLayout::TOwnSizes::TOwnSizes(THtLayout& layout) : FLayout(layout) {
  if (!layout.Printing || layout.FSizesInUse) return;
  FActive = true;
  layout.FSizesInUse = this;
  for (const auto& [obj, sizes] : layout.FOwnSizes) {
    FScreen.emplace(obj, ReadSizes(obj));
    WriteSizes(obj, sizes);
  }
}

THtLayout::TOwnSizes::~TOwnSizes() {
  if (!FActive) return;
  FLayout.FSizesInUse = nullptr;
  for (const auto& [obj, sizes] : FScreen) {
    FLayout.FOwnSizes[obj] = ReadSizes(obj);
    try {
      WriteSizes(obj, sizes);
    } catch (...) {
      // A host panel that refuses its size keeps the other one.
    }
  }
}

void THtLayout::TOwnSizes::Keep(TFloatingObj* obj) { FScreen.try_emplace(obj, ReadSizes(obj)); }

void THtLayout::KeepSizesOf(TFloatingObj* obj) {
  if (FSizesInUse) FSizesInUse->Keep(obj);
}

int THtLayout::LayOut(int width, int& maxWidth, int height) {
  TOwnSizes sizes(*this);
  ForgetIndexes();
  FSectionBoxes.clear();
  FBlockBoxes.clear();
  FTableBoxes.clear();
  FRuleBoxes.clear();
  FSections.clear();
  FPosCount = 0;
  AssignPositions(FDoc, 0);
  int rank = 0;
  RankPaintOrder(FDoc, rank, 0);
  width = std::max(width, 1);
  IndentManager indents;
  indents.Init(0, width);
  maxWidth = 0;
  FRefX = FRefY = 0;
  FAvailHeight = std::clamp(height, 0, MaxPixels);
  FDocHeight = LayOutCell(FDoc, 0, 0, width, indents, maxWidth, 0);
  // Floats and absolutely placed blocks may reach below the flow.
  int l = 0, r = 0;
  indents.FloatBottoms(l, r);
  FDocHeight = std::max({FDocHeight, l, r});
  for (const auto& [b, box] : FBlockBoxes)
    if (b->Positioning == 1) FDocHeight = std::max(FDocHeight, box.Border.Bottom);
  maxWidth = std::min(std::max(maxWidth, 0), 6000);
  FLaidOut = true;
  return FDocHeight;
}

// ---- measuring ---------------------------------------------------------------------------------

// Objects are listed in the order of their characters.
const TObjPlace* THtLayout::ObjectAtIndex(const TSectionBox& box, int index) const {
  auto it = std::lower_bound(box.Objects.begin(), box.Objects.end(), index,
                             [](const TObjPlace& o, int i) { return o.Index < i; });
  return it != box.Objects.end() && it->Index == index ? &*it : nullptr;
}

TObjPlace* THtLayout::ObjectAtIndex(TSectionBox& box, int index) {
  return const_cast<TObjPlace*>(static_cast<const THtLayout*>(this)->ObjectAtIndex(std::as_const(box), index));
}

std::span<TObjPlace> THtLayout::ObjectsIn(TSectionBox& box, int start, int end) {
  auto less = [](const TObjPlace& o, int i) { return o.Index < i; };
  auto from = std::lower_bound(box.Objects.begin(), box.Objects.end(), start, less);
  auto to = std::lower_bound(from, box.Objects.end(), end, less);
  return {from, to};
}

void THtLayout::MeasureObjects(TSection& s, TSectionBox& box, int width) {
  box.Objects.clear();
  size_t image = 0, panel = 0, control = 0;
  for (int i = 0; i < static_cast<int>(s.Buff.size()); ++i) {
    wchar_t c = s.Buff[static_cast<size_t>(i)];
    if (!IsObjectCode(c)) continue;
    TObjPlace o;
    o.Index = i;
    if (c == 4) {
      // Images and panels are listed in the order their codes stand in.
      TImageObj* im = image < static_cast<size_t>(s.Images.Count()) ? s.Images[static_cast<int>(image)] : nullptr;
      TPanelObj* pn = panel < static_cast<size_t>(s.Panels.Count()) ? s.Panels[static_cast<int>(panel)] : nullptr;
      bool takeImage = im && (!pn || im->TextPos == i || pn->TextPos != i);
      TFloatingObj* obj = takeImage ? static_cast<TFloatingObj*>(im) : pn;
      if (obj) {
        (takeImage ? image : panel)++;
        o.Image = takeImage ? im : nullptr;
        o.Panel = takeImage ? nullptr : pn;
        KeepSizesOf(obj);
        obj->Measure(&FDoc, s.Fonts.Count() ? s.Fonts[RunIndexAt(s, i)] : nullptr, width);
        o.HSpace = Clamp(obj->SpaceLeft, 0, 1000);
        o.VSpace = Clamp(obj->SpaceTop, 0, 1000);
        o.W = Clamp(obj->FlowWidth, 0, MaxPixels) + o.HSpace + Clamp(obj->SpaceRight, 0, 1000);
        o.H = Clamp(obj->FlowHeight, 0, MaxPixels) + o.VSpace + Clamp(obj->SpaceBottom, 0, 1000);
        o.Align = obj->Align;
        o.Floating = obj->Align == ALeft || obj->Align == ARight;
      } else {
        o.W = o.H = 24;
      }
    } else {
      o.Control = control < static_cast<size_t>(s.Controls.Count()) ? s.Controls[static_cast<int>(control)] : nullptr;
      ++control;
      // Form controls are shown by their own windows; the line keeps
      // their room.
      int w = 120, h = 22;
      if (o.Control) o.Control->BoxSize(w, h);
      if (o.Control && o.Control->StyleWidthIsPercent) {
        // A share of the room this layout gives the line, on paper as on
        // the screen; only the screen's layout sizes the window. Asked for
        // its width range, the control wants its natural width.
        if (width > 0) {
          int share = static_cast<int>(static_cast<int64_t>(width) * std::clamp(o.Control->StyleWidth, 0, 100) / 100) -
                      o.Control->MarginLeft - o.Control->MarginRight;
          w = std::max(share, 10);
          if (!Printing) o.Control->TakeShareOfWidth(w);
        } else {
          w = std::max(o.Control->NaturalWidth, 10);
        }
      }
      o.W = std::clamp(w + (o.Control ? o.Control->MarginLeft + o.Control->MarginRight : 0), 0, MaxPixels);
      o.H = std::clamp(h, 0, MaxPixels);
      if (o.Control) o.Align = o.Control->VAlign;
    }
    box.Objects.push_back(o);
  }
}

// Width of n characters from start: text by font runs, objects by their
// size (floating ones take no room on the line).
int THtLayout::MeasureRange(const TSection& s, const TSectionBox& box, int start, int n, bool dropTrailing) const {
  int end = std::min(start + n, static_cast<int>(s.Buff.size()));
  if (dropTrailing)
    while (end > start && (IsBlank(s.Buff[static_cast<size_t>(end - 1)]) || s.Buff[static_cast<size_t>(end - 1)] == 8))
      --end;
  int w = 0;
  int i = start;
  while (i < end) {
    wchar_t c = s.Buff[static_cast<size_t>(i)];
    if (IsObjectCode(c)) {
      const TObjPlace* o = ObjectAtIndex(box, i);
      if (o && !o->Floating) w += o->W;
      ++i;
      continue;
    }
    if (c == 8) {
      ++i;
      continue;
    }
    int run = 0;
    int j = TextStretchEnd(s, i, end, run);
    const TFontObj* f = s.Fonts[run];
    w += TextExtent(*f->RunFont, std::wstring_view(s.Buff).substr(static_cast<size_t>(i)), j - i) + f->ItalicOverhang;
    i = j;
  }
  return w;
}

// How many of the max characters from start fit into avail pixels; used
// receives their width. Stops after a line break code.
int THtLayout::FitRange(const TSection& s, const TSectionBox& box, int start, int max, int avail, int& used) const {
  used = 0;
  int end = std::min(start + max, static_cast<int>(s.Buff.size()));
  int i = start;
  while (i < end) {
    wchar_t c = s.Buff[static_cast<size_t>(i)];
    if (c == 8) return i + 1 - start;
    if (IsObjectCode(c)) {
      const TObjPlace* o = ObjectAtIndex(box, i);
      int w = o && !o->Floating ? o->W : 0;
      if (used + w > avail) return i - start;
      used += w;
      ++i;
      continue;
    }
    // Text in pieces of a bounded length, so that a line of a very long
    // paragraph costs what the line holds, not what follows it.
    int run = 0;
    int j = TextStretchEnd(s, i, std::min(end, i + 256), run);
    const TFontObj* f = s.Fonts[run];
    int extent = 0;
    int fit = FitTextCount(*f->RunFont, std::wstring_view(s.Buff).substr(static_cast<size_t>(i)), j - i,
                           std::max(0, avail - used), extent);
    used += extent;
    if (fit < j - i) return i + fit - start;
    i = j;
  }
  return end - start;
}

// ---- text sections ---------------------------------------------------------------------------

int THtLayout::LayOutSection(TSection& s, int x, int y, int width, IndentManager& indents, int& maxWidth) {
  TSectionBox& box = FSectionBoxes[&s];
  if (OnSectionProgress && !box.ProgressReported && s.SectionNumber > 0 && s.SectionNumber % 50 == 0) {
    box.ProgressReported = true;
    OnSectionProgress(s.SectionNumber);
  }
  box.X = x;
  box.Y = y;
  box.Width = width;
  box.Lines.clear();
  int len = static_cast<int>(s.Buff.size());
  int y0 = y;
  // Floats to clear before the first line.
  int clearDrop = 0;
  if (s.ClearAttr != clrNone) {
    int l = 0, r = 0;
    indents.FloatBottoms(l, r);
    int bottom = s.ClearAttr == clrLeft ? l : s.ClearAttr == clrRight ? r : std::max(l, r);
    clearDrop = std::max(0, bottom - y);
  }
  if (len == 0 || s.Fonts.Count() == 0) {
    // An empty preformatted line still takes the height of one line.
    int lineH = len == 0 && s.Fonts.Count() > 0 && dynamic_cast<TPreFormated*>(&s) ? s.Fonts[0]->RunHeight : 0;
    box.Height = clearDrop + lineH;
    return box.Height;
  }
  y += clearDrop;
  MeasureObjects(s, box, width);
  for (const TObjPlace& o : box.Objects) maxWidth = std::max(maxWidth, x + o.W);
  bool pre = dynamic_cast<TPreFormated*>(&s) != nullptr;
  int p = 0;
  if (!pre)
    while (p < len && IsBlank(s.Buff[static_cast<size_t>(p)])) ++p;
  box.Lead = p;
  int indent = s.TextIndentPercent ? static_cast<int>(static_cast<int64_t>(width) * Clamp(s.TextIndent, -100, 100) / 100)
                                   : s.TextIndent;
  int indentFirst = Clamp(s.FirstLineIndent ? indent : 0, -width, width);
  int lineHeightSpec = s.LineHeight;
  bool first = true;
  int floatBottom = y;
  // An empty line down to the bottom of the next float, when there is one
  // below y; the text goes on below it.
  auto belowFloats = [&] {
    int next = indents.NextFloatBottom(y);
    if (next <= y) return false;
    LineRec skip;
    skip.Start = p;
    skip.Y = y;
    skip.TextHeight = next - y;
    box.Lines.push_back(skip);
    y = next;
    return true;
  };
  // A paragraph that begins in a right-to-left script and has no alignment
  // of its own lines up at the right, every line of it alike.
  const bool fromTheRight = s.Justify == ALeft && !s.JustifyGiven && BeginsRightToLeft(s.Buff);
  int guard = 0;
  while (p < len) {
    if (++guard > len + 10000) break; // every pass advances; this is only a backstop
    int left = indents.LeftEdgeAt(y) + (first ? indentFirst : 0);
    int right = indents.RightEdgeAt(y);
    // Floats at the start of the line go beside it, narrowing it.
    std::vector<TObjPlace*> deferred;
    while (p < len && s.Buff[static_cast<size_t>(p)] == 4) {
      TObjPlace* o = ObjectAtIndex(box, p);
      if (!o || !o->Floating) break;
      int fy = indents.FitY(y, o->W);
      o->X = indents.PlaceFloat(o->Align == ALeft, fy, o->W, o->H);
      o->Y = fy;
      floatBottom = std::max(floatBottom, fy + o->H);
      left = indents.LeftEdgeAt(y) + (first ? indentFirst : 0);
      right = indents.RightEdgeAt(y);
      ++p;
      if (p < len && IsBlank(s.Buff[static_cast<size_t>(p)])) ++p;
    }
    if (p >= len) break;
    int avail = std::max(0, right - left);
    int nn = len - p;
    int n;
    if (pre) {
      n = 0;
      while (n < nn && s.Buff[static_cast<size_t>(p + n)] != 8) ++n;
      if (n < nn) ++n;
    } else {
      int used = 0;
      int fit = FitRange(s, box, p, nn, avail, used);
      // Nothing fits beside the floats: go below them.
      if (fit == 0 && belowFloats()) continue;
      n = std::max(fit, 1);
      if (n < nn && s.Buff[static_cast<size_t>(p + n - 1)] != 8) {
        int t = p + n - 1; // last character that fits
        wchar_t tc = s.Buff[static_cast<size_t>(t)];
        wchar_t after = s.Buff[static_cast<size_t>(t + 1)];
        int end = -1; // the line ends after this index
        if (((IsObjectCode(tc) || IsBlank(tc)) && !NoBreakAt(s, t)) || tc == 8 || (IsWide(tc) && !NoBreakAt(s, t))) {
          end = t;
        } else if (IsBlank(after) && !NoBreakAt(s, t)) {
          end = t + 1;
        } else if (IsObjectCode(after) && !NoBreakAt(s, t)) {
          end = t;
        } else {
          for (int c = t; c >= p; --c) {
            wchar_t cc = s.Buff[static_cast<size_t>(c)];
            if (NoBreakAt(s, c)) continue;
            bool ok = IsObjectCode(cc) || IsBlank(cc) || cc == '-' || cc == '?' || IsWide(cc) ||
                      (c + 1 < len && IsWide(s.Buff[static_cast<size_t>(c + 1)]));
            if (ok && (c > p || IsObjectCode(cc))) {
              end = c;
              break;
            }
          }
          if (end < 0) {
            // A word longer than the line: go below the floats if any,
            // else let it overflow up to its end.
            if (belowFloats()) continue;
            int c = t + 1;
            while (c < len) {
              wchar_t cc = s.Buff[static_cast<size_t>(c)];
              bool canBreak = !NoBreakAt(s, c);
              if ((cc == '-' || cc == '?') && canBreak) {
                end = c;
                break;
              }
              if ((IsObjectCode(cc) || cc == 8 || IsBlank(cc) || IsWide(cc)) && !NoBreakAt(s, c - 1)) {
                end = c - 1;
                break;
              }
              ++c;
            }
            if (end < 0) end = len - 1;
          }
        }
        // The blanks after the break stay on this line.
        while (end + 1 < len && IsBlank(s.Buff[static_cast<size_t>(end + 1)])) ++end;
        if (end + 1 < len && s.Buff[static_cast<size_t>(end + 1)] == 8 && end >= t) ++end;
        n = end - p + 1;
      }
    }
    n = Clamp(n, 1, nn);
    // Floats met after text go below this line.
    for (TObjPlace& o : ObjectsIn(box, p, p + n))
      if (o.Floating) deferred.push_back(&o);
    // Finish the line.
    LineRec line;
    line.Start = p;
    line.Count = n;
    line.Y = y;
    bool textOnly = false;
    for (int i = p; i < p + n; ++i) {
      wchar_t c = s.Buff[static_cast<size_t>(i)];
      if (!IsObjectCode(c) && c != 8) {
        textOnly = true;
        break;
      }
    }
    if (n == 1 && s.Buff[static_cast<size_t>(p)] == 8) textOnly = true;
    int runFrom = RunIndexAt(s, p), runTo = RunIndexAt(s, p + n - 1);
    if (textOnly)
      for (int r = runFrom; r <= runTo; ++r) {
        line.TextHeight = std::max(line.TextHeight, s.Fonts[r]->RunHeight);
        line.Descent = std::max(line.Descent, s.Fonts[r]->RunDescent);
      }
    if (lineHeightSpec >= 0 && textOnly) {
      int d = std::min(lineHeightSpec, MaxPixels) - line.TextHeight;
      line.GapAbove = d / 2;
      line.GapBelow = d - d / 2;
    }
    for (TObjPlace& o : ObjectsIn(box, p, p + n)) {
      if (o.Floating) continue;
      if (line.TextHeight == 0) {
        line.TextHeight = s.Fonts[runFrom]->RunHeight;
        line.Descent = s.Fonts[runFrom]->RunDescent;
      }
      int h = o.H;
      if (o.Align == ATop) {
        line.GapBelow = std::max(line.GapBelow, h - line.TextHeight);
      } else if (o.Align == AMiddle) {
        int l = (h - line.TextHeight) / 2;
        line.GapBelow = std::max(line.GapBelow, l);
        line.GapAbove = std::max(line.GapAbove, h - line.TextHeight - l);
      } else {
        line.GapAbove = std::max(line.GapAbove, h + line.Descent - line.TextHeight);
      }
    }
    int lineLeft = indents.LeftEdgeAt(y) + (first ? indentFirst : 0);
    int lineRight = indents.RightEdgeAt(y);
    int w = MeasureRange(s, box, p, n, true);
    bool last = p + n >= len;
    switch (s.Justify) {
    case AMiddle:
      line.X = (lineRight + lineLeft - w) / 2;
      break;
    case ARight:
      line.X = lineRight - w;
      break;
    case AJustify:
      line.X = lineLeft;
      // The last line stays as it is unless a line break ends it.
      if ((!last || s.Buff[static_cast<size_t>(p + n - 1)] == 8) && !pre) {
        line.StretchPixels = std::max(0, lineRight - lineLeft - w);
        for (int i = p; i < p + n - 1; ++i) {
          wchar_t c = s.Buff[static_cast<size_t>(i)];
          if (c == ' ' || c == 160) ++line.StretchSpaces;
        }
        // Blanks at the end of the line are not stretched.
        for (int i = p + n - 2; i >= p && (s.Buff[static_cast<size_t>(i)] == ' '); --i) --line.StretchSpaces;
        if (line.StretchSpaces <= 0) {
          line.StretchSpaces = 0;
          line.StretchPixels = 0;
        }
      }
      break;
    default:
      line.X = fromTheRight ? lineRight - w : lineLeft;
      break;
    }
    line.UsableWidth = lineRight - lineLeft;
    maxWidth = std::max(maxWidth, line.X + w);
    // Objects on the line: their place.
    for (TObjPlace& o : ObjectsIn(box, p, p + n)) {
      if (o.Floating) continue;
      o.X = line.X + MeasureRange(s, box, p, o.Index - p, false);
      int base = line.Y + line.GapAbove + line.TextHeight - line.Descent;
      if (o.Align == ATop) o.Y = line.Y + line.GapAbove;
      else if (o.Align == AMiddle) o.Y = line.Y + line.GapAbove + (line.TextHeight - o.H) / 2;
      else o.Y = base - o.H;
    }
    y += line.Height();
    box.Lines.push_back(line);
    for (TObjPlace* o : deferred) {
      int fy = indents.FitY(y, o->W);
      o->X = indents.PlaceFloat(o->Align == ALeft, fy, o->W, o->H);
      o->Y = fy;
      floatBottom = std::max(floatBottom, fy + o->H);
    }
    p += n;
    first = false;
  }
  box.Height = y - y0;
  return box.Height;
}

// ---- width ranges ------------------------------------------------------------------------------

void THtLayout::SectionWidthRange(TSection& s, int& minWidth, int& maxWidth) {
  TSectionBox& box = FSectionBoxes[&s];
  if (box.MinWidth >= 0 && box.Objects.empty() && s.Images.Count() == 0) {
    minWidth = box.MinWidth;
    maxWidth = box.MaxWidth;
    return;
  }
  MeasureObjects(s, box, 0);
  int len = static_cast<int>(s.Buff.size());
  int floats = 0;
  minWidth = 0;
  for (const TObjPlace& o : box.Objects) {
    if (o.Image && o.Image->WidthIsPercent) continue;
    if (o.Floating) floats += o.W;
    else minWidth = std::max(minWidth, o.W);
  }
  bool pre = dynamic_cast<TPreFormated*>(&s) != nullptr;
  int indent = s.FirstLineIndent && !s.TextIndentPercent ? std::max(0, std::min(s.TextIndent, MaxPixels)) : 0;
  // The widest stretch between line breaks.
  maxWidth = 0;
  int start = 0;
  bool firstStretch = true;
  for (int i = 0; i <= len; ++i) {
    if (i == len || s.Buff[static_cast<size_t>(i)] == 8) {
      int w = MeasureRange(s, box, start, i - start, false) + (firstStretch ? indent : 0);
      maxWidth = std::max(maxWidth, w);
      firstStretch = false;
      start = i + 1;
    }
  }
  maxWidth += floats;
  // The widest word.
  int i = 0;
  bool firstWord = true;
  while (i < len) {
    while (i < len && (IsBlank(s.Buff[static_cast<size_t>(i)]) || s.Buff[static_cast<size_t>(i)] == 8 ||
                       IsObjectCode(s.Buff[static_cast<size_t>(i)])))
      ++i;
    if (i >= len) break;
    int j = i;
    while (j < len) {
      wchar_t c = s.Buff[static_cast<size_t>(j)];
      if (pre ? c == 8 : ((IsBlank(c) || IsObjectCode(c) || c == 8) && !NoBreakAt(s, j - 1))) break;
      if (!pre && (c == '-' || c == '?') && !NoBreakAt(s, j)) {
        ++j;
        break;
      }
      if (!pre && IsWide(c) && !NoBreakAt(s, j)) {
        if (j == i) ++j;
        break;
      }
      ++j;
    }
    int w = MeasureRange(s, box, i, j - i, true) + (firstWord ? indent : 0);
    minWidth = std::max(minWidth, w);
    firstWord = false;
    i = j;
  }
  minWidth = std::max(minWidth, floats);
  // A long preformatted line asks for no more than 2000 pixels: beyond, it overflows.
  if (pre) minWidth = std::min(minWidth, 2000);
  maxWidth = std::max(maxWidth, minWidth);
  box.MinWidth = minWidth;
  box.MaxWidth = maxWidth;
}

void THtLayout::CellWidthRange(TCellBasic& cell, int& minWidth, int& maxWidth, int depth) {
  minWidth = maxWidth = 0;
  if (depth > MaxLayoutDepth) return;
  for (const auto& sbOwned : cell.Sections) {
    TSectionBase* sb = sbOwned.get();
    int mn = 0, mx = 0;
    if (auto* s = dynamic_cast<TSection*>(sb)) SectionWidthRange(*s, mn, mx);
    else if (auto* b = dynamic_cast<TBlock*>(sb)) BlockWidthRange(*b, mn, mx, depth + 1);
    else if (auto* t = dynamic_cast<ThtmlTable*>(sb)) TableWidthRange(*t, mn, mx, depth + 1);
    minWidth = std::max(minWidth, mn);
    maxWidth = std::max(maxWidth, mx);
  }
}

void THtLayout::WidthRange(TCellBasic& cell, int& minWidth, int& maxWidth) {
  CellWidthRange(cell, minWidth, maxWidth, 0);
}

void THtLayout::BlockWidthRange(TBlock& b, int& minWidth, int& maxWidth, int depth) {
  minWidth = maxWidth = 0;
  if (b.DisplayNone || b.Positioning == 1) return;
  TMarginArray m{};
  int autoCount = 0;
  ResolveBoxMetrics(b.BoxValues, 0, 0, b.EmPixels, b.ExPixels, autoCount, m);
  int sides = Sane(m[MarginLeftIdx]) + Sane(m[MarginRightIdx]) + Sane(m[PaddingLeftIdx]) + Sane(m[PaddingRightIdx]) +
              Sane(m[BorderLeftWidthIdx]) + Sane(m[BorderRightWidthIdx]);
  int width = m[WidthIdx];
  const TPropValue& wv = b.BoxValues[WidthIdx];
  bool percent = wv.IsText() && wv.Text().find('%') != std::string::npos;
  if (b.MyCell) CellWidthRange(*b.MyCell, minWidth, maxWidth, depth);
  if (width > 0 && !percent && width != AutoLength) {
    minWidth = std::max(minWidth, Sane(width));
    maxWidth = std::max(minWidth, Sane(width));
  }
  minWidth = std::max(0, minWidth + sides);
  maxWidth = std::max(minWidth, maxWidth + sides);
}

// ---- blocks ---------------------------------------------------------------------------------------

int THtLayout::LayOutCell(TCellBasic& cell, int x, int y, int width, IndentManager& indents, int& maxWidth,
                          int depth) {
  int y0 = y;
  int pending = 0; // the bottom margin of the block above, not yet added
  if (depth > MaxLayoutDepth) return 0;
  for (const auto& sbOwned : cell.Sections) {
    TSectionBase* sb = sbOwned.get();
    if (auto* s = dynamic_cast<TSection*>(sb)) {
      y += pending;
      pending = 0;
      y += LayOutSection(*s, x, y, width, indents, maxWidth);
    } else if (auto* b = dynamic_cast<TBlock*>(sb)) {
      y += LayOutBlock(*b, x, y, width, indents, maxWidth, depth + 1, pending);
    } else if (auto* t = dynamic_cast<ThtmlTable*>(sb)) {
      y += pending;
      pending = 0;
      y += LayOutTable(*t, x, y, width, maxWidth, depth + 1);
    } else if (auto* hr = dynamic_cast<THorzLine*>(sb)) {
      y += pending;
      pending = 0;
      int w = hr->Width > 0 ? (hr->WidthIsPercent ? width * std::min(hr->Width, 100) / 100 : std::min(hr->Width, width))
                            : width;
      int h = Clamp(hr->VSize, 1, 1000);
      int left = x;
      if (hr->Align == AMiddle || hr->Align == ANone) left = x + (width - w) / 2;
      else if (hr->Align == ARight) left = x + width - w;
      FRuleBoxes[hr] = TRect(left, y + 6, left + w, y + 6 + h);
      y += h + 12;
    }
  }
  // The last bottom margin of a table cell is dropped; elsewhere it counts.
  if (cell.OwnerBlock || &cell == &FDoc) y += pending;
  return y - y0;
}

int THtLayout::LayOutBlock(TBlock& b, int x, int y, int width, IndentManager& indents, int& maxWidth, int depth,
                           int& pendingMargin) {
  TBlockBox& box = FBlockBoxes[&b];
  box = TBlockBox();
  if (b.DisplayNone || !b.MyCell) return 0;
  int autoCount = 0;
  ResolveBoxMetrics(b.BoxValues, width, FAvailHeight, b.EmPixels, b.ExPixels, autoCount, box.M);
  TMarginArray& m = box.M;
  int ml = Sane(m[MarginLeftIdx]), mr = Sane(m[MarginRightIdx]);
  int bl = Clamp(Sane(m[BorderLeftWidthIdx]), 0, 1000), br = Clamp(Sane(m[BorderRightWidthIdx]), 0, 1000);
  int bt = Clamp(Sane(m[BorderTopWidthIdx]), 0, 1000), bb = Clamp(Sane(m[BorderBottomWidthIdx]), 0, 1000);
  int pl = Clamp(Sane(m[PaddingLeftIdx]), 0, MaxPixels), pr = Clamp(Sane(m[PaddingRightIdx]), 0, MaxPixels);
  int pt = Clamp(Sane(m[PaddingTopIdx]), 0, MaxPixels), pb = Clamp(Sane(m[PaddingBottomIdx]), 0, MaxPixels);
  if (b.BorderStyle == bssNone) bl = br = bt = bb = 0;
  box.MarginTop = VerticalMargin(b.MargArray[MarginTopIdx]);
  box.MarginBottom = VerticalMargin(b.MargArray[MarginBottomIdx]);
  // A table with a caption shares the table's style with the wrapper that
  // holds both: the wrapper keeps the margins, so the table has none.
  TTableAndCaptionBlock* wrapper = nullptr;
  int wrapperSides = 0, wrapperTableW = -1;
  if (dynamic_cast<TTableBlock*>(&b) && b.OwnerCell)
    if (auto* w = dynamic_cast<TTableAndCaptionBlock*>(b.OwnerCell->OwnerBlock); w && w->CaptionBlock) {
      wrapper = w;
      ml = mr = 0;
      box.MarginTop = box.MarginBottom = 0;
      if (auto it = FBlockBoxes.find(w); it != FBlockBoxes.end()) {
        const TMarginArray& wm = it->second.M;
        wrapperSides = Sane(wm[MarginLeftIdx]) + Sane(wm[MarginRightIdx]);
        wrapperTableW = it->second.TableWidth;
      }
    }
  int specW = m[WidthIdx];
  bool hasWidth = specW > 0 && specW != AutoLength && specW != NotSet;
  int contentW;
  auto* tableBlock = dynamic_cast<TTableBlock*>(&b);
  if (hasWidth) contentW = std::min(Sane(specW), MaxPixels);
  else contentW = width - ml - mr - bl - br - pl - pr;
  bool floating = (b.FloatKind == ALeft || b.FloatKind == ARight) && b.Positioning != 1;
  // Without a width, a float and an absolutely placed block shrink to fit
  // their content within the room (for the latter, the room right of Left).
  if ((floating || b.Positioning == 1) && !hasWidth) {
    int mn = 0, mx = 0;
    CellWidthRange(*b.MyCell, mn, mx, depth);
    int room = width - ml - mr - bl - br - pl - pr;
    if (b.Positioning == 1 && !b.BoxValues[LeftPosIdx].IsEmptyOrNull()) room -= Sane(m[LeftPosIdx]);
    contentW = std::min(mx, std::max(mn, room));
  }
  contentW = std::max(contentW, 0);
  // A table with a caption: the wrapper is as wide as the table's box or the
  // caption's narrowest, whichever is wider, not as the caption's text.
  auto* captioned = dynamic_cast<TTableAndCaptionBlock*>(&b);
  if (captioned && (!captioned->CaptionBlock || !captioned->TableBlock)) captioned = nullptr;
  if (captioned && !hasWidth) contentW = CaptionedWidth(*captioned, std::max(0, width - ml - mr), ml + mr, depth, box.TableWidth);
  int outerW = contentW + ml + mr + bl + br + pl + pr;

  // Where the box goes: below the floats it clears, if any.
  int clearTo = INT_MIN;
  if (b.ClearKind != clrNone) {
    int l = 0, r = 0;
    indents.FloatBottoms(l, r);
    clearTo = b.ClearKind == clrLeft ? l : b.ClearKind == clrRight ? r : std::max(l, r);
  }
  int left = x + ml;
  int top;
  if (b.Positioning == 1) {
    int l = Sane(m[LeftPosIdx]), t = Sane(m[TopPosIdx]);
    const TPropValue& lv = b.BoxValues[LeftPosIdx];
    const TPropValue& tv = b.BoxValues[TopPosIdx];
    left = (lv.IsEmptyOrNull() ? x : FRefX + l) + ml;
    top = (tv.IsEmptyOrNull() ? y + pendingMargin : FRefY + t) + box.MarginTop;
  } else if (floating) {
    int fy = indents.FitY(std::max(y + pendingMargin, clearTo), outerW);
    top = fy + box.MarginTop;
    left = (b.FloatKind == ALeft ? indents.LeftEdgeAt(fy) : indents.RightEdgeAt(fy) - outerW) + ml;
  } else {
    // Margins were collapsed when the document was built: what is still
    // pending stands above this block's own margin.
    top = y + pendingMargin + box.MarginTop;
    if (b.PageBreakBefore) top = y + pendingMargin;
    top = std::max(top, clearTo);
    if (captioned) {
      // Aligned by the room its margins leave, only when it has none.
      int room = width - ml - mr - contentW;
      if (ml == 0 && mr == 0 && room > 0) {
        if (b.Justify == AMiddle) left += room / 2;
        else if (b.Justify == ARight) left += room;
      }
    } else if (tableBlock || hasWidth) {
      // A table or a block of its own width is placed by its alignment; a
      // table within its caption's wrapper stands in the wrapper's middle.
      int avail = width - ml - mr;
      int w = contentW + bl + br + pl + pr;
      int justify = wrapper ? AMiddle : b.Justify;
      if (justify == AMiddle) left = x + ml + std::max(0, (avail - w) / 2);
      else if (justify == ARight) left = x + ml + std::max(0, avail - w);
    }
    if (hasWidth && !tableBlock) {
      // Auto side margins take the room the width leaves: both centre the block.
      bool autoL = m[MarginLeftIdx] == AutoLength, autoR = m[MarginRightIdx] == AutoLength;
      int w = contentW + bl + br + pl + pr;
      if (autoL && autoR) left = x + std::max(0, (width - w) / 2);
      else if (autoL) left = x + std::max(0, width - mr - w);
    }
  }
  int innerX = left + bl + pl;
  int innerY = top + bt + pt;
  if (b.MarkerGutter && !floating && b.Positioning != 1) {
    // A list keeps room for its items' markers, also beside a float.
    int gutter = indents.LeftEdgeAt(top) + 35;
    if (innerX < gutter) {
      contentW = std::max(0, contentW - (gutter - innerX));
      innerX = gutter;
    }
  }
  // The content: a cell of its own with its own floats when the block is
  // placed outside the flow, else sharing the floats of its parent.
  int contentH;
  IndentManager own;
  bool shareFloats = !floating && b.Positioning != 1;
  IndentManager& ind = shareFloats ? indents : own;
  int saveL = ind.Lft, saveR = ind.Rt;
  if (shareFloats) {
    ind.Lft = innerX;
    ind.Rt = innerX + contentW;
  } else {
    own.Init(innerX, innerX + contentW);
  }
  int blockMax = 0;
  // Absolutely placed blocks inside stand against this block when it is
  // positioned: an absolute one's inner border edge, a relative one's
  // content box as shifted (the shift of the whole content after layout
  // moves them with it). Against the outer origin's left, a relative block
  // indented by its margins, a cell or a shift left them behind it.
  const int saveRefX = FRefX, saveRefY = FRefY, saveAvailHeight = FAvailHeight;
  auto relOffset = [](int v) { return v == NotSet || v == AutoLength ? 0 : std::clamp(v, -100000, 100000); };
  if (b.Positioning == 1) {
    FRefX = left + bl;
    FRefY = top + bt;
  } else if (b.Positioning == 2) {
    FRefX = innerX;
    FRefY = innerY;
  }
  // Percentage heights inside are of this block's height: the body's is the
  // room offered less its margins; without a height there is none.
  const int givenH = m[HeightIdx] > 0 && m[HeightIdx] != AutoLength && m[HeightIdx] != NotSet
                         ? std::min(m[HeightIdx], MaxPixels) : 0;
  if (dynamic_cast<TBodyBlock*>(&b))
    FAvailHeight = std::max(0, FAvailHeight - box.MarginTop - box.MarginBottom);
  else FAvailHeight = givenH;
  if (tableBlock) {
    int tw = 0;
    // A percentage is of the block's room, less the block's own sides; a
    // captioned table's of its wrapper's room, within the wrapper's margins.
    int pctWidth = -1;
    if (tableBlock->Table->WidthIsPercent) {
      int pct = std::min(tableBlock->Table->SpecWidth, 100);
      if (wrapperTableW >= 0) {
        // Found with the wrapper's width, of the room the wrapper had.
        pctWidth = wrapperTableW;
      } else if (wrapper) {
        int room = width + wrapperSides;
        pctWidth = std::min(MulDivRound(room, pct, 100), width) - (bl + br + pl + pr);
      } else {
        pctWidth = MulDivRound(width, pct, 100) - (ml + mr + bl + br + pl + pr);
      }
      pctWidth = std::max(pctWidth, 0);
    }
    // A percentage CSS height is known only now, from the room offered.
    const TPropValue& hv = b.BoxValues[HeightIdx];
    const int pctHeight = hv.IsText() && hv.Text().find('%') != std::string::npos ? givenH : 0;
    contentH = LayOutTable(*tableBlock->Table, innerX, innerY, contentW, tw, depth + 1, pctWidth, pctHeight);
    const TTableBox* tb = BoxOf(tableBlock->Table);
    if (tb && !hasWidth) {
      // Placed by the table block's alignment within the room.
      int shift = 0;
      int justify = wrapper ? AMiddle : b.Justify;
      // Without an alignment of its own a table whose text reads from the
      // right stands at the right, as a right-to-left page places it.
      if (justify == ANone && FirstLetterDirection(*tableBlock->Table, depth + 1) == 1) justify = ARight;
      if (justify == AMiddle) shift = std::max(0, (contentW - tb->Width) / 2);
      else if (justify == ARight) shift = std::max(0, contentW - tb->Width);
      if (shift) {
        // Laid out again at the shifted X, so that every inner box moves.
        contentH =
            LayOutTable(*tableBlock->Table, innerX + shift, innerY, contentW, tw, depth + 1, pctWidth, pctHeight);
      }
      blockMax = tw;
    }
  } else {
    contentH = LayOutCell(*b.MyCell, innerX, innerY, contentW, ind, blockMax, depth);
  }
  FRefX = saveRefX;
  FRefY = saveRefY;
  FAvailHeight = saveAvailHeight;
  maxWidth = std::max(maxWidth, blockMax);
  ind.Lft = saveL;
  ind.Rt = saveR;
  int specH = m[HeightIdx];
  if (specH > 0 && specH != AutoLength && specH != NotSet) contentH = std::max(contentH, std::min(specH, MaxPixels));
  // A float inside grows the block to hold it when the block owns its floats.
  if (!shareFloats) {
    int l = 0, r = 0;
    own.FloatBottoms(l, r);
    contentH = std::max(contentH, std::max(l, r) - innerY);
  }
  box.Border = TRect(left, top, left + contentW + bl + br + pl + pr, innerY + contentH + pb + bb);
  box.Content = TRect(innerX, innerY, innerX + contentW, innerY + contentH);
  box.Placed = true;
  maxWidth = std::max(maxWidth, box.Border.Right + mr);
  if (b.Positioning == 1) return 0;
  int consumed = 0;
  if (floating) {
    indents.PlaceFloat(b.FloatKind == ALeft, box.Border.Top - box.MarginTop, outerW,
                       box.Border.Height() + box.MarginTop + box.MarginBottom);
  } else {
    consumed = box.Border.Bottom - y;
    pendingMargin = box.MarginBottom;
  }
  if (b.Positioning == 2) {
    // Placed relatively: its room stays in the flow where it was laid out;
    // the box and all inside it stand moved, where they are painted and hit.
    int dx = relOffset(m[LeftPosIdx]), dy = relOffset(m[TopPosIdx]);
    if (dx || dy) {
      box.Border.Offset(dx, dy);
      box.Content.Offset(dx, dy);
      ShiftCell(*b.MyCell, dy, dx);
    }
  }
  return consumed;
}

int THtLayout::CaptionedWidth(TTableAndCaptionBlock& w, int avail, int wrapperSides, int depth, int& tableWidth) {
  int captionMin = 0, captionMax = 0;
  BlockWidthRange(*w.CaptionBlock, captionMin, captionMax, depth + 1);
  TTableBlock& tb = *w.TableBlock;
  TMarginArray m{};
  int autoCount = 0;
  ResolveBoxMetrics(tb.BoxValues, avail, 0, tb.EmPixels, tb.ExPixels, autoCount, m);
  int sides = Clamp(Sane(m[PaddingLeftIdx]), 0, MaxPixels) + Clamp(Sane(m[PaddingRightIdx]), 0, MaxPixels);
  if (tb.BorderStyle != bssNone)
    sides += Clamp(Sane(m[BorderLeftWidthIdx]), 0, 1000) + Clamp(Sane(m[BorderRightWidthIdx]), 0, 1000);
  int tableMin = 0, tableMax = 0;
  TableWidthRange(*tb.Table, tableMin, tableMax, depth + 2);
  int cssW = m[WidthIdx];
  int w2;
  if (cssW > 0 && cssW != AutoLength && cssW != NotSet) {
    w2 = std::max(tableMin, std::min(Sane(cssW), MaxPixels));
  } else if (tb.Table->SpecWidth <= 0) {
    w2 = tableMax <= avail - sides ? tableMax : std::max(tableMin, avail - sides);
  } else if (tb.Table->WidthIsPercent) {
    int pct = std::min(tb.Table->SpecWidth, 100);
    w2 = std::max(tableMin, std::min(MulDivRound(avail + wrapperSides, pct, 100), avail) - sides);
  } else {
    w2 = std::max(tableMin, std::min(tb.Table->SpecWidth, MaxPixels));
  }
  tableWidth = w2;
  return std::max(w2 + sides, captionMin);
}

// ---- tables ------------------------------------------------------------------------------------------

void THtLayout::BuildGrid(ThtmlTable& t, TTableBox& box, int& rows, int& cols) {
  box.Cells.clear();
  rows = t.Rows.Count();
  cols = 0;
  // Slots taken by row spans from rows above, per row.
  std::vector<std::vector<bool>> taken(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    int c = 0;
    std::vector<bool>& here = taken[static_cast<size_t>(r)];
    for (const auto& cellOwned : t.Rows[r]->Cells) {
      TCellObj* cell = cellOwned.get();
      if (!cell) {
        ++c;
        continue;
      }
      while (c < static_cast<int>(here.size()) && here[static_cast<size_t>(c)]) ++c;
      if (c >= MaxColumns) break;
      int cs = Clamp(cell->ColSpan, 1, MaxColSpan);
      cs = std::min(cs, MaxColumns - c);
      int rs = Clamp(cell->RowSpan, 1, rows - r);
      for (int rr = r; rr < r + rs; ++rr) {
        std::vector<bool>& v = taken[static_cast<size_t>(rr)];
        if (static_cast<int>(v.size()) < c + cs) v.resize(static_cast<size_t>(c + cs), false);
        for (int cc = c; cc < c + cs; ++cc) v[static_cast<size_t>(cc)] = true;
      }
      box.Cells.push_back({cell, r, c, rs, cs, TRect(), 0, 0, 0});
      c += cs;
      cols = std::max(cols, c);
    }
    cols = std::max(cols, static_cast<int>(here.size()));
  }
  cols = std::min(cols, MaxColumns);
}

namespace {

int64_t Sum(const std::vector<int>& v) {
  int64_t s = 0;
  for (int x : v) s += x;
  return s;
}

int Saturate(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, 0, MaxPixels)); }

// Per column: minimum, maximum and percentage (tenths of a percent).
struct TColumnRanges {
  std::vector<int> Min, Max, Pct;
  int TotalMin = 0, TotalMax = 0;
};

// Column arithmetic works on widths that include the cell spacing on one
// side of each column, so that a table is its spacing plus its columns.
// Cells are taken narrow spans first, each in document order.
std::vector<const TTableBox::TCellPlace*> BySpan(const TTableBox& box) {
  std::vector<const TTableBox::TCellPlace*> order;
  order.reserve(box.Cells.size());
  for (const auto& cp : box.Cells) order.push_back(&cp);
  std::stable_sort(order.begin(), order.end(),
                   [](const auto* a, const auto* b) { return a->ColSpan < b->ColSpan; });
  return order;
}

int PixelWidth(const TTableBox::TCellPlace& cp) { return cp.WidthIsPercent ? 0 : cp.GivenWidth; }

// Column minima and maxima when some cell asks for pixels and the table for
// no width: percentages are ignored, a pixel width raises its column's
// maximum, a span's surplus goes to its columns in proportion to theirs.
void PixelMinMax(const TTableBox& box, int cols, TColumnRanges& r) {
  r.Min.assign(static_cast<size_t>(cols), 0);
  r.Max.assign(static_cast<size_t>(cols), 0);
  r.Pct.assign(static_cast<size_t>(cols), 0);
  for (const auto* cp : BySpan(box)) {
    int first = cp->Col, n = std::min(cp->ColSpan, cols - cp->Col);
    if (n <= 0) continue;
    int cmin = cp->MinWidth, cmax = cp->MaxWidth;
    int w = PixelWidth(*cp);
    if (n == 1) {
      auto c = static_cast<size_t>(first);
      if (w > 0) cmax = std::max(cmin, Saturate(int64_t{w} + cp->Extra));
      r.Min[c] = std::max(r.Min[c], cmin);
      r.Max[c] = std::max(r.Max[c], cmax);
      continue;
    }
    if (w > 0) {
      cmin = std::max(cmin, w);
      cmax = std::max(cmin, w);
    }
    auto grow = [&](std::vector<int>& v, int want) {
      int64_t sum = 0;
      for (int k = 0; k < n; ++k) sum += v[static_cast<size_t>(first + k)];
      if (sum >= want) return;
      if (sum <= 0) {
        v[static_cast<size_t>(first)] = want;
        return;
      }
      std::vector<int> before(v.begin() + first, v.begin() + first + n);
      for (int k = 0; k < n; ++k)
        v[static_cast<size_t>(first + k)] += MulDivRound(before[static_cast<size_t>(k)], want - sum, sum);
    };
    grow(r.Min, cmin);
    grow(r.Max, cmax);
  }
  r.TotalMin = Saturate(Sum(r.Min));
  r.TotalMax = Saturate(Sum(r.Max));
}

// Column minima, maxima and percentages (tenths of a percent). A pixel width
// counts as its share of a requested table width. A span's percentage not
// yet held by its columns goes to those without one; its surplus width
// follows the maxima or the percentages of its columns.
void PercentMinMax(const TTableBox& box, int cols, int requestedWidth, TColumnRanges& r) {
  r.Min.assign(static_cast<size_t>(cols), 0);
  r.Max.assign(static_cast<size_t>(cols), 0);
  r.Pct.assign(static_cast<size_t>(cols), 0);
  for (const auto* cp : BySpan(box)) {
    int first = cp->Col, n = std::min(cp->ColSpan, cols - cp->Col);
    if (n <= 0) continue;
    int cmin = cp->MinWidth, cmax = cp->MaxWidth;
    int p = 0;
    if (cp->WidthIsPercent) p = cp->GivenWidth;
    else if (int w = PixelWidth(*cp); w > 0 && requestedWidth > 0)
      p = std::min(1000, MulDivRound(w, 1000, requestedWidth));
    if (n == 1) {
      auto c = static_cast<size_t>(first);
      r.Max[c] = std::max(r.Max[c], cmax);
      r.Min[c] = std::max(r.Min[c], cmin);
      r.Pct[c] = std::max(r.Pct[c], p);
      continue;
    }
    auto at = [&](std::vector<int>& v, int k) -> int& { return v[static_cast<size_t>(first + k)]; };
    int64_t sumMin = 0, sumMax = 0;
    int sumPct = 0, k0 = 0;
    for (int k = 0; k < n; ++k) {
      sumMin += at(r.Min, k);
      sumMax += at(r.Max, k);
      if (at(r.Pct, k) >= 1) sumPct += at(r.Pct, k);
      else ++k0;
    }
    int64_t minGap = cmin - sumMin, maxGap = cmax - sumMax;
    if (p > 0 || sumPct > 0) {
      int share = k0 > 0 ? std::max(0, (p - sumPct) / k0) : 0;
      if (k0 == 0 && sumPct < p) {
        for (int k = 0; k < n; ++k) at(r.Pct, k) = MulDivRound(at(r.Pct, k), p, sumPct);
      } else if (share > 0) {
        for (int k = 0; k < n; ++k)
          if (at(r.Pct, k) == 0) at(r.Pct, k) = share;
      }
      int base = std::max(sumPct, p);
      if (minGap > 0) {
        for (int k = 0; k < n; ++k)
          at(r.Min, k) += k0 > 0 && sumMax > 0 ? MulDivRound(minGap, at(r.Max, k), sumMax)
                                               : MulDivRound(minGap, at(r.Pct, k), base);
      }
      if (maxGap > 0)
        for (int k = 0; k < n; ++k) at(r.Max, k) += MulDivRound(maxGap, at(r.Pct, k), base);
    } else {
      auto spread = [&](std::vector<int>& v, int want, int64_t sum) {
        int64_t given = 0;
        for (int k = 0; k < n; ++k) {
          at(v, k) = sum > 0 ? MulDivRound(want, at(v, k), sum) : want / n;
          given += at(v, k);
        }
        if (given < want) at(v, 0) += static_cast<int>(want - given);
      };
      if (minGap > 0) spread(r.Min, cmin, sumMin);
      if (maxGap > 0) spread(r.Max, cmax, sumMax);
    }
  }
  r.TotalMin = Saturate(Sum(r.Min));
  r.TotalMax = Saturate(Sum(r.Max));
}

// Pixel rule: between the minima and the maxima in proportion to the room,
// the rounding corrected a pixel a column from the left.
void PixelRuleWidths(const TColumnRanges& r, int avail, std::vector<int>& w) {
  size_t cols = r.Min.size();
  if (avail < r.TotalMin) {
    w = r.Min;
    return;
  }
  if (avail >= r.TotalMax) {
    w = r.Max;
    return;
  }
  for (size_t c = 0; c < cols; ++c)
    w[c] = r.Min[c] + MulDivRound(r.Max[c] - r.Min[c], avail - r.TotalMin, r.TotalMax - r.TotalMin);
  int64_t diff = Sum(w) - avail;
  for (size_t c = 0; c < cols && diff != 0; ++c) {
    if (diff < 0) {
      ++w[c];
      ++diff;
    } else if (r.Min[c] < r.Max[c]) {
      --w[c];
      --diff;
    }
  }
}

// Without a requested width: when the percentages can all be met the table
// is as wide as the widest column needs at its share ("ideal"); with less
// room each percentage column wants its share unless that is below its
// minimum, and the shares shrink until the other columns' minima fit.
// What is left is shared between minima and maxima. r is changed in place.
void NaturalWidths(TColumnRanges& r, int avail, std::vector<int>& w) {
  size_t cols = r.Min.size();
  int64_t sumPct = Sum(r.Pct);
  if (sumPct > 0 && sumPct <= 1000) {
    int64_t ideal = 0, otherMax = 0;
    for (size_t c = 0; c < cols; ++c)
      if (r.Pct[c] > 0) ideal = std::max<int64_t>(ideal, MulDivRound(r.Max[c], 1000, r.Pct[c]));
      else otherMax += r.Max[c];
    if (sumPct < 1000) ideal = std::max<int64_t>(ideal, MulDivRound(otherMax, 1000, 1000 - sumPct));
    else if (otherMax > 0) ideal = std::max<int64_t>(ideal, 30000);
    if (avail >= ideal) {
      int rest = MulDivRound(ideal, 1000 - sumPct, 1000);
      for (size_t c = 0; c < cols; ++c)
        w[c] = r.Pct[c] > 0 ? MulDivRound(ideal, r.Pct[c], 1000) : (otherMax > 0 ? MulDivRound(rest, r.Max[c], otherMax) : 0);
      return;
    }
    int64_t room = 268435455;
    std::vector<int> wanted(cols, 0);
    // Each pass lowers the room by at least a pixel, so the loop ends.
    for (;;) {
      int64_t fixed = 0, wantedSum = 0;
      bool any = false;
      for (size_t c = 0; c < cols; ++c) {
        if (r.Pct[c] > 0) {
          wanted[c] = MulDivRound(avail, r.Pct[c], 1000);
          if (wanted[c] < r.Min[c]) r.Pct[c] = 0;
        }
        if (r.Pct[c] > 0) {
          any = true;
          wantedSum += wanted[c];
        } else {
          r.Pct[c] = 0;
          fixed += r.Min[c];
        }
      }
      if (!any) break;
      if (fixed + wantedSum > avail && wantedSum > 0) {
        room = std::min<int64_t>(avail - fixed, room - 1);
        for (size_t c = 0; c < cols; ++c)
          if (r.Pct[c] > 0) r.Pct[c] = MulDivRound(r.Pct[c], room, wantedSum);
        continue;
      }
      for (size_t c = 0; c < cols; ++c)
        if (r.Pct[c] > 0) r.Min[c] = r.Max[c] = wanted[c];
      r.TotalMin = Saturate(Sum(r.Min));
      r.TotalMax = Saturate(Sum(r.Max));
      break;
    }
  }
  if (cols == 0) return;
  if (r.TotalMax == r.TotalMin) {
    for (size_t c = 0; c < cols; ++c) w[c] = r.Min[c] + (avail - r.TotalMin) / static_cast<int>(cols);
    w[0] += static_cast<int>(avail - Sum(w));
    return;
  }
  size_t widest = 0;
  for (size_t c = 0; c < cols; ++c) {
    w[c] = r.Min[c] + MulDivRound(r.Max[c] - r.Min[c], avail - r.TotalMin, r.TotalMax - r.TotalMin);
    if (r.Max[c] - r.Min[c] > r.Max[widest] - r.Min[widest]) widest = c;
  }
  w[widest] += static_cast<int>(avail - Sum(w));
}

// With a requested width: a column with a percentage wants that share of
// the room, the others start at their minimum and share what is left by how
// much more they could use; too little room is taken from the percentage
// columns, never below a minimum.
void RequestedColumnWidths(const TColumnRanges& r, int avail, std::vector<int>& w) {
  const std::vector<int>& mins = r.Min;
  const std::vector<int>& maxs = r.Max;
  const std::vector<int>& p = r.Pct;
  size_t cols = mins.size();
  std::vector<bool> flexible(cols, false), fixedMin(cols, false);
  std::vector<int> room(cols, 0);
  int pctSum = 0, flexCount = 0;
  int64_t totalRoom = 0;
  for (size_t c = 0; c < cols; ++c) {
    if (p[c] == 0) {
      w[c] = mins[c];
      flexible[c] = true;
      room[c] = std::max(0, maxs[c] - mins[c]);
      totalRoom += room[c];
      ++flexCount;
    } else {
      int wanted = MulDivRound(avail, p[c], 1000);
      if (wanted > mins[c]) {
        w[c] = wanted;
        pctSum += p[c];
      } else {
        w[c] = mins[c];
        fixedMin[c] = true;
      }
    }
  }
  int64_t excess = Sum(w) - avail;
  if (excess < 0) {
    int64_t more = -excess;
    if (flexCount == 0) {
      for (size_t c = 0; c < cols; ++c)
        if (!fixedMin[c] && pctSum > 0) w[c] += MulDivRound(more, p[c], pctSum);
    } else if (totalRoom > 0 && totalRoom >= more / 4) {
      for (size_t c = 0; c < cols; ++c)
        if (flexible[c]) w[c] += MulDivRound(more, room[c], totalRoom);
    } else {
      for (size_t c = 0; c < cols; ++c)
        if (flexible[c]) w[c] += static_cast<int>(more / flexCount);
    }
  } else if (excess > 0) {
    for (int pass = 0; pass < 4 && pctSum > 0; ++pass) {
      bool any = false;
      for (size_t c = 0; c < cols; ++c) {
        if (flexible[c] || fixedMin[c] || pctSum <= 0) continue;
        if (w[c] - MulDivRound(excess, p[c], pctSum) < mins[c]) {
          excess -= w[c] - mins[c];
          pctSum -= p[c];
          w[c] = mins[c];
          fixedMin[c] = true;
          any = true;
        }
      }
      if (!any) break;
    }
    if (pctSum > 0)
      for (size_t c = 0; c < cols; ++c)
        if (!flexible[c] && !fixedMin[c]) w[c] -= MulDivRound(excess, p[c], pctSum);
  }
  int64_t diff = Sum(w) - avail;
  if (diff > 0) {
    for (size_t c = 0; c < cols; ++c)
      if (!fixedMin[c]) {
        w[c] = static_cast<int>(std::max<int64_t>(0, w[c] - diff));
        break;
      }
  } else if (diff < 0 && cols > 0) {
    w[0] += static_cast<int>(-diff);
  }
}

} // namespace

bool TTableBox::PixelRule() const {
  for (const auto& cp : Cells)
    if (PixelWidth(cp) > 0) return true;
  return false;
}

// Lays out the grid and measures each cell's content once; the column
// rules then work from these ranges.
void THtLayout::MeasureTable(ThtmlTable& t, TTableBox& box, int& rows, int& cols, int depth) {
  BuildGrid(t, box, rows, cols);
  box.NumCols = cols;
  box.Border = Clamp(t.Border, 0, 100);
  box.Spacing = Clamp(t.CellSpacing, 0, 1000);
  box.Padding = Clamp(t.CellPadding, 0, 1000);
  for (auto& cp : box.Cells) {
    // A column's COL (or COLGROUP) width stands for the cell's own.
    const TCellObj& cell = *cp.Cell;
    cp.GivenWidth = 0;
    cp.WidthIsPercent = false;
    if (cell.SpecWidth > 0) {
      cp.WidthIsPercent = cell.WidthIsPercent;
      cp.GivenWidth = cell.WidthIsPercent ? std::min(cell.SpecWidth, 100) * 10 : std::min(cell.SpecWidth, MaxPixels);
    }
    if (cp.Col < static_cast<int>(t.ColumnInfo.size())) {
      const ThtmlTable::TColumnInfo& col = t.ColumnInfo[static_cast<size_t>(cp.Col)];
      if (col.Width > 0) {
        cp.WidthIsPercent = col.Percent;
        cp.GivenWidth = col.Percent ? std::min(col.Width, 1000) : std::min(col.Width, MaxPixels);
      }
    }
    int mn = 0, mx = 0;
    if (cp.Cell->Cell) CellWidthRange(*cp.Cell->Cell, mn, mx, depth + 1);
    cp.Extra = 2 * box.Padding + cp.Cell->FrameSide(0, box.Border > 0) + cp.Cell->FrameSide(2, box.Border > 0) +
               box.Spacing;
    cp.MinWidth = Saturate(int64_t{mn} + cp.Extra);
    cp.MaxWidth = Saturate(int64_t{mx} + cp.Extra);
  }
}

void THtLayout::TableWidthRange(ThtmlTable& t, int& minWidth, int& maxWidth, int depth) {
  TTableBox& box = FTableBoxes[&t];
  int rows = 0, cols = 0;
  MeasureTable(t, box, rows, cols, depth);
  int requested = t.SpecWidth > 0 && !t.WidthIsPercent ? std::min(t.SpecWidth, MaxPixels) : 0;
  TColumnRanges r;
  if (!box.PixelRule() || requested > 0) PercentMinMax(box, cols, std::max(0, requested - 2 * box.Border), r);
  else PixelMinMax(box, cols, r);
  int frame = 2 * box.Border + box.Spacing;
  minWidth = Saturate(int64_t{frame} + r.TotalMin);
  maxWidth = Saturate(int64_t{frame} + r.TotalMax);
  if (requested > 0) {
    minWidth = std::max(minWidth, requested);
    maxWidth = std::max(minWidth, requested);
  }
}

int THtLayout::LayOutTable(ThtmlTable& t, int x, int y, int width, int& maxWidth, int depth, int pctWidth,
                           int height) {
  int minW = 0, maxW = 0;
  TableWidthRange(t, minW, maxW, depth);
  TTableBox& box = FTableBoxes[&t];
  int cols = box.NumCols;
  int rows = t.Rows.Count();
  int frame = 2 * box.Border + (cols + 1) * box.Spacing;
  // The table's width.
  int want;
  bool requested = t.SpecWidth > 0;
  if (requested)
    want = !t.WidthIsPercent ? std::min(t.SpecWidth, MaxPixels)
           : pctWidth >= 0   ? pctWidth
                             : MulDivRound(width, std::min(t.SpecWidth, 100), 100);
  else
    want = std::min(width, maxW);
  want = std::max(want, minW);
  // Columns. With none, nothing is shared out: the table is as wide as its
  // spacing or its requested width.
  std::vector<int> w(static_cast<size_t>(cols), 0);
  if (cols > 0) {
    // The room for the columns, each counted with the spacing on its left.
    int avail = want - 2 * box.Border - box.Spacing;
    TColumnRanges r;
    if (box.PixelRule() && !requested) {
      PixelMinMax(box, cols, r);
      PixelRuleWidths(r, avail, w);
    } else {
      PercentMinMax(box, cols, requested ? want - 2 * box.Border : 0, r);
      if (r.TotalMin >= avail) w = r.Min;
      else if (!requested) NaturalWidths(r, avail, w);
      else RequestedColumnWidths(r, avail, w);
    }
    for (int& v : w) v = std::max(0, v - box.Spacing);
  }
  int tableW = frame;
  for (int v : w) tableW += v;
  if (cols == 0) tableW = std::max(frame, requested ? want : frame);
  box.X = x;
  box.Y = y;
  box.Width = tableW;
  box.ColW = w;
  box.ColX.assign(static_cast<size_t>(cols), 0);
  int cx = x + box.Border + box.Spacing;
  for (int c = 0; c < cols; ++c) {
    box.ColX[static_cast<size_t>(c)] = cx;
    cx += w[static_cast<size_t>(c)] + box.Spacing;
  }
  // Cells are laid out at their column's X; rows are then stacked and the
  // content moved down to its row and vertical alignment.
  std::vector<int> heights(box.Cells.size(), 0);
  box.RowH.assign(static_cast<size_t>(rows), 0);
  int innerMax = 0;
  for (size_t i = 0; i < box.Cells.size(); ++i) {
    auto& cp = box.Cells[i];
    int cw = -box.Spacing;
    for (int c = cp.Col; c < cp.Col + cp.ColSpan && c < cols; ++c) cw += w[static_cast<size_t>(c)] + box.Spacing;
    // Padding and the cell's frame (its CSS borders or the classic line).
    bool framed = box.Border > 0;
    int frameL = box.Padding + cp.Cell->FrameSide(0, framed), frameR = box.Padding + cp.Cell->FrameSide(2, framed);
    int frameT = box.Padding + cp.Cell->FrameSide(1, framed), frameB = box.Padding + cp.Cell->FrameSide(3, framed);
    int innerW = std::max(0, cw - frameL - frameR);
    int cellX = cp.Col < cols ? box.ColX[static_cast<size_t>(cp.Col)] : cx;
    cp.R = TRect(cellX, 0, cellX + std::max(cw, 0), 0);
    IndentManager ind;
    ind.Init(cellX + frameL, cellX + frameL + innerW);
    int h = cp.Cell->Cell ? LayOutCell(*cp.Cell->Cell, cellX + frameL, frameT, innerW, ind, innerMax, depth + 1) : 0;
    int l = 0, r = 0;
    ind.FloatBottoms(l, r);
    h = std::max({h + frameT, l, r}) + frameB;
    if (cp.Cell->SpecHeight > 0) h = std::max(h, std::min(cp.Cell->SpecHeight, MaxPixels));
    heights[i] = h;
    if (cp.RowSpan == 1) box.RowH[static_cast<size_t>(cp.Row)] = std::max(box.RowH[static_cast<size_t>(cp.Row)], h);
  }
  for (size_t i = 0; i < box.Cells.size(); ++i) {
    auto& cp = box.Cells[i];
    if (cp.RowSpan == 1) continue;
    int sum = (cp.RowSpan - 1) * box.Spacing;
    for (int r = cp.Row; r < cp.Row + cp.RowSpan; ++r) sum += box.RowH[static_cast<size_t>(r)];
    if (heights[i] > sum) box.RowH[static_cast<size_t>(cp.Row + cp.RowSpan - 1)] += heights[i] - sum;
  }
  const int tableHeight = height > 0 ? height : t.SpecHeight;
  if (tableHeight > 0 && rows > 0) FillTableHeight(tableHeight, box, rows, heights);
  box.RowY.assign(static_cast<size_t>(rows), 0);
  int ry = y + box.Border + box.Spacing;
  for (int r = 0; r < rows; ++r) {
    box.RowY[static_cast<size_t>(r)] = ry;
    ry += box.RowH[static_cast<size_t>(r)] + box.Spacing;
  }
  box.Height = (rows > 0 ? ry : y + box.Border + box.Spacing) - y + box.Border;
  for (size_t i = 0; i < box.Cells.size(); ++i) {
    auto& cp = box.Cells[i];
    int top = box.RowY[static_cast<size_t>(cp.Row)];
    int bottom = box.RowY[static_cast<size_t>(cp.Row + cp.RowSpan - 1)] + box.RowH[static_cast<size_t>(cp.Row + cp.RowSpan - 1)];
    cp.R.Top = top;
    cp.R.Bottom = bottom;
    int free = bottom - top - heights[i];
    int valign = cp.Cell->VAlign;
    if (valign == ANone) valign = t.Rows[cp.Row]->VAlign;
    int dy = top;
    if (valign == AMiddle) dy += free / 2;
    else if (valign == ABottom || valign == ABaseline) dy += free;
    if (cp.Cell->Cell && dy != 0) ShiftCell(*cp.Cell->Cell, dy);
  }
  maxWidth = std::max({maxWidth, x + tableW, innerMax});
  return box.Height;
}

void THtLayout::FillTableHeight(int tableHeight, TTableBox& box, int rows, std::vector<int>& heights) {
  // The rows' share of the table's height, without its frame and spacing.
  const int room = std::max(0, std::min(tableHeight, MaxPixels) - 2 * box.Border - (rows + 1) * box.Spacing);
  auto& rowH = box.RowH;
  std::vector<bool> given(static_cast<size_t>(rows), false);
  for (size_t i = 0; i < box.Cells.size(); ++i) {
    const auto& cp = box.Cells[i];
    const TCellObj& cell = *cp.Cell;
    if (cell.SpecHeight > 0 || cell.HeightPercent > 0) given[static_cast<size_t>(cp.Row)] = true;
    // A height in percent is a share of the rows' room.
    if (cell.HeightPercent > 0 && cp.RowSpan == 1) {
      int want = MulDivRound(room, cell.HeightPercent, 100);
      heights[i] = std::max(heights[i], want);
      rowH[static_cast<size_t>(cp.Row)] = std::max(rowH[static_cast<size_t>(cp.Row)], want);
    }
  }
  int64_t sum = 0;
  for (int h : rowH) sum += h;
  if (sum >= room) return;
  const bool allGiven = std::find(given.begin(), given.end(), false) == given.end();
  if (allGiven) {
    // Every row asked for a height: each grows in proportion.
    int used = 0;
    for (int r = 0; r < rows; ++r) {
      auto i = static_cast<size_t>(r);
      if (r + 1 < rows) rowH[i] = sum > 0 ? static_cast<int>((static_cast<int64_t>(rowH[i]) * room + sum / 2) / sum)
                                          : room / rows;
      else rowH[i] = room - used;
      used += rowH[i];
    }
    return;
  }
  // The rows that asked for nothing share what is left, the last of them
  // taking the remainder.
  const int extra = static_cast<int>(room - sum);
  const int open = static_cast<int>(std::count(given.begin(), given.end(), false));
  int last = -1;
  for (int r = 0; r < rows; ++r)
    if (!given[static_cast<size_t>(r)]) {
      rowH[static_cast<size_t>(r)] += extra / open;
      last = r;
    }
  rowH[static_cast<size_t>(last)] += extra % open;
}

void THtLayout::ShiftCell(TCellBasic& cell, int dy, int dx) {
  for (const auto& sbOwned : cell.Sections) {
    TSectionBase* sb = sbOwned.get();
    if (auto* s = dynamic_cast<TSection*>(sb)) {
      auto it = FSectionBoxes.find(s);
      if (it == FSectionBoxes.end()) continue;
      it->second.X += dx;
      it->second.Y += dy;
      for (LineRec& l : it->second.Lines) {
        l.X += dx;
        l.Y += dy;
      }
      for (TObjPlace& o : it->second.Objects) {
        o.X += dx;
        o.Y += dy;
      }
    } else if (auto* b = dynamic_cast<TBlock*>(sb)) {
      auto it = FBlockBoxes.find(b);
      if (it != FBlockBoxes.end()) {
        it->second.Border.Offset(dx, dy);
        it->second.Content.Offset(dx, dy);
      }
      if (b->MyCell) ShiftCell(*b->MyCell, dy, dx);
    } else if (auto* t = dynamic_cast<ThtmlTable*>(sb)) {
      auto it = FTableBoxes.find(t);
      if (it == FTableBoxes.end()) continue;
      it->second.X += dx;
      it->second.Y += dy;
      for (int& cx : it->second.ColX) cx += dx;
      for (int& ry : it->second.RowY) ry += dy;
      for (auto& cp : it->second.Cells) {
        cp.R.Offset(dx, dy);
        if (cp.Cell->Cell) ShiftCell(*cp.Cell->Cell, dy, dx);
      }
    } else if (auto* hr = dynamic_cast<THorzLine*>(sb)) {
      auto it = FRuleBoxes.find(hr);
      if (it != FRuleBoxes.end()) it->second.Offset(dx, dy);
    }
  }
}

// ---- hit testing and positions ------------------------------------------------------------------

int THtLayout::XOfIndex(const TSection& s, const TSectionBox& box, const LineRec& line, int index) const {
  int n = index - line.Start;
  int x = line.X + MeasureRange(s, box, line.Start, n, false);
  if (line.StretchSpaces > 0) {
    int spaces = 0;
    for (int i = line.Start; i < index; ++i)
      if (s.Buff[static_cast<size_t>(i)] == ' ' || s.Buff[static_cast<size_t>(i)] == 160) ++spaces;
    spaces = std::min(spaces, line.StretchSpaces);
    x += static_cast<int>(static_cast<int64_t>(line.StretchPixels) * spaces / line.StretchSpaces);
  }
  return x;
}

int THtLayout::LineOfIndex(const TSectionBox& box, int index) const {
  int found = -1;
  for (size_t i = 0; i < box.Lines.size(); ++i) {
    if (box.Lines[i].Count == 0) continue;
    if (box.Lines[i].Start <= index) found = static_cast<int>(i);
    else break;
  }
  return found;
}

void THtLayout::PlaceLine(const TSection& s, const TSectionBox& box, const LineRec& line, int cutA, int cutB,
                          std::vector<TLinePiece>& pieces, std::vector<std::pair<int, int>>* stretches) const {
  pieces.clear();
  if (stretches) stretches->clear();
  const std::wstring_view buff(s.Buff);
  const int end = std::min(line.Start + line.Count, static_cast<int>(buff.size()));
  if (end <= line.Start) return;
  const std::wstring_view lineText = buff.substr(static_cast<size_t>(line.Start), static_cast<size_t>(end - line.Start));
  const bool rightToLeft = std::any_of(lineText.begin(), lineText.end(), RightToLeftLetter);
  // The X of a character: the measured width before it plus the
  // justification's share of the blanks before it.
  int measured = 0, spaces = 0;
  auto xAt = [&] {
    const int stretch = line.StretchSpaces > 0 ? static_cast<int>(static_cast<int64_t>(line.StretchPixels) *
                                                                  std::min(spaces, line.StretchSpaces) / line.StretchSpaces)
                                               : 0;
    return line.X + measured + stretch;
  };
  int i = line.Start;
  while (i < end) {
    const wchar_t c = buff[static_cast<size_t>(i)];
    if (c == 8) {
      ++i;
      continue;
    }
    TLinePiece piece;
    piece.Start = i;
    piece.X1 = xAt();
    if (IsObjectCode(c)) {
      const TObjPlace* o = ObjectAtIndex(box, i);
      ++i;
      // A floating picture stands beside the text, not in it.
      if (o && o->Floating) continue;
      if (o) measured += o->W;
      piece.End = i;
      piece.Object = true;
      piece.X2 = xAt();
      pieces.push_back(piece);
      continue;
    }
    const int run = RunIndexAt(s, i);
    const int stop = std::min(end, RunEnd(s, run));
    int j = i;
    while (j < stop) {
      const wchar_t cj = buff[static_cast<size_t>(j)];
      if (IsObjectCode(cj) || cj == 8) break;
      if (j > i) {
        if (j == cutA || j == cutB) break;
        // Justified lines are drawn word by word so that the blanks stretch.
        const wchar_t before = buff[static_cast<size_t>(j - 1)];
        if (line.StretchSpaces > 0 && (before == ' ' || before == 160)) break;
        if (rightToLeft && ScriptChangesAt(buff, static_cast<size_t>(i), static_cast<size_t>(j))) break;
      }
      ++j;
    }
    if (j == i) j = i + 1;
    const TFontObj* f = s.Fonts[run];
    const std::wstring_view text = buff.substr(static_cast<size_t>(i), static_cast<size_t>(j - i));
    piece.End = j;
    piece.Width = TextExtent(*f->RunFont, text, j - i);
    piece.Direction = ChunkDirection(text);
    measured += piece.Width + f->ItalicOverhang;
    spaces += static_cast<int>(std::count_if(text.begin(), text.end(), [](wchar_t ch) { return ch == ' ' || ch == 160; }));
    piece.X2 = xAt();
    pieces.push_back(piece);
    i = j;
  }
  if (!rightToLeft) return;
  std::vector<std::pair<int, int>> own;
  PlaceRightToLeftStretches(pieces, stretches ? *stretches : own);
  // Punctuation between right-to-left words is read from the right with
  // them ("word, word": the comma follows the first word); digits keep
  // their order.
  for (TLinePiece& piece : pieces) {
    const std::wstring_view text = buff.substr(static_cast<size_t>(piece.Start), static_cast<size_t>(piece.End - piece.Start));
    piece.Reversed = piece.Direction == 3 && std::none_of(text.begin(), text.end(), [](wchar_t ch) { return ch >= L'0' && ch <= L'9'; });
  }
}

// The character of the line under x among those before limit, or -1; edge
// receives the position of the character boundary nearer to x, never
// between a letter and its marks. The line is taken in the pieces it is
// painted in, each where it stands.
int THtLayout::CharAtX(const TSection& s, const TSectionBox& box, const LineRec& line, int x, int limit,
                       int& edge) const {
  edge = limit;
  PlaceLine(s, box, line, -1, -1, FHitPieces, nullptr);
  for (const TLinePiece& p : FHitPieces) {
    if (p.Start >= limit) break;
    if (x < p.X1 || x >= p.X2) continue;
    if (p.Object) {
      edge = x < (p.X1 + p.X2) / 2 ? p.Start : p.Start + 1;
      return p.Start;
    }
    const int n = std::min(p.End, limit) - p.Start;
    const std::wstring_view text = std::wstring_view(s.Buff).substr(static_cast<size_t>(p.Start));
    const ThtFontInfo& font = *s.Fonts[RunIndexAt(s, p.Start)]->RunFont;
    // How far into the piece x lies, from the side its first character stands on.
    const int offset = p.FromTheRight() ? p.X2 - 1 - x : x - p.X1;
    // Blanks the line ends with are no character of it.
    if (n < p.End - p.Start && !p.FromTheRight() && offset >= TextExtent(font, text, n)) continue;
    int extent = 0;
    const int k = std::min(FitTextCount(font, text, n, offset, extent), n - 1);
    const int before = k > 0 ? TextExtent(font, text, k) : 0, after = TextExtent(font, text, k + 1);
    int e = offset < (before + after) / 2 ? k : k + 1;
    while (e < n && JoinsLetterBefore(text[static_cast<size_t>(e)])) ++e;
    edge = p.Start + e;
    return p.Start + k;
  }
  return -1;
}

int THtLayout::CharLeft(const TSection& s, const TSectionBox& box, const LineRec& line, int index) const {
  PlaceLine(s, box, line, -1, -1, FHitPieces, nullptr);
  for (const TLinePiece& p : FHitPieces) {
    if (index < p.Start || index >= p.End) continue;
    if (p.Object) return p.X1;
    const std::wstring_view text = std::wstring_view(s.Buff).substr(static_cast<size_t>(p.Start));
    const ThtFontInfo& font = *s.Fonts[RunIndexAt(s, p.Start)]->RunFont;
    return p.FromTheRight() ? p.X2 - TextExtent(font, text, index - p.Start + 1)
                            : p.X1 + TextExtent(font, text, index - p.Start);
  }
  return XOfIndex(s, box, line, index);
}

int THtLayout::SectionIndexAt(const TSection& s, const TSectionBox& box, int x, int y, bool& over, int& under) const {
  over = false;
  under = -1;
  for (const LineRec& line : box.Lines) {
    if (line.Count == 0) continue;
    if (y < line.Y || y >= line.Y + line.Height()) continue;
    int lineEnd = line.Start + line.Count;
    while (lineEnd > line.Start && (s.Buff[static_cast<size_t>(lineEnd - 1)] == ' ' ||
                                    s.Buff[static_cast<size_t>(lineEnd - 1)] == 8))
      --lineEnd;
    if (x < line.X) return line.Start;
    int edge = lineEnd;
    under = CharAtX(s, box, line, x, lineEnd, edge);
    over = under >= 0;
    return edge;
  }
  return -1;
}

int THtLayout::CursorAt(int x, int y, bool* overText, int* under) const {
  if (overText) *overText = false;
  if (under) *under = -1;
  if (FSections.empty()) return -1;
  // The section holding the point; else the nearest line above it.
  int bestPos = -1, bestDist = INT_MAX, besideHit = -1, overHit = -1, overRank = -1, overChar = -1;
  for (const TSection* s : FSections) {
    const TSectionBox& box = FSectionBoxes.at(s);
    if (box.Lines.empty()) continue;
    const LineRec& lastLine = box.Lines.back();
    if (y < box.Lines.front().Y || y >= lastLine.Y + lastLine.Height()) {
      int d = y < box.Lines.front().Y ? box.Lines.front().Y - y : y - (lastLine.Y + lastLine.Height()) + 1;
      int right = box.X + box.Width;
      if (x >= box.X - 1 && x <= right + 1 && d < bestDist) {
        bestDist = d;
        bestPos = box.FirstPos + (y < box.Lines.front().Y ? box.Lead : static_cast<int>(s->Buff.size()));
      }
      continue;
    }
    if (x < box.X - 1 || x > box.X + std::max(box.Width, 1) + 1) {
      // Beside a section of a table cell: only when no other holds it.
      continue;
    }
    bool over = false;
    int ch = -1;
    int i = SectionIndexAt(*s, box, x, y, over, ch);
    if (i >= 0) {
      // Sections may overlap (placed blocks): one with a character under
      // the point wins over one the point is only beside, the one painted
      // uppermost over the others.
      if (over) {
        if (overRank < box.PaintRank) {
          overRank = box.PaintRank;
          overHit = box.FirstPos + i;
          overChar = box.FirstPos + ch;
        }
        continue;
      }
      if (besideHit < 0) besideHit = box.FirstPos + i;
    }
  }
  if (overHit >= 0) {
    if (overText) *overText = true;
    if (under) *under = overChar;
    return overHit;
  }
  if (besideHit >= 0) return besideHit;
  return bestPos;
}

TLinkKinds THtLayout::LinkAt(int x, int y, int xOffset, TLinkFound& found) const {
  found = TLinkFound();
  return CellLinkAt(FDoc, x, y, xOffset, found, 0);
}

TLinkKinds THtLayout::CellLinkAt(const TCellBasic& cell, int x, int y, int xOffset, TLinkFound& found,
                                 int depth) const {
  if (depth > MaxLayoutDepth) return 0;
  // What is painted on top is asked first: the reverse of the paint order.
  std::vector<TSectionBase*> order = PaintOrder(cell);
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    const TSectionBase* sb = *it;
    // An earlier section that answered nothing leaves no link behind.
    found.Link.reset();
    found.Control = nullptr;
    TLinkKinds kinds = 0;
    if (auto* s = dynamic_cast<const TSection*>(sb)) kinds = SectionLinkAt(*s, x, y, xOffset, found);
    else if (auto* b = dynamic_cast<const TBlock*>(sb)) kinds = BlockLinkAt(*b, x, y, xOffset, found, depth + 1);
    else if (auto* t = dynamic_cast<const ThtmlTable*>(sb)) kinds = TableLinkAt(*t, x, y, xOffset, found, depth + 1);
    if (kinds) return kinds;
  }
  return 0;
}

bool THtLayout::ImageHit(const TSectionBox& box, int x, int y, TImageObjList::THit& hit) {
  for (const TObjPlace& o : box.Objects) {
    TImageObj* im = o.Image;
    if (!im) continue;
    int frame = im->LinkFramed ? 1 : 0;
    int left = o.X + o.HSpace + frame, top = o.Y + o.VSpace + frame;
    int w = im->FlowWidth - 2 * frame, h = im->FlowHeight - 2 * frame;
    if (x >= left && x < left + w && y >= top && y < top + h) {
      hit.Obj = im;
      hit.IX = x - left;
      hit.IY = y - top;
      TImageObjList::CompleteHit(hit);
      return true;
    }
  }
  return false;
}

TImageObj* THtLayout::ImageAt(int x, int y, int& ix, int& iy) const {
  for (const TSection* s : FSections) {
    if (s->Images.Count() == 0) continue;
    TImageObjList::THit hit;
    if (ImageHit(FSectionBoxes.at(s), x, y, hit)) {
      ix = hit.IX;
      iy = hit.IY;
      return hit.Obj;
    }
  }
  return nullptr;
}

namespace {
constexpr std::pair<int, int> NoRows{INT_MAX, INT_MIN};
void Widen(std::pair<int, int>& e, int top, int bottom) {
  if (bottom <= top) return;
  e.first = std::min(e.first, top);
  e.second = std::max(e.second, bottom);
}
} // namespace

std::pair<int, int> THtLayout::CellExtent(const TCellBasic& cell, int depth) const {
  std::pair<int, int> e = NoRows;
  for (const auto& s : cell.Sections) {
    std::pair<int, int> child = NodeExtent(s.get(), depth + 1);
    Widen(e, child.first, child.second);
  }
  return e;
}

std::pair<int, int> THtLayout::NodeExtent(const TSectionBase* node, int depth) const {
  if (depth > MaxLayoutDepth) return NoRows;
  if (auto it = FExtents.find(node); it != FExtents.end()) return it->second;
  std::pair<int, int> e = NoRows;
  if (auto* s = dynamic_cast<const TSection*>(node)) {
    if (const TSectionBox* box = BoxOf(s)) {
      for (const LineRec& line : box->Lines) Widen(e, line.Y, line.Y + line.Height());
      for (const TObjPlace& o : box->Objects) Widen(e, o.Y, o.Y + o.H);
    }
  } else if (auto* b = dynamic_cast<const TBlock*>(node)) {
    if (const TBlockBox* box = BoxOf(b); box && box->Placed) Widen(e, box->Border.Top, box->Border.Bottom);
    std::pair<int, int> inner = NoRows;
    if (auto* tb = dynamic_cast<const TTableBlock*>(b); tb && tb->Table) inner = NodeExtent(tb->Table, depth + 1);
    else if (b->MyCell) inner = CellExtent(*b->MyCell, depth);
    Widen(e, inner.first, inner.second);
  } else if (auto* t = dynamic_cast<const ThtmlTable*>(node)) {
    if (const TTableBox* box = BoxOf(t)) Widen(e, box->Y, box->Y + box->Height);
    for (const auto& row : t->Rows)
      for (const auto& c : row->Cells)
        if (c && c->Cell) {
          std::pair<int, int> inner = CellExtent(*c->Cell, depth + 1);
          Widen(e, inner.first, inner.second);
        }
  } else if (auto* hr = dynamic_cast<const THorzLine*>(node)) {
    if (auto it = FRuleBoxes.find(hr); it != FRuleBoxes.end()) Widen(e, it->second.Top, it->second.Bottom);
  } else {
    // Something of no rows that still matters where it stands (a page break).
    e = {INT_MIN, INT_MAX};
  }
  FExtents[node] = e;
  return e;
}

bool THtLayout::Extent(const TSectionBase* node, int& top, int& bottom) const {
  std::pair<int, int> e = NodeExtent(node, 0);
  top = e.first;
  bottom = e.second;
  return bottom > top;
}

int THtLayout::ControlTop(const TFormControlObj* control) const {
  for (const TSection* s : FSections) {
    if (s->Controls.Count() == 0) continue;
    for (const TObjPlace& o : FSectionBoxes.at(s).Objects)
      if (o.Control == control) return o.Y;
  }
  return -1;
}

TLinkKinds THtLayout::SectionLinkAt(const TSection& s, int x, int y, int xOffset, TLinkFound& found) const {
  auto it = FSectionBoxes.find(&s);
  if (it == FSectionBoxes.end()) return 0;
  const TSectionBox& box = it->second;
  // A picture takes the point before the text around it; floating ones may
  // hang below the section's lines.
  TImageObjList::THit hit;
  (void)xOffset;
  if (s.Images.Count() > 0 && ImageHit(box, x, y, hit)) {
    TLinkKinds kinds = 0;
    found.Image = hit.Obj;
    const std::string& title = hit.Obj->TitleText.empty() ? hit.Obj->AltText : hit.Obj->TitleText;
    if (!title.empty()) {
      found.Title = title;
      kinds |= lkTitle;
    }
    if (auto* control = dynamic_cast<TImageFormControlObj*>(hit.Obj->FormControl)) {
      control->HitX = hit.IX;
      control->HitY = hit.IY;
      found.Control = control;
      return kinds | lkFormControl;
    }
    if (hit.UsesMap) {
      std::string areaTitle;
      if ((found.Link = hit.MapItem->AreaLinkAt(hit.IX, hit.IY, areaTitle))) {
        kinds |= lkLink;
        // The area says more than the picture as a whole.
        if (!areaTitle.empty()) {
          found.Title = areaTitle;
          kinds |= lkTitle;
        }
      }
      return kinds;
    }
    // The run the picture's character stands in.
    TFontObj* run = s.Fonts.Count() ? s.Fonts[RunIndexAt(s, hit.TextPos)] : nullptr;
    if (run && !run->LinkTarget.URL.empty()) {
      found.Link = std::make_unique<TUrlTarget>(run->LinkTarget);
      found.Run = run;
      if (hit.ServerMap) found.Link->URL += "?" + std::to_string(hit.IX) + "," + std::to_string(hit.IY);
      kinds |= lkLink;
    }
    return kinds;
  }
  if (box.Lines.empty() || s.Fonts.Count() == 0) return 0;
  if (y < box.Lines.front().Y || y >= box.Lines.back().Y + box.Lines.back().Height()) return 0;
  for (const LineRec& line : box.Lines) {
    if (line.Count == 0 || y < line.Y || y >= line.Y + line.Height() || x < line.X) continue;
    int edge = 0;
    int i = CharAtX(s, box, line, x, line.Start + line.Count, edge);
    if (i < 0 || s.Buff[static_cast<size_t>(i)] == 4) return 0;
    TFontObj* run = s.Fonts[RunIndexAt(s, i)];
    TLinkKinds kinds = 0;
    if (!run->LinkTarget.URL.empty()) {
      found.Link = std::make_unique<TUrlTarget>(run->LinkTarget);
      found.Run = run;
      kinds |= lkLink;
    }
    if (!run->TitleText.empty()) {
      found.Title = run->TitleText;
      kinds |= lkTitle;
    }
    return kinds;
  }
  return 0;
}

TLinkKinds THtLayout::BlockLinkAt(const TBlock& b, int x, int y, int xOffset, TLinkFound& found, int depth) const {
  if (b.DisplayNone) return 0;
  TLinkKinds kinds = 0;
  if (dynamic_cast<const TBodyBlock*>(&b)) {
    if (!b.Title.empty()) {
      found.Title = b.Title;
      kinds = lkTitle;
    }
  } else if (!b.Title.empty() && b.Visibility != 1) {
    auto it = FBlockBoxes.find(&b);
    if (it != FBlockBoxes.end() && it->second.Placed) {
      const TRect& r = it->second.Border;
      if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) {
        found.Title = b.Title;
        kinds = lkTitle;
      }
    }
  }
  return kinds | CellLinkAt(*b.MyCell, x, y, xOffset, found, depth);
}

TLinkKinds THtLayout::TableLinkAt(const ThtmlTable& t, int x, int y, int xOffset, TLinkFound& found,
                                  int depth) const {
  auto it = FTableBoxes.find(&t);
  if (it == FTableBoxes.end()) return 0;
  for (const TTableBox::TCellPlace& cp : it->second.Cells)
    if (x >= cp.R.Left && x < cp.R.Right && y >= cp.R.Top && y < cp.R.Bottom)
      return cp.Cell->Cell ? CellLinkAt(*cp.Cell->Cell, x, y, xOffset, found, depth) : 0;
  return 0;
}

int THtLayout::SectionOfPos(int pos) const {
  int lo = 0, hi = static_cast<int>(FSections.size()) - 1, found = -1;
  while (lo <= hi) {
    int mid = (lo + hi) / 2;
    if (FSectionBoxes.at(FSections[static_cast<size_t>(mid)]).FirstPos <= pos) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  // Empty sections share their position with the next one.
  while (found >= 0 && found + 1 < static_cast<int>(FSections.size()) &&
         FSectionBoxes.at(FSections[static_cast<size_t>(found)]).FirstPos +
                 static_cast<int>(FSections[static_cast<size_t>(found)]->Buff.size()) <=
             pos &&
         FSectionBoxes.at(FSections[static_cast<size_t>(found + 1)]).FirstPos <= pos)
    ++found;
  return found;
}

bool THtLayout::SectionSpanOf(int pos, int& first, int& end) const {
  const int si = SectionOfPos(pos);
  if (si < 0) return false;
  const TSection* s = FSections[static_cast<size_t>(si)];
  first = FSectionBoxes.at(s).FirstPos;
  end = first + static_cast<int>(s->Buff.size());
  return pos < end;
}

bool THtLayout::PosToPoint(int pos, int& x, int& y) const {
  x = y = 0;
  if (FSections.empty() || pos < 0) return false;
  bool past = pos >= FPosCount;
  if (past) pos = FPosCount - 1;
  int si = SectionOfPos(pos);
  // Find a section with lines holding pos, going back over empty ones.
  while (si >= 0) {
    const TSection* s = FSections[static_cast<size_t>(si)];
    const TSectionBox& box = FSectionBoxes.at(s);
    int index = pos - box.FirstPos;
    int li = LineOfIndex(box, std::max(index, box.Lead));
    if (li >= 0 && index < static_cast<int>(s->Buff.size())) {
      const LineRec& line = box.Lines[static_cast<size_t>(li)];
      x = CharLeft(*s, box, line, std::max(index, line.Start));
      y = line.Y;
      if (past) x += 15;
      return true;
    }
    --si;
    if (si >= 0) {
      const TSectionBox& b = FSectionBoxes.at(FSections[static_cast<size_t>(si)]);
      pos = b.FirstPos + static_cast<int>(FSections[static_cast<size_t>(si)]->Buff.size()) - 1;
      past = true;
    }
  }
  return false;
}

wchar_t THtLayout::CharAt(int pos) const {
  if (pos < 0 || pos >= FPosCount) return 0;
  int si = SectionOfPos(pos);
  if (si < 0) return 0;
  const TSection* s = FSections[static_cast<size_t>(si)];
  int i = pos - FSectionBoxes.at(s).FirstPos;
  return i >= 0 && i < static_cast<int>(s->Buff.size()) ? s->Buff[static_cast<size_t>(i)] : 0;
}

std::wstring THtLayout::TextBetween(int start, int end) const {
  std::wstring out;
  if (start < 0) start = 0;
  if (end > FPosCount) end = FPosCount;
  if (end <= start) return out;
  bool firstSection = true, brokeLine = false;
  for (const TSection* s : FSections) {
    const TSectionBox& box = FSectionBoxes.at(s);
    int len = static_cast<int>(s->Buff.size());
    int a = std::max(start, box.FirstPos), b = std::min(end, box.FirstPos + len);
    if (a >= b) continue;
    // A section ended by a line break has said its line end already.
    if (!firstSection && !brokeLine) out += L"\r\n";
    firstSection = false;
    brokeLine = false;
    for (int p = a; p < b; ++p) {
      wchar_t c = s->Buff[static_cast<size_t>(p - box.FirstPos)];
      brokeLine = c == 8;
      if (c == 8) out += L"\r\n";
      else if (c == 2 || c == 4) continue;
      else if (c == 160) out += L' ';
      else if (c == ' ' && p - box.FirstPos < box.Lead) continue;
      else out += c;
    }
    // Trailing blanks of a section are never shown.
    if (b == box.FirstPos + len)
      while (!out.empty() && out.back() == L' ') out.pop_back();
  }
  return out;
}

int THtLayout::SourceToDisplay(int sourcePos) const {
  for (const TSection* s : FSections) {
    const std::vector<int>& xp = s->XP;
    for (size_t i = 0; i < xp.size(); ++i)
      if (xp[i] >= sourcePos) return FSectionBoxes.at(s).FirstPos + static_cast<int>(i);
  }
  return FPosCount;
}

int THtLayout::DisplayToSource(int pos) const {
  int si = SectionOfPos(pos);
  if (si < 0 || pos >= FPosCount) return -1;
  const TSection* s = FSections[static_cast<size_t>(si)];
  int i = pos - FSectionBoxes.at(s).FirstPos;
  return i >= 0 && i < static_cast<int>(s->XP.size()) ? s->XP[static_cast<size_t>(i)] : -1;
}

int THtLayout::PlaceTop(int index) const {
  if (index < 0 || index >= static_cast<int>(FSections.size())) return 0;
  return FSectionBoxes.at(FSections[static_cast<size_t>(index)]).Y;
}

int THtLayout::FindPlaceByY(int y, int& top) const {
  int found = -1;
  top = 0;
  for (size_t i = 0; i < FSections.size(); ++i) {
    const TSectionBox& box = FSectionBoxes.at(FSections[i]);
    if (box.Lines.empty()) continue;
    if (box.Y <= y && (found < 0 || box.Y > top)) {
      found = static_cast<int>(i);
      top = box.Y;
    }
  }
  return found;
}

int THtLayout::AnchorY(const std::string& name) const {
  TIDObject* obj = FDoc.IDNameList.Find(name);
  if (!obj) return -1;
  if (auto* cp = dynamic_cast<TChPosObj*>(obj)) {
    int pos = SourceToDisplay(cp->ChPos);
    int x = 0, y = 0;
    if (PosToPoint(std::min(pos, std::max(0, FPosCount - 1)), x, y)) return y;
    return -1;
  }
  if (auto* b = dynamic_cast<TBlock*>(obj)) {
    const TBlockBox* box = BoxOf(b);
    return box ? box->Border.Top : -1;
  }
  if (auto* s = dynamic_cast<TSection*>(obj)) {
    const TSectionBox* box = BoxOf(s);
    return box ? box->Y : -1;
  }
  return -1;
}
