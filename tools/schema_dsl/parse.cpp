/*
 * Turns description text into a tree of declarations in two steps. The lexer first splits the
 * whole text into tokens that own their text and remember their line, closing the list with an End
 * token. The parser then walks that list by recursive descent, looking one token ahead and relying
 * on the End token to stay in bounds. Only the syntax and a few number limits are checked here;
 * references stay as plain names for the compile step to resolve. The first error stops either
 * step and carries its origin and line.
 */
#include <cctype>
#include <charconv>
#include <unordered_set>

#include <fmt/format.h>

#include "error/try.hpp"
#include "schema_dsl/description.hpp"

namespace schema_dsl {

namespace {

// Keywords have no kind of their own: they are Name tokens that the parser recognizes by place, so
// a member may be called `type` or `of`.
enum class Tok : std::uint8_t { End, Name, Number, Punct };

// `text` is set for names and punctuation, `number` for numbers only.
struct Token {
  Tok kind = Tok::End;
  std::string text;
  Int128 number = 0;
  int line = 1;
};

class Lexer {
 public:
  Lexer(std::string_view text, std::string_view origin) : text_(text), origin_(origin) {}

  DslResult<std::vector<Token>> run() {
    std::vector<Token> out;
    while (true) {
      skip_space();
      Token t;
      // Taken after the blanks are skipped, so it is the line on which the token starts.
      t.line = line_;
      if (pos_ >= text_.size()) {
        // The End token is pushed even for empty text; Parser::peek() and next() depend on the
        // list never being empty.
        out.push_back(t);
        return out;
      }
      const char c = text_[pos_];
      // The character functions need a non-negative value, hence the casts to unsigned char here
      // and below.
      if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
        t.kind = Tok::Name;
        t.text = read_name();
      } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-') {
        auto n = read_number();
        if (!n) return std::unexpected(n.error());
        t.kind = Tok::Number;
        t.number = *n;
      } else if (std::string_view("={}()[]:,;").find(c) != std::string_view::npos) {
        t.kind = Tok::Punct;
        t.text = std::string(1, c);
        ++pos_;
      } else {
        return std::unexpected(DslError{fmt::format("{}:{}: unexpected character '{}'", origin_, line_, c)});
      }
      out.push_back(std::move(t));
    }
  }

 private:
  void skip_space() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // The comment loop stops in front of the newline, which the next round then counts.
      if (c == '#') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        ++pos_;
      } else {
        return;
      }
    }
  }

  // Qualified names join identifiers with "::" (Battlenet::Client::Chat::MessageRecv).
  std::string read_name() {
    const std::size_t start = pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        // A lone colon ends the name, so `m_id:u64` gives three tokens, while `A::B` stays one.
        // The character after "::" must be able to start an identifier.
        ++pos_;
      } else if (c == ':' && pos_ + 2 < text_.size() && text_[pos_ + 1] == ':' &&
                 (std::isalpha(static_cast<unsigned char>(text_[pos_ + 2])) || text_[pos_ + 2] == '_')) {
        pos_ += 2;
      } else {
        break;
      }
    }
    return std::string(text_.substr(start, pos_ - start));
  }

  // Reads an optional minus, then decimal or 0x digits, with `_` as a separator: `1_000` is 1000
  // and `-0x10` is -16. It stops at the first other character, so `12ab` yields the number 12 and
  // leaves the name `ab`.
  DslResult<Int128> read_number() {
    bool negative = false;
    if (text_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    int base = 10;
    if (pos_ + 1 < text_.size() && text_[pos_] == '0' && (text_[pos_ + 1] == 'x' || text_[pos_ + 1] == 'X')) {
      base = 16;
      pos_ += 2;
    }
    const std::size_t start = pos_;
    unsigned __int128 value = 0;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      int digit = -1;
      if (c >= '0' && c <= '9')
        digit = c - '0';
      else if (base == 16 && c >= 'a' && c <= 'f')
        digit = c - 'a' + 10;
      else if (base == 16 && c >= 'A' && c <= 'F')
        digit = c - 'A' + 10;
      else if (c == '_') {
        ++pos_;
        continue;
      }
      if (digit < 0) break;
      value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
      // Checked after each digit, so the value is at most 2^100 before the next multiplication by
      // up to 16 and cannot overflow. The bound also leaves room to negate the result and to
      // subtract two such numbers as Int128.
      if (value > (static_cast<unsigned __int128>(1) << 100)) {
        return std::unexpected(DslError{fmt::format("{}:{}: number is too large", origin_, line_)});
      }
      ++pos_;
    }
    // Catches a minus or an 0x with nothing after it.
    if (pos_ == start) {
      return std::unexpected(DslError{fmt::format("{}:{}: malformed number", origin_, line_)});
    }
    // Converted to the signed type before negating, since `value` is unsigned.
    const auto signed_value = static_cast<Int128>(value);
    return negative ? -signed_value : signed_value;
  }

  // A view of the caller's text, which must outlive the lexer; the tokens hold copies.
  std::string_view text_;
  std::string_view origin_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

class Parser {
 public:
  Parser(std::vector<Token> tokens, std::string_view origin) : tokens_(std::move(tokens)), origin_(origin) {}

  DslResult<Description> run() {
    Description d;
    while (peek().kind != Tok::End) {
      // The reference stays valid after next(), which moves only the position and leaves the token
      // list alone.
      const Token& t = peek();
      if (t.kind == Tok::Name && t.text == "header") {
        next();
        auto n = number();
        if (!n) return std::unexpected(n.error());
        if (*n < 0 || *n > 0xFFFFFFFF) return fail("header word must fit 32 bits");
        d.header_word = static_cast<std::uint32_t>(*n);
        continue;
      }
      if (t.kind != Tok::Name || (t.text != "type" && t.text != "let")) {
        return fail("expected 'type', 'let' or 'header'");
      }
      Declaration decl;
      decl.named = t.text == "type";
      // Recorded before the keyword is consumed, so messages point at the line where the
      // declaration starts.
      decl.origin = here();
      next();
      if (peek().kind != Tok::Name) return fail("expected a type name");
      decl.name = next().text;
      if (auto r = expect("="); !r) return std::unexpected(r.error());
      auto e = expr();
      if (!e) return std::unexpected(e.error());
      decl.type = std::move(*e);
      d.declarations.push_back(std::move(decl));
    }
    return d;
  }

 private:
  const Token& peek() const { return tokens_[pos_]; }
  // Returns the current token and steps past it, except at End, where it stays put. That keeps
  // peek() in bounds however often next() is called.
  const Token& next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  std::string here() const { return fmt::format("{}:{}", origin_, peek().line); }
  bool at(std::string_view punct) const { return peek().kind == Tok::Punct && peek().text == punct; }
  // The line reported is that of the next unread token.
  std::unexpected<DslError> fail(std::string_view what) const {
    return std::unexpected(DslError{fmt::format("{}: {}", here(), what)});
  }
  DslResult<void> expect(std::string_view punct) {
    if (!at(punct)) return fail(fmt::format("expected '{}'", punct));
    next();
    return {};
  }
  DslResult<Int128> number() {
    if (peek().kind != Tok::Number) return fail("expected a number");
    return next().number;
  }

  // "(bits, min, max)" after a ranged keyword.
  DslResult<void> range(Expr& e) {
    TRY(expect("("));
    auto bits = number();
    if (!bits) return std::unexpected(bits.error());
    // The limit keeps the count within both the int here and the 8-bit field it is later stored
    // in. Whether the bounds fit this many bits is left to the compile step.
    if (*bits < 0 || *bits > 127) return fail("range bit count must be 0..127");
    e.bits = static_cast<int>(*bits);
    TRY(expect(","));
    auto lo = number();
    if (!lo) return std::unexpected(lo.error());
    TRY(expect(","));
    auto hi = number();
    if (!hi) return std::unexpected(hi.error());
    e.min = *lo;
    e.max = *hi;
    return expect(")");
  }

  // Either "(bits, min, max)" or "[n]".
  DslResult<void> range_or_fixed(Expr& e) {
    // The bracket form sets only `fixed` and leaves bits, min and max at 0; the compile step looks
    // at `fixed` first.
    if (at("[")) {
      next();
      auto n = number();
      if (!n) return std::unexpected(n.error());
      if (*n < 0) return fail("a fixed length cannot be negative");
      e.fixed = *n;
      return expect("]");
    }
    return range(e);
  }

  // Integer shorthands: u8, u32, i32, u19 ...
  static std::optional<std::pair<bool, int>> integer_shorthand(std::string_view name) {
    if (name.size() < 2 || (name[0] != 'u' && name[0] != 'i')) return std::nullopt;
    int bits = 0;
    auto [p, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), bits);
    if (ec != std::errc() || p != name.data() + name.size() || bits < 1 || bits > 64) {
      return std::nullopt;
    }
    return std::pair{name[0] == 'i', bits};
  }

  // Reads one type expression, calling itself for inner types: `array[4] of optional u8` becomes
  // an Array whose target is an Optional whose target is an Integer. Keywords and shorthands are
  // tried before references, so a declared type with such a name cannot be referred to.
  DslResult<std::shared_ptr<Expr>> expr() {
    auto e = std::make_shared<Expr>();
    e->origin = here();
    if (peek().kind != Tok::Name) return fail("expected a type expression");
    const std::string word = next().text;
    if (word == "bool")
      e->kind = ExprKind::Bool;
    else if (word == "fourcc")
      e->kind = ExprKind::FourCc;
    else if (word == "void")
      e->kind = ExprKind::Void;
    else if (word == "float32")
      e->kind = ExprKind::Float32;
    else if (word == "float64")
      e->kind = ExprKind::Float64;
    else if (auto shorthand = integer_shorthand(word)) {
      e->kind = ExprKind::Integer;
      const auto [is_signed, bits] = *shorthand;
      e->bits = bits;
      // `i8` becomes -128..127 and `u8` becomes 0..255. Int128 is needed for the shift by 64 in
      // `u64`.
      if (is_signed) {
        e->min = -(static_cast<Int128>(1) << (bits - 1));
        e->max = (static_cast<Int128>(1) << (bits - 1)) - 1;
      } else {
        e->min = 0;
        e->max = (static_cast<Int128>(1) << bits) - 1;
      }
    } else if (word == "int" || word == "string" || word == "bytes") {
      e->kind = word == "int" ? ExprKind::Integer : word == "string" ? ExprKind::String : ExprKind::ByteString;
      if (auto r = range(*e); !r) return std::unexpected(r.error());
    } else if (word == "blob" || word == "bitarray") {
      e->kind = word == "blob" ? ExprKind::Blob : ExprKind::BitArray;
      if (auto r = range_or_fixed(*e); !r) return std::unexpected(r.error());
    } else if (word == "array") {
      e->kind = ExprKind::Array;
      if (auto r = range_or_fixed(*e); !r) return std::unexpected(r.error());
      // `of` arrives as a Name token, so expect(), which matches punctuation, cannot be used.
      if (peek().kind != Tok::Name || peek().text != "of") return fail("expected 'of'");
      next();
      auto t = TRY(expr());
      e->target = std::move(t);
    } else if (word == "optional" || word == "alias") {
      e->kind = word == "optional" ? ExprKind::Optional : ExprKind::Alias;
      auto t = TRY(expr());
      e->target = std::move(t);
    } else if (word == "struct") {
      e->kind = ExprKind::Struct;
      if (auto r = members(*e, /*indexed=*/false, /*typed=*/true); !r) {
        return std::unexpected(r.error());
      }
    } else if (word == "choice" || word == "enum") {
      e->kind = word == "choice" ? ExprKind::Choice : ExprKind::Enum;
      if (auto r = range(*e); !r) return std::unexpected(r.error());
      if (auto r = members(*e, /*indexed=*/true, /*typed=*/word == "choice"); !r) {
        return std::unexpected(r.error());
      }
    } else {
      // Any other word is taken as a type name without a lookup, which lets names be used before
      // they are declared. A misspelled keyword such as `flot32` also ends up here and is reported
      // by the compile step as an unknown type.
      e->kind = ExprKind::Reference;
      e->reference = word;
    }
    return e;
  }

  // Reads the braced list for all three kinds: `indexed` makes the leading number mandatory
  // (choice, enum), and `typed` asks for ": T" after the name (struct, choice).
  DslResult<void> members(Expr& e, bool indexed, bool typed) {
    TRY(expect("{"));
    std::unordered_set<std::string> seen_indices;
    while (!at("}")) {
      if (peek().kind == Tok::End) return fail("unterminated member list");
      Member m;
      if (peek().kind == Tok::Number) {
        m.index = next().number;
      } else if (indexed) {
        return fail("expected a declared index");
      }
      if (peek().kind != Tok::Name) return fail("expected a member name or '_'");
      std::string name = next().text;
      // `_` leaves the name unset, which is how an unnamed member is told apart later.
      if (name != "_") m.name = std::move(name);
      if (typed) {
        TRY(expect(":"));
        auto t = expr();
        if (!t) return std::unexpected(t.error());
        m.type = std::move(*t);
      }
      e.members.push_back(std::move(m));
      // At most one separator is taken: a trailing comma is fine, but two in a row fail as a
      // missing member name.
      if (at(",") || at(";")) next();
    }
    next();
    return {};
  }

  // Ends with the lexer's End token, and is not changed after construction.
  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  std::string_view origin_;
};

}  // namespace

// The result owns its strings, so `text` and `origin` need to live only for the duration of the
// call.
DslResult<Description> parse(std::string_view text, std::string_view origin) {
  auto tokens = Lexer(text, origin).run();
  if (!tokens) return std::unexpected(tokens.error());
  return Parser(std::move(*tokens), origin).run();
}

DslResult<void> merge(Description& into, Description more) {
  if (more.header_word) {
    // Equal header words are accepted. The check comes before any change, so a refused merge
    // leaves `into` as it was.
    if (into.header_word && *into.header_word != *more.header_word) {
      return std::unexpected(DslError{"two different header words"});
    }
    into.header_word = more.header_word;
  }
  // Names are not compared here; a name declared in both descriptions is refused when the merged
  // one is compiled.
  for (auto& d : more.declarations) into.declarations.push_back(std::move(d));
  return {};
}

}  // namespace schema_dsl
