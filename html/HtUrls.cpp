/*
 * Works on web addresses as plain strings, without fetching or decoding anything. A base and a
 * relative address are joined by first finding how much of the base belongs to the server, then
 * putting the two together, and last removing the "/../" and "/./" steps without climbing above
 * that root. The scheme tests look only at the part before "?".
 */
#include "html/HtUrls.h"

#include <algorithm>
#include <cctype>

namespace {

// Control characters count as blanks too, being not above the space. A string of blanks gives an
// empty one.
std::string TrimBlanks(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Only s is lowered, so the prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  return Lower(s.substr(0, std::char_traits<char>::length(prefix))) == prefix;
}

std::string BeforeQuery(const std::string& url) { return url.substr(0, url.find('?')); }

} // namespace

std::string UrlProtocol(const std::string& url) {
  std::string u = BeforeQuery(url);
  size_t scheme = u.find("://");
  if (scheme != std::string::npos) return Lower(u.substr(0, scheme));
  if ((!u.empty() && u[0] == '/') || StartsWithNoCase(u, "http:")) return "http";
  if (StartsWithNoCase(u, "mailto:")) return "mailto";
  return std::string();
}

bool IsAbsoluteUrl(const std::string& url) {
  std::string u = BeforeQuery(url);
  size_t scheme = u.find("://");
  if (scheme != std::string::npos && u.find('/') >= scheme) return true;
  return Lower(u).find("mailto:") != std::string::npos;
}

std::string JoinUrl(const std::string& baseIn, const std::string& relIn) {
  std::string base = TrimBlanks(baseIn);
  std::string proto = UrlProtocol(base);
  // root: the characters every address on this server shares, up to and
  // including the "/" after the host (0: none found yet).
  size_t root = 0;
  bool hostWithoutPath = false;
  if (StartsWithNoCase(base, "file:///")) {
    size_t slash = base.find('/', 8);
    root = slash == std::string::npos ? 8 : slash + 1;
  } else if (size_t scheme = base.find("://"); scheme != std::string::npos) {
    size_t slash = base.find('/', scheme + 3);
    if (slash == std::string::npos)
      hostWithoutPath = true; // "http://host": the "/" appended below ends the root
    else
      root = slash + 1;
  } else if (size_t slash = base.find('/'); slash != std::string::npos) {
    root = slash + 1;
  }
  if (base.empty() || base.back() != '/') base += '/';
  if (root == 0 || hostWithoutPath) root = base.size();

  std::string rel = TrimBlanks(relIn);
  std::string result;
  if (rel.empty() || rel[0] != '/')
    result = base + rel;
  else if (rel.size() > 1 && rel[1] == '/')
    result = proto == "file" ? "file:///" + rel : proto + ":" + rel;
  else
    result = base.substr(0, root) + rel.substr(1);

  // "/../" climbs one folder, never above the root; "/./" stays.
  for (size_t up = result.find("/../"); up != std::string::npos; up = result.find("/../")) {
    if (up + 1 > root) {
      size_t segment = up == 0 ? std::string::npos : result.rfind('/', up - 1);
      if (segment == std::string::npos || segment + 1 < root) {
        result.erase(up + 1, 3); // no folder left to climb out of within the path
      } else {
        result.erase(segment + 1, up + 4 - (segment + 1));
      }
    } else {
      // Taking out "../" leaves one slash, and the shorter string makes sure the loop ends.
      result.erase(up + 1, 3);
    }
  }
  for (size_t here = result.find("/./"); here != std::string::npos; here = result.find("/./")) result.erase(here + 1, 2);
  return result;
}
