/*
 * Tests the string table: three language blocks at 1000, 2000 and 3000 share the same keys, single
 * ids are looked up with empty text for missing ones, and the edition language sets the language
 * index and the block base.
 */
#include "base/edition.h"
#include "platform/settings/stringtable.h"

#include <gtest/gtest.h>

TEST(StringTable, ThreeBlocksWithTheSameKeys)
{
    int keys = 0;
    for (int key = 0; key < 1000; ++key) {
        // A key present in the 1000 block must also be present in the 2000 and 3000 blocks, and
        // must lie between 100 and 999.
        const bool english = !LoadStr(1000 + key).isEmpty();
        EXPECT_EQ(english, !LoadStr(2000 + key).isEmpty()) << key;
        EXPECT_EQ(english, !LoadStr(3000 + key).isEmpty()) << key;
        keys += english;
        if (english) {
            EXPECT_TRUE(key >= 100 && key <= 999) << key;
        }
    }
    EXPECT_GT(keys, 0);
}

TEST(StringTable, LooksUpByIdAndGivesEmptyForMissing)
{
    EXPECT_EQ(LoadStr(1200), "Telvane");
    EXPECT_EQ(LoadStr(3200), QString::fromUtf8("发送传真"));
    EXPECT_EQ(LoadStr(2200), QString::fromUtf8("發送傳真"));
    EXPECT_EQ(LoadStr(1205), QString()); // the station ID field keeps its own text
    EXPECT_EQ(LoadStr(0), QString());
    EXPECT_EQ(LoadStr(-1), QString());
}

TEST(StringTable, EditionChoosesTheBase)
{
    // The edition language is global state, so the test sets English again at the end.
    setEditionLanguage(EditionLanguage::SimplifiedChinese);
    EXPECT_EQ(LanguageIndex(), 2);
    EXPECT_EQ(StringBase(), 3000);
    setEditionLanguage(EditionLanguage::English);
    EXPECT_EQ(LanguageIndex(), 0);
    EXPECT_EQ(StringBase(), 1000);
}
