// The sign-in service's handling of a request past the HTTP library: any path and body from any
// address, on a store in memory. Every answer must be one JSON object with a status the service
// gives, whatever came in.
//
// Input: the first byte picks the path (one of the endpoints, or the rest of the byte string up
// to a newline when it is 0xFF), the second the address; the rest is the body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "server/store/accounts.h"
#include "signin/signin_service.h"

namespace {

struct Rig {
    Rig() {
        tg::signin::StartSodium();
        std::string why;
        if (!store.Open(":memory:", 1000, &why)) std::abort();
        tg::signin::SigninSettings s;
        s.Secret = "fuzz-secret";
        s.Cost = tg::signin::HashCost::Minimum();
        s.NowMs = [this] { return now += 700; };
        s.PickGameServer = [](std::string*) { return std::optional<std::string>("127.0.0.1:8123"); };
        service = std::make_unique<tg::signin::SigninService>(store, std::move(s));
        service->Handle("/register", R"({"name":"alice","password":"correct horse","nickname":"A"})", "10.0.0.1");
    }
    tg::server::SqliteAccountStore store;
    std::unique_ptr<tg::signin::SigninService> service;
    int64_t now = int64_t{1800000000} * 1000;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    static Rig rig;
    if (size < 2) return 0;
    static const char* kPaths[] = {"/register", "/signin", "/password", "/figures"};
    std::string path = kPaths[data[0] % 4];
    std::string rest(reinterpret_cast<const char*>(data + 2), size - 2);
    if (data[0] == 0xFF) {
        const std::size_t nl = rest.find('\n');
        path = rest.substr(0, nl);
        rest = nl == std::string::npos ? "" : rest.substr(nl + 1);
    }
    const std::string address = "10.0." + std::to_string(data[1] % 4) + ".1";
    const tg::signin::Answer a = rig.service->Handle(path, rest, address);
    static const int kStatuses[] = {200, 201, 400, 401, 404, 409, 413, 429, 500, 503};
    bool known = false;
    for (int s : kStatuses) known = known || a.Status == s;
    if (!known || a.HoldMs < 0 || a.HoldMs > 60000) std::abort();
    const nlohmann::json j = nlohmann::json::parse(a.Body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) std::abort();
    if (a.Status >= 400 && !j.contains("error")) std::abort();
    return 0;
}
