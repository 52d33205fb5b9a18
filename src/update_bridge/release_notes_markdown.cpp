#include "update_bridge/release_notes_markdown.hpp"

#include <md4c.h>

#include <algorithm>
#include <string>
#include <vector>

namespace update_bridge {
namespace {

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
        const unsigned start = static_cast<const MD_BLOCK_OL_DETAIL*>(detail)->start;
        if (start == 1) return put("<ol>\n");
        return put("<ol start=\"") || put(std::to_string(start)) || put("\">\n");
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
      case MD_BLOCK_CODE: return put("<pre><code>");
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
      case MD_BLOCK_TABLE: stop = put("</table>\n"); break;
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
        return put("<a href=\"") || attribute(link->href) || put("\"") || title(link->title) || put(">");
      }
      case MD_SPAN_IMG: {
        image_ = 1;
        return put("<img src=\"") || attribute(static_cast<const MD_SPAN_IMG_DETAIL*>(detail)->src) || put("\" alt=\"");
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
      // As written ("&amp;", "&#1234;"): the sanitizer's parser reads it.
      case MD_TEXT_ENTITY: stop = put(text); break;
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
    return put(" title=\"") || attribute(title) || put("\"");
  }

  // An address or a title as md4c reports it: its entities as written,
  // the rest escaped.
  int attribute(const MD_ATTRIBUTE& value) {
    for (unsigned i = 0; value.substr_offsets[i] < value.size; ++i) {
      const std::string_view part(value.text + value.substr_offsets[i],
                                  value.substr_offsets[i + 1] - value.substr_offsets[i]);
      int stop = 0;
      switch (value.substr_types[i]) {
        case MD_TEXT_NULLCHAR: stop = put("\xef\xbf\xbd"); break;
        case MD_TEXT_ENTITY: stop = put(part); break;
        default: stop = escaped(part);
      }
      if (stop != 0) return stop;
    }
    return 0;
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

// A table's delimiter row with at least three hyphens in every cell, as
// md4c wants them (a cell of one or two, "|-|:-:|", is a table's in GitHub's
// Markdown too): the line after a line with a "|", outside a code fence,
// holding a "|" and a hyphen and nothing but blanks, "|", ":" and "-".
// Example: "|a|b|\n|-|:-|" → "|a|b|\n|---|:---|".
std::string with_wide_delimiters(std::string_view markdown) {
  std::string out;
  bool fenced = false;
  bool pipe_before = false;
  for (std::size_t line = 0; line < markdown.size();) {
    const std::size_t next = std::min(markdown.find('\n', line), markdown.size());
    const std::string_view text = markdown.substr(line, next - line);
    const std::size_t content = text.find_first_not_of(" \t>");
    const std::string_view rest = content == std::string_view::npos ? std::string_view{} : text.substr(content);
    const bool pipe = text.find('|') != std::string_view::npos;
    if (rest.starts_with("```") || rest.starts_with("~~~")) fenced = !fenced;
    const bool delimiter = !fenced && pipe && pipe_before && rest.find('-') != std::string_view::npos &&
                           rest.find_first_not_of(" \t|:-") == std::string_view::npos;
    if (delimiter) {
      out.append(text.substr(0, content));
      for (std::size_t i = 0; i < rest.size(); ++i) {
        out += rest[i];
        if (rest[i] != '-' || (i + 1 < rest.size() && rest[i + 1] == '-')) continue;
        // The end of a run of hyphens: as long as three.
        std::size_t run = 1;
        while (run <= i && rest[i - run] == '-') ++run;
        if (run < 3) out.append(3 - run, '-');
      }
    } else {
      out.append(text);
    }
    if (next < markdown.size()) out += '\n';
    pipe_before = pipe && !fenced;
    line = next + 1;
  }
  return out;
}

}  // namespace

MarkdownHtml markdown_html(std::string_view written, std::size_t budget) {
  const std::string markdown = with_wide_delimiters(written);
  HtmlWriter writer(budget);
  MD_PARSER parser{};
  parser.flags = MD_FLAG_TABLES | MD_FLAG_STRIKETHROUGH | MD_FLAG_TASKLISTS;
  parser.enter_block = &HtmlWriter::enter_block;
  parser.leave_block = &HtmlWriter::leave_block;
  parser.enter_span = &HtmlWriter::enter_span;
  parser.leave_span = &HtmlWriter::leave_span;
  parser.text = &HtmlWriter::text;
  (void)md_parse(markdown.data(), MD_SIZE(markdown.size()), &parser, &writer);
  return std::move(writer).result();
}

}  // namespace update_bridge
