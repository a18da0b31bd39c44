#include <gtest/gtest.h>

#include <boost/url/parse.hpp>
#include <optional>
#include <string>

#include "ground/address_rules.h"

namespace ruvu {
namespace {

struct ValidationCase {
  const char* name;
  std::string text;
  std::optional<std::string> accepted;  // the address text, or nothing
};

TEST(AddressRules, ValidatedURLAcceptsOnlyServiceAddresses) {
  const ValidationCase cases[] = {
      {.name = "plain https",
       .text = "https://desk.example.com",
       .accepted = "https://desk.example.com"},
      {.name = "https keeps its slash",
       .text = "https://desk.example.com/",
       .accepted = "https://desk.example.com/"},
      {.name = "https keeps its port",
       .text = "https://desk.example.com:8443",
       .accepted = "https://desk.example.com:8443"},
      {.name = "spaces, tabs and line breaks trimmed",
       .text = " \t\nhttps://desk.example.com\r\n ",
       .accepted = "https://desk.example.com"},
      {.name = "no-break space trimmed",
       .text = "\u00A0https://desk.example.com\u2028",
       .accepted = "https://desk.example.com"},
      {.name = "http on localhost with port",
       .text = "http://localhost:8080",
       .accepted = "http://localhost:8080"},
      {.name = "http on 127.0.0.1", .text = "http://127.0.0.1", .accepted = "http://127.0.0.1"},
      {.name = "http on bracketed ::1",
       .text = "http://[::1]:8080/",
       .accepted = "http://[::1]:8080/"},
      {.name = "empty host refused", .text = "https://", .accepted = std::nullopt},
      {.name = "http on another host", .text = "http://desk.example.com", .accepted = std::nullopt},
      {.name = "http on LOCALHOST, host taken in lower case",
       .text = "http://LOCALHOST",
       .accepted = "http://localhost"},
      {.name = "capital scheme", .text = "HTTPS://desk.example.com", .accepted = std::nullopt},
      {.name = "no scheme", .text = "desk.example.com", .accepted = std::nullopt},
      {.name = "host and port without scheme", .text = "localhost:8080", .accepted = std::nullopt},
      {.name = "ftp scheme", .text = "ftp://desk.example.com", .accepted = std::nullopt},
      {.name = "path /app", .text = "https://desk.example.com/app", .accepted = std::nullopt},
      {.name = "two slashes", .text = "https://desk.example.com//", .accepted = std::nullopt},
      {.name = "query", .text = "https://desk.example.com?x=1", .accepted = std::nullopt},
      {.name = "empty query", .text = "https://desk.example.com/?", .accepted = std::nullopt},
      {.name = "fragment", .text = "https://desk.example.com#top", .accepted = std::nullopt},
      {.name = "empty fragment", .text = "https://desk.example.com#", .accepted = std::nullopt},
      {.name = "user", .text = "https://agent@desk.example.com", .accepted = std::nullopt},
      {.name = "user and password",
       .text = "https://agent:secret@desk.example.com",
       .accepted = std::nullopt},
      {.name = "empty text", .text = "", .accepted = std::nullopt},
      {.name = "white space only", .text = " \n", .accepted = std::nullopt},
      {.name = "not a URL", .text = "https://desk example.com", .accepted = std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = validatedURL(c.text);
    if (c.accepted) {
      EXPECT_TRUE(result.has_value());
      if (result) {
        EXPECT_EQ(result->buffer(), *c.accepted);
      }
    } else {
      EXPECT_FALSE(result.has_value()) << result->buffer();
    }
  }
}

struct OriginCase {
  const char* name;
  const char* base;
  const char* url;
  bool same;
};

TEST(AddressRules, SameOriginComparesSchemeHostAndEffectivePort) {
  const OriginCase cases[] = {
      {.name = "same address",
       .base = "https://desk.example.com",
       .url = "https://desk.example.com/app",
       .same = true},
      {.name = "https default port written",
       .base = "https://desk.example.com",
       .url = "https://desk.example.com:443/app",
       .same = true},
      {.name = "http default port written",
       .base = "http://localhost",
       .url = "http://localhost:80/app",
       .same = true},
      {.name = "port on both",
       .base = "http://127.0.0.1:8080",
       .url = "http://127.0.0.1:8080/x?y#z",
       .same = true},
      {.name = "user and query play no part",
       .base = "https://desk.example.com",
       .url = "https://u:p@desk.example.com/a?b#c",
       .same = true},
      {.name = "other port",
       .base = "http://127.0.0.1:8080",
       .url = "http://127.0.0.1:8081/app",
       .same = false},
      {.name = "https and http on one host",
       .base = "https://localhost",
       .url = "http://localhost:443/",
       .same = false},
      {.name = "host letter case plays no part",
       .base = "https://desk.example.com",
       .url = "https://Desk.example.com/app",
       .same = true},
      {.name = "other host",
       .base = "https://desk.example.com",
       .url = "https://evil.example.com/app",
       .same = false},
      {.name = "blank page",
       .base = "https://desk.example.com",
       .url = "about:blank",
       .same = false},
      {.name = "no scheme",
       .base = "https://desk.example.com",
       .url = "//desk.example.com/app",
       .same = false},
      {.name = "bracketed IPv6",
       .base = "http://[::1]:8080",
       .url = "http://[::1]:8080/app",
       .same = true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto base = boost::urls::parse_uri_reference(c.base);
    const auto url = boost::urls::parse_uri_reference(c.url);
    EXPECT_TRUE(base && url) << "the case's addresses do not parse";
    if (!base || !url) continue;
    EXPECT_EQ(isSameOrigin(*url, *base), c.same);
  }
}

}  // namespace
}  // namespace ruvu
