#include "native/client/handshake.hpp"

#include "native/auth/proof_exchange.hpp"
#include "native/client/record_checks.hpp"
#include "native/crypto/thumbprint.hpp"

namespace native::client {

namespace {

constexpr std::uint8_t kAuthSlot = 0;
constexpr std::uint8_t kConnectionSlot = 1;
constexpr std::uint8_t kRegulatorUpdate = 11;

// The next record that is not the server's rejection.
error::Result<ReceivedRecord> next_checked(NativeConnection& connection) {
  auto record = connection.next_record();
  if (!record) return record;
  if (auto boom = raise_if_boom(*record); !boom) return error::fail(boom.error());
  return record;
}

}  // namespace

error::Result<void> run_handshake(NativeConnection& connection,
                                  const bgs::model::Zo2Bootstrap& bootstrap,
                                  std::uint8_t game_account_region, std::string_view peer_address,
                                  const bgs::DeploymentSettings& settings) {
  const auto& protocol = connection.protocol();
  auto resume = protocol.resume_request(bootstrap, game_account_region);
  if (!resume) return error::fail(resume.error());
  if (auto sent = connection.send_record(*resume); !sent) return sent;

  auto configuration = next_checked(connection);
  if (!configuration) return error::fail(configuration.error());
  if (auto r = expect_route(*configuration, kAuthSlot, 18); !r) return r;
  auto configuration_struct = record_struct(*configuration, "configuration response");
  if (!configuration_struct) return error::fail(configuration_struct.error());
  if (auto flag = required_bool(**configuration_struct, "m_useS3Depot"); !flag) {
    return error::fail(flag.error());
  }

  auto request = next_checked(connection);
  if (!request) return error::fail(request.error());
  if (auto r = expect_route(*request, kAuthSlot, 2); !r) return r;
  auto request_struct = record_struct(*request, "proof request");
  if (!request_struct) return error::fail(request_struct.error());

  auto context = crypto::thumbprint_context_for_peer(peer_address);
  if (!context) return error::fail(context.error());
  auto answer = auth::answer_proof_request(**request_struct, bootstrap.session_key.expose(),
                                           *context, settings.thumbprint_modulus);
  if (!answer) return error::fail(answer.error());
  auto proof_response = protocol.proof_response(answer->answers);
  if (!proof_response) return error::fail(proof_response.error());
  if (auto sent = connection.send_record(*proof_response); !sent) return sent;

  error::Result<ReceivedRecord> response = next_checked(connection);
  while (response && response->route.slot == kConnectionSlot &&
         response->route.command == kRegulatorUpdate) {
    response = next_checked(connection);
  }
  if (!response) return error::fail(response.error());
  if (auto r = expect_route(*response, kAuthSlot, 1); !r) return r;
  auto response_struct = record_struct(*response, "resume response");
  if (!response_struct) return error::fail(response_struct.error());
  if (auto r = auth::validate_resume_server_proof(**response_struct, answer->proof); !r) return r;

  auto enable = protocol.enable_encryption();
  if (!enable) return error::fail(enable.error());
  if (auto sent = connection.send_record(*enable); !sent) return sent;
  if (auto r = connection.enable_protection(answer->proof, settings); !r) return r;

  const auto key = answer->proof.session_key.bytes();
  auto secret = bgs::model::SecretBytes::make(bgs::model::SecretBuffer(key.begin(), key.end()));
  if (!secret) return error::fail(secret.error());
  connection.keep_session_secret(std::move(*secret));
  return {};
}

}  // namespace native::client
