/*
 * Checks a parsed description and lowers it to type records with numeric ids. The work runs in
 * three passes over the declarations: the first indexes the names and reserves an id for each
 * named type, the second fills those records, and the third resolves the `let` names. Describing a
 * type recurses through its inner expressions, so unnamed inner types reach the builder before the
 * type that holds them. The passes share the name, id and sharing tables, and the first error ends
 * the run and travels back as a DslError.
 */
#include "schema_dsl/compile.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unordered_map>

#include <fmt/format.h>

namespace schema_dsl {

using metadata::TypeKind;
using metadata_builder::MemberDesc;
using metadata_builder::RangeDesc;
using metadata_builder::TypeDesc;

namespace {

std::string int_text(Int128 v) { return error::int128_to_string(v); }

std::string lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, hence the cast to unsigned char
  // first.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The narrowest stored-integer encoding that holds every given value:
// unsigned when none is negative. Example: {0, 255} -> 1 (u8); {-1, 5} -> 0 (i8).
std::optional<std::uint8_t> encoding_for(const std::vector<Int128>& values) {
  // Both bounds start at 0, so zero counts as one of the values: {5, 10} is judged as 0..10, and
  // an empty list gives 1.
  Int128 lo = 0;
  Int128 hi = 0;
  for (Int128 v : values) {
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  // Widths grow through 8, 16, 32 and 64 bits; the result is twice the step, plus 1 when unsigned.
  // {0, 300} exceeds 255 and returns 3; {-1, 200} exceeds 127 and returns 2.
  for (std::uint8_t width_step = 0; width_step < 4; ++width_step) {
    const int bits = 8 << width_step;
    if (lo >= 0) {
      const Int128 umax = (static_cast<Int128>(1) << bits) - 1;
      if (hi <= umax) return static_cast<std::uint8_t>(width_step * 2 + 1);
    } else {
      const Int128 smin = -(static_cast<Int128>(1) << (bits - 1));
      const Int128 smax = (static_cast<Int128>(1) << (bits - 1)) - 1;
      if (lo >= smin && hi <= smax) return static_cast<std::uint8_t>(width_step * 2);
    }
  }
  return std::nullopt;
}

// Number of bits that hold the offsets 0..span: 5 gives 3, and 0 gives 0.
int bits_for(Int128 span) {
  int bits = 0;
  while (span > 0) {
    ++bits;
    span >>= 1;
  }
  return bits;
}

// One instance serves one description and one run(), because run() moves the result out at its
// end.
class Compiler {
 public:
  explicit Compiler(const Description& d) : description_(d) {}

  DslResult<CompiledSchema> run() {
    // Index every declaration and reserve ids for the named ones first, so
    // forward references and self references (an alias cycle) resolve.
    std::set<std::string> lowered_names;
    for (const auto& decl : description_.declarations) {
      if (declarations_.contains(decl.name)) {
        return fail(decl.origin, fmt::format("'{}' is declared twice", decl.name));
      }
      declarations_[decl.name] = &decl;
      if (decl.named) {
        // The case check covers named types only; a `let` may differ from a type by case alone.
        if (!lowered_names.insert(lower(decl.name)).second) {
          return fail(decl.origin, fmt::format("type name '{}' collides with another name ignoring case", decl.name));
        }
        // A named type needs a record of its own, which a reference does not supply. A `let` may
        // be a bare reference and then takes the id of its target.
        if (decl.type->kind == ExprKind::Reference) {
          return fail(decl.origin,
                      fmt::format("type '{}' is a bare reference; write 'alias {}'", decl.name, decl.type->reference));
        }
        // The empty record is a placeholder that holds the id until the next loop replaces it.
        ids_[decl.name] = out_.builder.add(TypeDesc{});
      }
    }
    for (const auto& decl : description_.declarations) {
      if (!decl.named) continue;
      // Unnamed types and `let` names met in here are added to the builder at this point, behind
      // all the reserved ids.
      auto desc = describe(*decl.type);
      if (!desc) return std::unexpected(desc.error());
      desc->name = decl.name;
      out_.builder.set(ids_.at(decl.name), std::move(*desc));
    }
    // A `let` that a type has already used returns its known id. The others are resolved now, so
    // that an unused one is checked too and still appears in the result.
    for (const auto& decl : description_.declarations) {
      if (decl.named) continue;
      auto id = resolve_let(decl);
      if (!id) return std::unexpected(id.error());
    }
    if (description_.header_word) out_.builder.set_header_word(*description_.header_word);
    for (const auto& [name, id] : ids_) out_.ids.emplace(name, id);
    return std::move(out_);
  }

 private:
  static std::unexpected<DslError> fail(std::string_view origin, std::string_view what) {
    return std::unexpected(DslError{fmt::format("{}: {}", origin, what)});
  }

  DslResult<std::uint32_t> resolve_let(const Declaration& decl) {
    if (auto it = ids_.find(decl.name); it != ids_.end()) return it->second;
    // A name stays in this set while its type is being worked out, so meeting it again means a
    // cycle. `let A = optional A` comes back here through describe() and type_id(), with no id yet
    // to hand out.
    if (!in_progress_.insert(decl.name).second) {
      return fail(decl.origin, fmt::format("'{}' refers to itself without a named type between", decl.name));
    }
    auto id = type_id(*decl.type);
    in_progress_.erase(decl.name);
    if (!id) return id;
    ids_[decl.name] = *id;
    return *id;
  }

  // The id of an inner type expression: a reference, or an unnamed type added
  // (or shared) on first use.
  DslResult<std::uint32_t> type_id(const Expr& e) {
    if (e.kind == ExprKind::Reference) {
      auto it = declarations_.find(e.reference);
      if (it == declarations_.end()) {
        return fail(e.origin, fmt::format("unknown type '{}'", e.reference));
      }
      // The reserved id is enough even if the record is still empty. Stopping here ends the
      // recursion for `type Node = struct { next: optional Node }`.
      if (it->second->named) return ids_.at(e.reference);
      return resolve_let(*it->second);
    }
    auto desc = describe(e);
    if (!desc) return std::unexpected(desc.error());
    // Inner types are already ids at this point, and equal unnamed ones share an id, so comparing
    // ids compares whole structures. Named types are not entered in shared_, so an unnamed twin of
    // one gets its own record.
    const std::string key = canonical(*desc);
    if (auto it = shared_.find(key); it != shared_.end()) return it->second;
    const std::uint32_t id = out_.builder.add(std::move(*desc));
    shared_.emplace(key, id);
    return id;
  }

  // Takes the integer encoding from the values themselves, not from the written bit count; a fixed
  // length wins over a range.
  DslResult<RangeDesc> ranged(const Expr& e, bool fixed_allowed) {
    RangeDesc r;
    if (e.fixed) {
      if (!fixed_allowed) return fail(e.origin, "this kind has no fixed form");
      auto enc = encoding_for({*e.fixed});
      if (!enc) return fail(e.origin, "fixed length does not fit 64 bits");
      r.fixed = true;
      r.fixed_value = *e.fixed;
      r.encoding = *enc;
      return r;
    }
    if (e.max < e.min) return fail(e.origin, "range maximum is below its minimum");
    // The bit count limits the span, not the bounds: with 3 bits, 10..17 fits because its span is
    // 7, and 10..18 does not. From 64 bits up no test is needed, as encoding_for below confines
    // both bounds to one 64-bit type.
    if (e.bits < 64 && e.max - e.min > (static_cast<Int128>(1) << e.bits) - 1) {
      return fail(e.origin, fmt::format("range {}..{} does not fit {} bits", int_text(e.min), int_text(e.max), e.bits));
    }
    auto enc = encoding_for({e.min, e.max});
    if (!enc) return fail(e.origin, "range bounds do not fit 64 bits");
    r.encoding = *enc;
    r.bits = static_cast<std::uint8_t>(e.bits);
    r.min = e.min;
    r.max = e.max;
    return r;
  }

  // Builds the record of one expression but leaves adding it to the caller; only the inner types
  // are added on the way.
  DslResult<TypeDesc> describe(const Expr& e) {
    TypeDesc t;
    switch (e.kind) {
      case ExprKind::Bool: t.kind = TypeKind::Bool; return t;
      case ExprKind::FourCc: t.kind = TypeKind::FourCc; return t;
      case ExprKind::Void: t.kind = TypeKind::Void; return t;
      case ExprKind::Float32: t.kind = TypeKind::Float32; return t;
      case ExprKind::Float64: t.kind = TypeKind::Float64; return t;
      case ExprKind::Integer:
      case ExprKind::String:
      case ExprKind::ByteString:
      case ExprKind::Blob:
      case ExprKind::BitArray: {
        t.kind = e.kind == ExprKind::Integer      ? TypeKind::Integer
                 : e.kind == ExprKind::String     ? TypeKind::String
                 : e.kind == ExprKind::ByteString ? TypeKind::ByteString
                 : e.kind == ExprKind::Blob       ? TypeKind::Blob
                                                  : TypeKind::BitArray;
        auto r = ranged(e, e.kind == ExprKind::Blob || e.kind == ExprKind::BitArray);
        if (!r) return std::unexpected(r.error());
        t.range = *r;
        return t;
      }
      case ExprKind::Array: {
        t.kind = TypeKind::Array;
        auto r = ranged(e, true);
        if (!r) return std::unexpected(r.error());
        t.range = *r;
        auto element = type_id(*e.target);
        if (!element) return std::unexpected(element.error());
        t.target = *element;
        return t;
      }
      case ExprKind::Optional:
      case ExprKind::Alias: {
        t.kind = e.kind == ExprKind::Optional ? TypeKind::Optional : TypeKind::Alias;
        auto target = type_id(*e.target);
        if (!target) return std::unexpected(target.error());
        t.target = *target;
        return t;
      }
      case ExprKind::Struct: return describe_struct(e);
      case ExprKind::Choice:
      case ExprKind::Enum: return describe_indexed(e);
      case ExprKind::Reference: break;
    }
    // type_id() follows references before it calls describe(), and run() refuses a bare one, so
    // neither caller gets here with a reference.
    return fail(e.origin, "a reference cannot be described in place");
  }

  DslResult<std::vector<MemberDesc>> member_list(const Expr& e) {
    std::vector<MemberDesc> out;
    std::set<std::string> names;
    for (std::size_t i = 0; i < e.members.size(); ++i) {
      const Member& m = e.members[i];
      MemberDesc d;
      // The fallback is the position among all members, so `{ a: u8, 5 b: u8, c: u8 }` gives 0, 5,
      // 2.
      d.index = m.index ? *m.index : static_cast<Int128>(i);
      d.name = m.name;
      // Unnamed members are exempt and may repeat.
      if (m.name && !names.insert(*m.name).second) {
        return fail(e.origin, fmt::format("member '{}' appears twice", *m.name));
      }
      if (m.type) {
        auto id = type_id(*m.type);
        if (!id) return std::unexpected(id.error());
        d.type_id = *id;
      }
      out.push_back(std::move(d));
    }
    return out;
  }

  DslResult<TypeDesc> describe_struct(const Expr& e) {
    TypeDesc t;
    t.kind = TypeKind::Struct;
    auto members = member_list(e);
    if (!members) return std::unexpected(members.error());
    // One written index makes the whole struct explicit, even when the numbers are just 0, 1, 2.
    const bool implicit =
        std::none_of(e.members.begin(), e.members.end(), [](const Member& m) { return m.index.has_value(); });
    if (implicit && !members->empty()) {
      // Indices 0..n-1 are declared by the range alone.
      const Int128 last = static_cast<Int128>(members->size()) - 1;
      t.implicit_indices = true;
      // Six members give last = 5, hence encoding 1 and 3 bits. The result is dereferenced
      // unchecked because a position in a vector fits 64 bits.
      t.range.encoding = *encoding_for({0, last});
      t.range.bits = static_cast<std::uint8_t>(bits_for(last));
      t.range.min = 0;
      t.range.max = last;
    } else {
      // Zero is part of the range: indices 3 and 9 give 0..9 in 4 bits. An empty struct also lands
      // here, with 0..0 in 0 bits.
      Int128 lo = 0;
      Int128 hi = 0;
      for (const auto& m : *members) {
        lo = std::min(lo, m.index);
        hi = std::max(hi, m.index);
      }
      auto enc = encoding_for({lo, hi});
      if (!enc) return fail(e.origin, "declared indices do not fit 64 bits");
      t.range.encoding = *enc;
      t.range.bits = static_cast<std::uint8_t>(bits_for(hi - lo));
      t.range.min = lo;
      t.range.max = hi;
      t.count_encoding = members->size() <= 0xFF ? 1 : 5;
    }
    t.members = std::move(*members);
    return t;
  }

  DslResult<TypeDesc> describe_indexed(const Expr& e) {
    TypeDesc t;
    t.kind = e.kind == ExprKind::Choice ? TypeKind::Choice : TypeKind::Enum;
    auto r = ranged(e, false);
    if (!r) return std::unexpected(r.error());
    t.range = *r;
    auto members = member_list(e);
    if (!members) return std::unexpected(members.error());
    // Compared by value, so 0x10 and 16 count as the same index.
    std::set<Int128> seen;
    // Declared indices are stored with the range's encoding, so it must hold them too.
    std::vector<Int128> stored{e.min, e.max};
    for (const auto& m : *members) {
      if (!seen.insert(m.index).second) {
        return fail(e.origin, fmt::format("index {} is declared twice", int_text(m.index)));
      }
      stored.push_back(m.index);
    }
    // With `enum(2, 0, 3) { 0 a, 300 b }` the range alone needs encoding 1, but 300 raises it to
    // 3. The bits, min and max stay as written.
    auto enc = encoding_for(stored);
    if (!enc) return fail(e.origin, "declared index does not fit 64 bits");
    t.range.encoding = *enc;
    t.count_encoding = members->size() <= 0xFF ? 1 : 5;
    t.members = std::move(*members);
    return t;
  }

  // A text that equal unnamed type descriptions share.
  static std::string canonical(const TypeDesc& t) {
    // The key must cover each field in which two unnamed types can differ, or unlike types would
    // merge into one id.
    std::string key = fmt::format("k{}|e{}f{}v{}b{}m{}M{}|t{}|i{}c{}|", static_cast<int>(t.kind), t.range.encoding,
                                  t.range.fixed, int_text(t.range.fixed_value), t.range.bits, int_text(t.range.min),
                                  int_text(t.range.max), t.target, t.implicit_indices, t.count_encoding);
    for (const auto& m : t.members) {
      // The "n" prefix keeps a named member apart from the "-" of an unnamed one.
      key += fmt::format("{}:{}:{};", int_text(m.index), m.name ? "n" + *m.name : "-", m.type_id);
    }
    return key;
  }

  // Held by reference, and declarations_ points into it, so the description must stay alive and
  // unchanged during run().
  const Description& description_;
  std::unordered_map<std::string, const Declaration*> declarations_;
  // Holds named types from the first pass on, and each `let` once it is resolved.
  std::unordered_map<std::string, std::uint32_t> ids_;
  // Maps the canonical() text of an unnamed type to its id.
  std::unordered_map<std::string, std::uint32_t> shared_;
  std::set<std::string> in_progress_;
  CompiledSchema out_;
};

}  // namespace

std::uint32_t CompiledSchema::id(std::string_view name) const {
  auto it = ids.find(name);
  if (it == ids.end()) {
    // A string_view need not end in a zero byte, so the length is passed along.
    std::fprintf(stderr, "schema has no type named %.*s\n", static_cast<int>(name.size()), name.data());
    std::abort();
  }
  return it->second;
}

DslResult<CompiledSchema> compile(const Description& description) { return Compiler(description).run(); }

// Error places read "schema:LINE". The name-to-id table is dropped here; callers that need ids use
// compile().
DslResult<std::vector<std::uint8_t>> build_blob(std::string_view text) {
  auto description = parse(text, "schema");
  if (!description) return std::unexpected(description.error());
  auto compiled = compile(*description);
  if (!compiled) return std::unexpected(compiled.error());
  return compiled->builder.build();
}

}  // namespace schema_dsl
