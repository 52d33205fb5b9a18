// The club service's routes (slot 13). Pending: each decodes its body
// generically until its dedicated decoder is written.

#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_toon_clubs(const RouteInput& input) { return decode_generic(input); }
RouteResult route_club_search(const RouteInput& input) { return decode_generic(input); }
RouteResult route_member_clan_tag(const RouteInput& input) { return decode_generic(input); }
RouteResult route_club_invite(const RouteInput& input) { return decode_generic(input); }
RouteResult route_club_info(const RouteInput& input) { return decode_generic(input); }
RouteResult route_club_settings(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
