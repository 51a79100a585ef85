// Guarding the doors of the server against guessing: how long wrong attempts hold a door shut
// for whoever made them, and a log that tells of refused attempts without writing one line each.
// Both are plain bookkeeping on the caller's clock (milliseconds), so tests run them on a
// clock of their own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tg::server {

// The hold after the count-th wrong attempt in a row: none for the first `freeFailures`, then
// 1 s, 2 s, 4 s ... up to maxHoldMs. The game server's doors and the sign-in service's count
// the same way.
inline int64_t HoldAfterFailures(int count, int freeFailures, int64_t maxHoldMs) {
    if (count <= freeFailures) return 0;
    const int over = std::min(count - freeFailures - 1, 20);
    return std::min<int64_t>(int64_t{1000} << over, maxHoldMs);
}

// Wrong attempts by who made them (an address, an account): the first `freeFailures` are
// taken like any; each one after them holds the key back for 1 s, 2 s, 4 s ... (at most
// maxHoldMs). A key's failures are forgotten 10 minutes after its last one, once no hold is on.
template <typename Key>
class HoldBack {
 public:
    HoldBack(int freeFailures, int64_t maxHoldMs) : free_(freeFailures), maxHoldMs_(maxHoldMs) {}

    // Counts a wrong attempt; the hold it starts, in ms (0 while the attempts are still free).
    int64_t NoteWrong(const Key& key, int64_t now) {
        Record& f = failures_[key];
        f.Last = now;
        const int64_t hold = HoldAfterFailures(++f.Count, free_, maxHoldMs_);
        if (hold == 0) return 0;
        f.HeldUntil = std::max(f.HeldUntil, now + hold);
        return hold;
    }
    // How much longer the key is held back, in ms; 0 when it is not.
    int64_t HeldFor(const Key& key, int64_t now) const {
        const auto it = failures_.find(key);
        return it == failures_.end() ? 0 : std::max<int64_t>(0, it->second.HeldUntil - now);
    }
    int FailureCount(const Key& key) const {
        const auto it = failures_.find(key);
        return it == failures_.end() ? 0 : it->second.Count;
    }
    void Prune(int64_t now) {
        for (auto it = failures_.begin(); it != failures_.end();)
            it = now - it->second.Last > kForgetMs && now >= it->second.HeldUntil ? failures_.erase(it) : std::next(it);
    }
    std::size_t Size() const { return failures_.size(); }

    static constexpr int64_t kForgetMs = 600000;

 private:
    struct Record {
        int Count = 0;
        int64_t Last = 0;
        int64_t HeldUntil = 0;
    };
    int free_;
    int64_t maxHoldMs_;
    std::map<Key, Record> failures_;
};

// Refused logins and rejoins, by address, at most one line per address per period: a refusal
// from an address that has had no line for a period is logged at once, whole; later ones are
// counted by kind, and their count goes into one line when the period since the last line is
// over. A guessing run of thousands of attempts a second costs the log a line a minute.
class RefusalLog {
 public:
    explicit RefusalLog(int64_t periodMs = 60000) : periodMs_(periodMs) {}

    // The line to log now for a refusal, or "" when it is counted for the address's next line.
    // `kind` is what the count calls it ("rejoin refused (wrong keys)"), `line` the whole story.
    std::string Refused(const std::string& address, const std::string& kind, const std::string& line, int64_t now);
    // The lines that are due by now, one per address with refusals counted since its last line.
    std::vector<std::string> Due(int64_t now);
    std::size_t Addresses() const { return addresses_.size(); }

 private:
    struct Address {
        int64_t LastLine = 0;
        int Counted = 0;
        std::map<std::string, int> ByKind;
    };
    int64_t periodMs_;
    std::map<std::string, Address> addresses_;
};

}  // namespace tg::server
