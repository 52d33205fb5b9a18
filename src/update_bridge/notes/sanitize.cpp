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

#include "update_bridge/notes/elements.hpp"
#include "update_bridge/notes/page_work.hpp"

namespace update_bridge {
namespace {

using namespace elements;

class Writer {
 public:
  explicit Writer(const SanitizeLimits& limits) : limits_(limits) {}

  void run(const GumboNode* root) {
    struct Frame {
      const GumboNode* node;
      unsigned next = 0;
      // What opening the element did: its closing is due.
      Opened opened;
    };
    std::vector<Frame> stack;
    if (root != nullptr) stack.push_back({root, 0, open(*root)});
    while (!stack.empty()) {
      if (cut_) {
        // Past a bound the notes end: what is open closes.
        for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) close(frame->opened);
        break;
      }
      Frame& top = stack.back();
      const GumboVector& children = top.node->v.element.children;
      if (top.next >= children.length) {
        close(top.opened);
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
            // An image, which the notes do not show, says what it shows.
            if (child->v.element.tag == GUMBO_TAG_IMG) text(attribute(*child, "alt"));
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
  // What opening an element did: the name it was written as, whose end
  // tag is due (none for an element unwrapped), that its formatting is
  // carried into the items of the list it stands in, or that it is a table
  // written as its cells' blocks.
  struct Opened {
    std::string_view written;
    bool carried = false;
    bool loose = false;
  };
  // A list open: its items so far in its part, how it numbers them, and
  // the number its next item has then.
  struct List {
    std::size_t items = 0;
    Numbering numbering;
    long long number = 0;
  };
  // A table open: its rows, its widest row, and the cells of its last; for
  // a table written in parts, each column's share of its width, and the
  // rows, cells and characters (where the text written had got to as it
  // began) of the part open.
  struct Table {
    std::size_t rows = 0;
    std::size_t columns = 0;
    std::size_t row_cells = 0;
    std::vector<int> shares;
    std::size_t part_rows = 0;
    std::size_t part_cells = 0;
    std::size_t part_start = 0;
  };
  // Formatting carried into a list's items: its name and its start tag.
  struct Carried {
    std::string_view name;
    std::string start;
  };

  std::string_view innermost() const { return open_.empty() ? std::string_view{} : open_.back(); }
  bool inside(std::string_view name) const { return std::find(open_.begin(), open_.end(), name) != open_.end(); }

  // Writes the start of `node` when it is kept here and says how to close
  // it.
  Opened open(const GumboNode& node) {
    const Rule rule = rule_for(node);
    if (rule.kind != Kind::Keep && rule.kind != Kind::Empty) {
      // Cells of a table that could not be kept stay apart from each other.
      if (rule.tag == "td" || rule.tag == "th") text(" ");
      return {};
    }
    strip_space_ = false;
    const std::string_view name = rule.out;
    if (rule.kind == Kind::Empty) {
      flush_line_feed();
      if (name == "hr" && !counted(blocks_, limits_.document.blocks)) return {};
      if (name == "br" && !counted(line_breaks_, limits_.document.line_breaks)) return {};
      out_ += '<';
      out_ += name;
      out_ += '>';
      if (name == "br") characters_ += 1;
      return {};
    }
    if (formatting(name)) {
      // Formatting inside the same adds nothing: the parser builds
      // formatting left open again in every block after, each time inside
      // the last.
      if (name != "sub" && name != "sup" && (inside(name) || carries(name))) return {};
      // Between a list and its items (where the parser builds formatting
      // left open in an item, the items after going inside it), the items
      // take it, as browsers show them: the list keeps its items.
      if (innermost() == "ul" || innermost() == "ol") {
        std::string start = start_tag(node, name);
        if (start.empty()) return {};
        carried_.push_back({name, std::move(start)});
        return {{}, true};
      }
    }
    if (name == "table" && fits(name)) {
      // A row no part could divide, as long as a page laid out in a
      // table: its cells are written as blocks, one after another.
      TableShape shape = table_shape(node);
      if (shape.row_characters <= kTableRowCharacters) return {open_as(node, name, std::move(shape))};
      loose_.push_back(&node);
      return {{}, false, true};
    }
    if (!fits(name)) {
      if ((name == "td" || name == "th") && in_loose_table(node) && open_.size() < limits_.depth) {
        return {open_as(node, "div")};
      }
      if (name == "td" || name == "th") text(" ");
      // An item that cannot be a list's still starts a line.
      if (name != "li" || open_.size() >= limits_.depth) return {};
      return {open_as(node, "div")};
    }
    return {open_as(node, name)};
  }

  bool carries(std::string_view name) const {
    return std::any_of(carried_.begin(), carried_.end(), [&](const Carried& c) { return c.name == name; });
  }

  // The start tag formatting `name` is written with: a link's with its
  // address, none for a link to nowhere the notes may go.
  static std::string start_tag(const GumboNode& node, std::string_view name) {
    std::string tag = "<" + std::string(name);
    if (name == "a") {
      const std::string_view href = link_address(node);
      if (href.empty()) return {};
      tag += " href=\"" + escaped(href, true) + "\"";
    }
    return tag + ">";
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

  // Whether `cell` is a cell of the table written as blocks innermost.
  bool in_loose_table(const GumboNode& cell) const {
    const GumboNode* at = cell.parent;
    for (int up = 0; up < 3 && at != nullptr && at->type == GUMBO_NODE_ELEMENT; ++up, at = at->parent) {
      if (at->v.element.tag == GUMBO_TAG_TABLE) return !loose_.empty() && loose_.back() == at;
    }
    return false;
  }

  std::string_view open_as(const GumboNode& node, std::string_view name, TableShape shape = {}) {
    // A link to nowhere the notes may go is its text.
    std::string start = name == "a" ? start_tag(node, name) : std::string();
    if (name == "a" && start.empty()) return {};
    if (starts_block(name) && !counted(blocks_, limits_.document.blocks)) return {};
    if (name == "table" && !counted(tables_count_, limits_.document.tables)) return {};
    if (name == "li" && !list_item_fits()) return {};
    if (name == "tr" && (!row_fits() || !table_part_fits())) return {};
    if ((name == "td" || name == "th") && !cell_fits()) return {};
    flush_line_feed();
    const Numbering numbering = name == "ol" ? numbering_of(node) : Numbering{};
    const std::string_view written = numbering.own ? "ul" : name;
    if (name == "a") {
      out_ += start;
    } else {
      out_ += '<';
      out_ += written;
    }
    if (name == "td" || name == "th") {
      if (const std::string_view align = cell_alignment(node); !align.empty()) {
        out_ += " align=\"";
        out_ += align;
        out_ += '"';
      }
      // The first row of each part of a table written in parts sets the
      // columns' widths, the same in every part.
      const Table& table = tables_.back();
      if (table.part_rows == 1 && table.row_cells <= table.shares.size()) {
        out_ += " width=\"" + std::to_string(table.shares[table.row_cells - 1]) + "%\"";
      }
    } else if (name == "li") {
      if (const GumboNode* box = task_box(node)) {
        box_ = box;
        out_ += has_attribute(*box, "checked") ? " class=\"checked\"" : " class=\"unchecked\"";
      }
    } else if (numbering.own) {
      out_ += kOwnNumbers;
    }
    Table table;
    if (name == "table") {
      // A table longer than a part is written in parts, the columns of
      // each as wide as their widest text across the table makes them.
      if (shape.rows > 1 && (shape.rows * shape.columns > kTablePartCells || shape.characters > kTablePartCharacters)) {
        table.shares = column_shares(shape.widest);
        table.part_start = characters_;
        out_ += " width=\"100%\"";
      }
    }
    if (name != "a") out_ += '>';
    // A line break right after <pre> is not the text's: the parser dropped
    // one, and the importer drops one.
    if (name == "pre") out_ += '\n';
    if (name == "ul" || name == "ol") lists_.push_back({0, numbering, numbering.start});
    if (name == "table") tables_.push_back(std::move(table));
    if (name == "li" && lists_.back().numbering.own) {
      List& list = lists_.back();
      list.number = number_attribute(node, "value").value_or(list.number);
      number_due_ = item_label(list.number, list.numbering);
      list.number += list.numbering.step;
    }
    open_.push_back(written);
    if (written == "li") {
      // The formatting the list's items take, inside each.
      std::size_t reopened = 0;
      for (const Carried& carried : carried_) {
        if (inside(carried.name) || open_.size() >= limits_.depth) continue;
        out_ += carried.start;
        open_.push_back(carried.name);
        ++reopened;
      }
      items_reopened_.push_back(reopened);
    }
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
      out_ +=
          list.numbering.own ? "</ul><ul class=\"part\"" + std::string(kOwnNumbers) + ">" : "</ul><ul class=\"part\">";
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
    ++table.part_cells;
    if (++table.row_cells <= table.columns) return true;
    if (cells_ + table.rows > limits_.document.table_cells) {
      cut_ = true;
      return false;
    }
    cells_ += table.rows;
    table.columns = table.row_cells;
    return true;
  }

  // A table written in parts starts its next part at a row that would
  // take the part past kTablePartCells or whose part's text has passed
  // kTablePartCharacters: a table of its own, counted as one, which reads
  // as the same table (kTablePartPadding tells it). False when that passes
  // the tables' bound, which cuts the notes there.
  bool table_part_fits() {
    Table& table = tables_.back();
    if (table.shares.empty()) return true;
    const bool full = table.part_cells + std::max<std::size_t>(table.columns, 1) > kTablePartCells ||
                      characters_ - table.part_start > kTablePartCharacters;
    if (table.part_rows > 0 && full) {
      if (!counted(tables_count_, limits_.document.tables)) return false;
      out_ += "</table><table width=\"100%\" cellpadding=\"" + std::to_string(kTablePartPadding) + "\">";
      table.part_rows = 0;
      table.part_cells = 0;
      table.part_start = characters_;
    }
    ++table.part_rows;
    return true;
  }

  void close(const Opened& opened) {
    if (opened.carried) {
      carried_.pop_back();
      return;
    }
    if (opened.loose) {
      loose_.pop_back();
      return;
    }
    close(opened.written);
  }

  void close(std::string_view name) {
    if (name.empty()) return;
    if (name == "li") {
      // The formatting the item took closes with it.
      for (std::size_t i = items_reopened_.back(); i > 0; --i) {
        out_ += "</";
        out_ += open_.back();
        out_ += '>';
        open_.pop_back();
      }
      items_reopened_.pop_back();
    }
    // A preformatted text's last line feed ends its last line: none follows.
    if (name == "pre") line_feed_due_ = false;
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
      flush_line_feed();
      out_ += *number_due_;
      characters_ += number_due_->size();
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
    if (text.empty()) return;
    flush_line_feed();
    // The line feed that ends a preformatted text ends its last line (a
    // browser shows no line after it): written only when more follows.
    if (preformatted && text.back() == '\n') {
      text.remove_suffix(1);
      line_feed_due_ = true;
      characters_ -= 1;
    }
    escape(text, false);
  }

  void flush_line_feed() {
    if (!std::exchange(line_feed_due_, false)) return;
    out_ += '\n';
    characters_ += 1;
  }

  // Writes the text before `end`; the notes end there.
  void end_text(std::string_view text, std::int32_t end) {
    flush_line_feed();
    escape(text.substr(0, std::size_t(end)), false);
    cut_ = true;
  }

  void escape(std::string_view text, bool attribute) { out_ += escaped(text, attribute); }

  static std::string escaped(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"':
          if (attribute) {
            out += "&quot;";
          } else {
            out += c;
          }
          break;
        case '\0': break;
        default: out += c;
      }
    }
    return out;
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
  std::optional<std::string> number_due_;
  // Formatting between a list and its items, innermost last, and for each
  // item open, how much of it the item took.
  std::vector<Carried> carried_;
  std::vector<std::size_t> items_reopened_;
  // Tables written as their cells' blocks, innermost last.
  std::vector<const GumboNode*> loose_;
  // A preformatted text's line feed, written once more follows.
  bool line_feed_due_ = false;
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
