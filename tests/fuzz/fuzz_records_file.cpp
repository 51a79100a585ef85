// The records file ("info.kx") as the client finds it in its folder, whatever it holds: a hand
// is loaded onto the record board from it, and a hand is filed into it and loaded back.
// Promises: never a crash; the board's lists stay within their bounds; a colour is a colour;
// a hand filed reads back as filed (values trimmed, an empty one shown as a blank); filing one
// hand leaves what another hand reads untouched.
//
// Input: the first byte picks the hands (low nibble: the one loaded, high nibble: the one
// filed, each 1..4); the rest is the file's content.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_require.h"
#include "fakes.h"
#include "settlement/records.h"
#include "ui/ini_file.h"

namespace {

std::size_t At(int i) { return static_cast<std::size_t>(i); }

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

std::string Trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return std::string(s);
}

// What the file answers for hand n: the names, the head pictures, the list lengths and their
// first items, and the colours. The cp936 key names are plain ASCII, as the records write them.
std::vector<std::optional<std::string>> HandKeys(std::string_view content, int n) {
    std::vector<std::string> keys;
    for (int p = 0; p < 4; ++p) {
        keys.push_back("name( " + std::to_string(p) + " )");
        keys.push_back("PicIndex( " + std::to_string(p) + " )");
    }
    for (int k = 0; k < 8; ++k) {
        const std::string count = "count( " + std::to_string(k) + " )";
        keys.push_back(count);
        keys.push_back(count + "( 0 )");
        keys.push_back(count + " ForeColor");
    }
    return tg::classIniFile::Lookup(content, "juNum:" + std::to_string(n), keys);
}

// A board as a real hand leaves it (blanks at the ends, empty rows, a separator of '=').
// Few rows: every value filed rewrites the whole file.
const std::vector<std::string> kDetails = {"初始：10000金币", " -------------------  ", "",
                                           "=========================", "最终分：492金币"};
const std::vector<std::string> kTotals = {"最终分：492金币"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int loaded = data[0] % 16 % 4 + 1;
    const int filed = data[0] / 16 % 4 + 1;
    const std::string content(reinterpret_cast<const char*>(data + 1), size - 1);

    // One client for every input: building one is the slow part, and the board is reset below.
    static tg::test::Rig* rig = new tg::test::Rig;
    tg::Client& c = *rig->client;
    tg::ScoreView& score = c.F.Score;
    const std::string path = c.records.FilePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        Require(out.good());
    }

    // Whatever the file holds comes onto the board within bounds.
    for (tg::Control* list : score.State) list->Clear();
    c.records.LoadHandRecord(loaded);
    for (const tg::Control* list : score.State) {
        Require(list->Items.size() <= 1000);
        Require(list->Items.size() == list->ItemData.size());
        for (const std::string& item : list->Items) Require(!item.empty());
    }
    for (int p = 0; p < 4; ++p) Require(score.State[At(p)]->ForeColor <= 0xFFFFFF);

    // A hand filed over that content reads back as it was filed.
    const auto otherBefore = HandKeys(content, loaded);
    for (int p = 0; p < 4; ++p) {
        c.R.Seating.BoardPlayers[At(p)] = {"玩家" + std::to_string(p), std::to_string(3 * p)};
        score.State[At(p)]->Items = kDetails;
        score.State[At(p)]->ItemData.assign(kDetails.size(), 0);
        score.State[At(p)]->ForeColor = 0x123456u * static_cast<uint32_t>(p);
        score.State[At(p + 4)]->Items = kTotals;
        score.State[At(p + 4)]->ItemData.assign(kTotals.size(), 0);
    }
    c.records.SaveHandRecord(filed);
    for (tg::Control* list : score.State) list->Clear();
    for (int p = 0; p < 4; ++p) score.State[At(p)]->ForeColor = 0;
    c.records.LoadHandRecord(filed);
    for (int p = 0; p < 4; ++p) {
        Require(score.ID[At(p)]->Caption == "玩家" + std::to_string(p));
        Require(score.State[At(p)]->ForeColor == (0x123456u * static_cast<uint32_t>(p) & 0xFFFFFF));
        const auto& details = score.State[At(p)]->Items;
        Require(details.size() == kDetails.size());
        for (std::size_t j = 0; j < details.size(); ++j) {
            const std::string want = Trimmed(kDetails[j]);
            Require(details[j] == (want.empty() ? " " : want));
        }
        Require(score.State[At(p + 4)]->Items == kTotals);
    }

    // Filing one hand leaves every other hand as the file had it.
    if (filed != loaded) Require(HandKeys(ReadAll(path), loaded) == otherBefore);
    return 0;
}
