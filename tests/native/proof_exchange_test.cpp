// The proof request answer, the resume check and the record checks, over
// values built by hand.

#include <gtest/gtest.h>

#include "handshake_script.hpp"
#include "native/auth/proof_exchange.hpp"
#include "native/client/record_checks.hpp"
#include "peer_keys.hpp"

namespace {

using bsn::BsnField;
using bsn::BsnStruct;
using bsn::BsnValue;
using Bytes = std::vector<std::uint8_t>;

// Builds one auth module as a struct with m_id at index 0 and m_data at index 1. Both vectors come
// in by value and are moved on, so a caller that passes a named vector, such as the good bytes in
// the resume test, still has its own copy for the next check.
BsnValue module(Bytes id, Bytes data) {
  return BsnValue::structure(BsnStruct{
      0,
      {BsnField{0, "m_id", BsnValue::bytes(std::move(id))}, BsnField{1, "m_data", BsnValue::bytes(std::move(data))}}});
}

// The array keeps the order and the repeats of the vector, which is what the cases below vary. An
// empty vector gives a field that is present with an empty array, not a missing field.
BsnStruct request_of(std::vector<BsnValue> modules) {
  return BsnStruct{0, {BsnField{0, "m_request", BsnValue::array(std::move(modules))}}};
}

// These 16 bytes go into the thumbprint signature and are also passed to answer_proof_request.
// Both sides have to use the same value, so change it here and not at one of the uses.
const std::array<std::uint8_t, 16> kContext{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 127, 0, 0, 1};

// Takes no arguments, so its name can be passed to list() directly as a maker.
BsnValue thumbprint() { return module(peers::peer_thumbprint_module_id(), peers::sign_thumbprint(kContext)); }
// Makes 17 bytes of data: the phase in byte 0, then 16 filler bytes. Phase 0 is the one the tests
// expect to be accepted. The defaulted parameter is still part of the function's type, so list()
// needs a lambda around this one.
BsnValue session(std::uint8_t phase = 0) {
  Bytes data(17, 0x33);
  data[0] = phase;
  return module(peers::peer_session_module_id(), data);
}

// The modules are held as a callable, so a case's values are built when its test body runs and not
// when the table is set up. The message is the whole expected text, compared through a
// native_protocol error.
struct RequestCase {
  const char* name;
  std::function<std::vector<BsnValue>()> modules;
  const char* message;
  // Test listings show the case's name, not its bytes.
  friend void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }
};

class ProofRequestFailures : public ::testing::TestWithParam<RequestCase> {};

// The 64-byte argument, the context and the modulus are the same for each case, so a difference in
// the error can come from the module list alone.
TEST_P(ProofRequestFailures, EndWithTheirError) {
  auto answer = native::auth::answer_proof_request(request_of(GetParam().modules()), Bytes(64, 1), kContext,
                                                   peers::test_thumbprint_modulus());
  // Must be an ASSERT: error() on the next line has a meaning only when the call failed.
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), error::Error::native_protocol(GetParam().message));
}

// Calls the makers in the order given and collects their results. A maker listed twice runs twice,
// which is how the repeat cases get two equal modules.
std::vector<BsnValue> list(std::initializer_list<std::function<BsnValue()>> makers) {
  std::vector<BsnValue> out;
  for (const auto& make : makers) out.push_back(make());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProofRequestFailures,
    ::testing::Values(RequestCase{"Empty", [] { return list({}); }, "proof request is missing a required auth module"},
                      RequestCase{"OnlySession", [] { return list({[] { return session(); }}); },
                                  "proof request is missing a required auth module"},
                      RequestCase{"SessionTwice",
                                  [] {
                                    // The thumbprint is included so that a missing module cannot
                                    // explain the failure; the second session module is the one
                                    // thing wrong.
                                    return list({thumbprint, [] { return session(); }, [] { return session(); }});
                                  },
                                  "proof request repeats the session module"},
                      RequestCase{"ThumbprintTwice",
                                  [] {
                                    // There is no session module here, yet the expected error is
                                    // about the repeat and not about a missing module.
                                    return list({thumbprint, thumbprint});
                                  },
                                  "proof request repeats the thumbprint module"},
                      RequestCase{"SessionPhaseOne",
                                  [] {
                                    // Differs from an accepted request in data byte 0 alone, which
                                    // is 1 instead of 0.
                                    return list({thumbprint, [] { return session(1); }});
                                  },
                                  "unsupported native session-proof phase"},
                      RequestCase{"UnknownModule",
                                  [] { return list({[] { return module(Bytes(40, 1), Bytes(17)); }}); },
                                  "server requested an unknown auth module"},
                      RequestCase{"ShortId",
                                  [] {
                                    // The session id without its last byte: a prefix of a known id
                                    // must not count as a match. The data is 17 zero bytes, so its
                                    // length and phase are those of a session module and the id is
                                    // what fails.
                                    Bytes id = peers::peer_session_module_id();
                                    id.pop_back();
                                    return list({[id] { return module(id, Bytes(17)); }});
                                  },
                                  "server requested an unknown auth module"}),
    [](const auto& info) { return std::string(info.param.name); });

// The session module comes first here, while the failure cases put the thumbprint first. Two
// modules go in and one answer comes out. Its first byte is 0x01, between the 0x00 of the request
// and the 0x02 that the resume test expects from the server.
TEST(ProofRequest, AnswersTheSessionModuleInEitherOrder) {
  auto answer = native::auth::answer_proof_request(request_of(list({[] { return session(); }, thumbprint})),
                                                   Bytes(64, 1), kContext, peers::test_thumbprint_modulus());
  ASSERT_TRUE(answer) << answer.error().message();
  // Stops the test on a wrong count, since the lines below index element 0.
  ASSERT_EQ(answer->answers.size(), 1u);
  EXPECT_EQ(answer->answers[0].size(), 49u);
  EXPECT_EQ(answer->answers[0][0], 0x01);
}

// Wraps the outer result. In the test below, choice 0 is a success built by finals, and choice 1
// carries a refusal.
BsnStruct resume_of(BsnValue result) { return BsnStruct{0, {BsnField{0, "m_result", std::move(result)}}}; }

TEST(ResumeCheck, RefusalsAndShapes) {
  auto proof = native::crypto::build_session_proof(Bytes(64, 1), Bytes(16, 2));
  // The same proof is dereferenced in each check below, so the test cannot go on without it.
  ASSERT_TRUE(proof);

  // The two numbers must come out again as resume_rejected(-2, 30). The negative code also shows
  // that the sign is kept.
  auto detail = BsnValue::structure(
      BsnStruct{0, {BsnField{0, "m_error", BsnValue::integer(-2)}, BsnField{1, "m_wait", BsnValue::integer(30)}}});
  // A refusal is nested: outer choice 1 holds a struct whose own m_result is choice 1, and that
  // holds the error and the wait.
  auto refused = BsnValue::structure(BsnStruct{0, {BsnField{0, "m_result", BsnValue::choice(1, detail)}}});
  EXPECT_EQ(native::auth::validate_resume_server_proof(resume_of(BsnValue::choice(1, refused)), *proof).error(),
            error::Error::resume_rejected(-2, 30));
  // An optional around the failure struct is looked through.
  EXPECT_EQ(native::auth::validate_resume_server_proof(resume_of(BsnValue::choice(1, BsnValue::some(refused))), *proof)
                .error(),
            error::Error::resume_rejected(-2, 30));

  // Holds the same detail under inner choice 0, so the numbers are not read as a refusal. The
  // general message then names the outer choice, 1, and not the inner 0.
  auto other = BsnValue::structure(BsnStruct{0, {BsnField{0, "m_result", BsnValue::choice(0, detail)}}});
  EXPECT_EQ(native::auth::validate_resume_server_proof(resume_of(BsnValue::choice(1, other)), *proof).error(),
            error::Error::native_protocol("native Battle.net resume was rejected (choice=1)"));
  EXPECT_EQ(native::auth::validate_resume_server_proof(resume_of(BsnValue::choice(3, BsnValue())), *proof).error(),
            error::Error::native_protocol("native Battle.net resume was rejected (choice=3)"));

  // Builds a success: choice 0, then ResponseSuccessCommon, then the m_finalRequest array with the
  // given modules.
  auto finals = [](std::vector<BsnValue> modules) {
    auto common =
        BsnValue::structure(BsnStruct{0, {BsnField{0, "m_finalRequest", BsnValue::array(std::move(modules))}}});
    return BsnValue::choice(0, BsnValue::structure(BsnStruct{0, {BsnField{0, "ResponseSuccessCommon", common}}}));
  };
  // A success choice is not enough by itself; with no final module there is no server proof to
  // compare.
  EXPECT_EQ(native::auth::validate_resume_server_proof(resume_of(finals({})), *proof).error(),
            error::Error::native_protocol("resume response has an unexpected final auth-module set"));
  // The accepted data is the phase byte 0x02 followed by the server proof that the client worked
  // out beforehand.
  Bytes good{0x02};
  const auto expected = proof->expected_server_proof.bytes();
  good.insert(good.end(), expected.begin(), expected.end());
  // The data starts with 0x02 as the accepted data does, so the phase is right and the module id
  // is what gets refused.
  EXPECT_EQ(
      native::auth::validate_resume_server_proof(
          resume_of(finals(list({[] { return module(peers::peer_thumbprint_module_id(), Bytes(33, 2)); }}))), *proof)
          .error(),
      error::Error::native_protocol("resume response used an unknown final auth module"));
  // A copy, because the last check needs the good bytes unchanged.
  Bytes wrong_phase = good;
  wrong_phase[0] = 0x03;
  EXPECT_EQ(native::auth::validate_resume_server_proof(
                resume_of(finals(list({[&] { return module(peers::peer_session_module_id(), wrong_phase); }}))), *proof)
                .error(),
            error::Error::native_protocol("resume response has an invalid session-proof phase"));
  // Capturing by reference works because list() runs its makers before it returns.
  EXPECT_TRUE(native::auth::validate_resume_server_proof(
      resume_of(finals(list({[&] { return module(peers::peer_session_module_id(), good); }}))), *proof));
}

// Takes the slot before the command, while RecordRoute is filled with the command before the slot.
// Both are bytes, so a swap would compile without complaint. The leading 11 is the same for all
// records made here.
native::client::ReceivedRecord record(std::uint8_t slot, std::uint8_t command, BsnValue value) {
  native::client::ReceivedRecord r{native::model::Reflected{std::move(value)}, {}, 0, 0, 0};
  r.route = native::stream::RecordRoute{11, command, slot};
  return r;
}

TEST(RecordChecks, RejectionRouteAndBoolRules) {
  auto boom = record(1, 1, BsnValue::structure(BsnStruct{0, {BsnField{0, "m_error", BsnValue::integer(5)}}}));
  auto rejected = native::client::raise_if_boom(boom);
  ASSERT_FALSE(rejected);
  EXPECT_EQ(rejected.error(), error::Error::native_rejected(5));
  EXPECT_EQ(rejected.error().message(), "native server rejected the connection: error=5");
  // On the same route, a value that is not a struct gives a protocol error and not a rejection
  // with code 5.
  EXPECT_EQ(native::client::raise_if_boom(record(1, 1, BsnValue::integer(5))).error(),
            error::Error::native_protocol("Connection/Boom is not a struct"));
  // The empty value is no struct either, so this passes because the route is looked at before the
  // value.
  EXPECT_TRUE(native::client::raise_if_boom(record(0, 18, BsnValue())));

  auto configuration =
      record(0, 18, BsnValue::structure(BsnStruct{0, {BsnField{0, "m_useS3Depot", BsnValue::integer(1)}}}));
  // Slot 0 matches and command 2 does not. The message reports the route that arrived, not the one
  // expected.
  EXPECT_EQ(native::client::expect_route(configuration, 0, 2).error(),
            error::Error::native_protocol("unexpected native record route slot=Some(0) command=18"));
  auto configuration_struct = native::client::record_struct(configuration, "configuration response");
  ASSERT_TRUE(configuration_struct);
  // Integer 1 is not converted to true.
  EXPECT_EQ(native::client::required_bool(**configuration_struct, "m_useS3Depot").error(),
            error::Error::native_protocol("native struct field m_useS3Depot is not a bool"));
  // An optional around the bool is refused, unlike the optional around the failure struct in the
  // resume check.
  auto wrapped = BsnStruct{0, {BsnField{0, "m_useS3Depot", BsnValue::some(BsnValue::boolean(true))}}};
  EXPECT_FALSE(native::client::required_bool(wrapped, "m_useS3Depot"));

  // A missing slot is not the same as slot 0: the command matches, but the route is still refused
  // and printed as None.
  auto no_slot = record(0, 18, BsnValue());
  no_slot.route.slot.reset();
  EXPECT_EQ(native::client::expect_route(no_slot, 0, 18).error(),
            error::Error::native_protocol("unexpected native record route slot=None command=18"));
}

}  // namespace
