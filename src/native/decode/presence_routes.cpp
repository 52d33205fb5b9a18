#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_presence_update(const RouteInput& input) { return decode_generic(input); }
RouteResult route_presence_announce(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
