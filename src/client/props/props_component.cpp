/*
 * Turns typed calls into named operations on the props component and its answers back into plain
 * C++ values. Each method packs its arguments into a vector of PropsValue in the component's
 * order, sends them through Invoke to the virtual Call, and then reads the result or the arguments
 * the component may have rewritten. A false return means the call failed, and the scalar outputs
 * then keep the values they had. What the component answered comes back separately, in an output
 * parameter, where the method has one.
 */
#include "props/props_component.h"

#include <algorithm>
#include <cmath>

namespace tg {

namespace {
// Reads a number leniently, since the component may answer with another numeric kind. True becomes
// -1, the usual COM and Visual Basic value. A double is rounded, so 2.6 gives 3, and the range
// test keeps the cast defined. NaN fails both comparisons and gives 0, as do texts, arrays and an
// empty value.
int32_t AsInt(const PropsValue& v) {
    if (auto* i = std::get_if<int32_t>(&v)) return *i;
    if (auto* b = std::get_if<bool>(&v)) return *b ? -1 : 0;
    if (auto* d = std::get_if<double>(&v); d && *d > -2147483648.0 && *d < 2147483647.0)
        return static_cast<int32_t>(std::nearbyint(*d));
    return 0;
}
bool AsBool(const PropsValue& v) { return AsInt(v) != 0; }

// Every operation goes through here: the component is outside code, so whatever it throws
// counts as a failed call, and so does a call after which the arguments are not as many as
// were handed over.
bool Invoke(PropsComponent& c, const char* operation, std::vector<PropsValue>& args,
            PropsValue& result) {
    // Taken before the call because the component gets args by reference and can resize it;
    // callers afterwards index fixed positions such as args[14].
    const std::size_t count = args.size();
    try {
        if (!c.Call(operation, args, result)) return false;
    } catch (...) {
        return false;
    }
    return args.size() == count;
}
}  // namespace

bool PropsComponent::Initdll(std::string& userName, std::string& loginKey, int64_t windowHandle,
                             int32_t& scaleFlag, int32_t& propsParameter, bool& ready) {
    // Arguments 5 (the object itself) and 6..12 (the omitted ones) stay empty.
    std::vector<PropsValue> args(15);
    args[0] = userName;
    args[1] = loginKey;
    args[2] = std::string("DLL");
    args[3] = static_cast<int32_t>(windowHandle);
    args[4] = std::string("vezoza");
    args[13] = scaleFlag;
    args[14] = propsParameter;
    PropsValue result;
    if (!Invoke(*this, "Initdll", args, result)) return false;
    // The two texts are taken back only if they are still strings, so a value of another kind
    // leaves the caller's text alone. The two numbers below go through AsInt instead, where such a
    // value becomes 0.
    if (auto* s = std::get_if<std::string>(&args[0])) userName = *s;
    if (auto* s = std::get_if<std::string>(&args[1])) loginKey = *s;
    scaleFlag = AsInt(args[13]);
    propsParameter = AsInt(args[14]);
    ready = AsBool(result);
    return true;
}

// The caller's vector itself is handed over, without a copy, so whatever the component writes is
// in it on return, possibly even when the call failed.
bool PropsComponent::GetBaoInfo(std::vector<PropsValue>& nineLayoutArrays, bool& offered) {
    PropsValue result;
    if (!Invoke(*this, "GetBaoInfo", nineLayoutArrays, result)) return false;
    offered = AsBool(result);
    return true;
}

bool PropsComponent::SetUserinfo(const std::vector<PropsValue>& eightFields, bool& accepted) {
    // Call needs a vector it may write to; the copy keeps such writes away from the caller's const
    // fields.
    std::vector<PropsValue> args = eightFields;
    PropsValue result;
    if (!Invoke(*this, "SetUserinfo", args, result)) return false;
    accepted = AsBool(result);
    return true;
}

bool PropsComponent::Ainit() {
    std::vector<PropsValue> args{std::string("vezoza.xml")};
    PropsValue result;
    return Invoke(*this, "Ainit", args, result);
}

bool PropsComponent::ClearUser(int32_t position) {
    std::vector<PropsValue> args{position};
    PropsValue result;
    return Invoke(*this, "ClearUser", args, result);
}

bool PropsComponent::RecState(int32_t kind, std::vector<PropsValue>& args) {
    std::vector<PropsValue> all{kind};
    all.insert(all.end(), args.begin(), args.end());
    PropsValue result;
    if (!Invoke(*this, "rec_state", all, result)) return false;
    // Skips the kind at index 0, so all[1] returns to args[0]. The copy fits because Invoke has
    // already refused a changed argument count.
    std::copy(all.begin() + 1, all.end(), args.begin());
    return true;
}

bool PropsComponent::RecMsg(std::vector<uint8_t>& packet) {
    std::vector<PropsValue> args{packet};
    PropsValue result;
    if (!Invoke(*this, "Rec_MSG", args, result)) return false;
    // The packet went in as a copy, so changes made by the component reach the caller only here,
    // and only if the argument is still bytes.
    if (auto* b = std::get_if<std::vector<uint8_t>>(&args[0])) packet = *b;
    return true;
}

bool PropsComponent::SetKeyDown(int32_t keyCode) {
    std::vector<PropsValue> args{keyCode};
    PropsValue result;
    return Invoke(*this, "SetKeyDown", args, result);
}

bool PropsComponent::SetBankState(int32_t state) {
    std::vector<PropsValue> args{state};
    PropsValue result;
    return Invoke(*this, "setbankstate", args, result);
}

bool PropsComponent::FixBuffPos() {
    std::vector<PropsValue> args;
    PropsValue result;
    return Invoke(*this, "FixBuffPos", args, result);
}

bool PropsComponent::CheckSendBuff(int32_t& waiting) {
    std::vector<PropsValue> args;
    PropsValue result;
    if (!Invoke(*this, "CheckSendBuff", args, result)) return false;
    waiting = AsInt(result);
    return true;
}

bool PropsComponent::GetSendBuff(std::vector<PropsValue>& sixFields) {
    PropsValue result;
    // The result value is dropped: true says only that the call went through, and the answer lies
    // in the six fields.
    return Invoke(*this, "GetSendBuff", sixFields, result);
}

bool PropsComponent::InitShowEnd() {
    std::vector<PropsValue> args;
    PropsValue result;
    return Invoke(*this, "InitShowEnd", args, result);
}

bool PropsComponent::GetScoreInfo(std::vector<PropsValue>& threeArrays, int32_t& filled) {
    PropsValue result;
    if (!Invoke(*this, "GetScoreInfo", threeArrays, result)) return false;
    filled = AsInt(result);
    return true;
}

bool PropsComponent::InitShowNext(bool flag) {
    std::vector<PropsValue> args{flag};
    PropsValue result;
    return Invoke(*this, "InitShowNext", args, result);
}

bool PropsComponent::ShowGif(int32_t one, bool flag) {
    std::vector<PropsValue> args{one, flag};
    PropsValue result;
    return Invoke(*this, "ShowGif", args, result);
}

bool PropsComponent::UpdataMyProp(bool flag) {
    std::vector<PropsValue> args{flag};
    PropsValue result;
    return Invoke(*this, "UpdataMyProp", args, result);
}

bool PropsComponent::InitExit(int32_t& code) {
    std::vector<PropsValue> args{code};
    PropsValue result;
    if (!Invoke(*this, "InitExit", args, result)) return false;
    // The code comes back through the argument, not through the result; an answer that is not a
    // number reads as 0.
    code = AsInt(args[0]);
    return true;
}

}  // namespace tg
