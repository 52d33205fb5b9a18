#pragma once

// The records of the toon service: the account's toons and the toon the
// session speaks as.

#include <cstdint>
#include <string>
#include <vector>

#include "native/model/debug_form.hpp"
#include "native/model/identity.hpp"
#include "native/model/identity_debug.hpp"

namespace native::model {

// One toon of the account as the toon list shows it: a name of 2 to 100
// bytes and at most 25 characters, and its realm.
struct ToonDisplay {
  std::string name;
  std::uint32_t realm = 0;
  friend bool operator==(const ToonDisplay&, const ToonDisplay&) = default;
};

// The account's toons in wire order, at most 50.
struct ToonList {
  std::vector<ToonDisplay> displays;
  friend bool operator==(const ToonList&, const ToonList&) = default;
};

// The toon the server selected. The record holds two realms: its own, kept
// as `realm`, and the handle's.
struct ToonSelected {
  std::string name;
  std::uint32_t realm = 0;
  ToonHandle handle;
  friend bool operator==(const ToonSelected&, const ToonSelected&) = default;
};

inline DebugNode debug_node(const ToonDisplay& v) { return record("ToonDisplay", "name", v.name, "realm", v.realm); }
inline DebugNode debug_node(const ToonList& v) { return record("ToonList", "displays", v.displays); }
inline DebugNode debug_node(const ToonSelected& v) {
  return record("ToonSelected", "name", v.name, "realm", v.realm, "handle", v.handle);
}

}  // namespace native::model
