#pragma once
// The bytes of the SOCKS5 handshake (RFC 1928) with user name and password authentication
// (RFC 1929), as the table speaks it: what it sends at each step and how it reads the replies.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tg::wire::socks5 {

// 5, 2, 0, 2: version 5, two methods offered (none, user name and password).
std::vector<uint8_t> Greeting();
// 1, the user name's length, its bytes, the password's length, its bytes. The text is UTF-8;
// every character goes as one byte, its code, and a character above 0xFF goes as 0. Lengths
// count characters; a text longer than 255 characters is cut there.
std::vector<uint8_t> Authentication(const std::string& user, const std::string& password);
// 5, 1, 0, 1, the four numbers of the dotted address (missing or unreadable ones as 0), then
// the port, high byte first.
std::vector<uint8_t> ConnectRequest(const std::string& dottedHost, uint16_t port);

enum class Verdict { Incomplete, Accepted, Refused };

struct Reply {
    Verdict Outcome = Verdict::Incomplete;
    // The method the proxy chose (method reply) or its status byte; valid once two bytes came.
    uint8_t Detail = 0;
    // Accepted: the bytes the reply takes up; anything after them is not the proxy's.
    std::size_t Length = 0;
};

// The answer to the greeting: 5, 0 (no authentication) or 5, 2 (user name and password).
Reply ReadMethodReply(const uint8_t* data, std::size_t size);
// The answer to the authentication: 1, 0.
Reply ReadAuthReply(const uint8_t* data, std::size_t size);
// The answer to the connect request: 5, 0, 0, then the bound address (IPv4, a name or IPv6)
// and port. A refusal is known from the first two bytes; an acceptance waits for the whole
// reply, so that bytes of the tunnel which come with it can be told apart.
Reply ReadConnectReply(const uint8_t* data, std::size_t size);

inline constexpr uint8_t kMethodNone = 0;
inline constexpr uint8_t kMethodPassword = 2;

}  // namespace tg::wire::socks5
