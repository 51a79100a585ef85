#pragma once
// The props plug-in is an outside component called by operation name. These are the
// operations the table calls on it, with their argument orders; arguments the component may
// write are passed by reference.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace tg {

// A picture handed over by the component: the bytes of a PNG or GIF file.
struct PropsPicture {
    std::vector<uint8_t> Encoded;
    bool operator==(const PropsPicture&) const = default;
};

// An array of one or two dimensions: Rows elements when Cols is 0, else Rows x Cols elements
// stored row after row (element (r, c) at r * Cols + c).
template <class T>
struct PropsArray {
    int32_t Rows = 0;
    int32_t Cols = 0;
    std::vector<T> Cells;
    bool operator==(const PropsArray&) const = default;
};

// One argument or result of an operation. Empty (monostate) stands for an omitted argument
// and for "no value". Texts are UTF-8.
using PropsValue =
    std::variant<std::monostate, int32_t, bool, double, std::string, std::vector<uint8_t>,
                 PropsPicture, PropsArray<int32_t>, PropsArray<double>, PropsArray<std::string>>;

class PropsComponent {
public:
    virtual ~PropsComponent() = default;

    // Calls an operation by name; the component may write into args (the by-reference
    // arguments) and sets result. False when the call itself failed, which switches the
    // plug-in off.
    virtual bool Call(const std::string& operation, std::vector<PropsValue>& args,
                      PropsValue& result) = 0;

    // The operations, in the argument order the component expects.
    bool Initdll(std::string& userName, std::string& loginKey, int64_t windowHandle,
                 int32_t& scaleFlag, int32_t& propsParameter, bool& ready);
    bool GetBaoInfo(std::vector<PropsValue>& nineLayoutArrays, bool& offered);
    bool SetUserinfo(const std::vector<PropsValue>& eightFields, bool& accepted);
    bool Ainit();
    bool ClearUser(int32_t position);
    bool RecState(int32_t kind, std::vector<PropsValue>& args);
    bool RecMsg(std::vector<uint8_t>& packet);
    bool SetKeyDown(int32_t keyCode);
    bool SetBankState(int32_t state);
    bool FixBuffPos();
    bool CheckSendBuff(int32_t& waiting);
    bool GetSendBuff(std::vector<PropsValue>& sixFields);
    bool InitShowEnd();
    bool GetScoreInfo(std::vector<PropsValue>& threeArrays, int32_t& filled);
    bool InitShowNext(bool flag);
    bool ShowGif(int32_t one, bool flag);
    bool UpdataMyProp(bool flag);
    bool InitExit(int32_t& code);
};

}  // namespace tg
