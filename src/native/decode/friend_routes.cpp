// The friends service's notification routes (slot 3) other than the toon
// blocks. Pending: each decodes its body generically until its dedicated
// decoder is written.

#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_friend_toons(const RouteInput& input) { return decode_generic(input); }
RouteResult route_friends(const RouteInput& input) { return decode_generic(input); }
RouteResult route_account_blocks(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
