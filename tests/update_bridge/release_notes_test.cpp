// The release-notes page: the format chosen, plain text escaped, Markdown
// with its three extensions in safe mode, HTML kept, NULs removed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update_bridge/release_notes.hpp"

namespace update_bridge {
namespace {

constexpr const char* kHead =
    "<!doctype html>\n"
    "<html><head><meta charset=\"utf-8\"><style>\n"
    "body { margin: 0; color: #dbe7f7; font-family: 'RavovureDarive-Zezeraz', -apple-system, sans-serif; "
    "font-size: 14px; line-height: 22px; }\n"
    "h1, h2, h3 { color: #62c9ff; font-family: 'Eurostile-Bol', -apple-system, sans-serif; }\n"
    "h1 { margin: 0 0 20px; font-size: 20px; line-height: 28px; }\n"
    "h2 { margin: 22px 0 14px; font-size: 17px; line-height: 25px; }\n"
    "h3 { margin: 20px 0 12px; font-size: 15px; line-height: 23px; }\n"
    "p { margin: 0 0 16px; }\n"
    "ul, ol { margin: 10px 0 20px 26px; padding: 0; }\n"
    "li { margin: 8px 0; line-height: 22px; }\n"
    "li ul, li ol { margin-top: 8px; margin-bottom: 8px; }\n"
    "blockquote { margin: 20px 0; padding: 10px 14px; border-left: 3px solid #3eb8ff; color: #9fb5cf; }\n"
    "strong { color: #f2f7ff; } code { color: #8edaff; font-family: Menlo, monospace; }\n"
    "a { color: #3eb8ff; text-decoration: none; }\n"
    "</style></head><body>";

std::string page(const std::string& body) { return kHead + body + "</body></html>"; }

// The body between the template's head and tail.
std::string body_of(const std::string& page) {
  const std::string head = kHead;
  EXPECT_EQ(page.substr(0, head.size()), head);
  EXPECT_TRUE(page.ends_with("</body></html>"));
  return page.substr(head.size(), page.size() - head.size() - 14);
}

TEST(ReleaseNotesPage, AnEmptyPlainTextIsTheTemplateAroundAnEmptyParagraph) {
  EXPECT_EQ(release_notes_page("", "plain-text"), page("<p></p>"));
}

TEST(ReleaseNotesPage, PlainTextIsEscapedWithLineBreaks) {
  EXPECT_EQ(body_of(release_notes_page("Fixes & more\nNo <script> here", "plain-text")),
            "<p>Fixes &amp; more<br>No &lt;script&gt; here</p>");
  EXPECT_EQ(body_of(release_notes_page("It's \"new\" — déjà vu", "plain-text")),
            "<p>It&#39;s &quot;new&quot; — déjà vu</p>");
}

TEST(ReleaseNotesPage, TheFormatIsChosenByWhatItContains) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"text/markdown", "<p><em>x</em></p>\n"},
      {"MARKDOWN", "<p><em>x</em></p>\n"},
      {"markdown", "<p><em>x</em></p>\n"},
      {"text/html", "*x*"},
      {"plain-text", "<p>*x*</p>"},
      {"", "<p>*x*</p>"},
      {"rtf", "<p>*x*</p>"},
  };
  for (const auto& [format, body] : cases) EXPECT_EQ(body_of(release_notes_page("*x*", format)), body) << format;
}

TEST(ReleaseNotesPage, MarkdownRendersTablesStrikethroughAndTaskLists) {
  const std::string body = body_of(release_notes_page(
      "| a | b |\n|---|---|\n| 1 | 2 |\n\n~~gone~~\n\n- [ ] todo\n- [x] done\n\nSee[^1].\n", "markdown"));
  EXPECT_NE(body.find("<table>"), std::string::npos) << body;
  EXPECT_NE(body.find("<td>2</td>"), std::string::npos) << body;
  EXPECT_NE(body.find("<del>gone</del>"), std::string::npos) << body;
  EXPECT_NE(body.find("<input type=\"checkbox\" disabled=\"\" /> todo"), std::string::npos) << body;
  EXPECT_NE(body.find("<input type=\"checkbox\" checked=\"\" disabled=\"\" /> done"), std::string::npos) << body;
  // Footnotes are not one of the three: the syntax stays text.
  EXPECT_NE(body.find("[^1]"), std::string::npos) << body;
}

TEST(ReleaseNotesPage, MarkdownDropsRawHtmlAndDangerousLinks) {
  const std::string body = body_of(release_notes_page(
      "<img src=\"file:///etc/passwd\">\n\n[x](javascript:alert(1)) ![y](file:///etc/passwd)\n", "markdown"));
  EXPECT_EQ(body.find("<img src=\"file"), std::string::npos) << body;
  EXPECT_EQ(body.find("javascript:"), std::string::npos) << body;
  EXPECT_EQ(body.find("file:///etc/passwd"), std::string::npos) << body;
}

TEST(ReleaseNotesPage, HtmlPassesThroughAndNulsAreRemoved) {
  EXPECT_EQ(body_of(release_notes_page("<h2>New</h2><p>b</p>", "html")), "<h2>New</h2><p>b</p>");
  EXPECT_EQ(body_of(release_notes_page(std::string("<p>a\0b</p>", 10), "html")), "<p>ab</p>");
  EXPECT_EQ(body_of(release_notes_page(std::string("a\0b", 3), "plain-text")), "<p>ab</p>");
  EXPECT_EQ(release_notes_page(std::string("a\0b", 3), "markdown").find('\0'), std::string::npos);
}

TEST(ReleaseNotesPage, VeryLongNotesAreCutAtACharacterBoundary) {
  std::string notes;
  while (notes.size() < 2 * kMaxRenderedNotesBytes) notes += "é";
  const std::string body = body_of(release_notes_page(notes, "html"));
  EXPECT_LE(body.size(), kMaxRenderedNotesBytes);
  EXPECT_GT(body.size(), kMaxRenderedNotesBytes - 2);
  EXPECT_EQ(body.size() % 2, 0u);
}

}  // namespace
}  // namespace update_bridge
