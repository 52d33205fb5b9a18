#pragma once

// Whether a certificate chain that the web view reported as untrusted is
// trusted after all by what the Game Service connection trusts: OpenSSL's
// default verify paths (the system store, or the file named by
// SSL_CERT_FILE). The browser verifies against its own store; a local
// authority that only the program's own connections trust would otherwise
// be refused there. No Qt.

#include <span>
#include <string>
#include <string_view>

namespace app::web_auth {

// `chain`: DER certificates as presented, the server's first. `host`: the
// name (or IP address) the page was loaded from. True when the chain leads
// to a trusted authority, is valid now, is meant for a TLS server and names
// `host`. Any thread.
// Example: the test service's chain for "localhost" is trusted for
// "localhost" once SSL_CERT_FILE names the test authority, and not for
// "other.localhost".
bool chain_is_trusted(std::span<const std::string> chain, std::string_view host);

}  // namespace app::web_auth
