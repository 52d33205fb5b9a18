// The second reference of the idle benchmark: the least a thread does that
// waits on a quiet loopback TCP connection with the network thread's 200 ms
// read time-out, and nothing else. What it costs is what the time-out
// costs on this machine, whatever the program around it does.
//
// With an argument N it first makes N MiB of memory resident and then never
// touches it again: on a virtual machine that keeps shadow page tables,
// each wake-up of a thread costs more the more memory its process keeps
// mapped, whatever the thread reads, so a floor of the program's own size
// tells that cost apart from what the program does when it wakes.
//
// Runs until it is killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const long resident_mib = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  if (resident_mib > 0) {
    const std::size_t size = static_cast<std::size_t>(resident_mib) << 20;
    void* area = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) {
      std::perror("read_timeout_floor: mmap");
      return 1;
    }
    // Written, so that every page is really there.
    std::memset(area, 1, size);
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener, 1) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("read_timeout_floor: listen");
    return 1;
  }
  const int reader = ::socket(AF_INET, SOCK_STREAM, 0);
  if (reader < 0 || ::connect(reader, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    std::perror("read_timeout_floor: connect");
    return 1;
  }
  const int quiet_peer = ::accept(listener, nullptr, nullptr);
  if (quiet_peer < 0) {
    std::perror("read_timeout_floor: accept");
    return 1;
  }
  const timeval timeout{0, 200000};
  if (::setsockopt(reader, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0) {
    std::perror("read_timeout_floor: time-out");
    return 1;
  }
  unsigned char chunk[4096];
  while (true) (void)::recv(reader, chunk, sizeof chunk, 0);
}
