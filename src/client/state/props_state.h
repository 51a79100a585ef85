#pragma once
#include <cstdint>

namespace tg {

class PropsComponent;

struct PropsState {
    // 0 not started, above 0 running, -1 switched off until the program ends.
    int16_t State = 0;
    bool Initialised = false;
    bool NoticeSeen = false;
    PropsComponent* Object = nullptr;

    bool Loaded() const { return State > 0 && Object != nullptr; }
};

}  // namespace tg
