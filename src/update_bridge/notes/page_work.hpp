#pragma once

#include <cstddef>
#include <string_view>

#include "update_bridge/notes/bounds.hpp"

namespace update_bridge {

// What the HTML parser does with a page, counted before it runs. It works
// through text a character at a time, each costing it as many steps as
// the elements open nest deep (a formatting element such as <b> is looked
// for among them), and each tag costs it a walk of them for its scope: the
// work is the bytes of text and the tags, each weighed by the elements the
// parser may hold open there. That is modelled from the tokenizer's own
// reading of the page (tags, attributes and quoted values, comments, raw
// text, a script's escaped text), the elements opened by start tags and
// closed by their end tags or by those the parser closes them by (a list
// item by the next, say; SVG and MathML by their own rules), never below
// what the parser holds open: where the page leaves what the model
// follows (a frameset, a select's raw text, formatting or a table closed
// over foreign content), every tag after counts as opening an element
// that stays open. What it allocates
// is counted from the same reading: each tag, attribute, comment and run
// of text, and each formatting element left open, which the parser builds
// again in every block after the one it was left open in (and at most 32
// times for an end tag that closes it out of order).
// Example: "<ul><li>a</li></ul><pre>abc</pre>" weighs <ul> 4, <li> 7, "a"
// 10, </li> 10, </ul> 7, <pre> 4, "abc" 3 * 7 and </pre> 7: 70.
struct PageWork {
  std::size_t work = 0;
  std::size_t attribute_pairs = 0;
  // The most elements the parser may have held open at once, the
  // document's own included.
  std::size_t deepest = 0;
  std::size_t allocations = 0;
};
PageWork page_work(std::string_view page);

// How much of `body` the HTML parser may be given: all of it when what it
// does with it (page_work()), its bytes and its "<" are within `bounds`,
// else the longest beginning that is, ending after a block's end tag where
// one allows it, else before a "<". One pass. Any thread.
// Example: "<p>a</p><p>b</p>" with room for 3 tag starts keeps "<p>a</p>".
std::size_t page_kept(std::string_view body, const PageBounds& bounds = {});

}  // namespace update_bridge
