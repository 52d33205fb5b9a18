#pragma once

#include <QLocale>
#include <QTime>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace app::desktop {

// Where a formatter takes the time and the zone from; tests steer and count
// them.
struct TimeSources {
  std::function<std::chrono::system_clock::time_point()> wall = [] { return std::chrono::system_clock::now(); };
  std::function<std::chrono::steady_clock::time_point()> steady = [] { return std::chrono::steady_clock::now(); };
  // Reads the system's time zone into the C library (tzset: a look at
  // /etc/localtime, a system call each time).
  std::function<void()> read_zone;
};

// Formats receive times as "h:mm a" in the user's locale and time zone. A
// busy session stamps hundreds of lines a second, and local time through the
// C library's zone check asks the file system each time; here the zone is
// read with the first stamp and again once a minute has passed since the
// last read, so a change of the system's zone shows within a minute, the
// stamp's own resolution, and a stamp in between costs no system call. The
// text of a minute is made once. Main thread only.
struct TimeFormatter {
 public:
  // The longest a stamp may use the zone as last read.
  static constexpr std::chrono::seconds kZoneRecheck{60};

  explicit TimeFormatter(QLocale locale = QLocale(), TimeSources sources = {});

  // Example: 13:05 in an English locale is "1:05 PM".
  std::string format(const QTime& time) const;
  // The local time now, as lines are stamped. Example: at 09:05 local time
  // in an English locale, "9:05 AM".
  std::string now() const;
  // How often the zone has been read.
  std::size_t zone_reads() const { return zone_reads_; }

 private:
  QLocale locale_;
  TimeSources sources_;
  mutable std::optional<std::chrono::steady_clock::time_point> zone_read_at_;
  mutable std::size_t zone_reads_ = 0;
  // The minute of the day (hour × 60 + minute) whose text `text_` holds.
  mutable int text_minute_ = -1;
  mutable std::string text_;
};

}  // namespace app::desktop
