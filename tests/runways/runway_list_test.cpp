// The runway list: file order, fresh flags, clearing, and the append cap.
#include "runways/runway_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(RunwayList, AppendKeepsOrderAndDuplicatesWithFreshFlags) {
    RunwayRecords list;
    // Nonzero flags go in so that the 0 expected below shows the append clearing them, not just a
    // default value.
    AppendRunway(list, {.number = 9, .flags = 0x0005});
    AppendRunway(list, {.number = 27});
    AppendRunway(list, {.number = 9});
    ASSERT_EQ(list.size(), 3u);
    auto it = list.begin();
    EXPECT_EQ(it->number, 9);
    EXPECT_EQ(it->flags, 0u);
    EXPECT_EQ((++it)->number, 27);
    EXPECT_EQ((++it)->number, 9);
}

// advisoryState.currentRunway points at a record inside a list like this one, so growth must not
// move the records already there.
TEST(RunwayList, RecordsKeepTheirAddressesWhileAppending) {
    RunwayRecords list;
    AppendRunway(list, {.number = 1});
    const RunwayRecord* first = &list.front();
    for (int i = 0; i < 100; ++i) {
        AppendRunway(list, {.number = 2});
    }
    EXPECT_EQ(first, &list.front());
}

// The third argument caps the size: with 2, two appends fit and the third throws.
TEST(RunwayList, AppendBeyondCapacityIsRefusedAndLeavesTheList) {
    RunwayRecords list;
    AppendRunway(list, {.number = 1}, 2);
    AppendRunway(list, {.number = 2}, 2);
    try {
        AppendRunway(list, {.number = 3}, 2);
        FAIL() << "no length error";
    } catch (const std::length_error& error) {
        EXPECT_STREQ(error.what(), "list<T> too long");
    }
    // The throw must come without a partial append: still two records, with number 2 last.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.back().number, 2);
}

}  // namespace
