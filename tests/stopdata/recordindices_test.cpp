/*
 * Tests RecordIndices, which keeps a last index and a current index held within 0 to last, and
 * calls the callback given at construction when the current index really moves. Lowering the last
 * index below the current one pulls the current one down with it. A range callback set with
 * SetOnRangeChange runs only when the last index changes, and always before the position callback.
 */
#include <gtest/gtest.h>

#include "recordindices.h"

using namespace stopdata;

namespace {

// Counts notifications and remembers the position each one saw.
struct Indices {
    int notified = 0;
    int seen = -1;
    // The callback reads CurrentIndex() back from the object, so each notification records the
    // position as already updated.
    RecordIndices indices{[this] {
        ++notified;
        seen = indices.CurrentIndex();
    }};
};

TEST(RecordIndices, StartsWithRecordZeroInUseAndShown)
{
    Indices t;
    EXPECT_EQ(t.indices.LastIndex(), 0);
    EXPECT_EQ(t.indices.CurrentIndex(), 0);
}

TEST(RecordIndices, LastIndexBelowZeroIsIgnoredSilently)
{
    Indices t;
    t.indices.SetLastIndex(-1);
    EXPECT_EQ(t.indices.LastIndex(), 0);
    EXPECT_EQ(t.notified, 0);
}

TEST(RecordIndices, LoweringLastIndexPullsCurrentIndexAndNotifiesOnce)
{
    Indices t;
    t.indices.SetLastIndex(5);
    t.indices.SetCurrentIndex(5);
    // Resetting the counter after setup leaves only the notifications of the call under test.
    t.notified = 0;
    t.indices.SetLastIndex(4);
    EXPECT_EQ(t.indices.CurrentIndex(), 4);
    EXPECT_EQ(t.notified, 1);
    EXPECT_EQ(t.seen, 4);  // the notification already sees the new position
}

TEST(RecordIndices, CurrentIndexIsClampedAndNotifiesOnlyOnRealChange)
{
    struct Case {
        int last, from, set, expected, notifications;
    };
    // Each row is last, from, set, expected, notifications: {5,2,9,5,1} clamps 9 to 5, a real move
    // from 2, so one notification; {5,5,7,5,0} clamps 7 to 5, already there, so none.
    const Case cases[] = {
        {5, 2, 9, 5, 1}, {5, 2, -3, 0, 1}, {5, 2, 2, 2, 0}, {5, 5, 7, 5, 0}, {0, 0, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Indices t;
        t.indices.SetLastIndex(c.last);
        t.indices.SetCurrentIndex(c.from);
        t.notified = 0;
        t.indices.SetCurrentIndex(c.set);
        EXPECT_EQ(t.indices.CurrentIndex(), c.expected) << c.last << " " << c.from << " " << c.set;
        EXPECT_EQ(t.notified, c.notifications) << c.last << " " << c.from << " " << c.set;
    }
}

TEST(RecordIndices, RaisingLastIndexKeepsThePositionAndIsSilent)
{
    Indices t;
    t.indices.SetLastIndex(3);
    EXPECT_EQ(t.indices.CurrentIndex(), 0);
    EXPECT_EQ(t.notified, 0);
}

TEST(RecordIndices, RangeChangeRunsBeforeTheChangeNotification)
{
    std::string order;
    RecordIndices indices([&] { order += "position;"; });
    indices.SetOnRangeChange([&] { order += "range " + std::to_string(indices.LastIndex()) + ";"; });
    indices.SetLastIndex(2);
    indices.SetCurrentIndex(2);
    indices.SetLastIndex(2);  // no change, nothing runs
    indices.SetLastIndex(1);
    // The first "position;" comes from SetCurrentIndex(2): raising the last index runs only the
    // range callback, while lowering it to 1 runs both, range first.
    EXPECT_EQ(order, "range 2;position;range 1;position;");
}

}  // namespace
