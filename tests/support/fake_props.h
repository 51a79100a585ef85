#pragma once
// A scripted props component for tests: it records every call (operation and arguments as the
// table handed them over) and answers from a table of handlers, one per operation; an
// operation without a handler succeeds and leaves its arguments as they are. The record
// outlives the component, which the table owns.

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ports/ports.h"
#include "props/props_component.h"

namespace tg::test {

struct PropsCall {
    std::string Operation;
    std::vector<PropsValue> Args;
};

struct PropsScript {
    using Handler = std::function<bool(std::vector<PropsValue>& args, PropsValue& result)>;
    std::map<std::string, Handler> Answers;
    std::vector<PropsCall> Calls;
    // Operations not recorded (the per-tick "CheckSendBuff" drowns everything else).
    std::vector<std::string> Quiet{"CheckSendBuff"};
    // Requests handed out by "GetSendBuff", one each; "CheckSendBuff" counts them.
    std::deque<std::vector<PropsValue>> Requests;
    bool Destroyed = false;

    std::vector<std::string> Operations() const {
        std::vector<std::string> out;
        for (const PropsCall& c : Calls) out.push_back(c.Operation);
        return out;
    }
    int Count(const std::string& op) const {
        int n = 0;
        for (const PropsCall& c : Calls) n += c.Operation == op;
        return n;
    }
};

class ScriptedProps : public PropsComponent {
public:
    explicit ScriptedProps(std::shared_ptr<PropsScript> script) : script_(std::move(script)) {}
    ~ScriptedProps() override { script_->Destroyed = true; }

    bool Call(const std::string& operation, std::vector<PropsValue>& args,
              PropsValue& result) override {
        PropsScript& s = *script_;
        bool quiet = false;
        for (const std::string& q : s.Quiet) quiet = quiet || q == operation;
        if (!quiet) s.Calls.push_back({operation, args});
        if (auto it = s.Answers.find(operation); it != s.Answers.end()) return it->second(args, result);
        if (operation == "CheckSendBuff") {
            result = static_cast<int32_t>(s.Requests.size());
        } else if (operation == "GetSendBuff" && !s.Requests.empty()) {
            const std::vector<PropsValue> r = s.Requests.front();
            s.Requests.pop_front();
            for (std::size_t i = 0; i < r.size() && i < args.size(); ++i)
                if (!std::holds_alternative<std::monostate>(r[i])) args[i] = r[i];
        } else if (operation == "Initdll" || operation == "SetUserinfo") {
            result = true;
        }
        return true;
    }

private:
    std::shared_ptr<PropsScript> script_;
};

class FakePropsLoader : public PropsLoader {
public:
    bool Exists(const std::string& path) override {
        asked.push_back(path);
        return present;
    }
    std::unique_ptr<PropsComponent> Open(const std::string& tree, const std::string& relative,
                                         PropsOpenFailure& failure) override {
        ++opens;
        opened.push_back({tree, relative});
        if (refuse || refuseFile) {
            failure.Why = "refused by the test";
            failure.FileRefused = refuseFile;
            return nullptr;
        }
        return std::make_unique<ScriptedProps>(script);
    }

    std::shared_ptr<PropsScript> script = std::make_shared<PropsScript>();
    bool present = true;
    bool refuse = false;      // as a component that will not start
    bool refuseFile = false;  // as a file unfit to load
    int opens = 0;
    std::vector<std::string> asked;                            // Exists
    std::vector<std::pair<std::string, std::string>> opened;  // Open: tree, relative
};

// A request as "GetSendBuff" hands it over: picture, text, packet, type, rectangle, style.
inline std::vector<PropsValue> PropsRequest(int32_t type, const std::string& text = "",
                                            std::vector<int32_t> rect = {},
                                            std::vector<int32_t> style = {},
                                            std::vector<uint8_t> packet = {}) {
    std::vector<PropsValue> r(6);
    r[1] = text;
    if (!packet.empty()) r[2] = std::move(packet);
    r[3] = type;
    if (!rect.empty()) r[4] = PropsArray<int32_t>{static_cast<int32_t>(rect.size()), 0, rect};
    if (!style.empty()) r[5] = PropsArray<int32_t>{static_cast<int32_t>(style.size()), 0, style};
    return r;
}

}  // namespace tg::test
