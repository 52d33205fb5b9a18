// The two requests after the logon: reusable web credentials and the
// GameUtilities bootstrap of the chat server connection.

#include "bgs/client/bgs_client.hpp"
#include "bgs/client/services.hpp"
#include "bgs/model/front_request.hpp"
#include "bgs/protocol/authentication.hpp"
#include "bgs/protocol/codec.hpp"

namespace bgs::client {

using error::Error;
using error::fail;
using error::Result;
namespace v1 = protocol::authentication::v1;

Result<model::SecretBytes> BgsClient::generate_web_credentials() {
  if (auto ok = require_established("GenerateWebCredentials"); !ok) return fail(ok.error());
  auto token = next_request_token();
  if (!token) return fail(token.error());
  if (auto sent = send_request(kAuthenticationService, kGenerateWebCredentialsMethod, *token,
                               protocol::encode(v1::GenerateWebCredentialsRequest{}));
      !sent) {
    return fail(sent.error());
  }
  auto frame = call(*token, "AuthenticationService.GenerateWebCredentials");
  if (!frame) return fail(frame.error());
  auto response = protocol::decode<v1::GenerateWebCredentialsResponse>(frame->body);
  if (!response) return fail(response.error());
  if (!response->web_credentials) {
    return fail(Error::bgs("GenerateWebCredentials returned no credential"));
  }
  return model::SecretBytes::make(std::move(*response->web_credentials));
}

Result<model::Zo2Bootstrap> BgsClient::process_client_request(const model::LogonSession& logon) {
  if (auto ok = require_established("ProcessClientRequest"); !ok) return fail(ok.error());
  // Built before a token is taken; it holds a copy of the session key in a
  // wiping buffer, as does its encoding.
  auto request = model::build_front_request(logon);
  if (!request) return fail(request.error());
  auto token = next_request_token();
  if (!token) return fail(token.error());
  if (auto sent = send_request(kGameUtilitiesService, kProcessClientRequestMethod, *token,
                               protocol::encode(*request));
      !sent) {
    return fail(sent.error());
  }
  auto frame = call(*token, "GameUtilities.ProcessClientRequest");
  if (!frame) return fail(frame.error());
  return model::Zo2Bootstrap::decode(frame->body);
}

}  // namespace bgs::client
