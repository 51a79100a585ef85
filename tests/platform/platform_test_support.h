#pragma once
// What the shell's tests share: a private endpoint directory per test, and waiting on the
// event loop for something to happen.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <cstdlib>
#include <functional>
#include <string>

namespace tg::test {

// Generous: these wait for real sockets on a loaded machine, and return as soon as it holds.
inline constexpr int kEventTimeoutMs = 5000;

// The event loop runs and waits as the program's own does, so the windows follow the model
// each time it is about to block.
inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = kEventTimeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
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
