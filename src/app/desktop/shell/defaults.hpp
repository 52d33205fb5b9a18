#pragma once

#include <QSettings>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

namespace app::desktop {

// The user defaults: what the program remembers between launches. Values
// are read back with the coercions the stored formats were designed for, so
// a text "YES" reads as true and a number reads as text. Main thread only.
class Defaults {
 public:
  virtual ~Defaults() = default;

  virtual std::optional<QVariant> object(std::string_view key) const = 0;
  virtual void set_object(std::string_view key, const QVariant& value) = 0;
  virtual void remove(std::string_view key) = 0;

  bool has(std::string_view key) const { return object(key).has_value(); }
  // Absent: false. A text counts as true when, after blanks, a sign and
  // leading zeros, it starts with Y, y, T, t or a digit 1 to 9.
  // Example: "  +0012" and "yes" are true; "NO", "0" and "" are false.
  bool bool_for_key(std::string_view key) const;
  // Absent: 0. A text gives its leading decimal integer, clamped to the
  // range. Example: " -42abc" is -42; "x1" is 0; true is 1.
  long long integer_for_key(std::string_view key) const;
  double double_for_key(std::string_view key) const;
  // Texts as they are, numbers written out; anything else is absent.
  std::optional<std::string> string_for_key(std::string_view key) const;

  void set_bool(std::string_view key, bool v) { set_object(key, QVariant(v)); }
  void set_integer(std::string_view key, long long v) { set_object(key, QVariant(v)); }
  void set_double(std::string_view key, double v) { set_object(key, QVariant(v)); }
  void set_string(std::string_view key, std::string_view v) {
    set_object(key, QVariant(QString::fromUtf8(v.data(), qsizetype(v.size()))));
  }
};

// The defaults in an INI file: the user's XDG config folder
// ("Valtrice/Valtrice.conf"), or a given file.
class SettingsDefaults : public Defaults {
 public:
  SettingsDefaults();
  explicit SettingsDefaults(const QString& path);

  std::optional<QVariant> object(std::string_view key) const override;
  void set_object(std::string_view key, const QVariant& value) override;
  void remove(std::string_view key) override;
  // Writes pending changes to the file.
  void sync() { settings_.sync(); }

 private:
  mutable QSettings settings_;
};

}  // namespace app::desktop
