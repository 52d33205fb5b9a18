// The keep-alive's time in microseconds and its range.

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "chat/session/live_chat.hpp"

namespace {

// Nanoseconds are cut, not rounded, so 1 s and 1999 ns give 1000001. The last time that fits is
// 9223372036854 s with 775807 whole microseconds, exactly INT64_MAX; one microsecond more must
// fail, as must seconds that overflow when multiplied by a million.
TEST(PingTime, CountsMicrosecondsUpTo2To63) {
  const struct {
    std::uint64_t seconds;
    std::uint32_t nanoseconds;
    std::optional<std::int64_t> micros;
  } cases[] = {
      {0, 0, 0},
      {1, 999, 1000000},
      {1, 1999, 1000001},
      {9223372036854, 775807999, INT64_MAX},
      {9223372036854, 775808000, std::nullopt},
      {UINT64_MAX, 0, std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = chat::session::ping_time_us(c.seconds, c.nanoseconds);
    if (c.micros) {
      ASSERT_TRUE(got) << c.seconds;
      EXPECT_EQ(*got, *c.micros);
    } else {
      ASSERT_FALSE(got) << c.seconds;
      EXPECT_EQ(got.error().message(), "native protocol error: system clock exceeds native ping range");
    }
  }
}

}  // namespace
