#pragma once

#include <QSettings>
#include <QVariant>

#include <functional>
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

  // `tell` hears, once, that a change could not be written: one sentence
  // for the user saying what and why. A failure from before is told when
  // `tell` is set. Changes still hold for the rest of the run, and nothing
  // already stored is written over. `tell` may run from within a setter.
  virtual void on_save_failure(std::function<void(const std::string&)> tell) { (void)tell; }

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
  // Each change is written to the file at once, so a file that cannot be
  // written is found when the change is made.
  void set_object(std::string_view key, const QVariant& value) override;
  void remove(std::string_view key) override;
  void on_save_failure(std::function<void(const std::string&)> tell) override;
  // Writes pending changes to the file.
  void sync() { save(); }

 private:
  void save();

  mutable QSettings settings_;
  std::optional<std::string> failure_;
  std::function<void(const std::string&)> tell_;
};

// Why `file` cannot be written, as the end of a sentence, e.g. "a folder is
// where the settings file belongs" or "the disk is full".
std::string why_unwritable(const QString& file);

}  // namespace app::desktop
