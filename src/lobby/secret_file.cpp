/*
 * Reads the secret from a whole file and a password from a file's first line, and reports a
 * refusal with the path alone.
 */
#include "secret_file.h"

#include <fstream>
#include <iterator>

namespace lobby {

std::optional<std::string> ReadSecretFile(const std::string& path, std::string& whyNot) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        whyNot = "cannot read the secret file " + path;
        return std::nullopt;
    }
    std::string secret((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        whyNot = "cannot read the secret file " + path;
        return std::nullopt;
    }
    // Strips the tail only: "key \r\n" gives "key", while a leading blank or a trailing tab stays
    // part of the secret.
    while (!secret.empty() &&
           (secret.back() == '\n' || secret.back() == '\r' || secret.back() == ' '))
        secret.pop_back();
    if (secret.empty()) {
        whyNot = "the secret file " + path + " is empty";
        return std::nullopt;
    }
    return secret;
}

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& whyNot) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // An empty file fails getline but sets eof, so it passes here and is refused below for its
    // empty first line; a last line without "\n" is accepted.
    if (!in || (!std::getline(in, line) && !in.eof()) || in.bad()) {
        whyNot = "cannot read the password file " + path;
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        whyNot = "the first line of the password file " + path + " is empty";
        return std::nullopt;
    }
    return line;
}

}  // namespace lobby
