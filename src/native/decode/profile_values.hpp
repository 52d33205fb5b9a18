#pragma once

// The profile service's answers read out of their decoded schema values by
// member name, and the identities inside them: a profile address and a toon
// handle (the friend-list decoder reads profile addresses the same way).
// Pure functions of the values; failures are Error::NativeProtocol.

#include <optional>

#include "bsn/value.hpp"
#include "error/error.hpp"
#include "native/model/identity.hpp"
#include "native/model/profile_records.hpp"

namespace native::decode {

// Optionals unwrapped ("friend profile address is absent" for an empty
// one); a struct with "m_label" (u32, a code taken as its 32 bits) and
// "m_id" (u64). Absent when both are zero.
// Example: {m_label: 0, m_id: 5} gives ProfileAddress{0, 5}.
error::Result<std::optional<model::ProfileAddress>> profile_address_from_value(const bsn::BsnValue& value);

// Optionals followed inward (an empty one gives no handle); a struct with
// "m_region" (u8), "m_programId" and "m_realm" (u32) and "m_id" (u64).
error::Result<std::optional<model::ToonHandle>> read_toon_handle(const bsn::BsnValue& value);

// A profile read answer: the result (a choice: Start, Block, Failure,
// Cache) and the request id that followed it; the id is tested first.
error::Result<model::ProfileReadResponse> profile_read_from_values(const bsn::BsnValue& result,
                                                                   const bsn::BsnValue& request_id);
// A profile address query answer: the request id and a success (address)
// or failure (error) result.
error::Result<model::ProfileAddressQueryResponse> address_query_from_value(const bsn::BsnValue& answer);
// A toon-name resolution answer: the full name asked about, the result code
// and the handle when there is one.
error::Result<model::ToonNameResolved> toon_name_from_value(const bsn::BsnValue& answer);

}  // namespace native::decode
