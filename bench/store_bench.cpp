// Hands recorded per second through each account store, from one server and from several at
// once: the SQLite file as the server runs it (WAL, synced at checkpoints, not at each commit),
// and PostgreSQL (a cluster of the bench's own with fsync on, or --store URI) twice: every
// commit flushed to disk (the default), and with synchronous_commit off (set in the URI:
// ?options=-c%20synchronous_commit%3Doff), which, like SQLite's mode, keeps every commit
// through a crash of the server but may lose the last few on a crash of the machine. Every
// hand is the server's real transaction: four seat updates with the floor check, the hand's
// row, a props bonus row now and then.
//
//   store_bench [--hands N] [--servers K] [--store postgresql://URI [--store-password-file F]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

#include "server/store/account_store.h"
#include "temp_postgres.h"

namespace {

using tg::server::AccountStore;
using tg::server::HandRow;
using tg::server::StoreOptions;

struct Figure {
    int Stored = 0;
    double Seconds = 0;
};

// K servers, each with its own connection and its own four players, record N hands each.
// Separate players: the figure is the database's pace, not the wait for one row's lock.
Figure Run(const StoreOptions& base, int servers, int hands, std::string* error) {
    std::vector<std::unique_ptr<AccountStore>> stores;
    for (int k = 0; k < servers; ++k) {
        StoreOptions o = base;
        o.ServerId = "bench-" + std::to_string(k);
        auto s = tg::server::OpenAccountStore(o, error);
        if (!s) return {};
        for (int p = 0; p < 4; ++p)
            if (!s->LoginOrCreate("s" + std::to_string(k) + "p" + std::to_string(p))) {
                *error = "login failed";
                return {};
            }
        stores.push_back(std::move(s));
    }
    std::vector<int> stored(static_cast<std::size_t>(servers), 0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int k = 0; k < servers; ++k) {
        threads.emplace_back([&, k] {
            for (int h = 0; h < hands; ++h) {
                HandRow row;
                row.TableId = k;
                row.HandNumber = h;
                row.Winner = h % 4;
                row.BalanceFloor = 0;
                for (int p = 0; p < 4; ++p) {
                    const int64_t change = p == h % 4 ? 300 : -100;
                    row.Seats[p] = {"s" + std::to_string(k) + "p" + std::to_string(p), change, change,
                                    h % 8 == 0 ? 20 : 0};
                }
                if (stores[k]->RecordHand(row)) ++stored[k];
            }
        });
    }
    for (auto& t : threads) t.join();
    Figure f;
    f.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (int n : stored) f.Stored += n;
    return f;
}

void Report(const char* what, int servers, const Figure& f, int expected) {
    std::printf("%-26s %d server%s  %6d hands  %8.3f s  %9.0f hands/s%s\n", what, servers, servers == 1 ? " " : "s",
                f.Stored, f.Seconds, f.Seconds > 0 ? f.Stored / f.Seconds : 0.0,
                f.Stored == expected ? "" : "  (some hands were not stored!)");
}

}  // namespace

int main(int argc, char** argv) {
    int hands = 2000, servers = 4;
    std::string uri, passwordFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view a = argv[i];
        if (a == "--hands") hands = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--servers") servers = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--store") uri = argv[i + 1];
        else if (a == "--store-password-file") passwordFile = argv[i + 1];
        else {
            std::fprintf(stderr, "usage: store_bench [--hands N] [--servers K] [--store URI [--store-password-file F]]\n");
            return 2;
        }
    }
    std::string error;
    const auto dir = std::filesystem::temp_directory_path() / ("tg-store-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    tg::testing::TempPostgres pg;
    if (uri.empty()) {
        pg.Fsync = true;  // commits reach the disk, as SQLite's do
        if (!pg.Start(&error)) {
            std::fprintf(stderr, "store_bench: %s\n", error.c_str());
            return 1;
        }
        uri = pg.Uri();
        passwordFile = pg.PasswordFile();
    }
    std::printf("%d hands per server\n", hands);
    int rc = 0;
    for (int k : {1, servers}) {
        StoreOptions sqlite;
        sqlite.Location = (dir / ("accounts-" + std::to_string(k) + ".sqlite")).string();
        const Figure s = Run(sqlite, k, hands, &error);
        if (!error.empty()) {
            std::fprintf(stderr, "store_bench: sqlite: %s\n", error.c_str());
            rc = 1;
            break;
        }
        Report("sqlite", k, s, k * hands);
        for (const bool lazy : {false, true}) {
            StoreOptions postgres;
            postgres.Location = uri;
            if (lazy) postgres.Location += std::string(uri.find('?') == std::string::npos ? "?" : "&") +
                                          "options=-c%20synchronous_commit%3Doff";
            postgres.PasswordFile = passwordFile;
            const Figure p = Run(postgres, k, hands, &error);
            if (!error.empty()) {
                std::fprintf(stderr, "store_bench: postgresql: %s\n", error.c_str());
                return 1;
            }
            Report(lazy ? "postgresql (async commit)" : "postgresql (synced commit)", k, p, k * hands);
        }
        if (k == servers) break;
    }
    std::filesystem::remove_all(dir);
    return rc;
}
