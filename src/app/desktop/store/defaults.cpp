/*
 * Reads stored settings back as the type the caller asks for, and writes each change through
 * QSettings. The typed readers fetch their value through the virtual `object`, so the coercions
 * hold for whatever store a subclass supplies, and an absent key ends in a fixed fallback. Both
 * setters finish in `save`, which syncs and, at the first failure, keeps one message built from
 * `why_unwritable`. That message goes to the listener at once, or waits until one is set.
 */
#include "app/desktop/store/defaults.hpp"

#include <QFile>
#include <QFileInfo>

#include <fmt/core.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cmath>

namespace app::desktop {
namespace {

QString qkey(std::string_view key) { return QString::fromUtf8(key.data(), qsizetype(key.size())); }

bool is_text(const QVariant& v) { return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray; }

bool text_bool(const QString& text) {
  const std::string s = text.toStdString();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  // The sign is skipped, not weighed: "-1" is as true as "1".
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  const char c = s[i];
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

// Stops at the first character that is no digit, so text without leading digits gives 0.
long long text_integer(const QString& text) {
  const std::string s = text.toStdString();
  size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long value = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    const int digit = s[i] - '0';
    // Tested before multiplying, as signed overflow is undefined. With 922337203685477580 read so
    // far, a 7 still fits and gives LLONG_MAX, while an 8 returns the limit on the sign's side.
    if (value > (LLONG_MAX - digit) / 10) return negative ? LLONG_MIN : LLONG_MAX;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

}  // namespace

bool Defaults::bool_for_key(std::string_view key) const {
  const auto v = object(key);
  if (!v) return false;
  if (v->typeId() == QMetaType::Bool) return v->toBool();
  if (is_text(*v)) return text_bool(v->toString());
  bool ok = false;
  const double d = v->toDouble(&ok);
  return ok && d != 0;
}

long long Defaults::integer_for_key(std::string_view key) const {
  const auto v = object(key);
  if (!v) return 0;
  if (v->typeId() == QMetaType::Bool) return v->toBool() ? 1 : 0;
  if (is_text(*v)) return text_integer(v->toString());
  bool ok = false;
  const double d = v->toDouble(&ok);
  if (!ok || std::isnan(d)) return 0;
  // The bounds lie just inside the range of long long, since casting a double beyond it is
  // undefined. Between them the cast drops the fraction: 2.9 gives 2, -2.9 gives -2.
  if (d >= 9.2e18) return LLONG_MAX;
  if (d <= -9.2e18) return LLONG_MIN;
  return static_cast<long long>(d);
}

double Defaults::double_for_key(std::string_view key) const {
  const auto v = object(key);
  if (!v) return 0;
  if (v->typeId() == QMetaType::Bool) return v->toBool() ? 1 : 0;
  bool ok = false;
  // The whole text must be a number here: "1.5x" gives 0, where `integer_for_key` would take the
  // leading 1.
  const double d = is_text(*v) ? v->toString().trimmed().toDouble(&ok) : v->toDouble(&ok);
  return ok ? d : 0;
}

std::optional<std::string> Defaults::string_for_key(std::string_view key) const {
  const auto v = object(key);
  if (!v) return std::nullopt;
  if (is_text(*v)) return v->toString().toStdString();
  switch (v->typeId()) {
    case QMetaType::Bool: return std::string(v->toBool() ? "1" : "0");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double: return v->toString().toStdString();
    default: return std::nullopt;
  }
}

SettingsDefaults::SettingsDefaults()
    : settings_(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Valtrice"), QStringLiteral("Valtrice")) {}

SettingsDefaults::SettingsDefaults(const QString& path) : settings_(path, QSettings::IniFormat) {}

// QSettings answers a missing key with an invalid QVariant, which becomes nullopt here; `has` and
// the fallbacks of the typed readers rest on this.
std::optional<QVariant> SettingsDefaults::object(std::string_view key) const {
  const QVariant v = settings_.value(qkey(key));
  if (!v.isValid()) return std::nullopt;
  return v;
}

void SettingsDefaults::set_object(std::string_view key, const QVariant& value) {
  settings_.setValue(qkey(key), value);
  save();
}

void SettingsDefaults::remove(std::string_view key) {
  settings_.remove(qkey(key));
  save();
}

void SettingsDefaults::on_save_failure(std::function<void(const std::string&)> tell) {
  tell_ = std::move(tell);
  if (failure_ && tell_) tell_(*failure_);
}

void SettingsDefaults::save() {
  // QSettings writes the file whole through a new file renamed over it, and
  // writes nothing when it cannot read what is there: a failure loses only
  // the change, never what was stored.
  settings_.sync();
  // The status tells of the write only after the sync. `failure_` is set before `tell_` runs, so a
  // listener that changes a setting comes back here and returns instead of being told again.
  if (settings_.status() == QSettings::NoError || failure_) return;
  failure_ = fmt::format("Settings could not be saved: {} ({}). Changes apply until Valtrice quits.",
                         why_unwritable(settings_.fileName()), settings_.fileName().toStdString());
  if (tell_) tell_(*failure_);
}

// Probes the file system after the failure, and the first match wins. The folder is tested before
// the file because saving puts a new file into it. A missing file is no fault in itself, as the
// first save creates it.
std::string why_unwritable(const QString& file) {
  const QFileInfo info(file);
  if (info.isDir()) return "a folder is where the settings file belongs";
  const QString folder = info.absolutePath();
  if (!QFileInfo(folder).isDir()) return "its folder cannot be made";
  if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) return "its folder is read-only";
  if (info.exists() && ::access(QFile::encodeName(file).constData(), R_OK | W_OK) != 0) {
    return "the settings file cannot be read or written";
  }
  struct statvfs space {};
  // `f_bavail` counts the blocks open to ordinary users, so space reserved for root still reads as
  // full.
  if (::statvfs(QFile::encodeName(folder).constData(), &space) == 0 && space.f_bavail == 0) return "the disk is full";
  return "the settings file could not be written";
}

}  // namespace app::desktop
