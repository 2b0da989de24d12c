// Choosing the pages of a document.

#include "fax/convert/awfaxcvt_document.h"

#include <gtest/gtest.h>

// Each text is parsed and then applied to a document of count pages; an empty expected list means
// one step must fail and leave a problem text. Pages keep the written order, so "4,2" gives 4 then
// 2, and "5-" runs to the last page.
TEST(PageSelection, ListsOfPagesAndRanges)
{
    const struct {
        const char* text;
        int count;
        std::vector<int> pages; // empty: refused
    } cases[] = {
        {"1-3,7", 10, {1, 2, 3, 7}},
        {"5-", 7, {5, 6, 7}},
        {"4,2", 5, {4, 2}},
        {"3", 3, {3}},
        {"2-2", 2, {2}},
        {"8", 7, {}},   // beyond the document
        {"6-9", 7, {}}, // runs past the end
        {"0", 5, {}},
        {"3-1", 5, {}},
        {"1,,2", 5, {}},
        {"", 5, {}},
        {"1-3x", 5, {}},
        {"-2", 5, {}},
        {"99999999", 5, {}},
    };
    for (const auto& c : cases) {
        std::vector<PageRange> ranges;
        std::vector<int> pages;
        std::string problem;
        const bool ok = parsePageSelection(c.text, ranges, problem) && selectPages(ranges, c.count, pages, problem);
        EXPECT_EQ(ok, !c.pages.empty()) << c.text;
        if (ok)
            EXPECT_EQ(pages, c.pages) << c.text;
        else
            EXPECT_FALSE(problem.empty()) << c.text;
    }
    std::vector<int> pages;
    std::string problem;
    // No ranges at all selects every page in order.
    ASSERT_TRUE(selectPages({}, 3, pages, problem));
    EXPECT_EQ(pages, (std::vector<int>{1, 2, 3}));
}

TEST(PageSelection, MoreThanAnApfFileHoldsIsRefused)
{
    std::vector<int> pages;
    std::string problem;
    // A document of exactly MaxApfPages pages is accepted; one more is refused.
    EXPECT_TRUE(selectPages({}, MaxApfPages, pages, problem));
    EXPECT_FALSE(selectPages({}, MaxApfPages + 1, pages, problem));
    EXPECT_NE(problem.find("more than an APF file can hold"), std::string::npos) << problem;
    // The limit counts selected pages, not document pages: two full ranges of 40000 pages ask for
    // 80000 and are refused though each fits the document.
    EXPECT_FALSE(selectPages({PageRange{1, 40000}, PageRange{1, 40000}}, 40000, pages, problem));
}
