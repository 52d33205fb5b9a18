/*
 * Builds the tables of rows that the service plays back, one table per phase, and damages them on
 * request. A good scenario is made first: the account gets its random keys, then the protobuf
 * bodies are serialised from it into rows. The fault and editing functions then rewrite rows of a
 * finished scenario. Bodies are snapshots, so changing the account afterwards leaves rows already
 * built as they were, and a test that needs both must rebuild the body with the exported body
 * functions.
 */
#include "scenario.hpp"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "authentication.pb.h"
#include "connection.pb.h"
#include "game_utilities.pb.h"

namespace peers::game_service {

namespace {

// A misuse of the tables is a fault of the test itself.
[[noreturn]] void fatal(const char* what) {
  std::fprintf(stderr, "fake Game Service: %s\n", what);
  std::abort();
}

std::string random_bytes(std::size_t n) {
  std::string out(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(n)) != 1) {
    fatal("no random bytes");
  }
  return out;
}

void set_id(pb::EntityId* id, const std::array<std::uint64_t, 2>& value) {
  id->set_high(value[0]);
  id->set_low(value[1]);
}

Row response(std::string body = {}) {
  Row r;
  r.kind = RowKind::Response;
  r.body = std::move(body);
  return r;
}

Row callback(std::uint32_t service_hash, std::uint32_t method, std::string body = {}) {
  Row r;
  r.kind = RowKind::Callback;
  r.service_hash = service_hash;
  r.method = method;
  r.body = std::move(body);
  return r;
}

Row with_kind(RowKind kind, std::string body = {}) {
  Row r;
  r.kind = kind;
  r.body = std::move(body);
  return r;
}

std::string challenge_result_body(bool passed) {
  pb::ChallengeExternalResult r;
  r.set_request_token("challenge-1");
  r.set_passed(passed);
  return r.SerializeAsString();
}

std::string logon_update_body(std::uint32_t code) {
  pb::LogonUpdateRequest r;
  r.set_error_code(code);
  return r.SerializeAsString();
}

// Returns a reference into `s`, so edits made through it land in the scenario itself. The call to
// `fatal` after the switch catches a value outside the enumerators and, as it never returns,
// stands in for a return value.
Table& table_of(Scenario& s, Phase phase) {
  switch (phase) {
    case Phase::Connect: return s.connect;
    case Phase::StoredLogon: return s.stored_logon;
    case Phase::ChallengeLogon: return s.challenge_logon;
    case Phase::Ticket: return s.ticket_answer;
    case Phase::WebCredentials: return s.web_credentials;
    case Phase::Bootstrap: return s.bootstrap;
  }
  fatal("unknown phase");
}

// Finds the first response row and aborts when there is none. Faults that replace the response
// therefore cannot be followed by another response fault in the same phase: after TextFrame the
// table holds no response to find. The iterator dies with the next insertion or assignment to the
// table, so callers look it up afresh.
Table::iterator response_row(Table& table) {
  auto it = std::find_if(table.begin(), table.end(), [](const Row& r) { return r.kind == RowKind::Response; });
  if (it == table.end()) fatal("the table has no response row");
  return it;
}

// The returned value belongs to `r` and is valid only while `r` lives. Names are not checked for
// repeats, which DuplicateAttribute relies on.
pb::Variant* add_attribute(pb::ClientResponse& r, const char* name) {
  auto* a = r.add_attribute();
  a->set_name(name);
  return a->mutable_value();
}

}  // namespace

std::string logon_result_body(const Account& account) {
  pb::LogonResult r;
  r.set_error_code(0);
  set_id(r.mutable_account_id(), account.account_id);
  set_id(r.add_game_account_id(), account.first_game_account);
  set_id(r.add_game_account_id(), account.second_game_account);
  r.set_email(account.account_mail);
  r.add_available_region(1);
  r.add_available_region(2);
  r.add_available_region(3);
  r.set_connected_region(2);
  r.set_battle_tag("Tester#1234");
  r.set_geoip_country("US");
  r.set_session_key(account.session_key);
  r.set_restricted_mode(false);
  r.set_client_id("client-1");
  return r.SerializeAsString();
}

// The request token is the same text that `challenge_result_body` sends, so the later result
// refers to this challenge. Change both together.
std::string challenge_body(const std::string& address) {
  pb::ChallengeExternalRequest r;
  r.set_request_token("challenge-1");
  r.set_payload_type("web_auth_url");
  r.set_payload(address);
  return r.SerializeAsString();
}

std::string bootstrap_body(const Account& account) {
  pb::ClientResponse r;
  // Recognised names in another order than the client takes them out, with
  // an unknown one carrying several values in between.
  add_attribute(r, "logon_response")->set_blob_value(account.logon_response);
  add_attribute(r, "account_region")->set_uint_value(account.account_region);
  auto* other = add_attribute(r, "queue_hint");
  other->set_string_value("none");
  other->set_uint_value(7);
  add_attribute(r, "address")->set_string_value(account.address);
  add_attribute(r, "session_key")->set_blob_value(account.bootstrap_key);
  add_attribute(r, "game_account_name")->set_string_value(account.game_account_name);
  add_attribute(r, "account_mail")->set_string_value(account.account_mail);
  return r.SerializeAsString();
}

std::string web_credentials_body(const std::string& credentials) {
  pb::GenerateWebCredentialsResponse r;
  r.set_web_credentials(credentials);
  return r.SerializeAsString();
}

Scenario standard_scenario(const bgs::DeploymentSettings& settings) {
  Scenario s;
  s.subprotocol_token = settings.subprotocol_token;
  s.account_host = settings.account_host;
  // The keys must be set before any body below is serialised, since the logon result and the
  // bootstrap copy them. They are drawn anew on each call, so two scenarios never share expected
  // keys by design of the tables.
  s.account.session_key = random_bytes(64);
  s.account.bootstrap_key = random_bytes(64);

  pb::ConnectResponse connect;
  connect.mutable_server_id()->set_label(3);
  connect.mutable_server_id()->set_epoch(1700000000);
  connect.set_server_time(1700000000123);
  connect.set_use_bindless_rpc(true);
  Row connected = response(connect.SerializeAsString());
  // Assigning 0 is not the same as leaving the optional empty: it makes the row carry an explicit
  // delta. The other standard rows leave it unset.
  connected.size_delta = 0;  // a `size` that matches is accepted
  s.connect = {connected};

  // The response is the last frame: the client stops reading at completion.
  s.stored_logon = {callback(kLogonCallbacks, 5, logon_result_body(s.account)), response()};

  pb::EchoRequest echo;
  echo.set_time(0x1122334455667788);
  echo.set_payload("echo payload");
  s.challenge_logon = {
      response(),
      with_kind(RowKind::Echo, echo.SerializeAsString()),
      with_kind(RowKind::Ping, "are you there"),
      callback(kChallengeCallbacks, 3,
               challenge_body("https://eu." + s.account_host + "/login?app=valtrice&ref=%2Fdone")),
  };

  // Names the second game account, while the logon result lists the first one ahead of it, so a
  // client that simply takes the first entry can be told apart from one that heeds the selection.
  pb::GameAccountSelectedRequest selected;
  selected.set_result(0);
  set_id(selected.mutable_game_account_id(), s.account.second_game_account);
  s.ticket_answer = {
      callback(kChallengeCallbacks, 4, challenge_result_body(true)),
      callback(kLogonCallbacks, 10, logon_update_body(0)),
      callback(kLogonCallbacks, 14, selected.SerializeAsString()),
      callback(kLogonCallbacks, 12, "not decoded"),
      callback(kLogonCallbacks, 5, logon_result_body(s.account)),
      response(),
  };

  // The body stays empty here because credentials are issued when the request is answered, not
  // when the table is built.
  Row credentials = response();
  credentials.fresh_web_credentials = true;
  s.web_credentials = {credentials};

  s.bootstrap = {response(bootstrap_body(s.account))};
  return s;
}

// Rewrites every challenge-service callback in the challenge logon table, whatever its method. The
// ticket table is left alone, so a challenge added there by SecondChallenge keeps its own address.
void point_challenge_at(Scenario& scenario, const std::string& address) {
  for (Row& row : scenario.challenge_logon) {
    if (row.kind == RowKind::Callback && row.service_hash == kChallengeCallbacks) row.body = challenge_body(address);
  }
}

void slow_sign_in(Scenario& scenario, std::chrono::milliseconds pause) {
  // Only the first row gets the pause, which is enough to hold back the whole table because rows
  // go out in order. That row is a callback for a stored logon and the response for a challenge
  // logon. An empty table is skipped, as `front` needs an element. An earlier pause on the row is
  // replaced, not added to.
  for (Table* table : {&scenario.stored_logon, &scenario.challenge_logon}) {
    if (!table->empty()) table->front().pause = pause;
  }
}

// Works on its own copy and returns it, so faults can be stacked by passing the result in again.
// The phase is not checked against the fault.
Scenario with_fault(Scenario s, Phase phase, Fault fault) {
  Table& table = table_of(s, phase);
  switch (fault) {
    case Fault::StatusWithNestedError: {
      auto row = response_row(table);
      row->status = phase == Phase::Bootstrap ? 34200 : 3;
      row->nested_error = true;
      break;
    }
    case Fault::WrongToken: response_row(table)->token_offset = 1; break;
    case Fault::CallbackDuringCall:
      // Inserts directly ahead of the response, behind callbacks already there: in the standard
      // ticket table the new row takes index 5 and the response moves to 6.
      table.insert(response_row(table), callback(kLogonCallbacks, 10, logon_update_body(0)));
      break;
    // Assigning a whole row also resets its other fields. A pause set by `slow_sign_in` on the
    // challenge logon's response is lost here, so apply the slow sign-in after this fault. Rows
    // behind the response stay in the table.
    case Fault::TextFrame: *response_row(table) = with_kind(RowKind::Text, "not a frame"); break;
    case Fault::CloseFrame: *response_row(table) = with_kind(RowKind::Close); break;
    // The explicit length of 4 is needed because the bytes begin with a zero; built from the
    // literal alone, the string would be empty.
    case Fault::ShortHeader: *response_row(table) = with_kind(RowKind::Raw, std::string("\x00\x05\x08\x00", 4)); break;
    // A body of 100 bytes is announced as 101; the body itself is untouched.
    case Fault::SizeMismatch: response_row(table)->size_delta = 1; break;
    case Fault::SecondChallenge:
      table.insert(table.begin(),
                   callback(kChallengeCallbacks, 3, challenge_body("https://eu." + s.account_host + "/again")));
      break;
    case Fault::FailedChallenge:
      // Flips each matching result and leaves the rest of the table in place, including the logon
      // result after it. With no matching row the scenario comes back unchanged, without an abort.
      for (auto& row : table) {
        if (row.kind == RowKind::Callback && row.service_hash == kChallengeCallbacks && row.method == 4) {
          row.body = challenge_result_body(false);
        }
      }
      break;
    case Fault::DuplicateAttribute: {
      pb::ClientResponse r;
      // Decodes the existing body and appends to it, so the repeat comes last and carries the
      // account's address, the same value as the standard entry.
      r.ParseFromString(response_row(table)->body);
      add_attribute(r, "address")->set_string_value(s.account.address);
      response_row(table)->body = r.SerializeAsString();
      break;
    }
    case Fault::MistypedAttribute: {
      pb::ClientResponse r;
      r.ParseFromString(response_row(table)->body);
      for (auto& a : *r.mutable_attribute()) {
        if (a.name() == "account_region") {
          // The unsigned field must be cleared first, or the attribute would carry both forms.
          // Region 2 stays 2 and only its type changes.
          a.mutable_value()->clear_uint_value();
          a.mutable_value()->set_int_value(static_cast<std::int64_t>(s.account.account_region));
        }
      }
      response_row(table)->body = r.SerializeAsString();
      break;
    }
    // Drops the whole table, so callbacks and pauses that stood before the response vanish as
    // well.
    case Fault::Silence: table = {with_kind(RowKind::Silence)}; break;
  }
  return s;
}

}  // namespace peers::game_service
