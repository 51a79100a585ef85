#pragma once
// --report: lines for machines on the lobby's standard output, one per event, so that a
// launcher (tablegame) or a script follows the play without reading anybody's log:
//
//   signed in NAME, server HOST:PORT      the sign-in went through; the table goes there
//   logged in NAME                        the table says the game server took its login (771)
//   hand N: NAME CHANGE coins, balance B  a hand of NAME's ended (CHANGE signed: +5, -20, +0)
//   hand N: NAME CHANGE coins (props bonus BONUS), balance B    on a props table (--props)
//
// The hand lines come from the sign-in service's figures (the hands the game server stored,
// each with its change and props bonus, and the balance), asked for when the table says a
// hand ended (1127) and every few seconds while a table runs, since the table says it only as
// the next hand starts. Each stored hand is told once, oldest first, with the balance it left.
// The figures need the sign-in's token, which runs out ten minutes after the sign-in: with a
// password file the reporter signs in again for a fresh one before it runs out; without one it
// says on stderr that it stops.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "signin_client.h"

namespace lobby {

// Which stored hand it was: its table, its number and when it ended.
struct HandMark {
    int64_t Table = 0, Hand = 0, FinishedAt = 0;
    bool operator==(const HandMark&) const = default;
};
HandMark MarkOf(const FiguresHand& h);

// One hand's line (no line end); the props bonus shown on a props table (even +0), and elsewhere
// when there is one.
std::string FormatHandLine(const std::string& name, const FiguresHand& h, int64_t balanceAfter,
                           bool propsTable = false);

// The hands of the figures after `last` (all of them when `last` is unset or no longer among
// them), oldest first, each with the balance it left: the figures' balance less what the
// later hands brought.
struct ToldHand {
    FiguresHand Hand;
    int64_t BalanceAfter = 0;
};
std::vector<ToldHand> HandsSince(const Figures& f, const std::optional<HandMark>& last);

class HandReporter : public QObject {
    Q_OBJECT
  public:
    // passwordFile: the sign-in's password file, read anew for each fresh token; empty: the
    // report ends with the token.
    HandReporter(SigninAddress address, SigninTrust trust, std::string passwordFile, bool propsTable,
                 QObject* parent = nullptr);
    ~HandReporter() override;

    // After a sign-in: its name and token; the hands in its figures count as told.
    void Begin(const SigninResult& signedIn);
    // Asks for the figures now (unless a request is under way: then once more after it).
    void Check();
    // Asks every intervalMs while on.
    void Poll(bool on, int intervalMs = 2000);
    // The signed-in name (empty before Begin).
    const std::string& Name() const { return name_; }

  signals:
    void Line(const QString& line);

  private:
    struct Outcome;
    void Finish(std::shared_ptr<Outcome> outcome);

    SigninAddress address_;
    SigninTrust trust_;
    std::string passwordFile_;
    bool propsTable_ = false;
    std::string name_;
    std::string token_;
    int64_t tokenExpiresAt_ = 0;
    std::optional<HandMark> last_;
    bool begun_ = false, busy_ = false, again_ = false, ended_ = false;
    bool baseline_ = false;    // the next figures only set last_ (the sign-in brought none)
    std::string lastTrouble_;  // said once on stderr until the figures come again
    QTimer poll_;
    std::shared_ptr<SigninClient> client_;
    std::thread thread_;
};

}  // namespace lobby
