#include "ui/runtime_pictures.h"

#include <map>
#include <mutex>
#include <string>

namespace tg::runtime_pictures {

namespace {
struct Registry {
    std::mutex lock;
    std::map<int, std::vector<uint8_t>> byNumber;
    // Keyed by the same bytes as text: one lookup per picture handed over.
    std::map<std::string, int, std::less<>> byBytes;
    int next = kFirst;
};
Registry& TheRegistry() {
    static Registry r;
    return r;
}
}  // namespace

int Register(const std::vector<uint8_t>& encoded) {
    if (encoded.empty() || encoded.size() > kMaxBytes) return 0;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    std::string key(encoded.begin(), encoded.end());
    if (auto it = r.byBytes.find(key); it != r.byBytes.end()) return it->second;
    if (r.next > kLast) return 0;
    const int number = r.next++;
    r.byNumber.emplace(number, encoded);
    r.byBytes.emplace(std::move(key), number);
    return number;
}

const std::vector<uint8_t>* Find(int number) {
    // Every drawing of the table asks for its tiles here: no lock for numbers of the art.
    if (!InRange(number)) return nullptr;
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.byNumber.find(number);
    return it == r.byNumber.end() ? nullptr : &it->second;
}

}  // namespace tg::runtime_pictures
