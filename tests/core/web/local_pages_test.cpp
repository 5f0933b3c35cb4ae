/*
 * Whole pages are compared byte for byte with a head written out here, so a change to the style,
 * title or markup fails until expected_head changes too. page_html puts a title and a body after
 * that head without escaping them, so its callers must escape any plain text first. The failure
 * page shows that done for the log path and the site's address, and the last test checks the
 * escaping by itself.
 */
#include "web/local_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace kestal {
namespace {

// The whole head of every local page, written out so that any change to it shows here.
const std::string expected_head =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Kestal</title>\n"
    "<style>\n"
    "  :root { color-scheme: dark; --bg: #0b1220; --fg: #eef2f8; --muted: #b6c0d2; --accent: #ffc24b; "
    "--on-accent: #1a1300; --link: #ffc24b; }\n"
    "  @media (prefers-color-scheme: light) { :root { color-scheme: light; --bg: #ffffff; --fg: #0b1b2b; "
    "--muted: #45556a; --accent: #0f2b46; --on-accent: #ffffff; --link: #8a4f00; } }\n"
    "  html, body { height: 100%; margin: 0; }\n"
    "  body { display: flex; align-items: center; justify-content: center; background: var(--bg); "
    "color: var(--fg); font: 15px/1.5 \"Segoe UI\", system-ui, sans-serif; }\n"
    "  main { max-width: 34rem; padding: 2rem; text-align: center; }\n"
    "  h1 { font-size: 1.35rem; font-weight: 600; margin: 0 0 .75rem; }\n"
    "  p { color: var(--muted); margin: .5rem 0; }\n"
    "  code { color: var(--fg); word-break: break-all; }\n"
    "  a { color: var(--link); }\n"
    "  button { margin-top: 1rem; padding: .5rem 1.25rem; border: 0; border-radius: .5rem; "
    "background: var(--accent); color: var(--on-accent); font: inherit; font-weight: 600; cursor: pointer; }\n"
    "</style>\n"
    "</head>\n"
    "<body>";

// Both forms of the failure page end with this. The button reaches the program only through
// window.ipc, and its message is the bare word retry.
const std::string repair_and_button =
    "<p>To repair it, run the Kestal setup again from <a href=\"https://kestal.example\">kestal.example</a>.</p>"
    "<p><button type=\"button\" onclick=\"window.ipc.postMessage('retry')\">Try again</button></p>";

// The three escaped bytes are the UTF-8 form of an ellipsis, which the browser reads correctly
// because the head declares that charset.
TEST(LocalPages, StartingPageIsTheWholeExpectedDocument) {
  EXPECT_EQ(starting_page(), expected_head +
                                 "<main><h1>Starting Kestal\xE2\x80\xA6</h1>"
                                 "<p>This takes a few seconds. The page opens by itself.</p></main></body>\n</html>");
}

TEST(LocalPages, FailurePageWithALogPathIsTheWholeExpectedDocument) {
  EXPECT_EQ(failure_page(std::string("C:\\Users\\Ann\\AppData\\Roaming\\Kestal\\logs\\kestal.out.log"),
                         "https://kestal.example"),
            expected_head +
                "<main><h1>Kestal didn't start</h1>"
                "<p>What Kestal wrote as it stopped is in</p>"
                "<p><code>C:\\Users\\Ann\\AppData\\Roaming\\Kestal\\logs\\kestal.out.log</code></p>" +
                repair_and_button + "</main></body>\n</html>");
}

// Without a path the sentence that introduces the log goes too, so no heading is left pointing at
// an empty code element.
TEST(LocalPages, FailurePageWithoutALogPathStartsWithTheRepairParagraph) {
  EXPECT_EQ(failure_page(std::nullopt, "https://kestal.example"),
            expected_head + "<main><h1>Kestal didn't start</h1>" + repair_and_button + "</main></body>\n</html>");
}

// The path is text, not markup: an &amp; already in it becomes &amp;amp; so that the browser shows
// the five characters as they were.
TEST(LocalPages, FailurePageShowsTheLogPathLiterally) {
  const std::string page = failure_page(std::string("C:\\A&B\\<x> \"q\" 'a'\\&amp;.log"), "https://kestal.example");
  EXPECT_NE(page.find("<p><code>C:\\A&amp;B\\&lt;x&gt; &quot;q&quot; 'a'\\&amp;amp;.log</code></p>"), std::string::npos)
      << page;
}

TEST(LocalPages, FailurePageLinksTheSiteItWasBuiltWith) {
  struct Case {
    const char* site;
    const char* link;
  };
  // The link's text is the host alone, in lower case and without port, path or query, while href
  // keeps the site as given except for escaping. The third site therefore shows kestal.example but
  // still links to Kestal.Example/get with its query.
  const Case cases[] = {
      {"https://kestal.example", "<a href=\"https://kestal.example\">kestal.example</a>"},
      {"https://localhost:8443", "<a href=\"https://localhost:8443\">localhost</a>"},
      {"https://Kestal.Example/get?a=1&b=2", "<a href=\"https://Kestal.Example/get?a=1&amp;b=2\">kestal.example</a>"},
  };
  for (const auto& c : cases) {
    const std::string page = failure_page(std::nullopt, c.site);
    EXPECT_NE(page.find(c.link), std::string::npos) << c.site << "\n" << page;
  }
}

TEST(LocalPages, PageHtmlInsertsTitleAndBodyAsTheyAre) {
  EXPECT_EQ(page_html("<b>A&B</b>", "<p>x</p>"), expected_head + "<main><h1><b>A&B</b></h1><p>x</p></main></body>\n</html>");
}

TEST(LocalPages, EscapeHtml) {
  struct Case {
    const char* text;
    const char* escaped;
  };
  // An ampersand must not be replaced after the other characters, or < would become &lt; and then
  // &amp;lt;. Apostrophes stay as they are, so an attribute that holds escaped text needs double
  // quotes. Bytes above ASCII pass through, which keeps UTF-8 sequences whole.
  const Case cases[] = {
      {"", ""},
      {"plain text, no change", "plain text, no change"},
      {"A&B", "A&amp;B"},
      {"<script>", "&lt;script&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it's"},
      {"&lt; stays text", "&amp;lt; stays text"},
      {"&&<<>>\"\"", "&amp;&amp;&lt;&lt;&gt;&gt;&quot;&quot;"},
      {"caf\xC3\xA9 \xE2\x80\xA6", "caf\xC3\xA9 \xE2\x80\xA6"},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_html(c.text), c.escaped) << c.text;
}

}  // namespace
}  // namespace kestal
