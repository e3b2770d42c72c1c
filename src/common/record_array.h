// record_array.h - a growable array of fixed-size records stored by value.
//
// Appending to a full array allocates max(minimum, 2 * capacity) records, copies the old
// records bytewise and frees the old storage; a failed allocation refuses the append and
// leaves the array as it was. Clear keeps the storage; the destructor frees it.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct RecordArray {
    uint8_t* items = nullptr;   // storage of capacity records
    int32_t count = 0;          // records in use
    int32_t recordSize;         // bytes per record
    int32_t capacity = 0;       // records the storage holds
    int32_t minCapacity;        // first allocation, in records

    RecordArray(int32_t size, int32_t minimum) : recordSize(size), minCapacity(minimum) {}
    ~RecordArray() { Free(); }
    RecordArray(const RecordArray&) = delete;
    RecordArray& operator=(const RecordArray&) = delete;

    bool  Append(const void* record);   // copies recordSize bytes; false when it cannot grow
    void* At(int32_t i) const;          // null outside 0..count-1
    void  Clear() { count = 0; }        // storage kept
    void  Free();                       // storage released, count 0
    void  Swap(RecordArray& other);     // exchanges storage and count; same record size

    template <class T> T* Get(int32_t i) const { return static_cast<T*>(At(i)); }
};
