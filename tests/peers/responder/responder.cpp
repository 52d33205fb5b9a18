/*
 * Plays the server side of a chat session from a table of routes. A step made by answer() reads a
 * request through Shared::read, which takes the header, finds the row and decodes the body; the
 * row's answer then builds records from the world and the channel state, the request is logged,
 * and deliver() writes the records. push() skips the reading and sends records by name. Steps and
 * Responder share one Shared object. Its mutex covers the request log alone, so the table and
 * channel state must not be touched from another thread while a step runs.
 */
#include "error/try.hpp"
#include "responder.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "bsn/codec.hpp"

namespace peers {

namespace {

using namespace std::chrono_literals;
using Protocol = native::protocol::Zo2NativeProtocol;

// Long enough for the client to take one write before the next arrives; the
// tests never depend on it.
constexpr auto kPause = 10ms;

error::Error responder_error(std::string text) { return error::Error::transport("peer: " + std::move(text)); }

// Reads a hand-packed body with the reader of its route, from the record's start.
error::Result<void> read_hand_packed(PeerSession& session, bsn::BitReader& reader, ClientRequest& request) {
  auto take = [&](auto result, auto& into) -> error::Result<void> {
    into = TRY(std::move(result));
    return {};
  };
  // The route decides which optional of the request is filled. The answers dereference theirs
  // without a test, so a row with an empty request_type needs a line here.
  const std::pair<int, int> route{request.slot, request.command};
  if (route == std::pair{5, 0}) return take(read_chat_join(reader), request.join);
  if (route == std::pair{5, 2}) return take(read_chat_leave(reader), request.leave);
  if (route == std::pair{5, 11}) return take(read_chat_message(reader), request.message);
  if (route == std::pair{5, 19}) return take(read_whisper(reader), request.whisper);
  if (route == std::pair{13, 46}) return take(read_club_subscribe(reader), request.subscription);
  if (route == std::pair{13, 54}) return take(read_invite_answer(reader), request.invite_answer);
  if (route == std::pair{15, 5}) return take(read_toon_select(reader, session.settings()), request.toon_select);
  if (route == std::pair{11, 9}) return take(read_cache_request(reader, session.settings()), request.cache);
  if (route == std::pair{14, 0}) return take(read_profile_read(reader, session.protocol()), request.profile_read);
  return error::fail(responder_error(fmt::format("no reader for route ({}, {})", request.slot, request.command)));
}

}  // namespace

struct Responder::Shared {
  ServerWorld world;
  std::vector<ResponderRow> table;
  ResponderState state;
  mutable std::mutex mutex;  // guards `requests`
  std::vector<ClientRequest> requests;

  // First match wins. The pointer goes into `table`, so the table must not grow or shrink while a
  // request is being answered.
  const ResponderRow* find(std::uint8_t slot, std::uint8_t command) const {
    for (const ResponderRow& row : table) {
      if (row.slot == slot && row.command == command) return &row;
    }
    return nullptr;
  }

  // Reads the next whole request, whatever its route.
  error::Result<std::pair<ClientRequest, const ResponderRow*>> read(PeerSession& session) const {
    ClientRequest request;
    const ResponderRow* row = nullptr;
    auto record = session.expect_raw([&](bsn::BitReader& reader) -> error::Result<void> {
      request = ClientRequest{};
      auto command = reader.read(6);
      // A failed read is passed down the chain, so the one TRY on `slot` reports whichever of the
      // three failed first, and past it `*command` and `*flag` hold values.
      auto flag = command ? reader.read(1) : command;
      auto slot = TRY(flag ? reader.read(4) : flag);
      if (*flag != 1) return error::fail(responder_error(fmt::format("request without a slot, command {}", *command)));
      request.slot = static_cast<std::uint8_t>(slot);
      request.command = static_cast<std::uint8_t>(*command);
      row = find(request.slot, request.command);
      if (row == nullptr) {
        return error::fail(responder_error(fmt::format("no answer for route ({}, {})", slot, *command)));
      }
      request.name = row->name;
      if (!row->request_type.empty()) {
        auto type = TRY(session.protocol().metadata().unique_type_id(row->request_type));
        auto value = TRY(bsn::BsnCodec::decode_from(session.protocol().metadata(), reader, type));
        request.value = std::move(value);
        return {};
      }
      // The schema decoder above goes on from bit 11, but the hand-written readers check the
      // header themselves and count bits from the record's start.
      TRY(reader.set_position(0));
      return read_hand_packed(session, reader, request);
    });
    request.record = TRY(std::move(record));
    return std::pair{std::move(request), row};
  }
};

error::Result<void> deliver(PeerSession& session, std::vector<Bytes> records, Delivery delivery) {
  // Without this, an empty batch would go out as one empty write when coalesced or straddling.
  if (records.empty()) return {};
  std::vector<Bytes> writes;
  switch (delivery) {
    case Delivery::OneWriteEach: writes = std::move(records); break;
    case Delivery::SplitEach:
      for (Bytes& record : records) {
        const auto half = static_cast<std::ptrdiff_t>(record.size() / 2);
        // A one-byte record has half 0 and goes out in a single write; 5 bytes go out as 2 and 3.
        if (half > 0) writes.emplace_back(record.begin(), record.begin() + half);
        writes.emplace_back(record.begin() + half, record.end());
      }
      break;
    case Delivery::Coalesced:
    case Delivery::Straddling: {
      Bytes all;
      std::vector<std::size_t> cuts;
      for (const Bytes& record : records) {
        // `all` does not hold this record yet, so its size is where the record starts. Records of
        // 4 and 6 bytes give cuts 2 and 7, so straddling writes bytes 0-1, 2-6 and 7-9.
        cuts.push_back(all.size() + record.size() / 2);
        all.insert(all.end(), record.begin(), record.end());
      }
      if (delivery == Delivery::Coalesced) {
        writes.push_back(std::move(all));
        break;
      }
      std::size_t from = 0;
      for (std::size_t cut : cuts) {
        // Avoids an empty write when the first record is a single byte, whose cut is 0.
        if (cut == from) continue;
        writes.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(from),
                            all.begin() + static_cast<std::ptrdiff_t>(cut));
        from = cut;
      }
      writes.emplace_back(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
      break;
    }
  }
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(kPause);
    TRY(session.send(std::move(writes[i])));
  }
  return {};
}

Responder::Responder(ServerWorld world, std::vector<ResponderRow> table) : shared_(std::make_shared<Shared>()) {
  shared_->world = std::move(world);
  shared_->table = std::move(table);
}

// The reference goes into the table the steps share, so a change also reaches steps made earlier.
// No lock is taken: change rows before the script runs.
ResponderRow& Responder::row(std::string_view name) {
  for (ResponderRow& row : shared_->table) {
    if (row.name == name) return row;
  }
  std::fprintf(stderr, "responder has no row %.*s\n", static_cast<int>(name.size()), name.data());
  std::abort();
}

PeerStep Responder::answer(std::size_t count, Delivery delivery) const {
  return [shared = shared_, count, delivery](PeerSession& session) -> error::Result<void> {
    for (std::size_t i = 0; i < count; ++i) {
      auto read = TRY(shared->read(session));
      auto& [request, row] = read;
      // Noted before the answer runs, since an answer may change the slots. An index past the last
      // slot leaves the channel empty.
      if (request.message && request.message->index < shared->state.slots.size())
        request.channel = shared->state.slots[request.message->index];
      auto answers = TRY(row->answer(session.protocol(), shared->world, shared->state, request));
      {
        // Logged before delivery, so a test whose client has seen the answer finds the request in
        // the log. A request whose answer fails to build is not logged.
        std::lock_guard lock(shared->mutex);
        shared->requests.push_back(request);
      }
      TRY(deliver(session, std::move(answers), delivery));
    }
    return {};
  };
}

PeerStep Responder::push(std::vector<std::string> names, Delivery delivery) const {
  return [shared = shared_, names = std::move(names), delivery](PeerSession& session) -> error::Result<void> {
    // All records are built before the first is written, so an unknown name fails the step with
    // nothing sent.
    std::vector<Bytes> records;
    for (const std::string& name : names) {
      auto record = TRY(pushed_record(session.protocol(), shared->world, name));
      records.push_back(std::move(record));
    }
    return deliver(session, std::move(records), delivery);
  };
}

std::vector<ClientRequest> Responder::requests() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->requests;
}

std::vector<ClientRequest> Responder::requests_from(std::size_t first) const {
  std::lock_guard lock(shared_->mutex);
  if (first >= shared_->requests.size()) return {};
  return {shared_->requests.begin() + std::ptrdiff_t(first), shared_->requests.end()};
}

std::vector<ClientRequest> Responder::requests_named(std::string_view name) const {
  std::vector<ClientRequest> out;
  // requests() returns a copy, so moving out of it leaves the log whole.
  for (ClientRequest& request : requests()) {
    if (request.name == name) out.push_back(std::move(request));
  }
  return out;
}

bool Responder::slot_in_use(std::uint8_t slot) const {
  return slot < shared_->state.slots.size() && shared_->state.slots[slot].has_value();
}

std::optional<std::uint8_t> Responder::slot_of(const ChannelKey& channel) const {
  const auto& slots = shared_->state.slots;
  // Free indexes hold no value and so never equal a channel; if a channel is held twice, the
  // lowest index is given.
  const auto held = std::find(slots.begin(), slots.end(), channel);
  if (held == slots.end()) return std::nullopt;
  return static_cast<std::uint8_t>(held - slots.begin());
}

// The key that a join stores in the slots and slot_of compares: club id, name or number by kind.
// Public falls out of the switch to the return below, so no path ends without a value.
ChannelKey channel_key(const JoinRequest& join) {
  switch (join.kind) {
    case JoinRequest::Kind::Club: return ChannelKey::club(join.club_id);
    case JoinRequest::Kind::Private: return ChannelKey::private_channel(join.name);
    case JoinRequest::Kind::Public: break;
  }
  return ChannelKey::public_channel(join.number);
}

}  // namespace peers
