#pragma once
// The records file of the hands played since the login, and the record boards that show it.

#include <cstdint>
#include <string>

#include "ui/core.h"

namespace tg {

// Colours in files and messages are stored blue-green-red (0x00BBGGRR); the model keeps
// red-green-blue.
uint32_t ColorFromBgr(uint32_t bgr);
uint32_t ColorToBgr(uint32_t rgb);

class Records {
public:
    explicit Records(Core& core) : core_(core) {}

    // The records file in the program's folder.
    std::string FilePath() const;
    void SaveHandRecord(int handNumber);
    void LoadHandRecord(int handNumber);
    void DeleteFile();

private:
    Core& core_;
};

}  // namespace tg
