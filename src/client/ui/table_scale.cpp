/*
 * Settles how large the table is drawn and how large a screen the core is told it has. Text from
 * the arguments, or else from the environment, becomes a choice; the choice and the available area
 * give one factor; the factor then divides that area into logical pixels. The functions share no
 * state beyond the fixed steps, and text that can't be used ends as the automatic choice with a
 * reason in problem, not as an error.
 */
#include "ui/table_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace tg {

namespace {

constexpr int kTableWidth = 1024;
constexpr int kTableHeight = 768;

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<TableScaleChoice> ParseTableScale(std::string_view text) {
    text = Trim(text);
    if (text == "auto") return TableScaleChoice{};
    // Digits and at most one point, nothing else: no sign, no exponent, no "inf" or "nan".
    if (text.empty() || text.size() > 8) return std::nullopt;
    int points = 0;
    for (const char c : text) {
        if (c == '.') {
            ++points;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        }
    }
    // A point needs a digit on both sides, so ".5" and "2." are refused.
    if (points > 1 || text.front() == '.' || text.back() == '.') return std::nullopt;
    double value = 0;
    // from_chars ignores the locale, so a system that writes decimals with a comma reads "1.25"
    // the same way.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // The step itself is returned, not the parsed number, so later code meets only exact steps.
    // "1.50" gives 1.5f; "1.3" matches none and falls through.
    for (const float step : kTableScaleSteps)
        if (std::abs(value - step) < 1e-9) return TableScaleChoice{false, step};
    return std::nullopt;
}

TableScaleChoice TakeTableScaleOption(std::vector<std::string>& args, const char* environment,
                                      std::string& problem) {
    static constexpr std::string_view kOption = "--table-scale";
    problem.clear();
    std::optional<std::string> given;
    bool missing = false;
    std::vector<std::string> kept;
    kept.reserve(args.size());
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view a = args[i];
        if (a == kOption) {
            // The lobby's line (it holds "$") is never taken for the option's value.
            if (i + 1 < args.size() && args[i + 1].find('$') == std::string::npos) {
                given = args[++i], missing = false;
            } else {
                // The next argument stays where it is, and the next round of the loop keeps it.
                missing = true;
            }
        } else if (a.size() > kOption.size() && a.substr(0, kOption.size()) == kOption &&
                   a[kOption.size()] == '=') {
            given = std::string(a.substr(kOption.size() + 1)), missing = false;
        } else {
            kept.push_back(args[i]);
        }
    }
    args = std::move(kept);
    std::string from = "--table-scale";
    // An option without a value also keeps the environment from being asked: the user gets the
    // message about the option instead.
    if (!given && !missing && environment && *environment) {
        given = environment;
        from = "TABLEGAME_TABLE_SCALE";
    }
    if (missing && !given) {
        problem = "--table-scale needs a value (auto, 1, 1.25, 1.5 or 2); using auto";
        return {};
    }
    if (!given) return {};
    if (const auto choice = ParseTableScale(*given)) return *choice;
    // The value is not quoted: it is the user's own, and may be anything.
    problem = from + " is not auto, 1, 1.25, 1.5 or 2; using auto";
    return {};
}

// Both directions must fit. On 1920x1080 the step 1.25 needs 1280x960 and fits, while 1.5 needs
// 1536x1152 and is too high, so the result is 1.25.
float AutoTableScale(int availableWidth, int availableHeight) {
    float best = 1.0f;
    for (const float step : kTableScaleSteps)
        if (kTableWidth * step <= static_cast<float>(availableWidth) &&
            kTableHeight * step <= static_cast<float>(availableHeight))
            best = std::max(best, step);
    return best;
}

float ResolveTableScale(const TableScaleChoice& choice, int availableWidth, int availableHeight) {
    // A factor the user chose is not checked against the area.
    if (!choice.Auto) return choice.Factor;
    return AutoTableScale(availableWidth, availableHeight);
}

LogicalScreen LogicalScreenFor(float factor, int availableWidth, int availableHeight) {
    if (!(factor > 1.0f)) return {availableWidth, availableHeight};
    const auto down = [factor](int px) {
        // The small addition keeps a quotient that rounding left just under a whole number from
        // losing a pixel.
        return static_cast<int>(std::floor(static_cast<float>(std::max(0, px)) / factor + 1e-4f));
    };
    // 1920x1080 at 1.25 gives 1536x864; at 2 it would give 960x540, which is raised to 1024x768.
    return {std::max(kTableWidth, down(availableWidth)), std::max(kTableHeight, down(availableHeight))};
}

}  // namespace tg
