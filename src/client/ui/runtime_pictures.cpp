#include "ui/runtime_pictures.h"

#include <map>
#include <mutex>

namespace tg::runtime_pictures {

namespace {
struct Registry {
    std::mutex lock;
    std::map<int, std::vector<uint8_t>> byNumber;
    std::map<std::vector<uint8_t>, int> byBytes;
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
    if (auto it = r.byBytes.find(encoded); it != r.byBytes.end()) return it->second;
    if (r.next > kLast) return 0;
    const int number = r.next++;
    r.byNumber.emplace(number, encoded);
    r.byBytes.emplace(encoded, number);
    return number;
}

const std::vector<uint8_t>* Find(int number) {
    Registry& r = TheRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.byNumber.find(number);
    return it == r.byNumber.end() ? nullptr : &it->second;
}

}  // namespace tg::runtime_pictures
