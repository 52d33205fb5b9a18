#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_toon_list(const RouteInput& input) { return decode_generic(input); }
RouteResult route_toon_selected(const RouteInput& input) { return decode_generic(input); }
RouteResult route_cache_items(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
