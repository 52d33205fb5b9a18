/*
 * Fills in the logon request with fixed client values and, when given, the stored web credentials.
 */
#include "bgs/model/logon_request.hpp"

namespace bgs::model {

protocol::authentication::v1::LogonRequest default_logon_request(
    std::optional<std::span<const std::uint8_t>> cached_web_credentials) {
  protocol::authentication::v1::LogonRequest request;
  request.program = "S2";
  request.platform = "Mc64";
  request.locale = "enUS";
  request.version = std::string(kClientVersion);
  // Set explicitly because the encoder writes the field whenever it is present; left unset, it
  // would not be sent at all.
  request.application_version = 0;
  request.flag_10 = true;
  if (cached_web_credentials) {
    request.cached_web_credentials.emplace(cached_web_credentials->begin(), cached_web_credentials->end());
  }
  return request;
}

}  // namespace bgs::model
