// The byte stream of the chat server, in clear (protection only changes the
// bytes before they reach the same buffer): the whole input arrives on a
// socket and the peer then closes it. Records are taken off the stream one
// by one, through framing, route dispatch and the record decoders with the
// shipped schema, until the stream ends or a record fails, as the session's
// receive loop does.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "fuzz_support.hpp"
#include "native/client/native_connection.hpp"

namespace {

// A socket pair buffers at least this much, so one write never blocks.
constexpr std::size_t kMaxStream = 64 * 1024;

const native::protocol::Zo2NativeProtocol& protocol() {
  static const native::protocol::Zo2NativeProtocol p = [] {
    auto made = native::protocol::Zo2NativeProtocol::make(fuzz::shipped_schema());
    if (!made) {
      std::fprintf(stderr, "no protocol over the shipped schema: %s\n", made.error().message().c_str());
      std::abort();
    }
    return std::move(*made);
  }();
  return p;
}

}  // namespace

// Several of the largest records (about 40 KB) in one stream.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, kMaxStream);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  size = std::min(size, kMaxStream);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fds[1], data + written, size - written);
    if (n <= 0) std::abort();
    written += static_cast<std::size_t>(n);
  }
  ::close(fds[1]);

  native::client::NativeConnection connection(protocol(), native::client::Socket(fds[0]));
  std::size_t consumed = 0;
  while (true) {
    auto record = connection.next_record();
    if (!record) break;
    FUZZ_CHECK(record->length >= 1);
    consumed += record->length;
    FUZZ_CHECK(consumed <= size);
  }
  return 0;
}
