#pragma once

#include <QLocale>
#include <QString>
#include <QTime>

#include <string>

namespace app::desktop {

// Formats receive times as "h:mm a" in the user's locale.
struct TimeFormatter {
  QLocale locale;
  // Example: 13:05 in an English locale is "1:05 PM".
  std::string format(const QTime& time) const { return locale.toString(time, QStringLiteral("h:mm AP")).toStdString(); }
  // The local time now, as lines are stamped.
  std::string now() const { return format(QTime::currentTime()); }
};

}  // namespace app::desktop
