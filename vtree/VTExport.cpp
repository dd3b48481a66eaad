// The string tree's content as text with a separator (tab text, CSV, UTF-16),
// as an HTML table and as an RTF table, and the clipboard formats made of
// them. Cell texts are the user's: in HTML every markup character is
// written as an entity, so a text never becomes markup where it is pasted.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gui/Clipboard.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Unicode.h"
#include "vtree/VTClipboard.h"
#include "vtree/VTStringTree.h"

namespace {

// The chunk type written to streams; another value would make captions already stored unreadable
// as such.
constexpr int CaptionChunk = 3;

std::string Number(long long v) { return std::to_string(v); }

// A text as UTF-8 with &, <, > and " as entities, appended to out in one
// pass (a large export would otherwise make two strings a cell).
void AppendHtmlText(std::string& out, std::wstring_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned c = uint16_t(text[i]);
    // Zero at the end of the text, so a high surrogate in the last place is treated as a lone one.
    unsigned next = i + 1 < text.size() ? uint16_t(text[i + 1]) : 0;
    if (c >= 0xD800 && c <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      // Joins a surrogate pair into one code point, written as four bytes: D83D DE00 gives 1F600
      // and the bytes F0 9F 98 80. The extra step of i skips the second half.
      unsigned v = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
      ++i;
      out += char(0xF0 | (v >> 18));
      out += char(0x80 | ((v >> 12) & 0x3F));
      out += char(0x80 | ((v >> 6) & 0x3F));
      out += char(0x80 | (v & 0x3F));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDFFF)
      c = 0xFFFD; // a lone surrogate, as the platform's conversion does
    if (c < 0x80) {
      switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += char(c);
      }
    } else if (c < 0x800) {
      // Two bytes up to 7FF: E9 becomes C3 A9.
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      // Three bytes for the rest: 20AC becomes E2 82 AC.
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
}

std::string HtmlText(const std::wstring& text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlText(out, text);
  return out;
}

void AppendNumber(std::string& out, long long v) {
  // The longest 64-bit number takes 20 characters with its sign, so the conversion cannot run out
  // of room and its error is not looked at.
  char buffer[24];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, v);
  out.append(buffer, end);
}

// A font name as CSS takes it inside single quotes, in a style block or an
// attribute: characters that could end either are left out.
std::string CssFontName(const std::string& name) {
  std::string out;
  // strchr also finds the terminating zero, so a zero character in the name is left out as well.
  for (char c : name)
    if (!std::strchr("\"'<>&;{}\\", c))
      out += c;
  return out;
}

// A copy of the font's visible properties, compared before and after the owner's handler to see
// whether it changed anything.
struct TFontLook {
  std::string Name;
  int Size;
  TFontStyles Style;
  TColor Color;
  bool operator==(const TFontLook&) const = default;
};

TFontLook LookOf(const TFont& f) { return {f.Name(), f.Size(), f.Style(), f.Color()}; }

// In a right-to-left column left and right change places; centred stays centred.
TAlignment Mirrored(TAlignment a) {
  return a == taLeftJustify ? taRightJustify : a == taRightJustify ? taLeftJustify : a;
}

} // namespace

namespace {

// Grows a buffer in steps of 4096 units until more than the text fits.
template <class Str, class View>
void PutBuffered(Str& buffer, View s) {
  // Equality counts as too small, so one unit stays spare. With 4000 of 4096 units used, a text of
  // 200 asks for a capacity of 8192.
  if (s.size() >= buffer.capacity() - buffer.size()) {
    size_t capacity = buffer.capacity();
    while (capacity - buffer.size() <= s.size())
      capacity += 4096;
    buffer.reserve(capacity);
  }
  buffer.append(s);
}

} // namespace

void TBufferedString::PutText(std::string_view s) { PutBuffered(FBuffer, s); }

void TWideBufferedString::PutText(std::wstring_view s) { PutBuffered(FBuffer, s); }

// Gives the first node and the method that leads to the next one, so ExportNodes needs a single
// loop for all sources. An unlisted source walks every node that GetFirstNode and GetNextNode
// deliver.
std::pair<PVNode, PVNode (TCustomVStringTree::*)(PVNode)> TCustomVStringTree::StartExportWalk(TExportNodeSource source) {
  switch (source) {
  case ensInitialized:
    return {GetFirstInitializedNode(), &TCustomVStringTree::NextInitializedForExport};
  case ensSelected:
    return {GetFirstSelectedNode(), &TBaseVTree::GetNextSelectedNode};
  case ensCutCopySet:
    return {GetFirstCutCopyNode(), &TBaseVTree::GetNextCutCopyNode};
  case ensVisible:
    return {GetFirstVisibleNode(), &TBaseVTree::GetNextVisibleNode};
  default:
    return {GetFirstNode(), &TBaseVTree::GetNextNode};
  }
}

// Gives the walk a step of the one-argument form that the pair's member pointer requires.
PVNode TCustomVStringTree::NextInitializedForExport(PVNode node) { return GetNextInitializedNode(node); }

// The nodes are gathered before anything is written because the exports need the greatest depth
// for their header or first row. maxLevel is zero for an empty source.
std::vector<PVNode> TCustomVStringTree::ExportNodes(TExportNodeSource source, int& maxLevel) {
  std::vector<PVNode> nodes;
  maxLevel = 0;
  auto [node, next] = StartExportWalk(source);
  for (; node; node = (this->*next)(node)) {
    nodes.push_back(node);
    maxLevel = std::max(maxLevel, int(GetNodeDepth(node)));
  }
  return nodes;
}

// An empty list means no columns or none visible; the exports then write one cell a node, fetched
// with ColumnNone.
std::vector<TColumnIndex> TCustomVStringTree::ExportColumns() const {
  std::vector<TColumnIndex> list;
  if (Header()->HasColumns())
    for (TVTreeColumn* c : Header()->Columns()->VisibleColumnList())
      list.push_back(c->Index());
  return list;
}

// Shared by the ANSI and the UTF-16 export. The tree's depth becomes empty fields around the main
// column: a node puts its level in separators before its text and the rest up to maxLevel after
// it, so the following columns line up. With a greatest level of 2 and a semicolon, the text B at
// level 1 is written as ;B; before the usual separator.
template <class Str, class Char>
static Str ExportSeparated(TCustomVStringTree& tree, TExportNodeSource source, Char separator,
                           const std::function<Str(const std::wstring&)>& convert, bool quoteOnQuote) {
  int maxLevel;
  std::vector<PVNode> nodes = tree.ExportNodes(source, maxLevel);
  std::vector<TColumnIndex> columns = tree.ExportColumns();
  Str pad(size_t(maxLevel), separator);
  Str out;
  const Char quote = Char('"');
  auto quoted = [&](const Str& t) {
    bool hasSeparator = t.find(separator) != Str::npos;
    bool hasQuote = t.find(quote) != Str::npos;
    // A separator in the text always asks for quotes, a quote alone only with quoteOnQuote. Quotes
    // inside are doubled: with a semicolon as separator, a;"b becomes "a;""b".
    if (!hasSeparator && !(quoteOnQuote && hasQuote))
      return t;
    Str q(1, quote);
    for (Char c : t) {
      q += c;
      if (c == quote)
        q += c;
    }
    q += quote;
    return q;
  };
  // Built from Char so that the same code serves narrow and wide strings.
  const Char crlf[] = {Char('\r'), Char('\n'), Char(0)};
  TColumnIndex main = tree.Header()->MainColumn();
  if (!columns.empty()) {
    for (size_t i = 0; i < columns.size(); ++i) {
      out += convert(tree.Header()->Columns()->GetColumn(columns[i])->Text());
      if (i + 1 < columns.size()) {
        // The main column's caption takes all the level fields behind it, matching the room that
        // the rows give to their indent.
        if (columns[i] == main)
          out += pad;
        out += separator;
      }
    }
    out += crlf;
  }
  for (PVNode node : nodes) {
    int level = int(tree.GetNodeDepth(node));
    if (columns.empty()) {
      // Without columns nothing follows the text, so only the leading separators are needed.
      out += pad.substr(0, size_t(level));
      out += convert(tree.FetchCellText(node, ColumnNone));
      out += crlf;
      continue;
    }
    for (size_t i = 0; i < columns.size(); ++i) {
      Str t = quoted(convert(tree.FetchCellText(node, columns[i])));
      if (columns[i] == main) {
        out += pad.substr(0, size_t(level));
        out += t;
        out += pad.substr(0, size_t(maxLevel - level));
      } else
        out += t;
      if (i + 1 < columns.size())
        out += separator;
    }
    out += crlf;
  }
  return out;
}

std::string TCustomVStringTree::ExportText(TExportNodeSource source, char separator) {
  // Texts are converted to ANSI before they are searched for separators and quotes, so the search
  // sees the characters that are written.
  return ExportSeparated<std::string, char>(
      *this, source, separator, [](const std::wstring& s) { return WideToAnsi(s); }, true);
}

std::wstring TCustomVStringTree::ExportUnicodeText(TExportNodeSource source, wchar_t separator) {
  // Quotes inside a quoted field are doubled too, so that every field with
  // the separator reads back as one field.
  return ExportSeparated<std::wstring, wchar_t>(
      *this, source, separator, [](const std::wstring& s) { return s; }, false);
}

std::string AppendHexColor(TColor color) {
  uint32_t rgb = uint32_t(ColorToRGB(color));
  char buffer[8];
  // A COLORREF has red in its low byte, so the bytes come out in reverse: 0000FF hex, pure red, is
  // written as #FF0000. The buffer holds exactly the sign, six digits and the zero.
  std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
  return buffer;
}

// With a class name the result is a rule for the style block; with an empty one it is a style
// attribute, complete with its double quotes, to be put inside a tag.
std::string AppendCssFont(const std::string& className, const TFont& font) {
  std::string out = className.empty() ? " style=\"{font:" : "." + className + "{font:";
  if (font.Style() & fsUnderline)
    out += " underline";
  if (font.Style() & fsItalic)
    out += " italic";
  if (font.Style() & fsBold)
    out += " bold";
  out += " " + Number(font.Size()) + "pt '" + CssFontName(font.Name()) + "';";
  out += "color:" + AppendHexColor(font.Color()) + ";}";
  if (className.empty())
    out += "\"";
  return out;
}

// Writes the style block, the table, a header row and one row for each node. Depth is shown with
// empty cells: in the header the main column spans maxLevel + 1 cells, and a node at level L has L
// empty cells and then a cell spanning the rest. With a greatest level of 3, a node at level 1 has
// one empty cell and a span of 3, four in all, so the columns stay aligned.
std::string TCustomVStringTree::ExportHtml(TExportNodeSource source, const std::wstring& caption) {
  const std::string crlf = "\r\n";
  std::string margin = Number(Margin());
  std::string pad = "padding-left:" + margin + "px;padding-right:" + margin + "px;";
  std::string attrs = " ";
  if (!caption.empty())
    attrs += "caption=\"" + HtmlText(caption) + "\"";
  attrs += "border=\"" + Number(BorderWidth() + 1) + "\" frame=box";
  std::string line = LineStyle() == lsSolid ? "solid;" : "dotted;";
  TVTPaintOptions paint = TreeOptions()->PaintOptions();
  TBufferedString out;
  out.PutText("<style type=\"text/css\">" + crlf);
  out.PutText(AppendCssFont("default", *Font()) + crlf);
  out.PutText(AppendCssFont("header", *Header()->Font()) + crlf);
  if (paint & toShowHorzGridLines)
    out.PutText(".noborder{border-style:" + line + " border-bottom:1;border-left:0;border-right:0; border-top:0;");
  else
    out.PutText(".noborder{border-style:none;");
  out.PutText(pad + "}" + crlf);
  out.PutText(".normalborder {border-top:none; border-left:none; ");
  out.PutText((paint & toShowVertGridLines) ? "border-right:1 " + line : std::string("border-right:none;"));
  out.PutText((paint & toShowHorzGridLines) ? "border-bottom:1 " + line : std::string("border-bottom:none;"));
  out.PutText(pad + "}");
  out.PutText("</style>" + crlf);
  out.PutText("<table class=\"default\" bgcolor=" + AppendHexColor(Color()) + attrs +
              " cellspacing=\"0\" cellpadding=" + margin + ">" + crlf);
  int maxLevel;
  std::vector<PVNode> nodes = ExportNodes(source, maxLevel);
  std::vector<TColumnIndex> columns = ExportColumns();
  TVTreeColumns* cols = Header()->Columns();
  TColumnIndex main = Header()->MainColumn();
  auto alignAttr = [](TAlignment a) {
    return a == taRightJustify ? std::string(" align=right") : a == taCenter ? " align=center" : " align=left";
  };
  if (!columns.empty()) {
    out.PutText("<tr class=\"header\" style=\"" + pad + "\">" + crlf);
    for (TColumnIndex c : columns) {
      TVTreeColumn* column = cols->GetColumn(c);
      out.PutText("<th height=\"" + Number(Header()->Height()) + "px\"");
      TAlignment a = column->Alignment();
      if (column->BiDiMode() != bdLeftToRight) {
        // The alignment is mirrored together with the direction attribute, so that both describe
        // the same side.
        a = Mirrored(a);
        out.PutText(" dir=\"rtl\"");
      }
      out.PutText(alignAttr(a));
      if (c == main && maxLevel > 0)
        out.PutText(" colspan=\"" + Number(maxLevel + 1) + "\"");
      out.PutText(" bgcolor=" + AppendHexColor(clBtnFace) + " width=\"" + Number(column->Width()) + "px\">");
      if (!column->Text().empty())
        out.PutText(HtmlText(column->Text()));
      out.PutText("</th>");
    }
    out.PutText("</tr>" + crlf);
  }
  TCanvas* canvas = Canvas();
  std::vector<TColumnIndex> cells = columns.empty() ? std::vector<TColumnIndex>{ColumnNone} : columns;
  // What a cell's tag says of its column is the same in every row.
  struct TCellLook {
    // Null when the tree is exported without columns; the tree's own alignment and direction are
    // used then.
    TVTreeColumn* Column;
    bool IsMain;
    // Direction also carries the alignment attribute. Colour and LevelColour stay empty for a
    // column that takes its parent's colour.
    std::string Direction, Colour, LevelColour;
  };
  std::vector<TCellLook> looks;
  for (TColumnIndex c : cells) {
    TVTreeColumn* column = c >= 0 ? cols->GetColumn(c) : nullptr;
    TCellLook look{column, c == main || c == ColumnNone, {}, {}, {}};
    TAlignment a = column ? column->Alignment() : Alignment();
    if ((column ? column->BiDiMode() : BiDiMode()) != bdLeftToRight) {
      a = Mirrored(a);
      look.Direction = " dir=\"rtl\"";
    }
    look.Direction += alignAttr(a);
    if (column && !(column->Options() & coParentColor)) {
      look.Colour = " bgcolor=" + AppendHexColor(column->Color());
      // Begins with the double quote that closes the height attribute left open by indent and the
      // row's height; the two strings only fit together.
      look.LevelColour = "\" bgcolor=" + AppendHexColor(column->Color()) + ">&nbsp;</td>";
    }
    looks.push_back(std::move(look));
  }
  // Ends inside the height attribute, since the height differs from node to node and is added in
  // the row loop.
  const std::string indent = "<td class=\"noborder\" width=\"" + Number(Indent()) + "\" height=\"";
  std::string row, height;
  constexpr size_t SampleRows = 64;
  // Marks where the node rows begin, so the estimate below leaves out the style block and header.
  // If 64 rows average 500 bytes and 1000 more follow, 1000 * 500 * 9 / 8 = 562500 bytes and a
  // little more are reserved. Up to 128 nodes, the buffer just grows.
  size_t done = 0, tableStart = out.Length();
  for (PVNode node : nodes) {
    int level = int(GetNodeDepth(node));
    height.clear();
    AppendNumber(height, NodeHeight(node));
    // Cleared and not made anew, so the string's memory can serve the next row.
    row.clear();
    row += " <tr class=\"default\">\r\n";
    for (size_t k = 0; k < cells.size(); ++k) {
      TColumnIndex c = cells[k];
      const TCellLook& look = looks[k];
      // Only an owner that changes fonts per cell can change the look.
      bool fontChanged = false;
      if (OnPaintText) {
        // The canvas font is set back for each cell, or a change made by the handler for one cell
        // would carry over into the next. Only a font that differs afterwards gets its own style
        // attribute.
        canvas->Font()->Assign(*Font());
        TFontLook before = LookOf(*canvas->Font());
        NotifyPaintText(node, canvas, c, ttNormal);
        fontChanged = !(LookOf(*canvas->Font()) == before);
      }
      if (look.IsMain && level > 0) {
        if (!look.Column || (look.Column->Options() & coParentColor)) {
          // The first empty cell sets the row's height and the others follow it.
          for (int i = 0; i < level; ++i)
            if (i == 0)
              row.append(" <td height=\"").append(height).append("px\">&nbsp;</td>");
            else
              row += " <td>&nbsp;</td>";
        } else {
          for (int i = 0; i < level; ++i)
            row.append(indent).append(height).append("px").append(look.LevelColour);
        }
      }
      if (fontChanged)
        row.append(" <td class=\"normalborder\" ").append(AppendCssFont("", *canvas->Font())).append(" height=\"");
      else
        row += " <td class=\"normalborder\"  height=\"";
      row.append(height).append("px\"").append(look.Direction);
      // A node at the deepest level fills one cell and needs no span.
      if (look.IsMain && level < maxLevel) {
        row += " colspan=\"";
        AppendNumber(row, maxLevel - level + 1);
        row += "\"";
      }
      row.append(look.Colour).append(">");
      AppendHtmlText(row, FetchCellText(node, c));
      row += "</td>";
    }
    row += " </tr>\r\n";
    out.PutText(row);
    // A large export takes its room once, judged by its first rows, in
    // place of growing (and copying) its buffer again and again.
    if (++done == SampleRows && nodes.size() > 2 * SampleRows)
      out.Reserve(out.Length() + (out.Length() - tableStart) / SampleRows * (nodes.size() - SampleRows) * 9 / 8 + 64);
  }
  out.PutText("</table>");
  return std::move(out).AsText();
}

// Puts the clipboard's header in front of the page; it gives byte offsets from the very start,
// header included. The fragment is the part between the two comment marks, and its end offset lies
// just before the closing mark.
std::string WrapHtmlFragment(const std::string& html) {
  static const std::string open = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">"
                                  "<html><head><META http-equiv=Content-Type content=\"text/html; charset=utf-8\">"
                                  "</head><body><!--StartFragment-->";
  static const std::string close = "<!--EndFragment--></body></html>";
  auto header = [&](size_t startHtml, size_t endHtml, size_t startFragment, size_t endFragment) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer,
                  "Version:1.0\r\nStartHTML:%.8zu\r\nEndHTML:%.8zu\r\nStartFragment:%.8zu\r\nEndFragment:%.8zu\r\n",
                  startHtml, endHtml, startFragment, endFragment);
    return std::string(buffer);
  };
  // The offsets are printed with eight digits, so a header of zeros is as long as the real one. It
  // takes 97 bytes, which makes StartHTML 00000097.
  size_t start = header(0, 0, 0, 0).size();
  size_t fragment = start + open.size();
  return header(start, fragment + html.size() + close.size(), fragment, fragment + html.size()) + open + html + close;
}

// The body is made first, because fonts and colours are collected in state while its texts are
// written; the tables are then put in front, where a reader needs them. The order of the entries
// in state gives the numbers used in the body, so it must not change between the two steps.
std::string TCustomVStringTree::ExportRtf(TExportNodeSource source) {
  TRtfState state;
  TBufferedString body;
  body.PutText("\\uc1\\trowd\\trgaph70");
  int maxLevel;
  std::vector<PVNode> nodes = ExportNodes(source, maxLevel);
  std::vector<TColumnIndex> columns = ExportColumns();
  TVTreeColumns* cols = Header()->Columns();
  int ppi = ScreenPixelsPerInch();
  // A twip is 1/1440 of an inch: at 96 pixels an inch, 100 pixels make 1500.
  auto twips = [&](long long pixels) { return Number((long long)std::nearbyint(double(pixels) * 1440.0 / ppi)); };
  if (!columns.empty()) {
    long long w = 0;
    for (TColumnIndex c : columns) {
      // A cell is given by its right edge from the row's start, so the widths add up: columns of
      // 100 and 50 pixels at 96 pixels an inch end at 1500 and 2250.
      w += cols->GetColumn(c)->Width();
      body.PutText("\\cellx" + twips(w));
    }
  } else
    body.PutText("\\cellx" + twips(TreeClientWidth()));
  auto alignment = [](TAlignment a, TBiDiMode bidi) {
    if (bidi != bdLeftToRight)
      a = Mirrored(a);
    return a == taRightJustify ? std::string("\\qr") : a == taCenter ? "\\qc" : "";
  };
  if (!columns.empty()) {
    body.PutText("\\pard\\intbl");
    for (TColumnIndex c : columns) {
      TVTreeColumn* column = cols->GetColumn(c);
      body.PutText(alignment(column->Alignment(), column->BiDiMode()));
      body.PutText(AppendRtfText(state, column->Text(), *Header()->Font()));
      body.PutText("\\cell");
    }
    body.PutText("\\row");
  }
  TCanvas* canvas = Canvas();
  std::vector<TColumnIndex> cells = columns.empty() ? std::vector<TColumnIndex>{ColumnNone} : columns;
  TColumnIndex main = Header()->MainColumn();
  int previousLevel = 0;
  std::string indent;
  for (PVNode node : nodes) {
    int level = int(GetNodeDepth(node));
    for (TColumnIndex c : cells) {
      TVTreeColumn* column = c >= 0 ? cols->GetColumn(c) : nullptr;
      std::wstring text = FetchCellText(node, c);
      body.PutText("\\pard\\intbl");
      body.PutText(column ? alignment(column->Alignment(), column->BiDiMode()) : alignment(Alignment(), BiDiMode()));
      if (OnPaintText) {
        // Starts each cell from the tree's font, so that the handler's changes do not reach the
        // next cell.
        canvas->Font()->Assign(*Font());
        NotifyPaintText(node, canvas, c, ttNormal);
      }
      const TFont& cellFont = OnPaintText ? *canvas->Font() : *Font();
      if (c == main || c == ColumnNone) {
        // The run of tabs is rebuilt only when the level changes, as neighbouring nodes often
        // share one.
        if (level != previousLevel) {
          previousLevel = level;
          indent.clear();
          for (int i = 0; i < level; ++i)
            indent += "\\tab";
        }
        // The space ends the last control word; without it, what follows could be read as part of
        // its name.
        if (level >= 1)
          body.PutText(indent + " ");
      }
      body.PutText(AppendRtfText(state, text, cellFont));
      body.PutText("\\cell");
    }
    body.PutText("\\row");
  }
  body.PutText("\\pard\\par");
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1043{\\fonttbl";
  for (size_t i = 0; i < state.Fonts.size(); ++i)
    out += "{\\f" + Number((long long)i) + " " + state.Fonts[i] + ";}";
  // The semicolon straight after the name is entry 0, the reader's default colour, so the
  // collected colours begin at 1.
  out += "}{\\colortbl;";
  for (TColor color : state.Colors) {
    uint32_t rgb = uint32_t(ColorToRGB(color));
    out += "\\red" + Number(rgb & 0xFF) + "\\green" + Number((rgb >> 8) & 0xFF) + "\\blue" + Number((rgb >> 16) & 0xFF) + ";";
  }
  out += "}";
  out += body.AsText();
  out += "}";
  return out;
}

// Writes one text with the format changes it needs. Font, colour and size are remembered in state
// and written only when they differ from the last text; styles are switched on and off around each
// text instead. An empty text writes nothing and leaves state as it was.
std::string TCustomVStringTree::AppendRtfText(TRtfState& state, const std::wstring& text, const TFont& font) {
  if (text.empty())
    return {};
  std::string out;
  TFontStyles style = font.Style();
  if (style & fsUnderline)
    out += "\\ul";
  if (style & fsItalic)
    out += "\\i";
  if (style & fsBold)
    out += "\\b";
  out += SelectRtfFont(state, font.Name());
  out += SelectRtfColor(state, font.Color());
  if (font.Size() != state.CurrentSize) {
    state.CurrentSize = font.Size();
    // RTF counts font sizes in half points: 9 points are written as 18.
    out += "\\fs" + Number(2LL * font.Size());
  }
  out += " ";
  for (wchar_t unit : text)
    out += "\\u" + Number(int16_t(uint16_t(unit))) + "\\'3f";
  if (style & fsUnderline)
    out += "\\ul0";
  if (style & fsItalic)
    out += "\\i0";
  if (style & fsBold)
    out += "\\b0";
  return out;
}

// Finds the font's place in the table, adding it at the end when it is new, and returns the
// control word that selects it. The result is empty when that font is already the current one.
std::string TCustomVStringTree::SelectRtfFont(TRtfState& state, const std::string& name) {
  // A name is RTF text too: braces and backslashes would end the table.
  std::string clean;
  for (char c : name)
    if (c != '{' && c != '}' && c != '\\' && c != ';')
      clean += c;
  auto at = std::find(state.Fonts.begin(), state.Fonts.end(), clean);
  int index = int(at - state.Fonts.begin());
  if (at == state.Fonts.end())
    state.Fonts.push_back(clean);
  else if (index == state.CurrentFont)
    return {};
  state.CurrentFont = index;
  return "\\f" + Number(index);
}

// Works like SelectRtfFont, but the numbers written are one higher because entry 0 of the colour
// table is the default. Colours are compared as TColor values, before any system colour is
// resolved, so a system colour and a plain one of the same look get separate entries.
std::string TCustomVStringTree::SelectRtfColor(TRtfState& state, TColor color) {
  auto at = std::find(state.Colors.begin(), state.Colors.end(), color);
  int index = int(at - state.Colors.begin());
  if (at == state.Colors.end())
    state.Colors.push_back(color);
  else if (index == state.CurrentColor)
    return {};
  state.CurrentColor = index;
  return "\\cf" + Number(index + 1);
}

// Returns the bytes of one clipboard format with their terminating zero included; a format not
// handled here gives an empty string, which RenderClipboardText turns into a null handle.
std::string TCustomVStringTree::ClipboardText(unsigned format, TExportNodeSource source) {
  ClipboardFormatList();
  if (format == CF_TEXT)
    return ExportText(source, '\t') + std::string(1, '\0');
  if (format == CF_UNICODETEXT) {
    std::wstring text = ExportUnicodeText(source, L'\t');
    // Takes the buffer as raw bytes, with one more unit for the final zero; this counts on wchar_t
    // having two bytes, as it does on Windows.
    return std::string(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * 2);
  }
  if (format == CsvClipFormat) {
    char list[4] = {};
    GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLIST, list, sizeof list);
    // The field separator is the first character of the user's list separator. The array starts as
    // zeros, so a failed query falls back to the comma.
    return ExportText(source, list[0] ? list[0] : ',') + std::string(1, '\0');
  }
  if (format == RtfClipFormat || format == RtfNoObjectsClipFormat)
    return ExportRtf(source) + std::string(1, '\0');
  if (format == HtmlClipFormat)
    return WrapHtmlFragment(ExportHtml(source, L"")) + std::string(1, '\0');
  return {};
}

// The caller owns the block that comes back.
HGLOBAL TCustomVStringTree::RenderClipboardText(unsigned format, TExportNodeSource source) {
  std::string bytes = ClipboardText(format, source);
  return bytes.empty() ? nullptr : GlobalFromBytes(bytes);
}

// The base class has the first say and its success is final; only formats it turns down are tried
// as text. The clipboard gets the cut or copied nodes, a drag the selected ones. If no text format
// fits either, the base's own error code is returned.
HRESULT TCustomVStringTree::RenderNativeFormat(const FORMATETC& format, STGMEDIUM& medium, bool forClipboard) {
  HRESULT result = TBaseVTree::RenderNativeFormat(format, medium, forClipboard);
  if (SUCCEEDED(result))
    return result;
  try {
    HGLOBAL block = RenderClipboardText(format.cfFormat, forClipboard ? ensCutCopySet : ensSelected);
    if (block) {
      // Clearing the medium leaves its release interface null, which tells the receiver to free
      // the memory block itself.
      medium = {};
      medium.tymed = TYMED_HGLOBAL;
      medium.hGlobal = block;
      return S_OK;
    }
  } catch (...) {
    // The call comes through COM, where a C++ exception must not leave the method.
    return E_FAIL;
  }
  return result;
}

// Writes the main column's text as a chunk of its own, which LoadChunk reads back. Nothing is
// written for the root, for a node not yet initialized or for an empty text, so a reader cannot
// count on finding a caption.
void TCustomVStringTree::StoreDescendantChunks(TStream& stream, PVNode node) {
  if (!(StringTreeOptions()->StringOptions() & toSaveCaptions) || node == RootNode() || !node->Has(nsInitialized))
    return;
  std::wstring text = FetchCellText(node, Header()->MainColumn());
  if (text.empty())
    return;
  // The header and the UTF-16 units in one write.
  std::string bytes(8 + text.size() * 2, '\0');
  // Writes the low byte first, whatever the size. The text Hi takes 12 bytes: the type 3, the size
  // 4 and then 48 00 69 00. The size counts the text's bytes without the 8 of the header.
  auto put = [&](size_t at, uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes[at + i] = char(uint8_t(value >> (8 * i)));
  };
  put(0, uint32_t(CaptionChunk), 4);
  put(4, uint32_t(text.size() * 2), 4);
  for (size_t i = 0; i < text.size(); ++i)
    put(8 + 2 * i, uint16_t(text[i]), 2);
  stream.WriteBytes(bytes);
}

bool TCustomVStringTree::LoadChunk(TStream& stream, int version, PVNode node, int chunkType, int chunkSize) {
  // Other chunk types belong to the base class, which must get them with the stream still at the
  // start of their data.
  if (chunkType != CaptionChunk)
    return TBaseVTree::LoadChunk(stream, version, node, chunkType, chunkSize);
  // A caption is whole code units; the record reader has checked that the
  // size lies within the record.
  if (chunkSize < 0 || chunkSize % 2 != 0)
    RaiseTreeError(SCorruptStream2, hcTFCorruptStream2);
  // The size counts bytes and each unit takes two, so 4 bytes make a text of two units.
  std::wstring text(size_t(chunkSize / 2), L'\0');
  for (wchar_t& unit : text)
    unit = wchar_t(stream.ReadU16());
  ApplyNewCellText(node, Header()->MainColumn(), text);
  return true;
}
