/*
 * Builds the front request from a finished logon, refusing a logon without game accounts before
 * anything is assembled.
 */
#include "bgs/model/front_request.hpp"

#include <string>

namespace bgs::model {

namespace {

protocol::Attribute string_attribute(std::string name, std::string value) {
  protocol::Attribute a;
  a.name = std::move(name);
  a.value.string_value = std::move(value);
  return a;
}

}  // namespace

error::Result<protocol::ClientRequest> build_front_request(const LogonSession& logon) {
  // This check must stay ahead of the front() call below, which is undefined behaviour on an empty
  // vector.
  if (logon.game_account_id.empty()) {
    return error::fail(error::Error::bgs("LogonResult has no selected ZO2 game account"));
  }
  protocol::ClientRequest request;
  request.attribute.push_back(string_attribute("LogonTokenRequest", "0.0.1"));
  request.attribute.push_back(string_attribute("environment", "US"));
  protocol::Attribute key;
  key.name = "session_key";
  const auto bytes = logon.session_key.expose();
  // The logon is const and keeps its own key, so the bytes are copied through the view.
  key.value.blob_value.emplace(bytes.begin(), bytes.end());
  request.attribute.push_back(std::move(key));
  request.attribute.push_back(string_attribute("locale", "enUS"));
  request.game_account_id = logon.game_account_id.front();
  return request;
}

}  // namespace bgs::model
