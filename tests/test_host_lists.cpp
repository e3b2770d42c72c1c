// Walks over the host's key bindings and cvars, driven by a scripted query callback that
// can misbehave in the ways a real host might.
#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "core/host_lists.h"

namespace {

// One scripted host for a test. answer plays the host: it gets the query code and the shared
// buffer, may overwrite that buffer, and its return value goes back to the walk. asked keeps what
// the walk had written before each answer, so a test can check the order of queries as well as the
// results.
struct Script {
    std::function<intptr_t(int32_t, char*)> answer;
    std::vector<std::string> asked;   // buffer contents handed to the host, "code:text"
};
// The query callback is a plain function pointer with no context argument, so it reaches the
// current test's script through this global.
Script* g_script = nullptr;

// The request is copied before answer runs, because the answer overwrites the same buffer. strnlen
// stops at 256 bytes, so a buffer without a NUL is still recorded within bounds.
intptr_t scriptedQuery(int32_t code, char* buf) {
    g_script->asked.push_back(std::to_string(code) + ":" + std::string(buf, strnlen(buf, 256)));
    return g_script->answer(code, buf);
}

// SetUp must run before a walk, since it points both the global script and link.query at this
// fixture. The visitors get the fixture back through ctx and add to seen, which therefore holds
// the entries in visiting order.
struct HostLists : ::testing::Test {
    Script script;
    HostLink link{};
    std::vector<std::string> seen;
    void SetUp() override {
        g_script = &script;
        link.query = scriptedQuery;
    }
    static void keyVisit(void* ctx, const char* name, const char* command) {
        static_cast<HostLists*>(ctx)->seen.push_back(std::string(name) + "=" + command);
    }
    static void textVisit(void* ctx, const char* text) {
        static_cast<HostLists*>(ctx)->seen.push_back(text);
    }
    static void valueVisit(void* ctx, const char* name, const char* value) {
        static_cast<HostLists*>(ctx)->seen.push_back(std::string(name) + "=" + value);
    }
};

// Copies the closing NUL too, so the text with its NUL must fit the 256 bytes of the query buffer.
void put(char* buf, const std::string& s) { memcpy(buf, s.c_str(), s.size() + 1); }

// The walk asks for the first match at or after an index, looks up that key's two texts, then
// searches again from the index plus one: 0 finds 2, 3 finds 5. Key 5 is counted once found, so
// the result is 2 although the visitor saw only K2, and no search from 6 follows the failed
// lookup.
TEST_F(HostLists, KeyWalkCountsAFailedLookupAndStopsThere) {
    // Keys 2 and 5 match; key 5's command lookup fails.
    script.answer = [](int32_t code, char* buf) -> intptr_t {
        // atoi stops at the space, so "3 att" gives 3 and the same line serves both the searches
        // and the plain index of a lookup.
        int v = atoi(buf);
        if (code == RG_Q_BIND_FIND) {
            if (v <= 2) { put(buf, "2"); return 0; }
            if (v <= 5) { put(buf, "5"); return 0; }
            return 1;
        }
        if (code == RG_Q_BIND_NAME) { put(buf, "K" + std::to_string(v)); return 0; }
        if (code == RG_Q_BIND_COMMAND) {
            if (v == 5) return 1;
            put(buf, "+attack");
            return 0;
        }
        return 1;
    };
    EXPECT_EQ(cl_forEachKeyBinding(&link, "att", keyVisit, this), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"K2=+attack"}));
    EXPECT_EQ(script.asked, (std::vector<std::string>{"106:0 att", "108:2", "107:2", "106:3 att",
                                                      "108:5", "107:5"}));
}

TEST_F(HostLists, KeyWalkEndsOnNoMatchNegativeBackwardAndLastIndex) {
    struct Case { const char* found; int32_t count; };
    const Case cases[] = {
        {nullptr, 0},        // no match at all
        {"-1", 0},           // negative index
        {"2147483647", 1},   // the last index: nothing can follow it
    };
    // Both visitor and context are null here: the walk must still count without anyone to call.
    // For 2147483647 the next start would overflow int32_t, so the walk has to end after counting
    // that key.
    for (const Case& c : cases) {
        script.asked.clear();
        const char* found = c.found;
        script.answer = [found](int32_t code, char* buf) -> intptr_t {
            if (code == RG_Q_BIND_FIND) {
                if (!found) return 1;
                put(buf, found);
                return 0;
            }
            put(buf, "x");
            return 0;
        };
        EXPECT_EQ(cl_forEachKeyBinding(&link, "t", nullptr, nullptr), c.count)
            << (found ? found : "none");
    }
    // A host that keeps answering index 0 would repeat the walk for ever.
    script.answer = [](int32_t code, char* buf) -> intptr_t { put(buf, "0"); return 0; };
    // Index 0 is valid for the first search and counts once. The second search starts at 1, so an
    // answer of 0 lies behind it and ends the walk.
    EXPECT_EQ(cl_forEachKeyBinding(&link, "t", nullptr, nullptr), 1);
}

// A key search shares the buffer with its start index, so its text is cut shorter than a cvar
// search text, which has the buffer to itself and keeps 255 characters plus the NUL.
TEST_F(HostLists, OverlongSearchTextsAreCutToFitTheBuffer) {
    std::string longText(400, 'w');
    script.answer = [](int32_t code, char* buf) -> intptr_t {
        if (code == RG_Q_BIND_FIND && buf[0] == '0') { put(buf, "2000000000"); return 0; }
        if (code == RG_Q_BIND_FIND) return 1;
        if (code == RG_Q_CVAR_SEARCH) return 1;
        put(buf, "k");
        return 0;
    };
    EXPECT_EQ(cl_forEachKeyBinding(&link, longText.c_str(), nullptr, nullptr), 1);
    EXPECT_EQ(script.asked.front(), "106:0 " + std::string(BIND_SEARCH_MAX, 'w'));
    // Entry 3 is the second search, after the first one and two lookups. Its ten-digit index and
    // space take 11 bytes, and the text must be cut to the same length as behind the one-digit
    // index.
    EXPECT_EQ(script.asked[3], "106:2000000001 " + std::string(BIND_SEARCH_MAX, 'w'));
    // Subtracting 4 removes the recorded "106:" prefix, which never was in the buffer.
    EXPECT_LE(script.asked[3].size() - 4, 255u);
    cl_forEachCvarMatch(&link, longText.c_str(), nullptr, nullptr);
    EXPECT_EQ(script.asked.back(), "109:" + std::string(255, 'w'));
}

TEST_F(HostLists, CvarSearchPutsTheTextBackAndEndsOnFailureOrEmpty) {
    int calls = 0;
    script.answer = [&calls](int32_t code, char* buf) -> intptr_t {
        ++calls;
        if (calls == 1) { put(buf, "sv_cheats"); return 0; }
        if (calls == 2) { memset(buf, 'z', 256); return 0; }   // no NUL: read within 256
        if (calls == 3) { put(buf, ""); return 0; }            // empty line ends the walk
        return 0;
    };
    EXPECT_EQ(cl_forEachCvarMatch(&link, "ch", textVisit, this), 2);
    EXPECT_EQ(seen[0], "sv_cheats");
    EXPECT_EQ(seen[1], std::string(255, 'z'));
    // The host overwrites the search text with each result, so the walk must write "ch" again
    // before the next call; otherwise the second query would search for "sv_cheats".
    for (const std::string& a : script.asked) EXPECT_EQ(a, "109:ch");

    calls = 0;
    script.asked.clear();
    script.answer = [&calls](int32_t, char* buf) -> intptr_t {
        put(buf, "line");
        return ++calls < 3 ? 0 : 1;   // the third call fails although it wrote a line
    };
    EXPECT_EQ(cl_forEachCvarMatch(&link, "x", nullptr, nullptr), 2);
}

TEST_F(HostLists, UserAndChangedCvars) {
    struct Entry { const char* name; const char* buf; };
    std::vector<Entry> entries = {{"mine", "128"}, {"archived", "129"}, {"rom", "192"},
                                  {"", "128"},     {"alsoMine", "-128"}, {"noflags", ""},
                                  {"bit4", "144"}};
    size_t cursor = 0;
    // This query returns the cvar's name as a pointer and leaves its flags or value in the buffer.
    // The position is kept on the host's side, and a null name ends the list.
    script.answer = [&](int32_t code, char* buf) -> intptr_t {
        EXPECT_EQ(buf[0], 0) << "the buffer is emptied before every call";
        if (cursor >= entries.size()) return 0;
        const Entry& e = entries[cursor++];
        put(buf, e.buf);
        return (intptr_t)e.name;
    };
    EXPECT_TRUE(cl_isUserCvar(128));
    EXPECT_FALSE(cl_isUserCvar(129));
    // 129, 192 and 144 each add a bit to 128 that rules the cvar out. The entry with an empty name
    // is passed over without ending the walk, as alsoMine comes after it.
    EXPECT_EQ(cl_forEachUserCvar(&link, textVisit, this), 2);
    EXPECT_EQ(seen, (std::vector<std::string>{"mine", "alsoMine"}));

    cursor = 0;
    seen.clear();
    EXPECT_EQ(cl_forEachChangedCvar(&link, valueVisit, this), 5);   // all but the empty ones
    EXPECT_EQ(seen.front(), "mine=128");
    for (const std::string& s : seen) EXPECT_NE(s, "noflags=");
}

}  // namespace
