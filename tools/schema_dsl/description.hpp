#pragma once

// The schema description language: a small text format in which protocol/bsn
// describes the chat protocol's types. The shipped metadata generator and the
// tests' small schemas both read it, so a test can state a schema in a few
// lines instead of assembling builder records by hand.
//
//   # a comment runs to the end of the line
//   type Battlenet::Profile::RecordAddress = struct { m_label: u32, m_id: u64 }
//   let Handle = struct { m_programId: fourcc, m_region: u8, m_realm: u32, m_id: u64 }
//
// `type` declares a named type (its name is written into the metadata);
// `let` names a type for the description only (written without a name, and
// shared with every structurally equal unnamed type). Names may be used
// before they are declared.
//
// Type expressions:
//   bool  fourcc  void  float32  float64
//   uN  iN                       Integer of N bits (1..64), unsigned or two's-complement span
//   int(bits, min, max)          Integer with an explicit range
//   string(bits, min, max)       String (the byte count is stored under bits + 2, max × 4)
//   bytes(bits, min, max)        ByteString
//   blob(bits, min, max)  blob[n]       Blob, ranged or of fixed length
//   bitarray(bits, min, max)  bitarray[n]
//   array(bits, min, max) of T  array[n] of T
//   optional T   alias T
//   struct { name: T, _: T, ... }            members in wire order; `_` = unnamed
//   choice(bits, min, max) { 0 name: T, 1 _: T, ... }
//   enum(bits, min, max) { 0 name, 1 name, ... }
//   NAME                         a reference to a `type` or `let`
// A struct member may carry an explicit declared index ("3 m_x: u8"); without
// one the members are numbered 0, 1, 2, ... Commas between members are optional.
// `header N` sets the header word of the blob.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error/int128.hpp"

namespace schema_dsl {

using error::Int128;

// A failure with its place in the description, e.g. "presence.bsn:12: expected ':'".
struct DslError {
  std::string message;
  friend bool operator==(const DslError&, const DslError&) = default;
};

template <class T>
using DslResult = std::expected<T, DslError>;

enum class ExprKind : std::uint8_t {
  Bool,
  FourCc,
  Void,
  Float32,
  Float64,
  Integer,
  String,
  ByteString,
  Blob,
  BitArray,
  Array,
  Optional,
  Alias,
  Struct,
  Choice,
  Enum,
  Reference,
};

struct Expr;

// One struct member, choice variant or enum entry.
struct Member {
  std::optional<Int128> index;  // explicit declared index; always set for choices and enums
  std::optional<std::string> name;
  std::shared_ptr<Expr> type;  // absent for enum entries
};

struct Expr {
  ExprKind kind = ExprKind::Void;
  // Ranged kinds: the range as written. `fixed` holds the length of the
  // bracket form (blob[n], array[n] of T, bitarray[n]).
  int bits = 0;
  Int128 min = 0;
  Int128 max = 0;
  std::optional<Int128> fixed;
  std::shared_ptr<Expr> target;  // Array element, Optional and Alias target
  std::vector<Member> members;   // Struct, Choice, Enum
  std::string reference;         // Reference
  std::string origin;            // "file:line" for messages
};

struct Declaration {
  bool named = true;  // `type` (true) or `let` (false)
  std::string name;
  std::shared_ptr<Expr> type;
  std::string origin;
};

struct Description {
  std::vector<Declaration> declarations;
  std::optional<std::uint32_t> header_word;
};

// Parses one description text; `origin` names it in messages (a file name).
DslResult<Description> parse(std::string_view text, std::string_view origin);

// Appends the declarations of `more` to `into` (a description spread over
// several files is one namespace).
DslResult<void> merge(Description& into, Description more);

}  // namespace schema_dsl
