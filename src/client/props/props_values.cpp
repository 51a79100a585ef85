/*
 * Converts table state into the argument lists of three component calls and checks what comes back
 * before storing it. The functions ending in Arguments flatten state into PropsArray values, and
 * the matching Read functions expect the same order and shapes. Numbers and Texts check kind,
 * shape and cell count, Coordinates bounds the size, and only then does Whole round to integers.
 * ReadLayout and ReadScore stop at the first bad value and give the reason in why, while
 * ReadRequest goes through all its fields and replaces the bad ones.
 */
#include "props/props_values.h"

#include <cmath>

#include "state/hand_state.h"
#include "state/props_state.h"
#include "ui/runtime_pictures.h"

namespace tg::props_values {

namespace {

// Index cast for the standard containers; i must not be negative, or it wraps to a huge index.
std::size_t At(int i) { return static_cast<std::size_t>(i); }

// Numbers beyond this are no place or size on a table.
constexpr double kMaxCoordinate = 1e6;

template <class T>
PropsArray<T> Array(int rows, int cols, std::vector<T> cells) {
    return PropsArray<T>{rows, cols, std::move(cells)};
}

// The cells of a number array of exactly cols columns (0: one dimension) and at least rows
// rows, all finite; false when it is something else.
bool Numbers(const PropsValue& v, int rows, int cols, std::vector<double>& out) {
    out.clear();
    int32_t r = 0, c = 0;
    std::size_t size = 0;
    if (const auto* a = std::get_if<PropsArray<int32_t>>(&v)) {
        r = a->Rows, c = a->Cols, size = a->Cells.size();
        for (int32_t x : a->Cells) out.push_back(x);
    } else if (const auto* d = std::get_if<PropsArray<double>>(&v)) {
        r = d->Rows, c = d->Cols, size = d->Cells.size();
        out = d->Cells;
    } else {
        return false;
    }
    // Negative sizes have to be refused before the casts below, which would turn them into huge
    // unsigned counts.
    if (c != cols || r < rows || r < 0 || c < 0) return false;
    if (size != static_cast<std::size_t>(r) * static_cast<std::size_t>(cols == 0 ? 1 : cols))
        return false;
    // NaN has to be caught here, because range tests of the form fabs(x) > limit are false for it
    // and would let it through.
    for (double x : out)
        if (!std::isfinite(x)) return false;
    return true;
}

// The text counterpart of Numbers. A negative row count fails the comparison with rows, which
// callers give as 4 or 2, and out is written only on success.
bool Texts(const PropsValue& v, int rows, int cols, std::vector<std::string>& out) {
    const auto* a = std::get_if<PropsArray<std::string>>(&v);
    if (!a || a->Cols != cols || a->Rows < rows) return false;
    if (a->Cells.size() !=
        static_cast<std::size_t>(a->Rows) * static_cast<std::size_t>(cols == 0 ? 1 : cols))
        return false;
    out = a->Cells;
    return true;
}

// The cast is defined only for values that fit an int32_t, so cells must have passed Coordinates
// first. Halves go to the even neighbour in the default rounding mode: 2.5 gives 2.
int32_t Whole(double x) { return static_cast<int32_t>(std::nearbyint(x)); }

bool Coordinates(const std::vector<double>& cells) {
    for (double x : cells)
        if (std::fabs(x) > kMaxCoordinate) return false;
    return true;
}

// A picture handed over as its file's bytes; 0 when there is none.
int Picture(const PropsValue& v) {
    if (const auto* pic = std::get_if<PropsPicture>(&v)) return runtime_pictures::Register(pic->Encoded);
    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&v)) return runtime_pictures::Register(*bytes);
    return 0;
}

std::vector<int32_t> Flat(const std::array<int32_t, 2>& a) { return {a[0], a[1]}; }

}  // namespace

// The order is the component's argument order and must stay in step with the indexes in
// ReadLayout. The empty pictures at 5 and 7 are places for the component to fill.
std::vector<PropsValue> LayoutArguments(const PropsState& p) {
    std::vector<int32_t> positions, targets;
    for (const auto& s : p.ChestPositions) positions.insert(positions.end(), s.begin(), s.end());
    for (const auto& t : p.PrizeTargets) targets.insert(targets.end(), t.begin(), t.end());
    return {Array<int32_t>(PropsState::kChestSlots, 2, positions),
            Array<int32_t>(2, 0, Flat(p.OpenCentre)),
            Array<int32_t>(4, 2, targets),
            Array<int32_t>(2, 0, Flat(p.CaptionCentre)),
            Array<int32_t>(2, 0, {p.PrizeAnim[0], p.PrizeAnim[1]}),
            PropsPicture{},
            Array<int32_t>(2, 0, Flat(p.ChestSize)),
            PropsPicture{},
            Array<int32_t>(2, 0, Flat(p.PrizeSize))};
}

bool ReadLayout(const std::vector<PropsValue>& nine, PropsState& into, std::string& why) {
    // The comma form used throughout sets why and then returns false.
    if (nine.size() != 9) return why = "not nine values", false;
    std::vector<double> v;
    if (!Numbers(nine[0], PropsState::kChestSlots, 2, v) || !Coordinates(v))
        return why = "chest places: not 15 x 2 numbers", false;
    // Cells lie row after row, so slot 3 takes cells 6 and 7. Rows beyond kChestSlots are ignored.
    for (int s = 0; s < PropsState::kChestSlots; ++s)
        for (int j = 0; j < 2; ++j) into.ChestPositions[At(s)][At(j)] = Whole(v[At(2 * s + j)]);
    // Reads one two-number argument. Numbers asks for at least two cells, so a longer list passes
    // and only its first two count. The buffer v is reused, so earlier cells must already have
    // been copied out.
    const auto pair = [&](int i, std::array<int32_t, 2>& out, const char* what) {
        if (!Numbers(nine[At(i)], 2, 0, v) || !Coordinates(v)) return why = what, false;
        out = {Whole(v[0]), Whole(v[1])};
        return true;
    };
    if (!pair(1, into.OpenCentre, "opening point: not two numbers")) return false;
    if (!Numbers(nine[2], 4, 2, v) || !Coordinates(v))
        return why = "prize targets: not 4 x 2 numbers", false;
    for (int q = 0; q < 4; ++q)
        for (int j = 0; j < 2; ++j) into.PrizeTargets[At(q)][At(j)] = Whole(v[At(2 * q + j)]);
    if (!pair(3, into.CaptionCentre, "caption point: not two numbers")) return false;
    std::array<int32_t, 2> anim{};
    if (!pair(4, anim, "prize count: not two numbers")) return false;
    // The count must end: a positive interval and a bounded number of steps.
    if (anim[0] < 1 || anim[0] > 10000 || anim[1] < 0 || anim[1] > 1000)
        return why = "prize count: interval or steps out of range", false;
    // The limits just checked, 10000 and 1000, also make the narrowing to int16_t lossless.
    into.PrizeAnim = {static_cast<int16_t>(anim[0]), static_cast<int16_t>(anim[1])};
    if (!pair(6, into.ChestSize, "chest size: not two numbers")) return false;
    if (!pair(8, into.PrizeSize, "prize size: not two numbers")) return false;
    if (into.ChestSize[0] <= 0 || into.ChestSize[1] <= 0 || into.PrizeSize[0] <= 0 ||
        into.PrizeSize[1] <= 0)
        return why = "a picture size that is not positive", false;
    // Pictures are registered last, so a layout refused for its numbers registers none.
    into.ChestPicture = Picture(nine[5]);
    into.PrizePicture = Picture(nine[7]);
    if (into.ChestPicture == 0 || into.PrizePicture == 0) return why = "no chest or prize picture", false;
    return true;
}

std::vector<PropsValue> RequestArguments(const PropsState& p) {
    // The first argument goes out empty, and ReadRequest does not look at it when the fields come
    // back.
    return {PropsValue{},
            p.RequestText,
            p.RequestPacket,
            int32_t{p.RequestType},
            Array<int32_t>(static_cast<int32_t>(p.RequestRect.size()), 0, p.RequestRect),
            Array<int32_t>(static_cast<int32_t>(p.RequestStyle.size()), 0, p.RequestStyle)};
}

bool ReadRequest(const std::vector<PropsValue>& six, PropsState& into, std::string& why) {
    if (six.size() != 6) {
        // With the wrong count no field can be matched to its meaning, so only the type is set, to
        // -1, and the other request fields stay as they were.
        into.RequestType = -1;
        return why = "a wrong number of fields", false;
    }
    bool fine = true;
    // Records the problem and lets reading go on. If several fields are wrong, why ends up naming
    // the last of them.
    const auto wrong = [&](const char* what) { fine = false, why = what; };

    if (const auto* text = std::get_if<std::string>(&six[1])) into.RequestText = *text;
    else if (std::holds_alternative<std::monostate>(six[1])) into.RequestText.clear();
    else into.RequestText.clear(), wrong("a text that is not text");

    if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&six[2])) into.RequestPacket = *bytes;
    else if (std::holds_alternative<std::monostate>(six[2])) into.RequestPacket.clear();
    else into.RequestPacket.clear(), wrong("a packet that is not bytes");

    if (const auto* i = std::get_if<int32_t>(&six[3])) {
        // A whole number outside 16 bits becomes -2 without counting as a wrong field, so 40000
        // gives -2, while an omitted type gives -1.
        into.RequestType = *i >= -32768 && *i <= 32767 ? static_cast<int16_t>(*i) : int16_t{-2};
    } else if (const auto* d = std::get_if<double>(&six[3]); d && std::isfinite(*d) && std::fabs(*d) < 32767) {
        into.RequestType = static_cast<int16_t>(std::nearbyint(*d));
    } else {
        into.RequestType = -1;
        if (!std::holds_alternative<std::monostate>(six[3])) wrong("a type that is not a number");
    }

    const auto list = [&](const PropsValue& v, std::vector<int32_t>& out, const char* what) {
        // Cleared before any check, so an old rectangle or style never survives an omitted or
        // refused value. An array with no elements is valid and leaves the list empty.
        out.clear();
        if (std::holds_alternative<std::monostate>(v)) return;
        std::vector<double> cells;
        if (!Numbers(v, 0, 0, cells) || !Coordinates(cells)) return wrong(what);
        for (double x : cells) out.push_back(Whole(x));
    };
    list(six[4], into.RequestRect, "a rectangle that is not a list of numbers");
    list(six[5], into.RequestStyle, "a style that is not a list of numbers");
    return fine;
}

// PrizeInfo is flattened row after row into 2 x 4 cells, the layout that ReadScore undoes.
std::vector<PropsValue> ScoreArguments(const HandState& h, const PropsState& p) {
    std::vector<std::string> texts(h.PropsResultText.begin(), h.PropsResultText.end());
    std::vector<double> bonus(h.PropsBonus.begin(), h.PropsBonus.end());
    std::vector<std::string> info;
    for (const auto& row : p.PrizeInfo) info.insert(info.end(), row.begin(), row.end());
    return {Array<std::string>(4, 0, texts), Array<double>(4, 0, bonus),
            Array<std::string>(2, 4, info)};
}

bool ReadScore(const std::vector<PropsValue>& three, HandState& h, PropsState& p, std::string& why) {
    if (three.size() != 3) return why = "not three values", false;
    std::vector<std::string> texts, info;
    std::vector<double> bonus;
    if (!Texts(three[0], 4, 0, texts)) return why = "result texts: not four texts", false;
    if (!Numbers(three[1], 4, 0, bonus)) return why = "bonuses: not four numbers", false;
    for (double b : bonus)
        if (std::fabs(b) > 1e12) return why = "a bonus out of range", false;
    if (!Texts(three[2], 2, 4, info)) return why = "prize information: not 2 x 4 texts", false;
    // Reached only once all three arrays have passed, so a refusal leaves both states untouched.
    // In the prize information, row 1 and column 2 come from cell 4 * 1 + 2 = 6.
    for (int q = 0; q < 4; ++q) {
        h.PropsResultText[At(q)] = texts[At(q)];
        h.PropsBonus[At(q)] = bonus[At(q)];
        for (int k = 0; k < 2; ++k) p.PrizeInfo[At(k)][At(q)] = info[At(4 * k + q)];
    }
    return true;
}

}  // namespace tg::props_values
