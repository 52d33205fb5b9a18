#pragma once

// The fixed texts with which the incoming-record decoders report a required
// member that a record lacks, or a value that does not fit its field. All are
// Error::NativeProtocol; `field_error` builds one.

#include <string_view>

#include "error/error.hpp"

namespace native::decode {

inline error::Error field_error(std::string_view text) { return error::Error::native_protocol(std::string(text)); }

namespace field_text {

// Chat records.
inline constexpr std::string_view kChatChannelIndexOutsideU8 = "chat channel index is outside u8";
inline constexpr std::string_view kTalkerStatusWrapperEmpty = "talker status wrapper is empty";

// The profile read answer.
inline constexpr std::string_view kProfileReadPacketCountOutsideU32 = "profile read packet count is outside u32";
inline constexpr std::string_view kProfileReadStartOmitsRecordType = "profile read start omits record type";
inline constexpr std::string_view kProfileReadFailureOutsideU16 = "profile read failure is outside u16";
inline constexpr std::string_view kProfileReadStartOmitsPacketCount = "profile read start omits packet count";

// The toon selected record.
inline constexpr std::string_view kSelectedToonHandleFieldOutsideU64 = "selected toon handle field is outside u64";
inline constexpr std::string_view kSelectedToonRegionOutsideU8 = "selected toon region is outside u8";
inline constexpr std::string_view kSelectedToonRealmOutsideU32 = "selected toon realm is outside u32";
inline constexpr std::string_view kSelectedToonProgramIdOutsideU32 = "selected toon program id is outside u32";

// The toon list record.
inline constexpr std::string_view kToonRealmOutsideU32 = "toon realm is outside u32";

// The member clan tag answer.
inline constexpr std::string_view kMemberClanTagOmitsResult = "member-clan-tag response omits its result";
inline constexpr std::string_view kMemberClanTagResultOutsideU16 = "member-clan-tag result is outside u16";

// The toon-name resolution answer.
inline constexpr std::string_view kToonNameResultOutsideU16 = "toon-name result is outside u16";
inline constexpr std::string_view kToonNameOmitsHandleField = "toon-name response omits its handle field";
inline constexpr std::string_view kToonFullNameOmitsProgram = "toon full name omits its program";
inline constexpr std::string_view kToonFullNameOmitsRealm = "toon full name omits its realm";
inline constexpr std::string_view kToonFullNameOmitsName = "toon full name omits its name";

// The profile address query answer.
inline constexpr std::string_view kAddressQueryResultAbsent = "profile address query result is absent";
inline constexpr std::string_view kAddressQuerySuccessAbsent = "profile address query success result is absent";
inline constexpr std::string_view kAddressQueryOmitsAddress = "profile address query omitted its address";
inline constexpr std::string_view kAddressQueryFailureAbsent = "profile address query failure result is absent";
inline constexpr std::string_view kAddressQueryOmitsError = "profile address query omitted its error";

// Toon handles read out of records.
inline constexpr std::string_view kToonHandleOmitsProgram = "toon handle omits its program";
inline constexpr std::string_view kToonHandleOmitsRealm = "toon handle omits its realm";
inline constexpr std::string_view kToonHandleOmitsId = "toon handle omits its id";

}  // namespace field_text

}  // namespace native::decode
