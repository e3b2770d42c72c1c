// record_array.cpp - growth, access and release of RecordArray storage.
#include "common/record_array.h"

#include <stdlib.h>
#include <string.h>

bool RecordArray::Append(const void* record) {
    if (count >= capacity) {
        // Past 0x3FFFFFFF doubling would overflow int32_t, so 0 leaves only minCapacity to try,
        // and the next check refuses it unless it exceeds capacity. With a minimum of 4, capacity
        // runs 4, 8, 16.
        int32_t grown = capacity > 0x3FFFFFFF ? 0 : capacity * 2;
        if (grown < minCapacity) grown = minCapacity;
        if (grown <= capacity || (size_t)grown > SIZE_MAX / (size_t)recordSize) return false;
        uint8_t* fresh = static_cast<uint8_t*>(malloc((size_t)grown * (size_t)recordSize));
        if (!fresh) return false;
        if (items) memcpy(fresh, items, (size_t)count * (size_t)recordSize);
        free(items);
        items = fresh;
        capacity = grown;
    }
    memcpy(items + (size_t)count * (size_t)recordSize, record, (size_t)recordSize);
    ++count;
    return true;
}

// The pointer aims into items, so an Append that grows the array, or a Free, leaves it dangling.
void* RecordArray::At(int32_t i) const {
    if (i < 0 || i >= count) return nullptr;
    return items + (size_t)i * (size_t)recordSize;
}

void RecordArray::Free() {
    free(items);
    items = nullptr;
    count = 0;
    capacity = 0;
}

// minCapacity is not exchanged, so each array keeps growing by its own minimum.
void RecordArray::Swap(RecordArray& other) {
    uint8_t* i = items;
    int32_t n = count, c = capacity;
    items = other.items;
    count = other.count;
    capacity = other.capacity;
    other.items = i;
    other.count = n;
    other.capacity = c;
}
