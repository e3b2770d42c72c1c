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

TEST(RecordArray, SwapExchangesRecordsAndStorage) {
    RecordArray a(sizeof(uint32_t), 4), b(sizeof(uint32_t), 4);
    for (uint32_t v : {1u, 2u, 3u, 4u, 5u}) ASSERT_TRUE(a.Append(&v));
    uint32_t nine = 9;
    ASSERT_TRUE(b.Append(&nine));
    a.Swap(b);
    ASSERT_EQ(a.count, 1);
    EXPECT_EQ(*a.Get<uint32_t>(0), 9u);
    ASSERT_EQ(b.count, 5);
    EXPECT_EQ(b.capacity, 8);
    EXPECT_EQ(*b.Get<uint32_t>(4), 5u);
    // Each frees what it now holds: the sanitizer sees no double free or leak.
}
