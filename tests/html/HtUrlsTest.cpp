// Web addresses joined to a base, and full addresses and schemes told.
#include <gtest/gtest.h>

#include "html/HtUrls.h"

namespace {

// Table-driven checks of the address helpers, which join a relative address to a base and tell
// whether an address is absolute and which protocol it carries. Each row is one call with its
// expected answer, and the inputs are added to the failure message so that the failing row can be
// found. The rows are independent of one another, so their order does not matter.
TEST(UrlsTest, JoinUrl) {
  struct TCase {
    const char* Base;
    const char* Rel;
    const char* Expected;
  } cases[] = {
      {"x://h/a/b/", "i.png", "x://h/a/b/i.png"},
      {"x://h/a/b/", "../i.png", "x://h/a/i.png"},
      {"x://h/a/b/", "../../../../i.png", "x://h/i.png"}, // never above the host
      {"x://h/a/b/", "/y.png", "x://h/y.png"},
      {"x://h/a/b/", "//c/z.png", "x://c/z.png"},
      {"x://h/a/b.css", "i.png", "x://h/a/b.css/i.png"}, // the base is a folder
      {"x://h/a/b/", "./c/./d.png", "x://h/a/b/c/d.png"},
      {"x://h/a/b/", "c/../../d.png", "x://h/a/d.png"},
      {"  http://host/css/ ", "  b.gif ", "http://host/css/b.gif"},
      {"http://host", "/a.png", "http://host/a.png"},
      {"http://host", "a.png", "http://host/a.png"},
      {"http://host/x/", "", "http://host/x/"},
      {"file:///C|/pages/", "img/a.gif", "file:///C|/pages/img/a.gif"},
      {"file:///C|/pages/sub/", "/a.gif", "file:///C|/a.gif"},
      {"file:///C|/pages/sub/", "../a.gif", "file:///C|/pages/a.gif"},
      {"dir/sub", "a.htm", "dir/sub/a.htm"},
      {"dir/sub/", "/a.htm", "dir/a.htm"},
  };
  // A leading slash goes back to the host or drive, but a base with neither loses its last folder:
  // "dir/sub/" with "/a.htm" gives "dir/a.htm".
  for (const auto& c : cases) EXPECT_EQ(JoinUrl(c.Base, c.Rel), c.Expected) << c.Base << " + " << c.Rel;
}

TEST(UrlsTest, AbsoluteAddressesAndSchemes) {
  struct TCase {
    const char* Url;
    bool Absolute;
    const char* Protocol;
  } cases[] = {
      {"http://host/a.htm", true, "http"},
      {"HTTPS://Host/a", true, "https"},
      {"ftp://h/f?q=a://b", true, "ftp"},
      {"a/b?x=http://c", false, ""},       // the "://" is in the query
      {"dir/x://y", false, "dir/x"},        // a "/" before "://": a path, not a scheme
      {"/root/a.htm", false, "http"},
      {"Http:page.htm", false, "http"},
      {"MailTo:someone@host", true, "mailto"},
      {"see mailto:x", true, ""},
      {"a.gif", false, ""},
      {"", false, ""},
  };
  // The two answers are compared apart because one does not follow from the other: "/root/a.htm"
  // is not absolute yet has the protocol http, while "see mailto:x" is absolute with an empty
  // protocol.
  for (const auto& c : cases) {
    EXPECT_EQ(IsAbsoluteUrl(c.Url), c.Absolute) << c.Url;
    EXPECT_EQ(UrlProtocol(c.Url), c.Protocol) << c.Url;
  }
}

} // namespace
