#include <algorithm>
#include <array>
#include <bit>
#include <string_view>
#include <vector>

#include "update_bridge/release_notes_bounds.hpp"

// The page as the HTML parser (gumbo) reads it, for what that costs it: its
// tokenizer's tags, comments and raw text followed exactly, its tree
// followed only as far as can be told for certain. An element the model
// takes for closed is one the parser has closed too; one the parser may
// still hold open, the model does as well. Where the page leaves the parts
// of HTML this follows (foreign content, scripts, raw text holding tags, a
// frameset), every tag from there on counts as opening an element that
// never closes.
namespace update_bridge {
namespace {

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Tag names compare with ASCII case ignored.
bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool one_of(std::string_view name, std::initializer_list<std::string_view> names) {
  return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return same_name(name, n); });
}

// Elements the parser closes as it opens them.
bool is_void(std::string_view name) {
  return one_of(
      name, {"area",  "base",    "basefont", "bgsound", "br",       "col",  "embed", "frame",  "hr",    "image", "img",
             "input", "isindex", "keygen",   "link",    "menuitem", "meta", "param", "source", "track", "wbr"});
}

// Elements after whose start tag the tokenizer reads text up to their end
// tag (RCDATA and RAWTEXT; a script's text has states of its own).
bool holds_raw_text(std::string_view name) {
  return one_of(name, {"title", "textarea", "style", "xmp", "iframe", "noembed", "noframes"});
}

// Where this model stops following the tree: content the parser builds by
// rules of its own (SVG, MathML, a frameset, which ignores most tags).
bool leaves_html(std::string_view name) { return one_of(name, {"svg", "math", "frameset"}); }

// Start tags that close a <p> open in button scope.
bool closes_paragraph(std::string_view name) {
  return one_of(
      name, {"address",  "article",    "aside",   "blockquote", "center", "details",   "dialog", "dir",  "div", "dl",
             "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",    "main",   "menu", "nav", "ol",
             "p",        "section",    "summary", "ul",         "h1",     "h2",        "h3",     "h4",   "h5",  "h6",
             "pre",      "listing",    "form",    "hr",         "xmp",    "plaintext", "li",     "dd",   "dt"});
}

// Whether the start tag `name` closes `open`, the element opened last, as
// the parser closes it (one list item, term or paragraph by the next, a
// cell or row by the next).
bool closed_by_start(std::string_view open, std::string_view name) {
  if (same_name(open, "li")) return same_name(name, "li");
  if (same_name(open, "dt") || same_name(open, "dd")) return one_of(name, {"dt", "dd"});
  if (same_name(open, "p")) return closes_paragraph(name);
  if (same_name(open, "td") || same_name(open, "th"))
    return one_of(name, {"td", "th", "tr", "tbody", "thead", "tfoot"});
  if (same_name(open, "tr")) return one_of(name, {"tr", "tbody", "thead", "tfoot"});
  return false;
}

// Elements the parser closes without their end tag before it closes a
// block by its own.
bool closed_implicitly(std::string_view name) { return one_of(name, {"li", "dt", "dd", "p", "option", "optgroup"}); }

// End tags that close their element and every one after it.
bool closes_down_to(std::string_view name) {
  return one_of(
      name, {"address",  "article",    "aside",   "blockquote", "center", "details", "dialog",  "dir",  "div",  "dl",
             "fieldset", "figcaption", "figure",  "footer",     "header", "hgroup",  "listing", "main", "menu", "nav",
             "ol",       "pre",        "section", "summary",    "ul",     "li",      "dd",      "dt",   "p"});
}

struct Tag {
  std::string_view name;
  bool closing = false;
  std::size_t attributes = 0;
  // What the parser allocates for the attributes: each one's own, and one
  // more each time a name's or a value's buffer doubles.
  std::size_t attribute_allocations = 0;
  // Just past its ">", or npos when the page ends first and the tokenizer
  // drops it.
  std::size_t end = std::string_view::npos;
};

// The tag at `at` ("<" and a letter, or "</" and a letter), read as the
// tokenizer reads it: its name up to a blank, "/" or ">", then attributes,
// whose quoted values may hold anything.
Tag read_tag(std::string_view page, std::size_t at) {
  Tag tag;
  std::size_t i = at + 1;
  if (page[i] == '/') {
    tag.closing = true;
    ++i;
  }
  const std::size_t name = i;
  while (i < page.size() && !blank(page[i]) && page[i] != '/' && page[i] != '>') ++i;
  tag.name = page.substr(name, i - name);
  while (i < page.size()) {
    if (blank(page[i]) || page[i] == '/') {
      ++i;
      continue;
    }
    if (page[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    // An attribute's name (its first character may be "="), then perhaps
    // its value.
    ++tag.attributes;
    const std::size_t attribute = i;
    ++i;
    while (i < page.size() && !blank(page[i]) && page[i] != '/' && page[i] != '>' && page[i] != '=') ++i;
    tag.attribute_allocations += 8 + std::bit_width(i - attribute);
    while (i < page.size() && blank(page[i])) ++i;
    if (i >= page.size() || page[i] != '=') continue;
    ++i;
    while (i < page.size() && blank(page[i])) ++i;
    const std::size_t value = i;
    if (i < page.size() && (page[i] == '"' || page[i] == '\'')) {
      const std::size_t quote = page.find(page[i], i + 1);
      if (quote == std::string_view::npos) return tag;
      i = quote + 1;
    } else {
      while (i < page.size() && !blank(page[i]) && page[i] != '>') ++i;
    }
    tag.attribute_allocations += std::bit_width(i - value);
  }
  return tag;
}

// Just past the comment whose "<!--" ends at `at`, as the tokenizer ends
// it: "<!-->" and "<!--->" at once, else at "-->" or "--!>" (dashes before
// them belong to the comment), or at the page's end.
std::size_t comment_end(std::string_view page, std::size_t at) {
  enum { Start, StartDash, Text, EndDash, End, Bang } state = Start;
  for (std::size_t i = at; i < page.size(); ++i) {
    const char c = page[i];
    const bool may_end = state == Start || state == StartDash || state == End || state == Bang;
    if (c == '>' && may_end) return i + 1;
    switch (state) {
      case Start:
      case StartDash: state = c == '-' ? (state == Start ? StartDash : End) : Text; break;
      case Text: state = c == '-' ? EndDash : Text; break;
      case EndDash: state = c == '-' ? End : Text; break;
      case End: state = c == '!' ? Bang : c == '-' ? End : Text; break;
      case Bang: state = c == '-' ? EndDash : Text; break;
    }
  }
  return page.size();
}

// Where the text of a raw-text element `name` ends: at "</" and its name
// followed by a blank, "/" or ">", or the page's end.
std::size_t raw_text_end(std::string_view page, std::size_t from, std::string_view name) {
  for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 1)) {
    const std::size_t after = at + 2 + name.size();
    if (after > page.size() || !same_name(page.substr(at + 2, name.size()), name)) continue;
    if (after == page.size() || blank(page[after]) || page[after] == '/' || page[after] == '>') return at;
  }
  return page.size();
}

// Elements whose end tag ends a block of the notes: where a beginning of
// the page may end.
bool ends_a_block(std::string_view name) {
  return one_of(name, {"p", "li", "tr", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "dl", "pre", "blockquote",
                       "table", "div", "details"});
}

// Elements the parser keeps on its list of formatting elements while they
// are open: one left open is built again in every block after it.
bool is_formatting(std::string_view name) {
  return one_of(name,
                {"a", "b", "big", "code", "em", "font", "i", "nobr", "s", "small", "strike", "strong", "tt", "u"});
}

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
  void tag_read(const Tag& tag) {
    work_.work += depth();
    if (tag.attributes > 1) work_.attribute_pairs += tag.attributes * (tag.attributes - 1) / 2;
    work_.deepest = std::max(work_.deepest, depth());
    work_.allocations += tag.closing ? 4 : 8 + tag.attribute_allocations;
    formatting_after(tag);
  }

  // The list of formatting elements, as far as a tag changes it: a start
  // tag adds one (three alike at most, as the parser keeps no more: alike
  // here only when they have no attributes); an end tag takes its element
  // off, and when that was not the element opened last, the parser runs
  // its repair, which builds up to 32 elements; a block's start or end
  // leaves those open to be built again in the block after.
  void formatting_after(const Tag& tag) {
    if (is_formatting(tag.name)) {
      if (!tag.closing) {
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
        if (open_.empty() || !same_name(open_.back(), tag.name)) {
          std::size_t heaviest = 0;
          for (const Formatting& f : formatting_) heaviest = std::max(heaviest, f.allocations);
          work_.allocations += 32 * heaviest;
        }
        formatting_.erase(formatting_.begin() + std::ptrdiff_t(i));
        break;
      }
      return;
    }
    if (!formatting_.empty() && (tag.closing || closes_paragraph(tag.name))) rebuild_ = true;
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
    if (!tag.closing && leaves_html(tag.name)) {
      lost_ = true;
      return at;
    }
    if (!tag.closing) rebuild_formatting();
    tag_read(tag);
    if (tag.closing) {
      close(tag.name);
      if (ends_a_block(tag.name) && within() && (bounds_ == nullptr || tag.end <= bounds_->bytes)) {
        last_block_end_ = tag.end;
      }
      return tag.end;
    }
    while (!open_.empty() && closed_by_start(open_.back(), tag.name)) open_.pop_back();
    if (is_void(tag.name)) return tag.end;
    open_.push_back(tag.name);
    if (same_name(tag.name, "plaintext")) {
      text(page_.size() - tag.end);
      return page_.size();
    }
    const bool script = same_name(tag.name, "script");
    if (!script && !holds_raw_text(tag.name)) return tag.end;
    // The element's text up to its end tag is text whatever the parser
    // makes of it, so long as it holds no "<" that might start a tag where
    // the parser reads no raw text (a <title> in a <select>), and a
    // script no "<!--", past which its end tag may not end it.
    const std::size_t end = raw_text_end(page_, tag.end, tag.name);
    const std::string_view raw = page_.substr(tag.end, end - tag.end);
    if (raw.find(script ? "<!--" : "<") != std::string_view::npos) {
      lost_ = true;
      return tag.end;
    }
    text(raw.size());
    return end;
  }

  void close(std::string_view name) {
    if (open_.empty()) return;
    if (same_name(open_.back(), name)) {
      open_.pop_back();
      return;
    }
    // "</ul>" over list items left open closes them as well.
    if (!closes_down_to(name)) return;
    for (std::size_t i = open_.size(); i-- > 0;) {
      if (same_name(open_[i], name)) {
        open_.resize(i);
        return;
      }
      if (!closed_implicitly(open_[i])) return;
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
  std::vector<std::string_view> open_;
  std::vector<Formatting> formatting_;
  bool rebuild_ = false;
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
