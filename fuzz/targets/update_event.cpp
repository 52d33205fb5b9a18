// One update event's JSON text as the update panel reads it. Whatever the
// text, the panel gets a state it can draw: progress within the bar, and
// only "dismissed" kept from the user; an offer always shows as one.

#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "update_bridge/update_feed.hpp"
#include "update_bridge/update_panel_model.hpp"

// An event carries release notes of up to 1 MiB.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::default_max_len(argc, argv, update_bridge::kMaxFetchedNotesBytes + 4 * 1024);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text({data, size});
  const auto outcome = update_bridge::read_update_event(text);
  if (outcome.state) {
    FUZZ_CHECK(outcome.state->progress() >= 0.0 && outcome.state->progress() <= 1.0);
    const auto look = update_bridge::update_panel_look(*outcome.state, "0.1.18");
    FUZZ_CHECK(look.progress >= 0.0 && look.progress <= 1.0);
  }
  if (outcome.headline) FUZZ_CHECK(outcome.headline->starts_with("Valtrice "));
  if (!outcome.shown) FUZZ_CHECK(!outcome.render && !outcome.state);
  if (update_bridge::update_event_kind(text) == "available") {
    FUZZ_CHECK(outcome.state && outcome.state->is<update_bridge::UpdateState::Available>());
  }
  return 0;
}
