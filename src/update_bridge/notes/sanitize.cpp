#include "update_bridge/notes/sanitize.hpp"

#include <gumbo.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "update_bridge/notes/page_work.hpp"

namespace update_bridge {
namespace {

enum class Kind {
  Drop,    // the element and everything in it
  Unwrap,  // the element's text, without the tag
  Keep,    // written out, under the name in `out`
  Empty,   // written out, holds nothing (<br>, <hr>)
};

struct Rule {
  std::string_view tag;
  Kind kind;
  std::string_view out = {};
};

// Elements that never reach the importer, or reach it under another name.
// Block elements that notes do not need become <div>, so that what they
// held still starts a line of its own. Anything not listed is unwrapped.
constexpr std::array kRules = {
    Rule{"p", Kind::Keep, "p"},
    Rule{"h1", Kind::Keep, "h1"},
    Rule{"h2", Kind::Keep, "h2"},
    Rule{"h3", Kind::Keep, "h3"},
    Rule{"h4", Kind::Keep, "h4"},
    Rule{"h5", Kind::Keep, "h5"},
    Rule{"h6", Kind::Keep, "h6"},
    Rule{"ul", Kind::Keep, "ul"},
    Rule{"ol", Kind::Keep, "ol"},
    Rule{"li", Kind::Keep, "li"},
    Rule{"dl", Kind::Keep, "dl"},
    Rule{"dt", Kind::Keep, "dt"},
    Rule{"dd", Kind::Keep, "dd"},
    Rule{"blockquote", Kind::Keep, "blockquote"},
    Rule{"pre", Kind::Keep, "pre"},
    Rule{"table", Kind::Keep, "table"},
    Rule{"tr", Kind::Keep, "tr"},
    Rule{"td", Kind::Keep, "td"},
    Rule{"th", Kind::Keep, "th"},
    Rule{"a", Kind::Keep, "a"},
    Rule{"strong", Kind::Keep, "strong"},
    Rule{"b", Kind::Keep, "b"},
    Rule{"em", Kind::Keep, "em"},
    Rule{"i", Kind::Keep, "i"},
    Rule{"code", Kind::Keep, "code"},
    Rule{"kbd", Kind::Keep, "code"},
    Rule{"samp", Kind::Keep, "code"},
    Rule{"tt", Kind::Keep, "code"},
    Rule{"s", Kind::Keep, "s"},
    Rule{"del", Kind::Keep, "s"},
    Rule{"strike", Kind::Keep, "s"},
    Rule{"u", Kind::Keep, "u"},
    Rule{"ins", Kind::Keep, "u"},
    Rule{"sub", Kind::Keep, "sub"},
    Rule{"sup", Kind::Keep, "sup"},
    Rule{"br", Kind::Empty, "br"},
    Rule{"hr", Kind::Empty, "hr"},
    Rule{"div", Kind::Keep, "div"},
    Rule{"section", Kind::Keep, "div"},
    Rule{"article", Kind::Keep, "div"},
    Rule{"header", Kind::Keep, "div"},
    Rule{"footer", Kind::Keep, "div"},
    Rule{"main", Kind::Keep, "div"},
    Rule{"nav", Kind::Keep, "div"},
    Rule{"aside", Kind::Keep, "div"},
    Rule{"address", Kind::Keep, "div"},
    Rule{"center", Kind::Keep, "div"},
    Rule{"figure", Kind::Keep, "div"},
    Rule{"figcaption", Kind::Keep, "div"},
    Rule{"caption", Kind::Keep, "div"},
    Rule{"details", Kind::Keep, "div"},
    Rule{"summary", Kind::Keep, "div"},
    Rule{"fieldset", Kind::Keep, "div"},
    Rule{"legend", Kind::Keep, "div"},
    Rule{"head", Kind::Drop},
    Rule{"title", Kind::Drop},
    Rule{"script", Kind::Drop},
    Rule{"style", Kind::Drop},
    Rule{"link", Kind::Drop},
    Rule{"meta", Kind::Drop},
    Rule{"base", Kind::Drop},
    Rule{"template", Kind::Drop},
    Rule{"noscript", Kind::Drop},
    Rule{"iframe", Kind::Drop},
    Rule{"frame", Kind::Drop},
    Rule{"frameset", Kind::Drop},
    Rule{"noframes", Kind::Drop},
    Rule{"object", Kind::Drop},
    Rule{"embed", Kind::Drop},
    Rule{"applet", Kind::Drop},
    Rule{"param", Kind::Drop},
    Rule{"img", Kind::Drop},
    Rule{"image", Kind::Drop},
    Rule{"picture", Kind::Drop},
    Rule{"video", Kind::Drop},
    Rule{"audio", Kind::Drop},
    Rule{"source", Kind::Drop},
    Rule{"track", Kind::Drop},
    Rule{"canvas", Kind::Drop},
    Rule{"map", Kind::Drop},
    Rule{"area", Kind::Drop},
    Rule{"input", Kind::Drop},
    Rule{"button", Kind::Drop},
    Rule{"select", Kind::Drop},
    Rule{"textarea", Kind::Drop},
    Rule{"datalist", Kind::Drop},
    Rule{"colgroup", Kind::Drop},
    Rule{"col", Kind::Drop},
    Rule{"wbr", Kind::Drop},
};

Rule rule_for(const GumboNode& node) {
  const GumboElement& element = node.v.element;
  // SVG and MathML: nothing notes are written with, and their text is not
  // meant to be read as such.
  if (element.tag_namespace != GUMBO_NAMESPACE_HTML) return {{}, Kind::Drop};
  const std::string_view name = gumbo_normalized_tagname(element.tag);
  for (const Rule& rule : kRules) {
    if (rule.tag == name) return rule;
  }
  return {name, Kind::Unwrap};
}

bool iequals_prefix(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string_view attribute(const GumboNode& node, const char* name) {
  const GumboAttribute* found = gumbo_get_attribute(&node.v.element.attributes, name);
  return found == nullptr || found->value == nullptr ? std::string_view{} : std::string_view(found->value);
}

bool has_attribute(const GumboNode& node, const char* name) {
  return gumbo_get_attribute(&node.v.element.attributes, name) != nullptr;
}

// The address of a link the notes may keep: web and mail addresses only.
std::string_view link_address(const GumboNode& node) {
  std::string_view href = attribute(node, "href");
  while (!href.empty() && (href.front() == ' ' || href.front() == '\t' || href.front() == '\n' ||
                           href.front() == '\r' || href.front() == '\f')) {
    href.remove_prefix(1);
  }
  for (std::string_view scheme : {"http://", "https://", "mailto:"}) {
    if (iequals_prefix(href, scheme)) return href;
  }
  return {};
}

// A cell's alignment the notes may keep, as the Markdown renderer writes
// a table's delimiter row ("|:--|:-:|--:|"): left, center or right.
std::string_view cell_alignment(const GumboNode& cell) {
  const std::string_view align = attribute(cell, "align");
  for (std::string_view kept : {"left", "center", "right"}) {
    if (align.size() == kept.size() && iequals_prefix(align, kept)) return kept;
  }
  return {};
}

// An item's number as an attribute of its list ("start") or of the item
// ("value") gives it, read as HTML reads an integer: blanks, a sign, then
// digits, whatever follows them; none when it has none, or one past a
// billion either way. Example: " -3rd" → -3.
std::optional<long long> number_attribute(const GumboNode& node, const char* name) {
  std::string_view text = attribute(node, name);
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                           text.front() == '\r' || text.front() == '\f')) {
    text.remove_prefix(1);
  }
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  long long number = 0;
  std::size_t digits = 0;
  for (; digits < text.size() && text[digits] >= '0' && text[digits] <= '9'; ++digits) {
    number = number * 10 + (text[digits] - '0');
    if (number > 1'000'000'000) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return negative ? -number : number;
}

// Whether a numbered list writes its own numbers: it starts at another
// number than 1, or an item of it sets its number.
bool numbers_its_own(const GumboNode& list) {
  if (number_attribute(list, "start").value_or(1) != 1) return true;
  const GumboVector& children = list.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_ELEMENT && child->v.element.tag == GUMBO_TAG_LI &&
        number_attribute(*child, "value")) {
      return true;
    }
  }
  return false;
}

// The task box a list item starts with, as the Markdown renderer writes
// it: its first child other than blanks is a checkbox.
const GumboNode* task_box(const GumboNode& item) {
  const GumboVector& children = item.v.element.children;
  for (unsigned i = 0; i < children.length; ++i) {
    const auto* child = static_cast<const GumboNode*>(children.data[i]);
    if (child->type == GUMBO_NODE_WHITESPACE) continue;
    if (child->type != GUMBO_NODE_ELEMENT || child->v.element.tag != GUMBO_TAG_INPUT) return nullptr;
    const std::string_view type = attribute(*child, "type");
    return type.size() == 8 && iequals_prefix(type, "checkbox") ? child : nullptr;
  }
  return nullptr;
}

class Writer {
 public:
  explicit Writer(const SanitizeLimits& limits) : limits_(limits) {}

  void run(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next = 0;
      // What was written for the element: its closing tag is due.
      std::string_view written;
    };
    std::vector<Frame> stack;
    if (root != nullptr) stack.push_back({root, 0, open(*root)});
    while (!stack.empty()) {
      if (cut_) {
        // Past a bound the notes end: what is open closes.
        for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) close(frame->written);
        break;
      }
      Frame& top = stack.back();
      const GumboVector& children = top.node->v.element.children;
      if (top.next >= children.length) {
        close(top.written);
        stack.pop_back();
        continue;
      }
      const auto* child = static_cast<const GumboNode*>(children.data[top.next++]);
      switch (child->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_WHITESPACE:
        case GUMBO_NODE_CDATA: text(child->v.text.text); break;
        case GUMBO_NODE_ELEMENT:
          if (rule_for(*child).kind == Kind::Drop) {
            if (child == box_) strip_space_ = true;
            break;
          }
          stack.push_back({child, 0, open(*child)});
          break;
        default: break;  // comments, templates, the document
      }
    }
  }

  SanitizedNotes result() && { return {std::move(out_), characters_, cut_}; }

 private:
  // A list open: its items so far in its part, whether it writes its own
  // numbers, and the number its next item has then.
  struct List {
    std::size_t items = 0;
    bool own = false;
    long long number = 0;
  };
  // A table open: its rows, its widest row, and the cells of its last.
  struct Table {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t row_cells = 0;
  };

  std::string_view innermost() const { return open_.empty() ? std::string_view{} : open_.back(); }
  bool inside(std::string_view name) const { return std::find(open_.begin(), open_.end(), name) != open_.end(); }

  // Writes the start of `node` when it is kept here and returns the name to
  // close it by; an element unwrapped returns nothing.
  std::string_view open(const GumboNode& node) {
    const Rule rule = rule_for(node);
    if (rule.kind != Kind::Keep && rule.kind != Kind::Empty) {
      // Cells of a table that could not be kept stay apart from each other.
      if (rule.tag == "td" || rule.tag == "th") text(" ");
      return {};
    }
    strip_space_ = false;
    const std::string_view name = rule.out;
    if (rule.kind == Kind::Empty) {
      if (name == "hr" && !counted(blocks_, limits_.document.blocks)) return {};
      if (name == "br" && !counted(line_breaks_, limits_.document.line_breaks)) return {};
      out_ += '<';
      out_ += name;
      out_ += '>';
      if (name == "br") characters_ += 1;
      return {};
    }
    if (!fits(name)) {
      if (name == "td" || name == "th") text(" ");
      // An item that cannot be a list's still starts a line.
      if (name != "li" || open_.size() >= limits_.depth) return {};
      return open_as(node, "div");
    }
    return open_as(node, name);
  }

  // Whether `name` may open here: within the depth, and where its kind
  // belongs (a table has rows, rows have cells, lists have items; a table
  // holds no other).
  bool fits(std::string_view name) const {
    if (open_.size() >= limits_.depth) return false;
    if (name == "table") return !inside("table") && open_.size() + 3 < limits_.depth;
    if (name == "tr") return innermost() == "table";
    if (name == "td" || name == "th") return innermost() == "tr";
    if (name == "li") return innermost() == "ul" || innermost() == "ol";
    return true;
  }

  std::string_view open_as(const GumboNode& node, std::string_view name) {
    // A link to nowhere the notes may go is its text.
    const std::string_view href = name == "a" ? link_address(node) : std::string_view{};
    if (name == "a" && href.empty()) return {};
    if (starts_block(name) && !counted(blocks_, limits_.document.blocks)) return {};
    if (name == "table" && !counted(tables_count_, limits_.document.tables)) return {};
    if (name == "li" && !list_item_fits()) return {};
    if (name == "tr" && !row_fits()) return {};
    if ((name == "td" || name == "th") && !cell_fits()) return {};
    // A numbered list that starts at another number, or whose items set
    // theirs, writes its numbers.
    const bool own = name == "ol" && numbers_its_own(node);
    const std::string_view written = own ? "ul" : name;
    out_ += '<';
    out_ += written;
    if (name == "a") {
      out_ += " href=\"";
      escape(href, true);
      out_ += '"';
    } else if (name == "td" || name == "th") {
      if (const std::string_view align = cell_alignment(node); !align.empty()) {
        out_ += " align=\"";
        out_ += align;
        out_ += '"';
      }
    } else if (name == "li") {
      if (const GumboNode* box = task_box(node)) {
        box_ = box;
        out_ += has_attribute(*box, "checked") ? " class=\"checked\"" : " class=\"unchecked\"";
      }
    } else if (own) {
      out_ += kOwnNumbers;
    }
    out_ += '>';
    // A line break right after <pre> is not the text's: the parser dropped
    // one, and the importer drops one.
    if (name == "pre") out_ += '\n';
    if (name == "ul" || name == "ol") lists_.push_back({0, own, number_attribute(node, "start").value_or(1)});
    if (name == "table") tables_.push_back({});
    if (name == "li" && lists_.back().own) {
      List& list = lists_.back();
      list.number = number_attribute(node, "value").value_or(list.number);
      number_due_ = list.number++;
    }
    open_.push_back(written);
    return written;
  }

  static bool starts_block(std::string_view name) {
    return name == "p" || name == "li" || name == "div" || name == "pre" || name == "blockquote" || name == "td" ||
           name == "th" || name == "dt" || name == "dd" ||
           (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
  }

  // Counts one more of what `count` counts; false, which cuts the notes
  // there, when that passes `bound`.
  bool counted(std::size_t& count, std::size_t bound) {
    if (count == bound) {
      cut_ = true;
      return false;
    }
    ++count;
    return true;
  }

  // Whether an item may open in the list open innermost, starting a new
  // part of a bulleted list (or one that writes its own numbers) when the
  // one open is full; false when a numbered item is past the bound, which
  // cuts the notes there.
  bool list_item_fits() {
    List& list = lists_.back();
    if (innermost() == "ol") {
      if (!counted(numbered_items_, limits_.document.numbered_items)) return false;
    } else if (list.items == kBulletedListPart) {
      out_ += list.own ? "</ul><ul class=\"part\"" + std::string(kOwnNumbers) + ">" : "</ul><ul class=\"part\">";
      list.items = 0;
    }
    ++list.items;
    return true;
  }

  // Qt makes every row of a table as wide as its widest: a row costs the
  // cells of the widest so far, and a row wider than those before widens
  // every one.
  bool row_fits() {
    Table& table = tables_.back();
    if (cells_ + table.columns > limits_.document.table_cells) {
      cut_ = true;
      return false;
    }
    cells_ += table.columns;
    ++table.rows;
    table.row_cells = 0;
    return true;
  }
  bool cell_fits() {
    Table& table = tables_.back();
    if (++table.row_cells <= table.columns) return true;
    if (cells_ + table.rows > limits_.document.table_cells) {
      cut_ = true;
      return false;
    }
    cells_ += table.rows;
    table.columns = table.row_cells;
    return true;
  }

  void close(std::string_view name) {
    if (name.empty()) return;
    out_ += "</";
    out_ += name;
    out_ += '>';
    if (name == "ul" || name == "ol") lists_.pop_back();
    if (name == "table") tables_.pop_back();
    open_.pop_back();
  }

  // Writes `text`, or its beginning: the notes end before the line of
  // preformatted text, or the paragraph separator (U+2029, a block of its
  // own in Qt's import, however written), past the blocks.
  void text(std::string_view text) {
    if (std::exchange(strip_space_, false) && !text.empty() && text.front() == ' ') text.remove_prefix(1);
    // The number goes with the item's first text, not with the blanks
    // before a block in it.
    if (number_due_ && text.find_first_not_of(" \t\n\r\f") != std::string_view::npos) {
      const std::string number = std::to_string(*number_due_) + ". ";
      out_ += number;
      characters_ += number.size();
      number_due_.reset();
    }
    const bool preformatted = inside("pre");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
      const std::int32_t start = at;
      UChar32 c = 0;
      U8_NEXT(bytes, at, length, c);
      if ((c == '\n' && preformatted) || c == 0x2029) {
        if (!counted(blocks_, limits_.document.blocks)) return end_text(text, start);
      }
      // In UTF-16 units, as Qt will hold the text: two for a character
      // past the 16-bit plane.
      characters_ += c < 0 ? 1 : U16_LENGTH(c);
    }
    escape(text, false);
  }

  // Writes the text before `end`; the notes end there.
  void end_text(std::string_view text, std::int32_t end) {
    escape(text.substr(0, std::size_t(end)), false);
    cut_ = true;
  }

  void escape(std::string_view text, bool attribute) {
    for (const char c : text) {
      switch (c) {
        case '&': out_ += "&amp;"; break;
        case '<': out_ += "&lt;"; break;
        case '>': out_ += "&gt;"; break;
        case '"':
          if (attribute) {
            out_ += "&quot;";
          } else {
            out_ += c;
          }
          break;
        case '\0': break;
        default: out_ += c;
      }
    }
  }

  // What makes a list that writes its own numbers show none of Qt's.
  static constexpr std::string_view kOwnNumbers = " style=\"list-style-type: none\"";

  const SanitizeLimits& limits_;
  std::string out_;
  std::size_t characters_ = 0;
  std::vector<std::string_view> open_;
  std::vector<List> lists_;
  std::vector<Table> tables_;
  // The number the next text of a list item starts with.
  std::optional<long long> number_due_;
  std::size_t numbered_items_ = 0;
  std::size_t blocks_ = 0;
  std::size_t cells_ = 0;
  std::size_t tables_count_ = 0;
  std::size_t line_breaks_ = 0;
  bool cut_ = false;
  const GumboNode* box_ = nullptr;
  bool strip_space_ = false;
};

// What gumbo allocates, kept on a list of the parse's own so that all of
// it can be freed at once, and counted: past the limit of allocations, or
// once the parse is no longer wanted, it is abandoned by a jump back to
// where it began. Gumbo is C: between the jump and its target lie only its
// frames and the allocator's, which hold nothing to release but what the
// list holds.
class ParseMemory {
 public:
  ParseMemory(std::size_t allocations, const std::function<bool()>& wanted) : limit_(allocations), wanted_(wanted) {}
  ParseMemory(const ParseMemory&) = delete;
  ParseMemory& operator=(const ParseMemory&) = delete;
  ~ParseMemory() {
    while (head_ != nullptr) {
      Header* next = head_->next;
      std::free(head_);
      head_ = next;
    }
  }

  static void* allocate(void* userdata, std::size_t size) {
    auto* memory = static_cast<ParseMemory*>(userdata);
    if (memory->made_ == memory->limit_) {
      memory->past_limit = true;
      std::longjmp(memory->abandon, 1);
    }
    ++memory->made_;
    if (memory->wanted_ && !memory->wanted_()) std::longjmp(memory->abandon, 1);
    auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (header == nullptr) std::longjmp(memory->abandon, 1);
    header->previous = nullptr;
    header->next = memory->head_;
    if (memory->head_ != nullptr) memory->head_->previous = header;
    memory->head_ = header;
    return header + 1;
  }

  static void deallocate(void* userdata, void* block) {
    if (block == nullptr) return;
    auto* memory = static_cast<ParseMemory*>(userdata);
    Header* header = static_cast<Header*>(block) - 1;
    if (header->previous != nullptr) header->previous->next = header->next;
    if (header->next != nullptr) header->next->previous = header->previous;
    if (memory->head_ == header) memory->head_ = header->next;
    std::free(header);
  }

  std::size_t made() const { return made_; }

  std::jmp_buf abandon;
  // The parse was abandoned at the limit (else it is no longer wanted).
  bool past_limit = false;

 private:
  // Before every block, keeping the alignment malloc gives it.
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
  };

  std::size_t limit_;
  std::size_t made_ = 0;
  const std::function<bool()>& wanted_;
  Header* head_ = nullptr;
};

GumboOutput* parse(std::string_view html, ParseMemory& memory, GumboOptions& options) {
  options = kGumboDefaultOptions;
  options.allocator = &ParseMemory::allocate;
  options.deallocator = &ParseMemory::deallocate;
  options.userdata = &memory;
  // Errors are of no use here, and recording each costs an allocation.
  options.max_errors = 0;
  if (setjmp(memory.abandon) != 0) return nullptr;
  return gumbo_parse_with_options(&options, html.data(), html.size());
}

}  // namespace

std::optional<SanitizedNotes> sanitized_notes_body(std::string_view html, const SanitizeLimits& limits,
                                                   const std::function<bool()>& wanted) {
  std::size_t kept = page_kept(html, limits.page);
  while (true) {
    const auto memory = std::make_unique<ParseMemory>(limits.page.allocations, wanted);
    GumboOptions options;
    if (GumboOutput* const output = parse(html.substr(0, kept), *memory, options)) {
      Writer writer(limits);
      writer.run(output->root);
      gumbo_destroy_output(&options, output);
      SanitizedNotes notes = std::move(writer).result();
      notes.cut = notes.cut || kept < html.size();
      notes.allocations = memory->made();
      return notes;
    }
    // Built more than was counted for it, which the page's fuzz target
    // looks for: a shorter beginning.
    if (!memory->past_limit || kept == 0) return std::nullopt;
    kept = page_kept(html.substr(0, kept / 2), limits.page);
  }
}

}  // namespace update_bridge
