#pragma once
// Text at the wire and file boundaries is in code page 936 (GBK); inside the programs it is
// UTF-8. A CP936 character is one byte, or two bytes whose first byte has the top bit set.

#include <string>
#include <string_view>
#include <vector>

namespace tg::wire {

// UTF-8 to CP936. A character CP936 cannot hold becomes '?'; malformed UTF-8 bytes too.
std::string Utf8ToCp936(std::string_view utf8);

// CP936 to UTF-8. A byte sequence that is not CP936 becomes U+FFFD; never fails.
std::string Cp936ToUtf8(std::string_view cp936);

// The code points of a UTF-8 text, each as its own UTF-8 string (malformed bytes are
// taken one at a time so nothing is lost or read past the end).
std::vector<std::string> SplitUtf8(std::string_view utf8);

// Width of one character (a code point in UTF-8) in CP936 bytes: 1 or 2.
int Cp936Width(std::string_view utf8Char);

// The first n characters of a UTF-8 text.
std::string FirstChars(std::string_view utf8, std::size_t n);

}  // namespace tg::wire
