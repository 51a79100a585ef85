#pragma once
// Running a call that might hang or eat memory without end (a file that is a FIFO or
// /dev/zero): the call runs on a thread of its own, watched. A call that has not returned in
// time, or has grown the process by more than the allowance meanwhile, cannot be taken back, so
// the test program says which it was (on stdout, which a test's capture of stderr leaves alone)
// and ends at once: a failed test, never a stuck run or a machine out of memory.

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tg::test {

// The resident size of this process in bytes, 0 when unknown.
inline std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs call and returns once it has; `what` names it in the message of a run that is ended.
inline void RunBounded(const std::string& what, std::function<void()> call,
                       std::chrono::milliseconds limit = std::chrono::seconds(2),
                       std::size_t growthAllowance = std::size_t{256} << 20) {
    struct Shared {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    auto shared = std::make_shared<Shared>();
    const std::size_t before = ResidentBytes();
    // Detached: a call that never returns keeps its thread, and the program ends around it.
    std::thread([shared, call = std::move(call)] {
        call();
        const std::lock_guard<std::mutex> hold(shared->lock);
        shared->finished = true;
        shared->done.notify_all();
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> hold(shared->lock);
    while (!shared->finished) {
        const std::size_t now = ResidentBytes();
        if (now > before + growthAllowance) {
            std::printf("FAILED: %s grew the process by %zu MiB before it returned\n",
                         what.c_str(), (now - before) >> 20);
            std::fflush(stdout);
            std::_Exit(1);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::printf("FAILED: %s did not return within %lld ms\n", what.c_str(),
                         static_cast<long long>(limit.count()));
            std::fflush(stdout);
            std::_Exit(1);
        }
        shared->done.wait_for(hold, std::chrono::milliseconds(5));
    }
}

// What can stand in the place of a file the table reads, and is no whole file: each case makes
// it at `path` and names the reason the refusal gives. The oversized file starts with
// `content`, a file the table would otherwise take.
struct NotAWholeFile {
    const char* Name;
    std::function<void()> Make;
    const char* Reason;
};
inline std::vector<NotAWholeFile> NotWholeFilesAt(const std::string& path, const std::string& content,
                                                  std::size_t limit) {
    return {
        {"a FIFO", [path] { ::mkfifo(path.c_str(), 0644); }, "a FIFO"},
        {"a link to /dev/zero", [path] { ::symlink("/dev/zero", path.c_str()); }, "a character device"},
        {"a file past the limit", [path, content, limit] { std::ofstream(path) << content << std::string(limit, ';'); },
         "larger than"},
    };
}

}  // namespace tg::test
