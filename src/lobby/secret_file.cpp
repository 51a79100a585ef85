#include "secret_file.h"

#include <fstream>

namespace lobby {

std::optional<std::string> ReadPasswordFile(const std::string& path, std::string& whyNot) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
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
