// The text side of chat: the filter, the wrap into history items, narrow characters.

#include <gtest/gtest.h>

#include "chat/chat_text.h"
#include "wire/cp936.h"

namespace tg::chat {
namespace {

TEST(ChatFilter, DeletesEveryFilteredWordExactly) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"你好", "你好"},
        {"他妈的快点", "快点"},
        {"婊子养的婊子", ""},           // the longer word goes first, then the shorter
        {"dishitfucked", "died"},       // inside longer words as well
        {"Shit FUCK", "Shit FUCK"},     // case counts
        {"我是官方客服GM", "我是"},     // the staff names nobody may pass as
        {"黄色色情", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FilterChatText(c.in), c.out) << c.in;
}

TEST(ChatWrap, ItemsFollowTheHistoryWidth) {
    std::string sixty;
    for (int i = 0; i < 60; ++i) sixty += "中";
    const auto chars = [](const std::string& s) { return wire::SplitUtf8(s).size(); };

    // Sixty wide characters at width 44: 23, then a blank and 21, then a blank and 16.
    const std::vector<std::string> wide = WrapLines(sixty, 44);
    ASSERT_EQ(wide.size(), 3u);
    EXPECT_EQ(chars(wide[0]), 23u);
    EXPECT_EQ(wide[1][0], ' ');
    EXPECT_EQ(chars(wide[1]), 1u + 21u);
    EXPECT_EQ(chars(wide[2]), 1u + 16u);

    struct Case {
        std::string text;
        int width;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"", 44, {}},
        {"x", 44, {"x"}},
        {std::string(44, 'a'), 44, {std::string(44, 'a')}},
        {std::string(46, 'a'), 44, {std::string(45, 'a'), " a"}},
        {std::string(50, 'a') + std::string(1, '\0') + "hidden", 44, {std::string(45, 'a'), " aaaaa"}},
        // Half and full width together: the width counts two for a wide character.
        {"ab中文cd", 4, {"ab中文", " cd"}},
    };
    for (const Case& c : cases) EXPECT_EQ(WrapLines(c.text, c.width), c.items) << c.text;
}

TEST(ChatWrap, NarrowMeansOneByteInCodePage936) {
    EXPECT_TRUE(IsNarrowChar("a"));
    EXPECT_TRUE(IsNarrowChar(" "));
    EXPECT_FALSE(IsNarrowChar("中"));
    EXPECT_FALSE(IsNarrowChar("，"));
}

TEST(ChatText, ReplaceAllLeavesAnEmptyPatternAlone) {
    EXPECT_EQ(ReplaceAll("张三对张三说", "张三", "你"), "你对你说");
    EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
}

}  // namespace
}  // namespace tg::chat
