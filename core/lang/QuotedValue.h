// Values of language files are quoted literals: 'text' taken literally with
// '' for one quote, and outside quotes #nn for the character of code nn.
#pragma once

#include <string>

// The text a quoted literal stands for: "Show'&Bible text'" gives
// Show&Bible text, "'Line 1'#13'Line 2'" two lines split by a CR. Outside
// quotes "#" without digits gives character 255 and any other character is
// taken as it is. A malformed value reads as empty: shorter than 2
// characters, a quote left open, a closing quote followed by anything but
// "#", or a character code above 255.
std::string UnquoteValue(const std::string& value);
