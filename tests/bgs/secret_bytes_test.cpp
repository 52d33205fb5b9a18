// Secrets are zeroed before their memory goes back to the allocator. This
// program replaces the global operator delete to look at watched blocks
// right before they are freed.

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>

#include "bgs/model/bootstrap.hpp"
#include "bgs/model/logon_session.hpp"
#include "bgs/model/secret_bytes.hpp"

namespace {

// A block under watch and what it held when it was freed.
struct Watch {
  const void* block = nullptr;
  std::size_t size = 0;
  // Until this is set, all_zero says nothing; tests check both.
  bool freed = false;
  bool all_zero = false;
};
// A plain array needs no heap, so observe can walk it inside operator delete without causing
// further allocations or frees.
std::array<Watch, 4> g_watches;

// Must run before the block goes to free, as it reads the memory. A watch already marked freed is
// passed over, so when the allocator hands out the same address again, the first result stands.
void observe(void* p) noexcept {
  for (auto& w : g_watches) {
    if (w.block != nullptr && w.block == p && !w.freed) {
      const auto* bytes = static_cast<const unsigned char*>(p);
      w.all_zero = true;
      for (std::size_t i = 0; i < w.size; ++i) w.all_zero = w.all_zero && bytes[i] == 0;
      w.freed = true;
    }
  }
}

// Takes the first slot that is unused or already freed. The reference points into g_watches, so
// once its block is freed, a later call may overwrite what it shows. The size must not exceed the
// allocation, since observe reads that many bytes.
Watch& watch(const void* block, std::size_t size) {
  for (auto& w : g_watches) {
    if (w.block == nullptr || w.freed) {
      w = Watch{block, size, false, false};
      return w;
    }
  }
  std::abort();
}

struct Watches : ::testing::Test {
  // Clearing on both sides keeps an address left from one test from matching a block of another.
  void SetUp() override { g_watches = {}; }
  void TearDown() override { g_watches = {}; }
};

}  // namespace

// Memory comes from malloc so that the deletes below can use free. A request for 0 bytes asks for
// 1, because operator new must not return null.
void* operator new(std::size_t n) {
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  observe(p);
  std::free(p);
}
// The compiler may call the sized or the unsized form, so both have to observe.
void operator delete(void* p, std::size_t) noexcept {
  observe(p);
  std::free(p);
}

namespace {

namespace bm = bgs::model;

bm::SecretBuffer filled(std::size_t size, std::size_t capacity, std::uint8_t value) {
  bm::SecretBuffer b;
  // Reserving before assigning leaves spare capacity behind the contents when size is smaller.
  b.reserve(capacity);
  b.assign(size, value);
  return b;
}

TEST(SecretBytes, RefusesAnEmptyString) {
  for (std::size_t capacity : {0u, 16u}) {
    auto s = bm::SecretBytes::make(filled(0, capacity, 0));
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().kind(), error::ErrorKind::Bgs);
    EXPECT_EQ(s.error().message(), "bgs protocol error: secret byte string cannot be empty");
  }
}

TEST(SecretBytes, TakesTheBufferOverWithoutCopying) {
  auto buffer = filled(1, 1, 0x42);
  // Taken before the move, so the equal address at the end shows that the storage itself changed
  // hands.
  const void* storage = buffer.data();
  auto s = bm::SecretBytes::make(std::move(buffer));
  ASSERT_TRUE(s);
  ASSERT_EQ(s->expose().size(), 1u);
  EXPECT_EQ(s->expose()[0], 0x42);
  EXPECT_EQ(static_cast<const void*>(s->expose().data()), storage);
}

TEST_F(Watches, ReleaseZerosTheWholeCapacity) {
  for (std::size_t size : {5u, 16u}) {
    auto buffer = filled(size, 16, 0xA5);
    // Watches all 16 bytes: with size 5, a wipe that stopped at the size would miss the other 11.
    auto& w = watch(buffer.data(), 16);
    {
      auto s = bm::SecretBytes::make(std::move(buffer));
      ASSERT_TRUE(s);
      EXPECT_FALSE(w.freed);
    }
    EXPECT_TRUE(w.freed) << size;
    EXPECT_TRUE(w.all_zero) << size;
  }
}

TEST_F(Watches, MovingKeepsOneOwnerAndAssignmentWipesTheOldSecret) {
  auto first = bm::SecretBytes::make(filled(8, 8, 1)).value();
  auto second = bm::SecretBytes::make(filled(8, 8, 2)).value();
  auto& w1 = watch(first.expose().data(), 8);
  auto& w2 = watch(second.expose().data(), 8);

  bm::SecretBytes moved(std::move(first));
  EXPECT_FALSE(w1.freed);
  // Assignment has to wipe and free the storage `moved` held before, while the second secret's
  // block passes over untouched.
  moved = std::move(second);
  EXPECT_TRUE(w1.freed);
  EXPECT_TRUE(w1.all_zero);
  EXPECT_FALSE(w2.freed);
  EXPECT_EQ(moved.expose()[0], 2);
}

TEST_F(Watches, AGrowingBufferWipesWhatItLeavesBehind) {
  bm::SecretBuffer b = filled(4, 4, 0x77);
  auto& w = watch(b.data(), 4);
  // The four bytes are full, so this push moves the contents to a larger block and gives up the
  // old one.
  b.push_back(0x77);
  EXPECT_TRUE(w.freed);
  EXPECT_TRUE(w.all_zero);
}

TEST_F(Watches, HoldersWipeOnRelease) {
  // A result that holds a secret.
  {
    error::Result<bm::SecretBytes> result = bm::SecretBytes::make(filled(3, 3, 9));
    auto& w = watch(result->expose().data(), 3);
    // Switching the result from value to error destroys the secret inside it.
    result = std::unexpected(error::Error::bgs("replaced"));
    EXPECT_TRUE(w.freed && w.all_zero);
  }
  // A logon session's key.
  {
    auto session = std::make_optional(bm::LogonSession{
        std::nullopt, {{1, 2}}, {1}, bm::SecretBytes::make(filled(64, 64, 3)).value(), std::nullopt, false});
    auto& w = watch(session->session_key.expose().data(), 64);
    session.reset();
    EXPECT_TRUE(w.freed && w.all_zero);
  }
  // Both secrets of a bootstrap.
  {
    auto boot = std::make_optional(bm::Zo2Bootstrap{"a", bm::SecretBytes::make(filled(64, 64, 4)).value(), 1, "n", "m",
                                                    bm::SecretBytes::make(filled(10, 32, 5)).value()});
    auto& key = watch(boot->session_key.expose().data(), 64);
    // The key's block is still live, so this watch gets a slot of its own. It covers the capacity
    // of 32, not just the 10 bytes in use.
    auto& logon = watch(boot->logon_response.expose().data(), 32);
    boot.reset();
    EXPECT_TRUE(key.freed && key.all_zero);
    EXPECT_TRUE(logon.freed && logon.all_zero);
  }
}

}  // namespace
