#include "update_bridge/notes/markdown.hpp"

#include <md4c.h>

#include <algorithm>
#include <string>
#include <vector>

namespace update_bridge {
namespace {

// The named character references the HTML parser reads without their ";"
// (its legacy names), and the names it knows that start with one of them.
constexpr std::string_view kLegacyNames[] = {
    "AElig",  "AMP",    "Aacute", "Acirc",  "Agrave", "Aring",  "Atilde", "Auml",   "COPY",   "Ccedil", "ETH",
    "Eacute", "Ecirc",  "Egrave", "Euml",   "GT",     "Iacute", "Icirc",  "Igrave", "Iuml",   "LT",     "Ntilde",
    "Oacute", "Ocirc",  "Ograve", "Oslash", "Otilde", "Ouml",   "QUOT",   "REG",    "THORN",  "Uacute", "Ucirc",
    "Ugrave", "Uuml",   "Yacute", "aacute", "acirc",  "acute",  "aelig",  "agrave", "amp",    "aring",  "atilde",
    "auml",   "brvbar", "ccedil", "cedil",  "cent",   "copy",   "curren", "deg",    "divide", "eacute", "ecirc",
    "egrave", "eth",    "euml",   "frac12", "frac14", "frac34", "gt",     "iacute", "icirc",  "iexcl",  "igrave",
    "iquest", "iuml",   "laquo",  "lt",     "macr",   "micro",  "middot", "nbsp",   "not",    "ntilde", "oacute",
    "ocirc",  "ograve", "ordf",   "ordm",   "oslash", "otilde", "ouml",   "para",   "plusmn", "pound",  "quot",
    "raquo",  "reg",    "sect",   "shy",    "sup1",   "sup2",   "sup3",   "szlig",  "thorn",  "times",  "uacute",
    "ucirc",  "ugrave", "uml",    "uuml",   "yacute", "yen",    "yuml"};
constexpr std::string_view kNamesAfterLegacyOnes[] = {
    "centerdot", "copysr",  "divideontimes", "gtcc",      "gtcir",      "gtdot",   "gtlPar",   "gtquest",
    "gtrapprox", "gtrarr",  "gtrdot",        "gtreqless", "gtreqqless", "gtrless", "gtrsim",   "ltcc",
    "ltcir",     "ltdot",   "lthree",        "ltimes",    "ltlarr",     "ltquest", "ltrPar",   "ltri",
    "ltrie",     "ltrif",   "notin",         "notinE",    "notindot",   "notinva", "notinvb",  "notinvc",
    "notni",     "notniva", "notnivb",       "notnivc",   "parallel",   "timesb",  "timesbar", "timesd"};

static_assert(std::is_sorted(std::begin(kLegacyNames), std::end(kLegacyNames)));
static_assert(std::is_sorted(std::begin(kNamesAfterLegacyOnes), std::end(kNamesAfterLegacyOnes)));

// Whether `name` (of "&name;") is one the HTML parser does not know and
// reads a legacy name at the start of. Example: "notit" is, "notin" and
// "foo" are not.
bool unknown_reference(std::string_view name) {
  const auto known = [](const auto& names, std::string_view n) {
    return std::binary_search(std::begin(names), std::end(names), n);
  };
  if (known(kLegacyNames, name) || known(kNamesAfterLegacyOnes, name)) return false;
  for (std::size_t length = 2; length <= 6 && length < name.size(); ++length) {
    if (known(kLegacyNames, name.substr(0, length))) return true;
  }
  return false;
}

// Writes the HTML of the blocks, spans and text md4c reports, as the
// reference CommonMark renderer writes it, within the budget. Each
// callback returns non-zero once the budget is spent, which ends the
// parse.
class HtmlWriter {
 public:
  explicit HtmlWriter(std::size_t budget) : budget_(budget) {}

  // md4c may still close a block it was in once a callback stopped it:
  // nothing is written, nor marked, after the stop.
  static int enter_block(MD_BLOCKTYPE type, void* detail, void* self) {
    auto* writer = static_cast<HtmlWriter*>(self);
    return writer->stopped_ ? 1 : writer->enter(type, detail);
  }
  static int leave_block(MD_BLOCKTYPE type, void* detail, void* self) {
    auto* writer = static_cast<HtmlWriter*>(self);
    return writer->stopped_ ? 1 : writer->leave(type, detail);
  }
  static int enter_span(MD_SPANTYPE type, void* detail, void* self) {
    auto* writer = static_cast<HtmlWriter*>(self);
    return writer->stopped_ ? 1 : writer->enter(type, detail);
  }
  static int leave_span(MD_SPANTYPE type, void* detail, void* self) {
    auto* writer = static_cast<HtmlWriter*>(self);
    return writer->stopped_ ? 1 : writer->leave(type, detail);
  }
  static int text(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
    auto* writer = static_cast<HtmlWriter*>(self);
    return writer->stopped_ ? 1 : writer->text(type, std::string_view(text, size));
  }

  MarkdownHtml result() && {
    if (stopped_) out_.resize(whole_);
    const std::size_t last_text = std::min(last_text_, out_.size());
    return {std::move(out_), stopped_, last_text};
  }

 private:
  int enter(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_DOC: return 0;
      case MD_BLOCK_QUOTE: return put("<blockquote>\n");
      case MD_BLOCK_UL: return put("<ul>\n");
      case MD_BLOCK_OL: {
        const auto* list = static_cast<const MD_BLOCK_OL_DETAIL*>(detail);
        // Numbers written "1)" are shown so (the sanitizer knows the
        // class; md4c's own writer drops the parenthesis).
        const std::string_view parenthesized = list->mark_delimiter == ')' ? " class=\"parenthesized\"" : "";
        if (list->start == 1) return put("<ol") || put(parenthesized) || put(">\n");
        return put("<ol start=\"") || put(std::to_string(list->start)) || put("\"") || put(parenthesized) || put(">\n");
      }
      case MD_BLOCK_LI: {
        const auto* item = static_cast<const MD_BLOCK_LI_DETAIL*>(detail);
        items_.push_back(false);
        if (put("<li>")) return 1;
        if (!item->is_task) return 0;
        return put(item->task_mark == ' ' ? "<input type=\"checkbox\" disabled=\"\" /> "
                                          : "<input type=\"checkbox\" checked=\"\" disabled=\"\" /> ");
      }
      case MD_BLOCK_HR: return put("<hr />\n") || whole();
      case MD_BLOCK_H: {
        const char level = char('0' + static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level);
        return put("<h") || put(std::string_view(&level, 1)) || put(">");
      }
      case MD_BLOCK_CODE: {
        // The info string's first word names the code's language.
        const MD_ATTRIBUTE& language = static_cast<const MD_BLOCK_CODE_DETAIL*>(detail)->lang;
        if (language.text == nullptr) return put("<pre><code>");
        return put("<pre><code class=\"language-") || attribute(language, Escape::Html) || put("\">");
      }
      case MD_BLOCK_HTML: html_block_ = true; return 0;
      case MD_BLOCK_P:
        if (!items_.empty()) items_.back() = true;
        return put("<p>");
      case MD_BLOCK_TABLE: return put("<table>\n");
      case MD_BLOCK_THEAD: return put("<thead>\n");
      case MD_BLOCK_TBODY: return put("<tbody>\n");
      case MD_BLOCK_TR: return put("<tr>\n");
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: {
        if (put(type == MD_BLOCK_TH ? "<th" : "<td")) return 1;
        switch (static_cast<const MD_BLOCK_TD_DETAIL*>(detail)->align) {
          case MD_ALIGN_LEFT: return put(" align=\"left\">");
          case MD_ALIGN_CENTER: return put(" align=\"center\">");
          case MD_ALIGN_RIGHT: return put(" align=\"right\">");
          default: return put(">");
        }
      }
    }
    return 0;
  }

  int leave(MD_BLOCKTYPE type, void* detail) {
    int stop = 0;
    // The text of a block of text ends before its end tag; an item's, when
    // it holds no paragraph.
    switch (type) {
      case MD_BLOCK_LI:
        if (!items_.back()) last_text_ = out_.size();
        items_.pop_back();
        break;
      case MD_BLOCK_H:
      case MD_BLOCK_CODE:
      case MD_BLOCK_P:
      case MD_BLOCK_TH:
      case MD_BLOCK_TD: last_text_ = out_.size(); break;
      case MD_BLOCK_HTML: break;
      default: break;
    }
    switch (type) {
      case MD_BLOCK_DOC: return 0;
      case MD_BLOCK_QUOTE: stop = put("</blockquote>\n"); break;
      case MD_BLOCK_UL: stop = put("</ul>\n"); break;
      case MD_BLOCK_OL: stop = put("</ol>\n"); break;
      case MD_BLOCK_LI: stop = put("</li>\n"); break;
      case MD_BLOCK_HR: return 0;
      case MD_BLOCK_H: {
        const char level = char('0' + static_cast<const MD_BLOCK_H_DETAIL*>(detail)->level);
        stop = put("</h") || put(std::string_view(&level, 1)) || put(">\n");
        break;
      }
      case MD_BLOCK_CODE: stop = put("</code></pre>\n"); break;
      case MD_BLOCK_HTML:
        html_block_ = false;
        last_text_ = out_.size();
        break;
      case MD_BLOCK_P: stop = put("</p>\n"); break;
      case MD_BLOCK_TABLE:
        // Text written between a table's rows is moved before the table:
        // a table's text ends after it.
        stop = put("</table>\n");
        if (stop == 0) last_text_ = out_.size();
        break;
      case MD_BLOCK_THEAD: return put("</thead>\n");
      case MD_BLOCK_TBODY: return put("</tbody>\n");
      case MD_BLOCK_TR: stop = put("</tr>\n"); break;
      case MD_BLOCK_TH: return put("</th>\n");
      case MD_BLOCK_TD: return put("</td>\n");
    }
    return stop || whole();
  }

  int enter(MD_SPANTYPE type, void* detail) {
    // An image's description is its alternative text: text only.
    if (image_ > 0) {
      image_ += type == MD_SPAN_IMG;
      return 0;
    }
    ++spans_;
    switch (type) {
      case MD_SPAN_EM: return put("<em>");
      case MD_SPAN_STRONG: return put("<strong>");
      case MD_SPAN_A: {
        const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
        return put("<a href=\"") || attribute(link->href, Escape::Url) || put("\"") || title(link->title) || put(">");
      }
      case MD_SPAN_IMG: {
        image_ = 1;
        return put("<img src=\"") || attribute(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src, Escape::Url) ||
               put("\" alt=\"");
      }
      case MD_SPAN_CODE: return put("<code>");
      case MD_SPAN_DEL: return put("<del>");
      default: return 0;
    }
  }

  int leave(MD_SPANTYPE type, void* detail) {
    if (image_ > 0) {
      image_ -= type == MD_SPAN_IMG;
      if (image_ > 0 || type != MD_SPAN_IMG) return 0;
      --spans_;
      return put("\"") || title(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->title) || put(" />") || inline_whole();
    }
    --spans_;
    int stop = 0;
    switch (type) {
      case MD_SPAN_EM: stop = put("</em>"); break;
      case MD_SPAN_STRONG: stop = put("</strong>"); break;
      case MD_SPAN_A: stop = put("</a>"); break;
      case MD_SPAN_CODE: stop = put("</code>"); break;
      case MD_SPAN_DEL: stop = put("</del>"); break;
      default: break;
    }
    return stop || inline_whole();
  }

  int text(MD_TEXTTYPE type, std::string_view text) {
    int stop = 0;
    switch (type) {
      case MD_TEXT_NULLCHAR: stop = put("\xef\xbf\xbd"); break;
      case MD_TEXT_BR: stop = put(image_ > 0 ? " " : "<br />\n"); break;
      case MD_TEXT_SOFTBR: stop = put(image_ > 0 ? " " : "\n"); break;
      case MD_TEXT_ENTITY: stop = reference(text, Escape::Html); break;
      case MD_TEXT_HTML: stop = image_ > 0 ? escaped(text) : put(text); break;
      default: stop = escaped(text);
    }
    return stop || inline_whole();
  }

  // Text outside any span ends where a block that is cut may end: a block
  // longer than the budget shows its beginning.
  int inline_whole() {
    if (spans_ == 0 && image_ == 0 && !html_block_) whole_ = last_text_ = out_.size();
    return 0;
  }

  int title(const MD_ATTRIBUTE& title) {
    if (title.size == 0) return 0;
    return put(" title=\"") || attribute(title, Escape::Html) || put("\"");
  }

  // How text is written: escaped as HTML's text, or as an address, whose
  // bytes but letters, digits and a few signs are percent-encoded.
  enum class Escape { Html, Url };

  // An address, a title or an info string as md4c reports it: its
  // character references read (reference()), the rest escaped.
  int attribute(const MD_ATTRIBUTE& value, Escape escape) {
    for (unsigned i = 0; value.substr_offsets[i] < value.size; ++i) {
      const std::string_view part(value.text + value.substr_offsets[i],
                                  value.substr_offsets[i + 1] - value.substr_offsets[i]);
      int stop = 0;
      switch (value.substr_types[i]) {
        case MD_TEXT_NULLCHAR: stop = put("\xef\xbf\xbd"); break;
        case MD_TEXT_ENTITY: stop = reference(part, escape); break;
        default: stop = escape == Escape::Url ? url_escaped(part) : escaped(part);
      }
      if (stop != 0) return stop;
    }
    return 0;
  }

  // A character reference md4c found ("&amp;", "&#35;", "&#x22;", "&x;"),
  // as CommonMark reads it. A number is its character (U+FFFD for none, a
  // surrogate or one past Unicode). A name goes on for the HTML parser,
  // which knows every one, but for one it does not know that starts with
  // a name it reads without its ";" ("&notit;" would read as "¬it;"),
  // which is shown as typed.
  int reference(std::string_view text, Escape escape) {
    if (text.size() < 3 || text[1] != '#') {
      return unknown_reference(text.substr(1, text.size() - 2)) ? escaped(text) : put(text);
    }
    const bool hex = text[2] == 'x' || text[2] == 'X';
    char32_t code = 0;
    for (const char c : text.substr(hex ? 3 : 2, text.size() - (hex ? 4 : 3))) {
      const char32_t digit = c <= '9' ? char32_t(c - '0') : char32_t((c | 0x20) - 'a' + 10);
      code = std::min<char32_t>(code * (hex ? 16 : 10) + digit, 0x110000);
    }
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) code = 0xFFFD;
    char utf8[4];
    std::size_t length = 0;
    if (code < 0x80) {
      utf8[length++] = char(code);
    } else if (code < 0x800) {
      utf8[length++] = char(0xC0 | (code >> 6));
      utf8[length++] = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      utf8[length++] = char(0xE0 | (code >> 12));
      utf8[length++] = char(0x80 | ((code >> 6) & 0x3F));
      utf8[length++] = char(0x80 | (code & 0x3F));
    } else {
      utf8[length++] = char(0xF0 | (code >> 18));
      utf8[length++] = char(0x80 | ((code >> 12) & 0x3F));
      utf8[length++] = char(0x80 | ((code >> 6) & 0x3F));
      utf8[length++] = char(0x80 | (code & 0x3F));
    }
    const std::string_view character(utf8, length);
    return escape == Escape::Url ? url_escaped(character) : escaped(character);
  }

  // An address's bytes as the reference renderers write them: letters,
  // digits and "-_.+!*(),%#@?=;:/$" as they are, "&" as "&amp;", every
  // other byte percent-encoded. Example: "a b/ä" → "a%20b/%C3%A4".
  int url_escaped(std::string_view text) {
    static constexpr std::string_view kKept = "-_.+!*(),%#@?=;:/$";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
          kKept.find(c) != std::string_view::npos) {
        continue;
      }
      const auto byte = static_cast<unsigned char>(c);
      const char encoded[3] = {'%', kHex[byte >> 4], kHex[byte & 0xF]};
      if (put(text.substr(from, i - from)) || put(c == '&' ? "&amp;" : std::string_view(encoded, 3))) return 1;
      from = i + 1;
    }
    return put(text.substr(from));
  }

  // Marks the HTML so far as whole blocks: a cut ends there.
  int whole() {
    whole_ = out_.size();
    return 0;
  }

  // Non-zero, and nothing written, once `text` would pass the budget.
  int put(std::string_view text) {
    if (stopped_ || text.size() > budget_ - out_.size()) {
      stopped_ = true;
      return 1;
    }
    out_ += text;
    return 0;
  }

  int escaped(std::string_view text) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::string_view entity;
      switch (text[i]) {
        case '&': entity = "&amp;"; break;
        case '<': entity = "&lt;"; break;
        case '>': entity = "&gt;"; break;
        case '"': entity = "&quot;"; break;
        default: continue;
      }
      if (put(text.substr(from, i - from)) || put(entity)) return 1;
      from = i + 1;
    }
    return put(text.substr(from));
  }

  std::size_t budget_;
  std::string out_;
  std::size_t whole_ = 0;
  std::size_t last_text_ = 0;
  // For each item open, whether it holds a paragraph.
  std::vector<bool> items_;
  // Images open inside each other, their description written as the
  // outermost's alternative text.
  int image_ = 0;
  // Spans open, images counting one.
  int spans_ = 0;
  // Inside raw HTML, which may end nowhere but at its block's end.
  bool html_block_ = false;
  bool stopped_ = false;
};

// What md4c makes of the lines of a note, as far as the widening of
// delimiter rows needs: where the text of code blocks and raw HTML blocks
// lies, and where each paragraph's text starts (md4c reports a block's text
// where it stands in the note). md4c builds a link's address and title at
// every use, as the writer writes them: the reading stops where they pass
// the writer's budget, as the writer does sooner, and the lines after are
// not known. (md4c goes on past a span's callback that asks it to stop; a
// text's callback stops it.)
class LineReader {
 public:
  LineReader(std::string_view markdown, std::size_t budget) : markdown_(markdown), budget_(budget) {}

  static int enter_block(MD_BLOCKTYPE type, void*, void* self) {
    auto* reader = static_cast<LineReader*>(self);
    if (reader->stopped_) return 1;
    reader->verbatim_ = type == MD_BLOCK_CODE || type == MD_BLOCK_HTML;
    reader->paragraph_ = type == MD_BLOCK_P;
    return 0;
  }
  static int leave_block(MD_BLOCKTYPE, void*, void* self) {
    auto* reader = static_cast<LineReader*>(self);
    reader->verbatim_ = reader->paragraph_ = false;
    return reader->stopped_ ? 1 : 0;
  }
  static int enter_span(MD_SPANTYPE type, void* detail, void* self) {
    auto* reader = static_cast<LineReader*>(self);
    std::size_t built = 0;
    if (type == MD_SPAN_A) {
      const auto* link = static_cast<const MD_SPAN_A_DETAIL*>(detail);
      built = link->href.size + link->title.size;
    } else if (type == MD_SPAN_IMG) {
      const auto* image = static_cast<const MD_SPAN_IMG_DETAIL*>(detail);
      built = image->src.size + image->title.size;
    }
    reader->stopped_ = reader->stopped_ || built > reader->budget_;
    if (reader->stopped_) return 1;
    reader->budget_ -= built;
    return 0;
  }
  static int leave_span(MD_SPANTYPE, void*, void*) { return 0; }
  static int text(MD_TEXTTYPE, const MD_CHAR* text, MD_SIZE, void* self) {
    auto* reader = static_cast<LineReader*>(self);
    if (reader->stopped_) return 1;
    if (text < reader->markdown_.data() || text >= reader->markdown_.data() + reader->markdown_.size()) return 0;
    const auto at = std::size_t(text - reader->markdown_.data());
    if (reader->verbatim_) reader->verbatim.push_back(at);
    if (reader->paragraph_) {
      reader->paragraphs.push_back(at);
      reader->paragraph_ = false;
    }
    return 0;
  }

  // Where text of a code or HTML block is, and where each paragraph's text
  // starts, in the note's order.
  std::vector<std::size_t> verbatim;
  std::vector<std::size_t> paragraphs;

 private:
  std::string_view markdown_;
  std::size_t budget_;
  bool stopped_ = false;
  bool verbatim_ = false;
  bool paragraph_ = false;
};

// Has md4c read `markdown` as notes are written (CommonMark with tables,
// strikethrough and task lists), reporting to `reader`'s callbacks.
template <typename Reader>
void read_markdown(std::string_view markdown, Reader& reader) {
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  parser.enter_block = &Reader::enter_block;
  parser.leave_block = &Reader::leave_block;
  parser.enter_span = &Reader::enter_span;
  parser.leave_span = &Reader::leave_span;
  parser.text = &Reader::text;
  (void)md_parse(markdown.data(), MD_SIZE(markdown.size()), &parser, &reader);
}

// Whether `line` is shaped as a table's delimiter row: after blanks and
// quote markers, a "|" and a hyphen among nothing but blanks, "|", ":" and
// "-". Where its content starts in `content`.
bool delimiter_shaped(std::string_view line, std::size_t* content) {
  *content = line.find_first_not_of(" \t>");
  if (*content == std::string_view::npos) return false;
  const std::string_view rest = line.substr(*content);
  return rest.find('|') != std::string_view::npos && rest.find('-') != std::string_view::npos &&
         rest.find_first_not_of(" \t|:-") == std::string_view::npos;
}

// A delimiter row's cells with three hyphens at least. Example: "|-|:-:|"
// → "|---|:---:|".
std::string widened(std::string_view row) {
  std::string out;
  for (std::size_t c = 0; c < row.size(); ++c) {
    out += row[c];
    if (row[c] != '-' || (c + 1 < row.size() && row[c + 1] == '-')) continue;
    // The end of a run of hyphens: as long as three.
    std::size_t run = 1;
    while (run <= c && row[c - run] == '-') ++run;
    if (run < 3) out.append(3 - run, '-');
  }
  return out;
}

// A table's delimiter row with at least three hyphens in every cell, as
// md4c wants them (a cell of one or two, "|-|:-:|", is a table's in GitHub's
// Markdown too): a line shaped as one (delimiter_shaped()) right after the
// first line of a paragraph that holds a "|", as md4c reads the note
// (LineReader, within `budget`): never a line of code or raw HTML, nor a
// table's row. Example: "|a|b|\n|-|:-|" → "|a|b|\n|---|:---|".
std::string with_wide_delimiters(std::string_view markdown, std::size_t budget) {
  // The lines that may be widened: a note without any is read once.
  std::vector<std::pair<std::size_t, std::size_t>> lines;
  for (std::size_t line = 0; line < markdown.size();) {
    const std::size_t next = std::min(markdown.find('\n', line), markdown.size());
    lines.emplace_back(line, next);
    line = next + 1;
  }
  std::vector<std::size_t> candidates;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::size_t content = 0;
    const std::string_view before = markdown.substr(lines[i - 1].first, lines[i - 1].second - lines[i - 1].first);
    const std::string_view line = markdown.substr(lines[i].first, lines[i].second - lines[i].first);
    if (before.find('|') != std::string_view::npos && delimiter_shaped(line, &content) &&
        widened(line.substr(content)) != line.substr(content)) {
      candidates.push_back(i);
    }
  }
  if (candidates.empty()) return std::string(markdown);
  LineReader reader(markdown, budget);
  read_markdown(markdown, reader);
  // Whether any of `offsets` (in order) lies on line `i`.
  const auto on_line = [&](const std::vector<std::size_t>& offsets, std::size_t i) {
    const auto found = std::lower_bound(offsets.begin(), offsets.end(), lines[i].first);
    return found != offsets.end() && *found <= lines[i].second;
  };
  std::string out;
  out.reserve(markdown.size() + 64);
  std::size_t copied = 0;
  for (const std::size_t i : candidates) {
    if (on_line(reader.verbatim, i) || !on_line(reader.paragraphs, i - 1)) continue;
    const std::string_view text = markdown.substr(lines[i].first, lines[i].second - lines[i].first);
    std::size_t content = 0;
    (void)delimiter_shaped(text, &content);
    out.append(markdown.substr(copied, lines[i].first + content - copied));
    out += widened(text.substr(content));
    copied = lines[i].second;
  }
  out.append(markdown.substr(copied));
  return out;
}

}  // namespace

MarkdownHtml markdown_html(std::string_view written, std::size_t budget) {
  const std::string markdown = with_wide_delimiters(written, budget);
  HtmlWriter writer(budget);
  read_markdown(markdown, writer);
  return std::move(writer).result();
}

}  // namespace update_bridge
