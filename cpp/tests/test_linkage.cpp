// The one table of linkage names: codes, report names and the exact names the tool accepts.
#include <gtest/gtest.h>

#include <string>

#include "hclust/linkage.h"

TEST(Linkage, NamesOfTheCoreMethodCodes) {
    const char* expected[] = {"single", "complete", "average", "median"};
    // The expected names are indexed by code, so a method added before or after MEDIAN_METHOD
    // needs its entry in the array too.
    for (int code = 0; code <= MEDIAN_METHOD; ++code)
        EXPECT_STREQ(method_name(code), expected[code]);
    EXPECT_EQ(method_name(-1), nullptr);
    EXPECT_EQ(method_name(MEDIAN_METHOD + 1), nullptr);
}

TEST(Linkage, ReportsNameEveryOtherValueAverage) {
    EXPECT_STREQ(linkage_name(SINGLE), "single");
    EXPECT_STREQ(linkage_name(COMPLETE), "complete");
    EXPECT_STREQ(linkage_name(AVERAGE), "average");
    EXPECT_STREQ(linkage_name(static_cast<Linkage>(7)), "average");
}

TEST(Linkage, OnlyExactNamesOfTheOfferedMethodsAreRead) {
    for (Linkage l : {SINGLE, COMPLETE, AVERAGE}) {
        // Starting from a value that is no linkage shows that a successful read really writes its
        // result.
        Linkage read = static_cast<Linkage>(-1);
        EXPECT_TRUE(linkage_from_name(linkage_name(l), &read));
        EXPECT_EQ(read, l);
    }
    // The name "median" has a core method code, yet it is refused here like the misspelt ones.
    for (const char* text : {"median", "Single", "singel", "", "average "}) {
        // Starting from a valid linkage shows that a refused name leaves the caller's value alone.
        Linkage read = COMPLETE;
        EXPECT_FALSE(linkage_from_name(text, &read)) << text;
        EXPECT_EQ(read, COMPLETE);
    }
}
