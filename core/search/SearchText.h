// The text module search matches in: a verse without its module tags, by
// the bracket rule of the highlight code (HtmlFmt::SplitTags), so that hit
// offsets are the tag-free positions HtmlFmt::MarkHit takes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The verse itself when it holds no tag; else its tag-free text, built in buffer.
std::string_view StripSearchTags(std::string_view text, std::string& buffer);
std::wstring_view StripSearchTags(std::wstring_view text, std::wstring& buffer);

struct TVsRef;
// Entry number found of a search's result: the one already there (its hit
// arrays emptied by the caller's assign) or a new one at the end.
TVsRef& NextSearchEntry(std::vector<TVsRef>& result, int found);
