#pragma once

#include <concepts>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <variant>

// Dispatch over a tagged union whose every kind must be handled: the
// window's events and change records. A kind that no handler takes stops
// the build at the static_assert in `handles_kind`, whose instantiation
// names the kind, instead of falling through to a branch that does nothing.
// Handlers name their kinds exactly; a kind an area has no use for is named
// too, in a `one_of` handler that does nothing, so a new kind makes every
// dispatch over it decide.
// Example: visit_every_kind(event.value, [&](E::Message& m) { … }, [&](E::Idle&) {}, …).
namespace app::desktop {

// Whether `Kind` is one of `Kinds`.
template <class Kind, class... Kinds>
concept one_of = (std::same_as<Kind, Kinds> || ...);

// The handlers as one overload set.
template <class... Handlers>
struct Overloads : Handlers... {
  using Handlers::operator()...;
};

template <class Visitor, class Kind>
constexpr bool handles_kind() {
  static_assert(std::is_invocable_v<Visitor, Kind>,
                "a kind of this tagged union has no handler (the kind is named in the instantiation below): handle "
                "it, or name it among the kinds this dispatch leaves");
  return std::is_invocable_v<Visitor, Kind>;
}

template <class Visitor, class Variant, std::size_t... I>
constexpr bool handles_every_kind(std::index_sequence<I...>) {
  return (handles_kind<Visitor, decltype(std::get<I>(std::declval<Variant>()))>() && ...);
}

// Calls the handler of the kind `value` holds, with it as `value` is given
// (an lvalue variant gives `Kind&`, a const one `const Kind&`).
template <class Variant, class... Handlers>
decltype(auto) visit_every_kind(Variant&& value, Handlers&&... handlers) {
  using Visitor = Overloads<std::remove_cvref_t<Handlers>...>;
  constexpr std::size_t kinds = std::variant_size_v<std::remove_cvref_t<Variant>>;
  if constexpr (handles_every_kind<Visitor&, Variant>(std::make_index_sequence<kinds>{}))
    return std::visit(Visitor{std::forward<Handlers>(handlers)...}, std::forward<Variant>(value));
}

}  // namespace app::desktop
