#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_profile_read(const RouteInput& input) { return decode_generic(input); }
RouteResult route_profile_address_query(const RouteInput& input) { return decode_generic(input); }
RouteResult route_toon_name_resolved(const RouteInput& input) { return decode_generic(input); }
RouteResult route_settings_available(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
