#include "native/model/incoming_message.hpp"

#include <fmt/format.h>

namespace native::model {

std::string debug_text(const IncomingMessage& message) {
  return std::visit(
      [](const auto& payload) -> std::string {
        using T = std::decay_t<decltype(payload)>;
        if constexpr (std::is_same_v<T, Reflected>) {
          return fmt::format("Reflected({})", bsn::debug_text(payload.value));
        }
      },
      message);
}

}  // namespace native::model
