/*
 * Asks the sign-in service for the player's figures at intervals and emits one line for each hand
 * finished since the last one told. Check starts a worker thread with its own copies of what it
 * needs; the worker fills an Outcome and queues Finish back to this object's thread, where the
 * members are changed. Begin must have run before Check does anything. The mark in last_ separates
 * told hands from new ones, and at most one request is under way at a time.
 */
#include "hand_report.h"

#include <QDateTime>
#include <QMetaObject>
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "secret_file.h"

namespace lobby {

namespace {

void Wipe(std::string& s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

int64_t Now() { return QDateTime::currentSecsSinceEpoch(); }

}  // namespace

HandMark MarkOf(const FiguresHand& h) { return {h.Table, h.Hand, h.FinishedAt}; }

// For name "Ann", hand 12, change -30, props bonus 5 and balance 975 this gives "hand 12: Ann -30
// coins (props bonus +5), balance 975". At a props table the bonus is written even when it is +0.
std::string FormatHandLine(const std::string& name, const FiguresHand& h, int64_t balanceAfter, bool propsTable) {
    char bonus[64] = "";
    if (propsTable || h.PropsBonus != 0) std::snprintf(bonus, sizeof bonus, " (props bonus %+" PRId64 ")", h.PropsBonus);
    char head[96];
    std::snprintf(head, sizeof head, "hand %" PRId64 ": ", h.Hand);
    char tail[160];
    std::snprintf(tail, sizeof tail, " %+" PRId64 " coins%s, balance %" PRId64, h.Change, bonus, balanceAfter);
    return head + name + tail;
}

std::vector<ToldHand> HandsSince(const Figures& f, const std::optional<HandMark>& last) {
    // When there is no mark, or the marked hand is no longer in the list, the whole list counts as
    // new.
    std::size_t fresh = f.LastHands.size();  // the latest first: [0, fresh) are new
    if (last) {
        for (std::size_t i = 0; i < f.LastHands.size(); ++i) {
            if (MarkOf(f.LastHands[i]) == *last) {
                fresh = i;
                break;
            }
        }
    }
    std::vector<ToldHand> told;
    // Only the present balance is known, so earlier ones are worked out backwards. With balance
    // 100 and a latest hand of +10, that hand is told with 100 and the one before it with 90.
    int64_t balance = f.Balance;
    for (std::size_t i = 0; i < fresh; ++i) {
        told.push_back({f.LastHands[i], balance});
        balance -= f.LastHands[i].Change + f.LastHands[i].PropsBonus;
    }
    // Oldest first, the order in which the lines are to appear and in which Finish moves its mark.
    std::reverse(told.begin(), told.end());
    return told;
}

// Written by the worker until it queues Finish, and read only there afterwards, so it needs no
// lock.
struct HandReporter::Outcome {
    std::optional<Figures> Got;
    std::string Token;  // set: a fresh token from a new sign-in
    int64_t TokenExpiresAt = 0;
    std::string Why;     // what went wrong (no secret in it)
    bool Ended = false;  // the token is no more and cannot be renewed
};

HandReporter::HandReporter(SigninAddress address, SigninTrust trust, std::string passwordFile, bool propsTable,
                           QObject* parent)
    : QObject(parent),
      address_(std::move(address)),
      trust_(std::move(trust)),
      passwordFile_(std::move(passwordFile)),
      propsTable_(propsTable) {
    connect(&poll_, &QTimer::timeout, this, &HandReporter::Check);
}

HandReporter::~HandReporter() {
    // The worker uses this to queue its answer, so it must be joined before the object goes; the
    // client is stopped first.
    if (client_) client_->Stop();
    if (thread_.joinable()) thread_.join();
    Wipe(token_);
}

void HandReporter::Begin(const SigninResult& signedIn) {
    name_ = signedIn.Session.Name;
    token_ = signedIn.Session.Token;
    tokenExpiresAt_ = signedIn.Session.TokenExpiresAt;
    ended_ = false;
    begun_ = true;
    // What the sign-in's figures hold has been played already; without them the first
    // figures that come set the mark instead (baseline_ below).
    last_.reset();
    // If the figures came but list no hands, baseline_ is false and last_ stays empty, so the
    // first hand to appear later is told.
    baseline_ = !signedIn.PlayerFigures.has_value();
    if (signedIn.PlayerFigures && !signedIn.PlayerFigures->LastHands.empty())
        last_ = MarkOf(signedIn.PlayerFigures->LastHands.front());
}

void HandReporter::Poll(bool on, int intervalMs) {
    if (!on) {
        poll_.stop();
        return;
    }
    // The first check comes one whole interval from now; starting a running timer begins its
    // interval anew.
    poll_.start(intervalMs);
}

void HandReporter::Check() {
    if (!begun_ || ended_) return;
    if (busy_) {
        // However many checks arrive while one is running, they become a single further one,
        // started by Finish.
        again_ = true;
        return;
    }
    busy_ = true;
    again_ = false;
    // Assigning to a thread that is still joinable would end the program, so the old one is joined
    // even though its work is done.
    if (thread_.joinable()) thread_.join();  // the last one has ended: its answer came
    client_ = std::make_shared<SigninClient>(address_, trust_);
    auto outcome = std::make_shared<Outcome>();
    // Name, token, expiry and password file are copied, so the worker never reads members that
    // this object's thread may change.
    thread_ = std::thread([this, client = client_, outcome, name = name_, token = token_,
                           expires = tokenExpiresAt_, passwordFile = passwordFile_]() mutable {
        // An expiry of zero or below skips the renewal. With an expiry of 1000 the renewal starts
        // at 941, since 941 + 60 is more than 1000.
        const auto run = [&] {
            // A token less than a minute from its end is renewed first (a request with an expired
            // token counts as a wrong one at the service).
            if (expires > 0 && Now() + 60 > expires) {
                if (passwordFile.empty()) {
                    outcome->Ended = true;
                    outcome->Why = "the sign-in's token has run out (sign in again for the hands' lines)";
                    return;
                }
                std::string why;
                auto password = ReadPrivatePasswordFile(passwordFile, why);
                if (!password) {
                    // Ended stays false here and on a failed new sign-in, so the next check tries
                    // again.
                    outcome->Why = why;
                    return;
                }
                SigninReply reply = client->Post("/signin", {{"name", name}, {"password", *password}});
                Wipe(*password);
                if (reply.Outcome != SigninOutcome::Done) {
                    outcome->Why = "a new sign-in for the figures: " + reply.Words;
                    return;
                }
                auto session = ReadSignedIn(reply.Body, &why);
                if (!session) {
                    outcome->Why = "a new sign-in for the figures: " + why;
                    return;
                }
                token = session->Token;
                // Handed back even if the request for figures below fails, so that the next check
                // need not sign in again.
                outcome->Token = session->Token;
                outcome->TokenExpiresAt = session->TokenExpiresAt;
            }
            SigninReply reply = client->Post("/figures", {{"name", name}, {"token", token}});
            if (reply.Outcome != SigninOutcome::Done) {
                outcome->Why = "the figures: " + reply.Words;
                // The service took the token for a wrong one (its password changed): asking
                // again with it would only count against this address.
                outcome->Ended = reply.Outcome == SigninOutcome::WrongNameOrPassword;
                return;
            }
            std::string why;
            outcome->Got = ReadFigures(reply.Body, &why);
            if (!outcome->Got) outcome->Why = "the figures: " + why;
        };
        run();
        Wipe(token);
        // Queued, so Finish runs in this object's thread and not in the worker.
        QMetaObject::invokeMethod(this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
    });
}

void HandReporter::Finish(std::shared_ptr<Outcome> outcome) {
    busy_ = false;
    if (!outcome->Token.empty()) {
        Wipe(token_);
        token_ = outcome->Token;
        Wipe(outcome->Token);
        tokenExpiresAt_ = outcome->TokenExpiresAt;
    }
    if (outcome->Got) {
        // Forgotten after a success, so the same trouble is logged again if it comes back.
        lastTrouble_.clear();
        // These hands were played before the first figures came: they set the mark and are not
        // told.
        if (baseline_) {
            baseline_ = false;
            if (!outcome->Got->LastHands.empty()) last_ = MarkOf(outcome->Got->LastHands.front());
        } else {
            for (const ToldHand& t : HandsSince(*outcome->Got, last_)) {
                emit Line(QString::fromStdString(FormatHandLine(name_, t.Hand, t.BalanceAfter, propsTable_)));
                // Moved after each line, so it ends on the latest hand; with nothing new it stays
                // where it was.
                last_ = MarkOf(t.Hand);
            }
        }
    } else if (outcome->Why != lastTrouble_) {
        // Once for each new trouble, not every few seconds.
        std::fprintf(stderr, "lobby: hand report: %s\n", outcome->Why.c_str());
        lastTrouble_ = outcome->Why;
    }
    if (outcome->Ended) {
        // Holds until the next Begin: even if Poll starts the timer again, Check returns at once.
        // A check waiting in again_ is not run.
        ended_ = true;
        poll_.stop();
        std::fprintf(stderr, "lobby: hand report stops\n");
        return;
    }
    if (again_) Check();
}

}  // namespace lobby
