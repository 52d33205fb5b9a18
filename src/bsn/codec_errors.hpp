#pragma once

// The schema faults that decoding and encoding alike run into, worded the
// same both ways. Pure; any thread.

#include "error/error.hpp"
#include "metadata/type_kind.hpp"

namespace bsn {

// Example: TypeKind::Integer gives Bsn "Integer schema has no numeric range".
error::Error no_numeric_range(metadata::TypeKind kind);

// Example: TypeKind::Array gives Bsn "Array schema has no element type".
error::Error no_element_type(metadata::TypeKind kind);

// Example: Bsn "BSN value nesting exceeds the limit of 256 levels" (kMaxNesting).
error::Error too_deep();

}  // namespace bsn
