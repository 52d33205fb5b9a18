#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <vector>

#include "update_bridge/notes/bounds.hpp"
#include "update_bridge/notes/page_work.hpp"
#include "update_bridge/notes/page_tokens.hpp"

// The page as the HTML parser (gumbo) reads it, for what that costs it: its
// tokenizer's tags, comments, raw text and script text followed exactly,
// its tree followed only as far as can be told for certain, foreign
// content (SVG, MathML) with its own rules. An element the model takes for
// closed is one the parser has closed too; one the parser may still hold
// open, the model does as well. Where the page leaves the parts of HTML
// this follows (a frameset, raw text inside a select, foreign content the
// parser may have closed by rules of a table or of formatting), every tag
// from there on counts as opening an element that never closes.
namespace update_bridge {
namespace {

using namespace html_tokens;

// What the parser allocates for the document itself, however short.
constexpr std::size_t kDocumentAllocations = 32;

class PageModel {
 public:
  PageModel(std::string_view page, const PageBounds* bounds) : page_(page), bounds_(bounds) {
    work_.allocations = kDocumentAllocations;
  }

  // Reads the page, all of it, or with bounds up to where a count first
  // passes them.
  PageWork run() {
    std::size_t at = 0;
    while (at < page_.size()) {
      if (page_[at] != '<') {
        const std::size_t next = std::min(page_.find('<', at), page_.size());
        text(next - at);
        at = next;
        continue;
      }
      if (!may_go_on(at)) return work_;
      at = markup(at);
      if (lost_) {
        uncertain_from(at);
        break;
      }
    }
    end_text();
    if (!stopped_ && within() && (bounds_ == nullptr || page_.size() <= bounds_->bytes)) kept_ = page_.size();
    return work_;
  }

  // How much of the page is within the bounds (run() first).
  std::size_t kept() const {
    if (kept_ != std::string_view::npos) return kept_;
    return last_block_end_ > 0 ? last_block_end_ : last_tag_start_;
  }

 private:
  // An element the parser may hold open: an HTML one by its kinds, a
  // foreign one by its namespace and whether HTML's rules hold inside it.
  enum class Space : std::uint8_t { Html, Svg, MathMl };
  enum class Integration : std::uint8_t { None, MathText, Html };
  struct Open {
    std::string_view name;
    std::uint32_t kinds;
    Space space = Space::Html;
    Integration integration = Integration::None;
  };
  struct Formatting {
    std::string_view name;
    std::size_t allocations;
  };

  // Elements the parser may hold open: up to three for each start tag
  // still open (a cell opens its row and its table's body; a table its
  // column group), the document's own, and a few it keeps open past their
  // end tags (<body>, <html>).
  std::size_t depth() const { return 3 * (open_.size() + unclosed_) + 4; }

  bool within() const {
    if (bounds_ == nullptr) return true;
    return tag_starts_ <= bounds_->tag_starts && work_.work <= bounds_->work &&
           work_.attribute_pairs <= bounds_->attribute_pairs && work_.allocations <= bounds_->allocations;
  }

  // At a "<" at `at`: whether the page up to it is within the bounds, which
  // makes `at` a place the page may end; false stops the reading.
  bool may_go_on(std::size_t at) {
    end_text();
    if (bounds_ != nullptr && (at > bounds_->bytes || !within())) {
      stopped_ = true;
      return false;
    }
    last_tag_start_ = at;
    ++tag_starts_;
    return true;
  }

  // Each character of text has the parser look for a formatting element
  // among those open; a run of text is a node whose buffer doubles as it
  // grows; and the formatting elements left open are built again first.
  void text(std::size_t bytes) {
    if (bytes == 0) return;
    rebuild_formatting();
    work_.work += bytes * depth();
    text_run_ += bytes;
  }
  void end_text() {
    if (text_run_ == 0) return;
    work_.allocations += 4 + std::bit_width(text_run_);
    text_run_ = 0;
  }

  // Each tag has the parser walk the elements open for its scope, and each
  // attribute of a tag compared with those before it.
  // A tag of foreign content is none of HTML's formatting; after one that
  // closes, formatting left open may be built again.
  void tag_read(const Tag& tag, bool foreign = false) {
    work_.work += depth();
    if (tag.attributes > 1) work_.attribute_pairs += tag.attributes * (tag.attributes - 1) / 2;
    merged_into_root(tag);
    work_.deepest = std::max(work_.deepest, depth());
    work_.allocations += tag.closing ? 4 : 8 + tag.attribute_allocations;
    if (!foreign) {
      formatting_after(tag);
    } else if (tag.closing && !formatting_.empty()) {
      rebuild_ = true;
    }
  }

  // A start tag of <html> or <body> gives its attributes to the one element
  // of that name (one the page leaves open, or the parser makes of its
  // own), which takes each it lacks after comparing it with every one it
  // holds: the pairs grow with the square of those tags' attributes, each
  // counted as taken.
  void merged_into_root(const Tag& tag) {
    if (tag.closing || tag.attributes == 0) return;
    std::size_t* held = same_name(tag.name, "html")   ? &html_attributes_
                        : same_name(tag.name, "body") ? &body_attributes_
                                                      : nullptr;
    if (held == nullptr) return;
    work_.attribute_pairs += tag.attributes * *held;
    *held += tag.attributes;
    // The element's list of attributes grows by doubling.
    work_.allocations += 1;
  }

  // The list of formatting elements, as far as a tag changes it: a start
  // tag adds one (three alike at most, as the parser keeps no more: alike
  // here only when they have no attributes); an end tag takes its element
  // off, and when that was not the element opened last, the parser runs
  // its repair, which builds up to 32 elements; a block's start or end
  // leaves those open to be built again in the block after.
  void formatting_after(const Tag& tag) {
    if (tag.kinds & kFormatting) {
      if (!tag.closing) {
        // An <a> (or a <nobr>) while one is on the list has the parser
        // run its repair for that one, which takes it off the list: a
        // link left open in every item is on it once, not once an item.
        // The repair builds elements again only when the one before is
        // still open with others opened after it; open last, it closes.
        if (same_name(tag.name, "a") || same_name(tag.name, "nobr")) {
          for (std::size_t i = formatting_.size(); i-- > 0;) {
            if (!same_name(formatting_[i].name, tag.name)) continue;
            if (!open_.empty() && open_.back().space == Space::Html && same_name(open_.back().name, tag.name)) {
              truncate(open_.size() - 1);
            } else if (holds_html(tag.name)) {
              std::size_t heaviest = 0;
              for (const Formatting& f : formatting_) heaviest = std::max(heaviest, f.allocations);
              work_.allocations += 32 * heaviest;
            }
            formatting_.erase(formatting_.begin() + std::ptrdiff_t(i));
            break;
          }
        }
        const std::size_t alike =
            tag.attributes > 0
                ? 0
                : std::size_t(std::count_if(formatting_.begin(), formatting_.end(), [&](const Formatting& f) {
                    return f.allocations == 8 && same_name(f.name, tag.name);
                  }));
        if (alike < 3) formatting_.push_back({tag.name, 8 + tag.attribute_allocations});
        return;
      }
      for (std::size_t i = formatting_.size(); i-- > 0;) {
        if (!same_name(formatting_[i].name, tag.name)) continue;
        if (open_.empty() || !same_name(open_.back().name, tag.name)) {
          std::size_t heaviest = 0;
          for (const Formatting& f : formatting_) heaviest = std::max(heaviest, f.allocations);
          work_.allocations += 32 * heaviest;
        }
        formatting_.erase(formatting_.begin() + std::ptrdiff_t(i));
        break;
      }
      return;
    }
    if (!formatting_.empty() && (tag.closing || (tag.kinds & kClosesParagraph))) rebuild_ = true;
  }

  void rebuild_formatting() {
    if (!rebuild_) return;
    rebuild_ = false;
    for (const Formatting& f : formatting_) work_.allocations += f.allocations;
  }

  // The markup at `at` (a "<"); returns where the text goes on.
  std::size_t markup(std::size_t at) {
    const std::size_t next = at + 1;
    if (next >= page_.size()) {
      text(1);
      return next;
    }
    const char c = page_[next];
    if (letter(c) || (c == '/' && next + 1 < page_.size() && letter(page_[next + 1]))) return tag(at);
    if (c == '/' && next + 1 < page_.size() && page_[next + 1] == '>') return next + 2;
    if (c == '!' && page_.substr(next, 3) == "!--") return comment(at, comment_end(page_, next + 3));
    if (c == '!' && in_foreign() && page_.substr(next, 8) == "![CDATA[") {
      // Text in foreign content, to "]]>".
      const std::size_t end = page_.find("]]>", next + 8);
      const std::size_t text_end = end == std::string_view::npos ? page_.size() : end;
      text(text_end - (next + 8));
      return end == std::string_view::npos ? page_.size() : end + 3;
    }
    if (c == '!' || c == '?' || c == '/') {
      // A declaration, processing instruction or bogus comment: to ">".
      const std::size_t end = page_.find('>', next);
      return comment(at, end == std::string_view::npos ? page_.size() : end + 1);
    }
    text(1);
    return next;
  }

  // A comment from `at` to `end`: a node and its text.
  std::size_t comment(std::size_t at, std::size_t end) {
    work_.allocations += 4 + std::bit_width(end - at);
    return end;
  }

  std::size_t tag(std::size_t at) {
    const Tag tag = read_tag(page_, at);
    if (tag.end == std::string_view::npos) {
      // The page ends in the tag: the tokenizer drops it, having read and
      // built its attributes.
      if (tag.attributes > 1) work_.attribute_pairs += tag.attributes * (tag.attributes - 1) / 2;
      work_.allocations += 8 + tag.attribute_allocations;
      return page_.size();
    }
    if (tag.closing) return end_tag(tag);
    if (!html_rules_for_start(tag)) {
      if (!(tag.kinds & kBreaksOut) && !breaks_out_as_font(tag)) return foreign_start(tag);
      // The foreign content ends: its elements close, and the tag is read
      // again by HTML's rules.
      while (!open_.empty() && open_.back().space != Space::Html && open_.back().integration == Integration::None) {
        truncate(open_.size() - 1);
      }
    }
    if (tag.kinds & kFrameset) {
      lost_ = true;
      return at;
    }
    // In a table, a cell or row may close whatever foreign content it held.
    if ((tag.kinds & kTableStructure) && foreign_open_ > 0 && holds_html("table")) {
      lost_ = true;
      return at;
    }
    rebuild_formatting();
    tag_read(tag);
    while (!open_.empty() && closed_by_start(open_.back().kinds, tag.kinds)) truncate(open_.size() - 1);
    if (tag.kinds & kForeign) {
      // A select ignores it, and what follows is not foreign content.
      if (holds_html("select")) {
        lost_ = true;
        return tag.end;
      }
      work_.allocations += tag.attributes;
      if (!tag.self_closing) {
        push({tag.name, 0, same_name(tag.name, "svg") ? Space::Svg : Space::MathMl});
      }
      return tag.end;
    }
    if (tag.kinds & kVoid) return tag.end;
    push({tag.name, tag.kinds});
    if (same_name(tag.name, "plaintext")) {
      text(page_.size() - tag.end);
      return page_.size();
    }
    const bool script = same_name(tag.name, "script");
    if (!script && !(tag.kinds & kRawText)) return tag.end;
    // The element's text up to its end tag is text whatever it holds, but
    // in a <select>, which ignores all but a script and a <textarea>: there
    // a "<" in it may start a tag.
    const std::size_t end = script ? script_end(page_, tag.end) : raw_text_end(page_, tag.end, tag.name);
    if (!script && !same_name(tag.name, "textarea") && holds_html("select") &&
        page_.substr(tag.end, end - tag.end).find('<') != std::string_view::npos) {
      lost_ = true;
      return tag.end;
    }
    text(end - tag.end);
    end_tags_in_raw_text(tag.end, end);
    return end;
  }

  // In raw text and a script's, the tokenizer reads each "</" and the
  // letters after it as an end tag that may end the element, building the
  // tag and a buffer of its name (doubling as it grows) before it finds
  // it does not.
  void end_tags_in_raw_text(std::size_t from, std::size_t end) {
    for (std::size_t at = page_.find("</", from); at != std::string_view::npos && at < end;
         at = page_.find("</", at + 2)) {
      std::size_t letters = 0;
      while (at + 2 + letters < end && letter(page_[at + 2 + letters])) ++letters;
      if (letters > 0) work_.allocations += 1 + std::size_t(std::bit_width(letters));
    }
  }

  bool in_foreign() const { return !open_.empty() && open_.back().space != Space::Html; }

  // Whether a start tag is read by HTML's rules where it stands: outside
  // foreign content, or at a point of it that takes HTML (gumbo's rules).
  bool html_rules_for_start(const Tag& tag) const {
    if (!in_foreign()) return true;
    const Open& top = open_.back();
    if (top.integration == Integration::Html) return true;
    return top.integration == Integration::MathText && !same_name(tag.name, "mglyph") &&
           !same_name(tag.name, "malignmark");
  }

  // A <font> with a colour, face or size ends foreign content, as the
  // elements of kBreaksOut do. Its attributes read as read_tag() reads
  // them.
  bool breaks_out_as_font(const Tag& tag) const {
    if (!same_name(tag.name, "font")) return false;
    const std::size_t last = tag.end - 1;
    for (std::size_t i = std::size_t(tag.name.data() - page_.data()) + tag.name.size(); i < last;) {
      if (blank(page_[i]) || page_[i] == '/') {
        ++i;
        continue;
      }
      const std::size_t name = i++;
      while (i < last && !blank(page_[i]) && page_[i] != '/' && page_[i] != '=') ++i;
      const std::string_view attribute = page_.substr(name, i - name);
      if (same_name(attribute, "color") || same_name(attribute, "face") || same_name(attribute, "size")) return true;
      while (i < last && blank(page_[i])) ++i;
      if (i >= last || page_[i] != '=') continue;
      ++i;
      while (i < last && blank(page_[i])) ++i;
      if (i < last && (page_[i] == '"' || page_[i] == '\'')) {
        i = page_.find(page_[i], i + 1) + 1;
      } else {
        while (i < last && !blank(page_[i])) ++i;
      }
    }
    return false;
  }

  // A start tag inside foreign content: an element of the same namespace,
  // closed at once when the tag ends in "/>". Its attributes the parser
  // may copy once more, to the spelling SVG and MathML have them in.
  std::size_t foreign_start(const Tag& tag) {
    const Space space = open_.back().space;
    tag_read(tag, true);
    work_.allocations += tag.attributes;
    // Whether HTML's rules hold inside an <annotation-xml> depends on its
    // "encoding": not followed.
    if (space == Space::MathMl && same_name(tag.name, "annotation-xml")) {
      lost_ = true;
      return tag.end;
    }
    if (tag.self_closing) return tag.end;
    Integration integration = Integration::None;
    if (space == Space::Svg &&
        (same_name(tag.name, "foreignobject") || same_name(tag.name, "desc") || same_name(tag.name, "title"))) {
      integration = Integration::Html;
    }
    if (space == Space::MathMl &&
        (same_name(tag.name, "mi") || same_name(tag.name, "mo") || same_name(tag.name, "mn") ||
         same_name(tag.name, "ms") || same_name(tag.name, "mtext"))) {
      integration = Integration::MathText;
    }
    push({tag.name, 0, space, integration});
    return tag.end;
  }

  std::size_t end_tag(const Tag& tag) {
    if (in_foreign()) {
      // Foreign content closes the element of its name among those open
      // above the last HTML one.
      for (std::size_t i = open_.size(); i-- > 0 && open_[i].space != Space::Html;) {
        if (!same_name(open_[i].name, tag.name)) continue;
        tag_read(tag, true);
        truncate(i);
        return tag.end;
      }
    }
    tag_read(tag);
    if (foreign_open_ == 0) {
      close(tag);
    } else if (!close_past_foreign(tag)) {
      lost_ = true;
      return tag.end;
    }
    if ((tag.kinds & kEndsABlock) && foreign_open_ == 0 && within() &&
        (bounds_ == nullptr || tag.end <= bounds_->bytes)) {
      last_block_end_ = tag.end;
    }
    return tag.end;
  }

  // An HTML end tag while foreign content is open: whether the model can
  // tell what the parser closes. It closes the element opened last of the
  // tag's name; one of the elements that close those opened after them
  // past the foreign content (which the parser closes with them) and list
  // items and paragraphs; and nothing for an element it does not hold.
  // What else it may close with foreign content in it (formatting, a
  // table's parts) is not followed.
  bool close_past_foreign(const Tag& tag) {
    if (!open_.empty() && open_.back().space == Space::Html && same_name(open_.back().name, tag.name)) {
      truncate(open_.size() - 1);
      return true;
    }
    if (tag.kinds & kClosesDownTo) {
      for (std::size_t i = open_.size(); i-- > 0;) {
        const Open& open = open_[i];
        if (open.space == Space::Html && same_name(open.name, tag.name)) {
          truncate(i);
          return true;
        }
        const bool passed =
            open.space == Space::Html ? (open.kinds & kClosedImplicitly) != 0 : open.integration == Integration::None;
        if (!passed) break;
      }
    }
    if (holds_html(tag.name)) return false;
    return !((tag.kinds & kTableStructure) && holds_html("table"));
  }

  // Whether an HTML element named `name` may be open.
  bool holds_html(std::string_view name) const {
    return std::any_of(open_.begin(), open_.end(),
                       [&](const Open& open) { return open.space == Space::Html && same_name(open.name, name); });
  }

  void push(const Open& open) {
    open_.push_back(open);
    foreign_open_ += open.space != Space::Html;
  }
  void truncate(std::size_t size) {
    while (open_.size() > size) {
      foreign_open_ -= open_.back().space != Space::Html;
      open_.pop_back();
    }
  }

  void close(const Tag& tag) {
    if (open_.empty()) return;
    if (same_name(open_.back().name, tag.name)) {
      truncate(open_.size() - 1);
      return;
    }
    // "</ul>" over list items left open closes them as well.
    if (!(tag.kinds & kClosesDownTo)) return;
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (same_name(open_[i].name, tag.name)) {
        truncate(i);
        return;
      }
      if (!(open_[i].kinds & kClosedImplicitly)) return;
    }
  }

  // From `at` on, where the model no longer follows the tree: every "<"
  // and letter may open an element that stays open, and every byte weighs
  // as text at the depth reached. Attributes and what is allocated count as
  // the tokenizer reads tags outside foreign content and scripts; inside
  // them the count of what the parser builds (the sanitizer's) stays the
  // last guard.
  void uncertain_from(std::size_t at) {
    // Where the tokenizer reads its next tag, comment or text.
    std::size_t tokenizer = at;
    for (std::size_t i = at; i < page_.size(); ++i) {
      if (page_[i] == '<' && i + 1 < page_.size()) {
        if (!may_go_on(i)) return;
        if (letter(page_[i + 1])) {
          ++unclosed_;
          work_.work += depth();
          work_.deepest = std::max(work_.deepest, depth());
        }
        if (i >= tokenizer) tokenizer = tokenizer_markup(i);
      }
      text(1);
    }
  }

  // The markup at `at` as the tokenizer reads it, counted but not
  // followed; returns where the tokenizer goes on.
  std::size_t tokenizer_markup(std::size_t at) {
    const char c = page_[at + 1];
    if (letter(c) || (c == '/' && at + 2 < page_.size() && letter(page_[at + 2]))) {
      const Tag tag = read_tag(page_, at);
      if (tag.attributes > 1) work_.attribute_pairs += tag.attributes * (tag.attributes - 1) / 2;
      merged_into_root(tag);
      work_.allocations += tag.closing ? 4 : 8 + tag.attribute_allocations;
      // Foreign content ends, and formatting left open is built again,
      // where the model cannot tell: at any tag.
      rebuild_ = true;
      if (!tag.closing) rebuild_formatting();
      formatting_after(tag);
      rebuild_ = true;
      return tag.end == std::string_view::npos ? page_.size() : tag.end;
    }
    if (page_.substr(at + 1, 3) == "!--") return comment(at, comment_end(page_, at + 4));
    return at + 1;
  }

  std::string_view page_;
  const PageBounds* bounds_;
  std::vector<Open> open_;
  // Elements of foreign content among them.
  std::size_t foreign_open_ = 0;
  std::vector<Formatting> formatting_;
  bool rebuild_ = false;
  // Attributes the <html> and <body> elements may hold.
  std::size_t html_attributes_ = 0;
  std::size_t body_attributes_ = 0;
  std::size_t unclosed_ = 0;
  std::size_t text_run_ = 0;
  std::size_t tag_starts_ = 0;
  PageWork work_;
  bool lost_ = false;
  bool stopped_ = false;
  std::size_t kept_ = std::string_view::npos;
  std::size_t last_block_end_ = 0;
  std::size_t last_tag_start_ = 0;
};

}  // namespace

PageWork page_work(std::string_view page) { return PageModel(page, nullptr).run(); }

std::size_t page_kept(std::string_view body, const PageBounds& bounds) {
  // A beginning is read again as it is: the model reads a raw text element
  // to its end tag, which a beginning may leave out. Each reading keeps no
  // more than the one before.
  std::size_t kept = body.size();
  for (int reading = 0; reading < 8; ++reading) {
    PageModel model(body.substr(0, kept), &bounds);
    (void)model.run();
    const std::size_t within = model.kept();
    if (within == kept) return kept;
    kept = within;
  }
  return 0;
}

}  // namespace update_bridge
