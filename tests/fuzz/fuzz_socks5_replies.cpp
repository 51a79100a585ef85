// The SOCKS5 reply readers on their own, fed whatever a proxy might answer: every prefix of the
// input is read from a buffer of exactly its size (so a read past the bytes that came is caught),
// and the verdicts must hold together. A reader says Incomplete until it can decide, then keeps
// its verdict however many more bytes come; an acceptance names a length inside what came, the
// same length whatever follows it, and a refusal takes up nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_require.h"
#include "wire/socks5.h"

namespace {

namespace s5 = tg::wire::socks5;
using Reader = s5::Reply (*)(const uint8_t*, std::size_t);

void CheckReader(Reader read, const uint8_t* data, std::size_t size, bool connect) {
    bool decided = false;
    s5::Reply first;
    for (std::size_t n = 0; n <= size; ++n) {
        const std::vector<uint8_t> prefix(data, data + n);  // exactly n bytes on the heap
        const s5::Reply r = read(prefix.empty() ? nullptr : prefix.data(), n);
        if (r.Outcome == s5::Verdict::Incomplete) {
            Require(!decided);
            Require(r.Length == 0);
            continue;
        }
        Require(n >= 2);
        Require(r.Detail == data[1]);
        if (r.Outcome == s5::Verdict::Refused) Require(r.Length == 0);
        if (r.Outcome == s5::Verdict::Accepted) {
            Require(r.Length >= 2 && r.Length <= n);
            if (connect) {
                Require(data[0] == 5 && data[1] == 0);
                const std::size_t address = data[3] == 1 ? 4 : data[3] == 4 ? 16 : data[3] == 3 ? 1u + data[4] : 0;
                Require(address != 0 && r.Length == 4 + address + 2);
            } else {
                Require(r.Length == 2);
            }
        }
        if (!decided) {
            decided = true;
            first = r;
        } else {
            Require(r.Outcome == first.Outcome && r.Length == first.Length && r.Detail == first.Detail);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size > 300) return 0;  // a connect reply is at most 4 + 1 + 255 + 2 bytes
    CheckReader(s5::ReadMethodReply, data, size, false);
    CheckReader(s5::ReadAuthReply, data, size, false);
    CheckReader(s5::ReadConnectReply, data, size, true);
    return 0;
}
