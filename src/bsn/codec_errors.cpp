/*
 * Builds the Bsn errors for missing schema parts and excess nesting; the printed limit is
 * kMaxNesting, the constant the decoder's depth check uses, so message and check agree.
 */
#include "bsn/codec_errors.hpp"

#include <fmt/format.h>

#include "bsn/codec.hpp"

namespace bsn {

error::Error no_numeric_range(metadata::TypeKind kind) {
  return error::Error::bsn(fmt::format("{} schema has no numeric range", metadata::type_kind_name(kind)));
}

error::Error no_element_type(metadata::TypeKind kind) {
  return error::Error::bsn(fmt::format("{} schema has no element type", metadata::type_kind_name(kind)));
}

error::Error too_deep() {
  return error::Error::bsn(fmt::format("BSN value nesting exceeds the limit of {} levels", kMaxNesting));
}

}  // namespace bsn
