#pragma once

#include <cstdint>

namespace bgs::client {

// Service hashes (`Header.service_hash`) and method numbers of the client.
inline constexpr std::uint32_t kConnectionService = 0x65446991;
inline constexpr std::uint32_t kConnectMethod = 1;
inline constexpr std::uint32_t kEchoMethod = 3;

inline constexpr std::uint32_t kAuthenticationService = 0x0DECFC01;
inline constexpr std::uint32_t kLogonMethod = 1;
inline constexpr std::uint32_t kVerifyWebCredentialsMethod = 7;
inline constexpr std::uint32_t kGenerateWebCredentialsMethod = 8;

inline constexpr std::uint32_t kGameUtilitiesService = 0x3FC1274D;
inline constexpr std::uint32_t kProcessClientRequestMethod = 1;

// Callbacks of the server during the logon; the client never answers them.
inline constexpr std::uint32_t kChallengeCallbacks = 0xBBDA171F;
inline constexpr std::uint32_t kExternalChallengeCallback = 3;
inline constexpr std::uint32_t kChallengeResultCallback = 4;

inline constexpr std::uint32_t kLogonCallbacks = 0x71240E35;
inline constexpr std::uint32_t kLogonCompleteCallback = 5;
inline constexpr std::uint32_t kLogonUpdateCallback = 10;
inline constexpr std::uint32_t kGameAccountSelectedCallback = 14;

// `Header.service_id` of every response; requests carry 0.
inline constexpr std::uint32_t kResponseServiceId = 254;

}  // namespace bgs::client
