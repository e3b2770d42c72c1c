// The merge of one received master record into the master table, called directly: what a
// trial finds and leaves, and how records of other kinds count.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "master/master.h"

namespace {

// The merge works on the global g_master.table, so it is zeroed before and after each test and no
// record carries over into the next one.
class SecurityMerge : public ::testing::Test {
protected:
    void SetUp() override {
        g_master.resolveNames = false;
        memset(&g_master.table, 0, sizeof g_master.table);
    }
    void TearDown() override { memset(&g_master.table, 0, sizeof g_master.table); }

    // The text comes by value because the parser is handed a writable pointer into it. The length
    // passed is size() + 1, so it counts the terminating NUL, and a null return means the text was
    // accepted.
    static void parse(std::string text, int32_t* count, MasterRecord* table) {
        memset(table, 0, sizeof(MasterRecord) * MASTER_MAX_RECORDS);
        ASSERT_EQ(cl_parseMasterText(&text[0], (int32_t)text.size() + 1, count, table), nullptr);
    }
    static void setTable(const std::string& text) {
        parse(text, &g_master.table.count, g_master.table.records);
    }
    static MasterRecord incoming(const std::string& text) {
        MasterRecord r[MASTER_MAX_RECORDS];
        int32_t n = 0;
        parse(text, &n, r);
        EXPECT_EQ(n, 1);
        return r[0];
    }
};

const std::string kA(32, 'A'), kB(32, 'B'), kC(32, 'C');

TEST_F(SecurityMerge, TrialFindsButChangesOnlyContactCounts) {
    setTable("<p> S 2 H 1 4 <p> F A W 1 10 " + kA + " " + kB + " <p> S 3 G 1 2");
    MasterTable before = g_master.table;
    MasterRecord in = incoming("<p> S 2 H 1 0 <p> F A W 2 20 " + kA + " " + kB +
                               " <p> M 10.0.0.1 1");
    // The result is 1 because the incoming record brings file number 2 and an alternate host,
    // though neither is stored yet.
    EXPECT_EQ(cl_mergeMasterRecord(&in, false), 1);
    EXPECT_EQ(g_master.table.records[0].contacts, 0);
    EXPECT_EQ(g_master.table.records[1].contacts, 0) << "every record's count, in a trial";
    // The copy's counts, 4 and 2, are set to 0 as the trial did in the table, so the byte
    // comparison covers everything except this one permitted change.
    before.records[0].contacts = before.records[1].contacts = 0;
    EXPECT_EQ(memcmp(&before, &g_master.table, sizeof before), 0) << "nothing else changed";

    EXPECT_EQ(cl_mergeMasterRecord(&in, true), 1);
    const MasterRecord& r = g_master.table.records[0];
    EXPECT_EQ(r.lists[MASTER_LIST_AW].count, 2);
    EXPECT_EQ(r.altHostCount, 1);
    EXPECT_EQ(g_master.table.records[1].lists[MASTER_LIST_AW].count, 0) << "only its own kind";
}

// Results are -1 for a contradiction, 0 for nothing new and 1 for a change. Record order matters:
// resetting S 2's count of 5 is forgotten once the own record S 3 is reached, while resetting S
// 3's count after own record S 2 still gives 1.
TEST_F(SecurityMerge, RecordsOfOtherKindsInATrial) {
    struct Case { const char* what; std::string table; std::string in; int32_t result; };
    const Case cases[] = {
        {"a stored entry of another kind contradicts", "<p> S 2 H 1 0 <p> F A W 7 1 " + kA +
             " " + kB + " <p> S 3 G 1 0", "<p> S 3 G 1 0 <p> F A W 7 1 " + kC + " " + kB, -1},
        {"a change before the own kind's record does not count", "<p> S 2 H 1 5 <p> S 3 G 1 0",
             "<p> S 3 G 1 0", 0},
        {"a change after it does", "<p> S 2 H 1 0 <p> S 3 G 1 5", "<p> S 2 H 1 0", 1},
        {"a new kind with room", "<p> S 2 H 1 0", "<p> S 9 N 1 0", 1},
        {"a new kind without room", "<p> S 2 H 1 0 <p> S 3 G 1 0 <p> S 4 F 1 0 <p> S 5 E 1 0",
             "<p> S 9 N 1 0 <p> F C L 1 1 " + kA + " " + kB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reloading the table for each case is needed because even a trial resets contact counts.
        setTable(c.table);
        MasterRecord in = incoming(c.in);
        EXPECT_EQ(cl_mergeMasterRecord(&in, false), c.result);
    }
}

TEST_F(SecurityMerge, FileEntriesAndAlternateHosts) {
    MasterFileList list{};
    const int32_t numbers[8] = {14, 9, 30, 5, 22, 17, 41, 8};
    // Only the numbers differ; values and digests stay zero. Number 5 at index 3 is therefore the
    // one that 50 replaces.
    for (int32_t i = 0; i < 8; ++i) list.entries[i].number = numbers[i];
    list.count = 8;
    MasterFileEntry e{};
    e.number = 50;
    EXPECT_EQ(cl_mergeFileEntry(&e, &list, false), 1);
    EXPECT_EQ(list.entries[3].number, 5) << "a trial leaves the list";
    EXPECT_EQ(cl_mergeFileEntry(&e, &list, true), 1);
    EXPECT_EQ(list.entries[3].number, 50) << "the lowest number gives way";
    EXPECT_EQ(cl_mergeFileEntry(&e, &list, true), 0);
    // Number 50 is now stored with value 0, so the same number with value 1 is a contradiction,
    // not an update.
    e.value = 1;
    EXPECT_EQ(cl_mergeFileEntry(&e, &list, true), -1);

    MasterRecord r{};
    MasterAltHost h{};
    strcpy(h.address, "10.0.0.1");
    EXPECT_EQ(cl_mergeAltHost(&h, &r, true), 1);
    EXPECT_EQ(cl_mergeAltHost(&h, &r, true), 0) << "the same address";
    strcpy(h.address, "10.0.0.2");
    // The trial reports 1 without storing the host, which is why the real merge of the same
    // address below still returns 1.
    EXPECT_EQ(cl_mergeAltHost(&h, &r, false), 1);
    EXPECT_EQ(r.altHostCount, 1) << "a trial adds nothing";
    EXPECT_EQ(cl_mergeAltHost(&h, &r, true), 1);
    strcpy(h.address, "10.0.0.3");
    EXPECT_EQ(cl_mergeAltHost(&h, &r, true), 0) << "a merge fills two of the three places";
    EXPECT_EQ(r.altHostCount, 2);
}

}  // namespace
