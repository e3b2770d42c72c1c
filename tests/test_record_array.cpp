// RecordArray: growth keeps every record, reads outside the records yield none, emptying
// keeps the storage.
#include <stdint.h>

#include <gtest/gtest.h>

#include "common/record_array.h"

TEST(RecordArrayTest, GrowthKeepsRecordsAndEmptyingKeepsStorage) {
    RecordArray a(sizeof(uint64_t), 4);
    EXPECT_EQ(a.At(0), nullptr);
    for (uint64_t v = 0; v < 9; ++v) {
        uint64_t record = 0x1111111111111111ull * v + 7;
        ASSERT_TRUE(a.Append(&record));
    }
    EXPECT_EQ(a.capacity, 16);   // 4, then 8, then 16
    for (int32_t i = 0; i < 9; ++i)
        EXPECT_EQ(*a.Get<uint64_t>(i), 0x1111111111111111ull * (uint64_t)i + 7) << i;
    EXPECT_EQ(a.At(-1), nullptr);
    EXPECT_EQ(a.At(9), nullptr);

    uint8_t* storage = a.items;
    a.Clear();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.At(0), nullptr);
    uint64_t again = 42;
    ASSERT_TRUE(a.Append(&again));
    EXPECT_EQ(a.items, storage);
    EXPECT_EQ(a.capacity, 16);
    EXPECT_EQ(*a.Get<uint64_t>(0), 42u);
}
