#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_game_site_info(const RouteInput& input) { return decode_generic(input); }
RouteResult route_toon_blocks(const RouteInput& input) { return decode_generic(input); }
RouteResult route_current_season(const RouteInput& input) { return decode_generic(input); }
RouteResult route_toon_welcome(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
