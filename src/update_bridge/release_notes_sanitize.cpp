#include "update_bridge/release_notes_sanitize.hpp"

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
      if (name == "hr" && !block_fits()) return {};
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
    if (starts_block(name) && !block_fits()) return {};
    if (name == "li" && !list_item_fits()) return {};
    out_ += '<';
    out_ += name;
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
    }
    out_ += '>';
    // A line break right after <pre> is not the text's: the parser dropped
    // one, and the importer drops one.
    if (name == "pre") out_ += '\n';
    if (name == "ul" || name == "ol") items_.push_back(0);
    open_.push_back(name);
    return name;
  }

  static bool starts_block(std::string_view name) {
    return name == "p" || name == "li" || name == "div" || name == "pre" || name == "blockquote" || name == "td" ||
           name == "th" || name == "dt" || name == "dd" ||
           (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6');
  }

  // Whether one more block may start; false past the bound, which cuts the
  // notes there.
  bool block_fits() {
    if (blocks_ == limits_.blocks) {
      cut_ = true;
      return false;
    }
    ++blocks_;
    return true;
  }

  // Whether an item may open in the list open innermost, starting a new
  // part of a bulleted list when the one open is full; false when a
  // numbered list's item is past the bound, which cuts the notes there.
  bool list_item_fits() {
    if (innermost() == "ol") {
      if (numbered_items_ == limits_.numbered_items) {
        cut_ = true;
        return false;
      }
      ++numbered_items_;
    } else if (items_.back() == kBulletedListPart) {
      out_ += "</ul><ul class=\"part\">";
      items_.back() = 0;
    }
    ++items_.back();
    return true;
  }

  void close(std::string_view name) {
    if (name.empty()) return;
    out_ += "</";
    out_ += name;
    out_ += '>';
    if (name == "ul" || name == "ol") items_.pop_back();
    open_.pop_back();
  }

  void text(std::string_view text) {
    if (std::exchange(strip_space_, false) && !text.empty() && text.front() == ' ') text.remove_prefix(1);
    escape(text, false);
    // In UTF-16 units, as Qt will hold the text: two for a character past
    // the 16-bit plane.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t at = 0; at < length;) {
      UChar32 c = 0;
      U8_NEXT(bytes, at, length, c);
      characters_ += c < 0 ? 1 : U16_LENGTH(c);
    }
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

  const SanitizeLimits& limits_;
  std::string out_;
  std::size_t characters_ = 0;
  std::vector<std::string_view> open_;
  // Items written in each list open, the innermost last.
  std::vector<std::size_t> items_;
  std::size_t numbered_items_ = 0;
  std::size_t blocks_ = 0;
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
  ParseMemory(std::optional<std::size_t> allocations, const std::function<bool()>& wanted)
      : left_(allocations), wanted_(wanted) {}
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
    if (memory->left_ && (*memory->left_)-- == 0) std::longjmp(memory->abandon, 1);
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

  std::jmp_buf abandon;

 private:
  // Before every block, keeping the alignment malloc gives it.
  struct alignas(std::max_align_t) Header {
    Header* previous;
    Header* next;
  };

  // Allocations the parse may still make, none for no limit.
  std::optional<std::size_t> left_;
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
  if (limits.attribute_pairs && page_work(html).attribute_pairs > *limits.attribute_pairs) return std::nullopt;
  const auto memory = std::make_unique<ParseMemory>(limits.allocations, wanted);
  GumboOptions options;
  GumboOutput* const output = parse(html, *memory, options);
  if (output == nullptr) return std::nullopt;
  Writer writer(limits);
  writer.run(output->root);
  gumbo_destroy_output(&options, output);
  return std::move(writer).result();
}

}  // namespace update_bridge
