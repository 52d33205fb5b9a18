/*
 * Converts each protocol record into a new libprotobuf message, one overload per type. Plain
 * members are copied unconditionally, optional ones only when they hold a value, and repeated ones
 * element by element in their own order. Nested records go through the overload for their type, so
 * converting a header or a connect response walks down to its scalar fields. The functions share
 * no state, and since the header declares them all, one may call another whatever the order of
 * definition here.
 */
#include "to_proto.hpp"

namespace bgs_test {

namespace bp = bgs::protocol;

pb::EntityId to_proto(const bp::EntityId& m) {
  pb::EntityId p;
  p.set_high(m.high);
  p.set_low(m.low);
  return p;
}

pb::ProcessId to_proto(const bp::ProcessId& m) {
  pb::ProcessId p;
  p.set_label(m.label);
  p.set_epoch(m.epoch);
  return p;
}

// The address of the submessage is taken through its mutable accessor, which marks it present even
// if the host holds only zeros. The object id is left unset when the record has none, so "no id"
// and "id 0" stay apart in the condition tested here.
pb::ObjectAddress to_proto(const bp::ObjectAddress& m) {
  pb::ObjectAddress p;
  *p.mutable_host() = to_proto(m.host);
  if (m.object_id) p.set_object_id(*m.object_id);
  return p;
}

// Nesting runs two levels deep here: the object address is converted by its own overload, which in
// turn converts the host.
pb::ErrorInfo to_proto(const bp::ErrorInfo& m) {
  pb::ErrorInfo p;
  *p.mutable_object_address() = to_proto(m.object_address);
  p.set_status(m.status);
  p.set_service_hash(m.service_hash);
  p.set_method_id(m.method_id);
  return p;
}

pb::FanoutTarget to_proto(const bp::FanoutTarget& m) {
  pb::FanoutTarget p;
  if (m.client_id) p.set_client_id(*m.client_id);
  // Protobuf holds a bytes field in a std::string, so the key's bytes are copied through
  // as_string, embedded zeros included.
  if (m.key) p.set_key(as_string(*m.key));
  if (m.object_id) p.set_object_id(*m.object_id);
  return p;
}

// Members without a test are set even when zero, for example a token of 0. The guarded ones must
// be tested before they are dereferenced, since reading an empty one is undefined.
pb::Header to_proto(const bp::Header& m) {
  pb::Header p;
  p.set_service_id(m.service_id);
  if (m.method_id) p.set_method_id(*m.method_id);
  p.set_token(m.token);
  if (m.object_id) p.set_object_id(*m.object_id);
  if (m.size) p.set_size(*m.size);
  if (m.status) p.set_status(*m.status);
  // The add call appends an empty element owned by the message and returns a pointer to it, which
  // the converted value then fills. Order and duplicates are kept, and an empty list adds nothing.
  for (const auto& e : m.error) *p.add_error() = to_proto(e);
  if (m.timeout) p.set_timeout(*m.timeout);
  if (m.is_response) p.set_is_response(*m.is_response);
  for (const auto& t : m.forward_targets) *p.add_forward_targets() = to_proto(t);
  if (m.service_hash) p.set_service_hash(*m.service_hash);
  if (m.client_id) p.set_client_id(*m.client_id);
  for (const auto& t : m.fanout_target) *p.add_fanout_target() = to_proto(t);
  // Scalar and string elements go straight into the add call, so no element pointer is needed as
  // for the nested messages above.
  for (const auto& s : m.client_id_fanout_target) p.add_client_id_fanout_target(s);
  if (m.client_record) p.set_client_record(as_string(*m.client_record));
  return p;
}

pb::ConnectRequest to_proto(const bp::ConnectRequest& m) {
  pb::ConnectRequest p;
  p.set_use_bindless_rpc(m.use_bindless_rpc);
  return p;
}

pb::BindResponse to_proto(const bp::BindResponse& m) {
  pb::BindResponse p;
  for (auto id : m.imported_service_id) p.add_imported_service_id(id);
  return p;
}

pb::ContentHandle to_proto(const bp::ContentHandle& m) {
  pb::ContentHandle p;
  p.set_region(m.region);
  p.set_usage(m.usage);
  p.set_hash(as_string(m.hash));
  if (m.proto_url) p.set_proto_url(*m.proto_url);
  return p;
}

pb::ConnectionMeteringContentHandles to_proto(const bp::ConnectionMeteringContentHandles& m) {
  pb::ConnectionMeteringContentHandles p;
  for (const auto& h : m.content_handle) *p.add_content_handle() = to_proto(h);
  return p;
}

// Only the server id is filled in unconditionally; an absent nested record must not reach its
// mutable accessor, because that call alone would make the submessage present.
pb::ConnectResponse to_proto(const bp::ConnectResponse& m) {
  pb::ConnectResponse p;
  *p.mutable_server_id() = to_proto(m.server_id);
  if (m.client_id) *p.mutable_client_id() = to_proto(*m.client_id);
  if (m.bind_result) p.set_bind_result(*m.bind_result);
  if (m.bind_response) *p.mutable_bind_response() = to_proto(*m.bind_response);
  if (m.content_handle_array) *p.mutable_content_handle_array() = to_proto(*m.content_handle_array);
  if (m.server_time) p.set_server_time(*m.server_time);
  if (m.use_bindless_rpc) p.set_use_bindless_rpc(*m.use_bindless_rpc);
  if (m.binary_content_handle_array) {
    *p.mutable_binary_content_handle_array() = to_proto(*m.binary_content_handle_array);
  }
  return p;
}

pb::EchoRequest to_proto(const bp::EchoRequest& m) {
  pb::EchoRequest p;
  if (m.time) p.set_time(*m.time);
  if (m.network_only) p.set_network_only(*m.network_only);
  if (m.payload) p.set_payload(as_string(*m.payload));
  if (m.forward) *p.mutable_forward() = to_proto(*m.forward);
  if (m.forward_client_id) p.set_forward_client_id(*m.forward_client_id);
  return p;
}

pb::EchoResponse to_proto(const bp::EchoResponse& m) {
  pb::EchoResponse p;
  if (m.time) p.set_time(*m.time);
  if (m.payload) p.set_payload(as_string(*m.payload));
  return p;
}

// The members are tested one by one rather than as exclusive alternatives, so a record with none
// of them held gives a message with nothing set.
pb::Variant to_proto(const bp::Variant& m) {
  pb::Variant p;
  if (m.bool_value) p.set_bool_value(*m.bool_value);
  if (m.int_value) p.set_int_value(*m.int_value);
  if (m.float_value) p.set_float_value(*m.float_value);
  if (m.string_value) p.set_string_value(*m.string_value);
  if (m.blob_value) p.set_blob_value(as_string(*m.blob_value));
  if (m.message_value) p.set_message_value(as_string(*m.message_value));
  if (m.fourcc_value) p.set_fourcc_value(*m.fourcc_value);
  if (m.uint_value) p.set_uint_value(*m.uint_value);
  if (m.entity_id_value) *p.mutable_entity_id_value() = to_proto(*m.entity_id_value);
  return p;
}

pb::Attribute to_proto(const bp::Attribute& m) {
  pb::Attribute p;
  p.set_name(m.name);
  *p.mutable_value() = to_proto(m.value);
  return p;
}

pb::ClientInfo to_proto(const bp::ClientInfo& m) {
  pb::ClientInfo p;
  if (m.name) p.set_name(*m.name);
  if (m.enabled) p.set_enabled(*m.enabled);
  return p;
}

// An empty attribute list leaves the repeated field empty, while the optional nested records stay
// absent unless held.
pb::ClientRequest to_proto(const bp::ClientRequest& m) {
  pb::ClientRequest p;
  for (const auto& a : m.attribute) *p.add_attribute() = to_proto(a);
  if (m.host) *p.mutable_host() = to_proto(*m.host);
  if (m.account_id) *p.mutable_account_id() = to_proto(*m.account_id);
  if (m.game_account_id) *p.mutable_game_account_id() = to_proto(*m.game_account_id);
  if (m.program) p.set_program(*m.program);
  if (m.client_info) *p.mutable_client_info() = to_proto(*m.client_info);
  return p;
}

pb::ClientResponse to_proto(const bp::ClientResponse& m) {
  pb::ClientResponse p;
  for (const auto& a : m.attribute) *p.add_attribute() = to_proto(a);
  return p;
}

}  // namespace bgs_test
