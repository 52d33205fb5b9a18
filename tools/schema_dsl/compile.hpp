#pragma once

// Turns a parsed description into metadata blob records through
// `metadata_builder::BlobBuilder`. Named types (`type`) get the first type
// ids, in declaration order; unnamed inner types follow as they are first
// needed, and structurally equal unnamed types share one id.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "metadata_builder/metadata_builder.hpp"
#include "schema_dsl/description.hpp"

namespace schema_dsl {

struct CompiledSchema {
  metadata_builder::BlobBuilder builder;
  // Type id of every `type` and `let` of the description, by declared name.
  std::map<std::string, std::uint32_t, std::less<>> ids;

  // The id of a declared name; aborts on a name the description lacks (a
  // test's typo, not a runtime condition).
  std::uint32_t id(std::string_view name) const;
};

// Checks and compiles: unknown references, duplicate or case-colliding type
// names, ranges that do not hold their bounds, undeclared cycles through
// `let` names and members of the wrong shape are refused with a message.
DslResult<CompiledSchema> compile(const Description& description);

// parse + compile + build in one step, for tests with a small inline schema.
DslResult<std::vector<std::uint8_t>> build_blob(std::string_view text);

}  // namespace schema_dsl
