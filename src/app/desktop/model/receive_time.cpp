#include "app/desktop/model/receive_time.hpp"

#include <QString>

#include <ctime>
#include <utility>

namespace app::desktop {

TimeFormatter::TimeFormatter(QLocale locale, TimeSources sources)
    : locale_(std::move(locale)), sources_(std::move(sources)) {
  if (!sources_.read_zone) sources_.read_zone = [] { ::tzset(); };
}

std::string TimeFormatter::format(const QTime& time) const {
  return locale_.toString(time, QStringLiteral("h:mm AP")).toStdString();
}

std::string TimeFormatter::now() const {
  const auto at = sources_.steady();
  if (!zone_read_at_ || at - *zone_read_at_ >= kZoneRecheck) {
    sources_.read_zone();
    zone_read_at_ = at;
    ++zone_reads_;
  }
  // localtime_r, unlike localtime and Qt's local time, converts with the
  // zone as last read and leaves the file system alone.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(sources_.wall());
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) ::gmtime_r(&seconds, &local);
  const int minute = local.tm_hour * 60 + local.tm_min;
  if (minute != text_minute_) {
    text_ = format(QTime(local.tm_hour, local.tm_min));
    text_minute_ = minute;
  }
  return text_;
}

}  // namespace app::desktop
