#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_message_frame(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
