// Web addresses: joining a relative address to a base, and telling a full
// address and its scheme. Style sheets that came from the web resolve their
// url() values with these.
#pragma once

#include <string>

// rel resolved against base; base counts as a folder whether or not it ends
// in "/" ("x://h/a/b.css" with "i.png" gives "x://h/a/b.css/i.png").
std::string JoinUrl(const std::string& base, const std::string& rel);
// A scheme before "://" (with no "/" ahead of it), or a mailto: address.
bool IsAbsoluteUrl(const std::string& url);
// The lower-case scheme: the text before "://", "http" for a path from the
// root or an http: address, "mailto", or empty.
std::string UrlProtocol(const std::string& url);
