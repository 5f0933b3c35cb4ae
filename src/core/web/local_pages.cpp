/*
 * Assembles complete HTML pages from one constant head, a title and a body. page_html inserts both
 * unescaped, so starting_page gives it constants, and failure_page runs the log path and the site
 * through escape_html first. The button on the failure page posts its message through window.ipc,
 * so it works only in a web view where that object has been defined.
 */
#include "web/local_pages.h"

#include <ada.h>

namespace kestal {
namespace {

// This ends with the opening body tag, which page_html closes again. The styles are inline, so the
// page shows without fetching anything. The dark colours are the default, and the media query
// replaces the same variables for a light theme.
constexpr std::string_view head =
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

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again: in "a&b" the "&" becomes "&amp;" and the search resumes at "b". `from` must
  // not be empty, because an empty string is found at every position and the loop would not end.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// The site's host name as link text; a site that does not parse is shown as it is.
std::string site_host(std::string_view site) {
  auto parsed = ada::parse<ada::url_aggregator>(site);
  // An address can parse and still have no host, as a mailto one does; the whole text is then
  // shown, so the link is not left without a label.
  if (!parsed || parsed->get_hostname().empty()) return std::string(site);
  return std::string(parsed->get_hostname());
}

}  // namespace

std::string page_html(std::string_view title, std::string_view body) {
  std::string page(head);
  page += "<main><h1>";
  page += title;
  page += "</h1>";
  page += body;
  page += "</main></body>\n</html>";
  return page;
}

std::string starting_page() {
  return page_html("Starting Kestal\u2026", "<p>This takes a few seconds. The page opens by itself.</p>");
}

std::string failure_page(const std::optional<std::string>& log_path, std::string_view site) {
  std::string body;
  if (log_path) {
    body += "<p>What Kestal wrote as it stopped is in</p><p><code>";
    body += escape_html(*log_path);
    body += "</code></p>";
  }
  body += "<p>To repair it, run the Kestal setup again from <a href=\"";
  // The href is written in double quotes, which escape_html replaces, so a quote in the address
  // cannot end the attribute early.
  body += escape_html(site);
  body += "\">";
  // The host is taken from the unescaped site and escaped afterwards, so that the parser sees the
  // address itself and not its HTML form.
  body += escape_html(site_host(site));
  body += "</a>.</p><p><button type=\"button\" onclick=\"window.ipc.postMessage('retry')\">Try again</button></p>";
  return page_html("Kestal didn't start", body);
}

std::string escape_html(std::string_view text) {
  // "&" goes first so that the references made by the later passes stay as they are.
  std::string escaped(text);
  replace_all(escaped, "&", "&amp;");
  replace_all(escaped, "<", "&lt;");
  replace_all(escaped, ">", "&gt;");
  replace_all(escaped, "\"", "&quot;");
  return escaped;
}

}  // namespace kestal
