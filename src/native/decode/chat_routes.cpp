// The chat service's routes (slot 5). Pending: each decodes its body
// generically until its dedicated decoder is written.

#include "native/decode/route_decoders.hpp"

namespace native::decode {

RouteResult route_membership(const RouteInput& input) { return decode_generic(input); }
RouteResult route_chat_message(const RouteInput& input) { return decode_generic(input); }
RouteResult route_whisper(const RouteInput& input) { return decode_generic(input); }
RouteResult route_channel_list(const RouteInput& input) { return decode_generic(input); }
RouteResult route_conference_descriptions(const RouteInput& input) { return decode_generic(input); }
RouteResult route_chat_join(const RouteInput& input) { return decode_generic(input); }
RouteResult route_whisper_echo(const RouteInput& input) { return decode_generic(input); }

}  // namespace native::decode
