#pragma once
// What the shell's tests share: a private endpoint directory per test, and waiting on the
// event loop for something to happen.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <string>

namespace tg::test {

// Generous: these wait for real sockets on a loaded machine, and return as soon as it holds.
inline constexpr int kEventTimeoutMs = 5000;

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = kEventTimeoutMs) {
    return QTest::qWaitFor(pred, timeoutMs);
}

// Points TABLEGAME_RUNTIME_DIR at a fresh directory for the test's lifetime.
class BusDirectoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        busDir_ = dir_.path().toStdString() + "/bus";
        setenv("TABLEGAME_RUNTIME_DIR", busDir_.c_str(), 1);
    }
    const std::string& BusDir() const { return busDir_; }

  private:
    QTemporaryDir dir_;
    std::string busDir_;
};

}  // namespace tg::test
