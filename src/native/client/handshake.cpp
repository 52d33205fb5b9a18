/*
 * Drives the opening exchange in a fixed order over one connection, sending a record and then
 * checking the route of each reply before reading it. The proof made while answering the server is
 * carried through to the end: it verifies the resume response, then keys the encryption, and
 * finally supplies the retained session key.
 */
#include "error/try.hpp"
#include "native/stream/routes.hpp"
#include "native/client/handshake.hpp"

#include "native/auth/proof_exchange.hpp"
#include "native/client/record_checks.hpp"
#include "native/crypto/thumbprint.hpp"

namespace native::client {

namespace {

namespace routes = stream::routes;

// The next record that is not the server's rejection.
error::Result<ReceivedRecord> next_checked(NativeConnection& connection) {
  auto record = TRY(connection.next_record());
  TRY(raise_if_boom(record));
  return record;
}

}  // namespace

error::Result<void> run_handshake(NativeConnection& connection, const bgs::model::Zo2Bootstrap& bootstrap,
                                  std::uint8_t game_account_region, std::string_view peer_address,
                                  const bgs::DeploymentSettings& settings) {
  const auto& protocol = connection.protocol();
  auto resume = TRY(protocol.resume_request(bootstrap, game_account_region));
  TRY(connection.send_record(resume));

  auto configuration = TRY(next_checked(connection));
  TRY(expect_route(configuration, routes::kConfiguration.slot, routes::kConfiguration.command));
  auto configuration_struct = TRY(record_struct(configuration, "configuration response"));
  // The value is discarded; the call only makes a bad or absent field end the handshake.
  TRY(required_bool(*configuration_struct, "m_useS3Depot"));

  auto request = TRY(next_checked(connection));
  TRY(expect_route(request, routes::kProof.slot, routes::kProof.command));
  auto request_struct = TRY(record_struct(request, "proof request"));

  auto context = TRY(crypto::thumbprint_context_for_peer(peer_address));
  // Fails unless the thumbprint verifies, so the proof response below is sent only to a server
  // that passed.
  auto answer = TRY(auth::answer_proof_request(*request_struct, bootstrap.session_key.expose(), context,
                                               settings.thumbprint_modulus));
  auto proof_response = TRY(protocol.proof_response(answer.answers));
  TRY(connection.send_record(proof_response));

  // Held as a Result so the loop can reassign it; an error ends the loop and is returned by the
  // TRY after it.
  error::Result<ReceivedRecord> response = next_checked(connection);
  while (response && response->route.slot == routes::kRegulatorUpdate.slot &&
         response->route.command == routes::kRegulatorUpdate.command) {
    response = next_checked(connection);
  }
  const auto resume_response = TRY(std::move(response));
  TRY(expect_route(resume_response, routes::kResume.slot, routes::kResume.command));
  auto response_struct = TRY(record_struct(resume_response, "resume response"));
  TRY(auth::validate_resume_server_proof(*response_struct, answer.proof));

  auto enable = TRY(protocol.enable_encryption());
  // Must come before enable_protection, after which send_record would encrypt it.
  TRY(connection.send_record(enable));
  // Also decrypts bytes already buffered behind the resume response, so no record may be read
  // between that response and this call.
  TRY(connection.enable_protection(answer.proof, settings));

  const auto key = answer.proof.session_key.bytes();
  auto secret = TRY(bgs::model::SecretBytes::make(bgs::model::SecretBuffer(key.begin(), key.end())));
  // Done last, since a kept secret is what makes the connection report itself as established.
  connection.keep_session_secret(std::move(secret));
  return {};
}

}  // namespace native::client
