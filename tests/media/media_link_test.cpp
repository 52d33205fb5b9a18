/*
 * Checks the plain rules that decide whether a link is fetched and how large its preview is shown:
 * which words count as media, how a size fits the box, which addresses and host names are refused,
 * and which redirects are followed. Each case runs a table or list of literals through one
 * function and names the failing row. Nothing here needs a server or an event loop.
 */
#include <gtest/gtest.h>

#include "app/media/media_link.hpp"

namespace {

using namespace app::desktop::media;

// A link passes by its path's extension or by its host. In "cat?format=.gif" the path left after
// the cut is "/cat", which has no extension, and ".gifv" fails because the path must end in the
// extension itself.
TEST(MediaRule, WhichWordsAreMedia) {
  struct Case {
    const char* word;
    bool media;
  };
  const Case cases[] = {
      {"https://x.org/cat.gif", true},
      {"http://x.org/cat.png", true},
      {"https://x.org/a/b/c.jpg", true},
      {"https://x.org/c.jpeg", true},
      {"https://x.org/c.webp", true},
      {"https://x.org/.gif", true},  // a path of exactly the extension
      // The scheme is compared as written; the path and host in any case.
      {"HTTPS://x.org/cat.gif", false},
      {"Https://x.org/cat.gif", false},
      {"https://x.org/CAT.GIF", true},
      {"https://X.ORG/cat.Png", true},
      // Query and fragment are cut before the test.
      {"https://x.org/cat.gif?size=2", true},
      {"https://x.org/cat.gif#top", true},
      {"https://x.org/cat?format=.gif", false},
      {"https://x.org/gif", false},
      {"https://x.org/catgif", false},
      {"https://x.org/cat.gifv", false},
      {"https://x.org", false},
      {"ftp://x.org/cat.gif", false},
      {"x.org/cat.gif", false},
      // The two GIF hosts count whatever the path.
      {"https://giphy.com/gifs/dance-abc", true},
      {"https://media.giphy.com/media/abc", true},
      {"https://tenor.com/view/dance-123", true},
      {"https://MEDIA.TENOR.COM/x", true},
      // Their look-alikes: a host that only contains the name, or names a
      // port, is no GIF host; a plain suffix test lets "notgiphy.com" pass.
      {"https://giphy.com.example.org/x", false},
      {"https://giphy.com:443/x", false},
      {"https://tenor.co/x", false},
      {"https://notgiphy.com/x", true},
  };
  for (const Case& c : cases) EXPECT_EQ(is_media_link(c.word), c.media) << c.word;
}

// The box is 240 × 240 and the scale never exceeds 1. For 480 × 960 it is 0.25, giving 120 × 240;
// for 1 × 10000 it is 0.024, and the width is held at 1 rather than falling to 0.
TEST(MediaRule, PreviewSizeFitsTheBoxWithoutGrowing) {
  struct Case {
    double w, h;
    PreviewSize shown;
  };
  const Case cases[] = {{480, 120, {240, 60}}, {100, 50, {100, 50}},   {240, 240, {240, 240}}, {1, 10000, {1, 240}},
                        {10000, 1, {240, 1}},  {480, 960, {120, 240}}, {0, 0, {1, 1}}};
  for (const Case& c : cases) EXPECT_EQ(preview_size(c.w, c.h), c.shown) << c.w << " x " << c.h;
}

TEST(MediaHosts, RefusedAddresses) {
  struct Case {
    const char* address;
    bool refused;
  };
  const Case cases[] = {
      {"127.0.0.1", true},
      {"127.255.0.9", true},
      {"0.0.0.0", true},
      {"10.1.2.3", true},
      {"172.16.0.1", true},
      {"172.31.255.255", true},
      {"172.32.0.1", false},
      {"172.15.0.1", false},
      {"192.168.1.1", true},
      {"169.254.169.254", true},
      {"100.64.0.1", true},
      {"100.128.0.1", false},
      {"224.0.0.251", true},
      {"255.255.255.255", true},
      {"192.0.0.8", true},
      {"93.184.216.34", false},
      {"8.8.8.8", false},
      {"::1", true},
      {"::", true},
      {"[::1]", true},
      {"fe80::1", true},
      {"fc00::1", true},
      {"fd12:3456::1", true},
      {"fec0::1", true},
      {"ff02::1", true},
      {"::ffff:127.0.0.1", true},
      {"::ffff:10.0.0.1", true},
      {"::ffff:8.8.8.8", false},
      {"64:ff9b::a00:1", true},
      {"2002:c0a8:101::1", true},
      {"2606:4700::1111", false},
  };
  for (const Case& c : cases) {
    const auto address = parse_address(c.address);
    // Stops here on a parse failure, since the next line dereferences the result.
    ASSERT_TRUE(address) << c.address;
    EXPECT_EQ(is_refused_address(*address), c.refused) << c.address;
  }
  // Short, hexadecimal and scoped spellings must not parse, nor may a host name: an IPv4 address
  // needs four decimal parts.
  for (const char* text : {"localhost", "127.1", "0x7f.0.0.1", "1.2.3.4.5", "fe80::1%eth0", "", "[]"})
    EXPECT_FALSE(parse_address(text)) << text;
}

// The last label must be exactly "localhost", in any case and with or without a final dot, so
// "xlocalhost" is not local.
TEST(MediaHosts, NamesOfThisMachine) {
  for (const char* name : {"localhost", "LocalHost", "localhost.", "a.localhost", "x.y.LOCALHOST."})
    EXPECT_TRUE(is_local_host_name(name)) << name;
  for (const char* name : {"localhost.example", "xlocalhost", "example.org", "local", ""})
    EXPECT_FALSE(is_local_host_name(name)) << name;
}

// The target must itself be a media link, and https may not lead to http, though http may lead to
// https.
TEST(MediaHosts, RedirectsFollowTheRuleAndNeverDowngrade) {
  struct Case {
    const char* from;
    const char* to;
    bool followed;
  };
  const Case cases[] = {
      {"https://a.org/x.gif", "https://b.org/y.gif", true},
      {"http://a.org/x.gif", "https://b.org/y.gif", true},
      {"http://a.org/x.gif", "http://b.org/y.gif", true},
      {"https://a.org/x.gif", "http://b.org/y.gif", false},
      {"https://a.org/x.gif", "https://b.org/page.html", false},
      {"https://giphy.com/gifs/x", "https://media.giphy.com/media/x/giphy.gif", true},
      {"https://a.org/x.gif", "file:///etc/passwd.png", false},
  };
  for (const Case& c : cases) EXPECT_EQ(redirect_allowed(c.from, c.to), c.followed) << c.from << " -> " << c.to;
}

}  // namespace
