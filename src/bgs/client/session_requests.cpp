// The two requests after the logon: reusable web credentials and the
// GameUtilities bootstrap of the chat server connection.

#include "bgs/client/bgs_client.hpp"
#include "bgs/client/services.hpp"
#include "bgs/model/front_request.hpp"
#include "bgs/protocol/authentication.hpp"
#include "bgs/protocol/codec.hpp"
#include "error/try.hpp"

namespace bgs::client {

using error::Error;
using error::fail;
using error::Result;
namespace v1 = protocol::authentication::v1;

Result<model::SecretBytes> BgsClient::generate_web_credentials() {
  TRY(require_established("GenerateWebCredentials"));
  auto token = TRY(next_request_token());
  TRY(send_request(kAuthenticationService, kGenerateWebCredentialsMethod, token,
                   protocol::encode(v1::GenerateWebCredentialsRequest{})));
  auto frame = TRY(call(token, "AuthenticationService.GenerateWebCredentials"));
  auto response = TRY(protocol::decode<v1::GenerateWebCredentialsResponse>(frame.body));
  if (!response.web_credentials) {
    return fail(Error::bgs("GenerateWebCredentials returned no credential"));
  }
  return model::SecretBytes::make(std::move(*response.web_credentials));
}

Result<model::Zo2Bootstrap> BgsClient::process_client_request(const model::LogonSession& logon) {
  TRY(require_established("ProcessClientRequest"));
  // Built before a token is taken; it holds a copy of the session key in a
  // wiping buffer, as does its encoding.
  auto request = TRY(model::build_front_request(logon));
  auto token = TRY(next_request_token());
  TRY(send_request(kGameUtilitiesService, kProcessClientRequestMethod, token, protocol::encode(request)));
  auto frame = TRY(call(token, "GameUtilities.ProcessClientRequest"));
  return model::Zo2Bootstrap::decode(frame.body);
}

}  // namespace bgs::client
