// The Windows platform layer against the real APIs (run under Wine by scripts/check-windows):
// files with backslash paths, directories, libraries, names, the screen and the guarded row
// copy, and the C99 formatting the module's text helpers rely on.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>

#include "common/text.h"
#include "platform/platform.h"

namespace {

// A fresh directory under the system's temporary directory, removed with its files.
class Win32Platform : public ::testing::Test {
protected:
    std::string dir;   // ends in a backslash

    void SetUp() override {
        char base[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
        char name[MAX_PATH];
        ASSERT_NE(GetTempFileNameA(base, "rgw", 0, name), 0u);
        // GetTempFileNameA with a 0 creates an empty file to reserve the name, and the directory
        // cannot be made while that file holds it.
        DeleteFileA(name);
        ASSERT_TRUE(CreateDirectoryA(name, nullptr));
        dir = std::string(name) + "\\";
    }
    void TearDown() override {
        WIN32_FIND_DATAA fd;
        HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
        if (h != INVALID_HANDLE_VALUE) {
            do {
                std::string p = dir + fd.cFileName;
                // DeleteFileA refuses a read-only file, and one test sets that attribute.
                SetFileAttributesA(p.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveDirectoryA(p.c_str());
                else DeleteFileA(p.c_str());
            } while (FindNextFileA(h, &fd));
            // An open search handle would keep the directory from being removed below.
            FindClose(h);
        }
        RemoveDirectoryA(dir.c_str());
    }
    std::string path(const char* name) const { return dir + name; }
    // Returns nothing because the ASSERT macros need a void function. A failure in here leaves
    // only this helper, and the calling test goes on.
    void put(const char* name, const std::string& bytes) const {
        plat::File* f = plat::fileOpen(path(name).c_str(), plat::OPEN_WRITE);
        ASSERT_NE(f, nullptr) << name;
        ASSERT_TRUE(plat::fileWrite(f, bytes.data(), (int32_t)bytes.size()));
        plat::fileClose(f);
    }
    std::string get(const char* name) const {
        plat::File* f = plat::fileOpen(path(name).c_str(), plat::OPEN_READ);
        // A marker instead of an empty string, so that a missing file and an empty one compare
        // differently.
        if (!f) return "<missing>";
        std::string out;
        char buf[7];   // small on purpose: several reads per file
        int32_t n;
        while ((n = plat::fileRead(f, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
        plat::fileClose(f);
        return out;
    }
};

TEST_F(Win32Platform, WriteTruncatesAppendAddsAndFlushes) {
    put("a.txt", "first contents");
    // Shorter than the first text on purpose of the check: without truncation the result would be
    // "secondcontents"-like, with old bytes left at the end.
    put("a.txt", "second");
    EXPECT_EQ(get("a.txt"), "second");
    // Each round opens the file anew, so the second piece lands behind the first only if the open
    // itself goes to the end.
    for (const char* piece : {" one", " two"}) {
        plat::File* f = plat::fileOpen(path("a.txt").c_str(), plat::OPEN_APPEND_FLUSH);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(plat::fileWrite(f, piece, (int32_t)strlen(piece)));
        EXPECT_TRUE(plat::fileFlush(f));
        plat::fileClose(f);
    }
    EXPECT_EQ(get("a.txt"), "second one two");
    plat::File* f = plat::fileOpen(path("new.log").c_str(), plat::OPEN_APPEND_FLUSH);
    ASSERT_NE(f, nullptr) << "append creates a missing file";
    plat::fileClose(f);
    EXPECT_TRUE(plat::fileExists(path("new.log").c_str()));
}

TEST_F(Win32Platform, ReadSeekSizeAndLines) {
    put("lines.txt", "alpha\r\nbeta\n\nlast-without-newline");
    plat::File* f = plat::fileOpen(path("lines.txt").c_str(), plat::OPEN_READ);
    ASSERT_NE(f, nullptr);
    // 7 + 5 + 1 + 20 bytes; the \r is counted and also returned by the line reader, so no line
    // ends are translated.
    EXPECT_EQ(plat::fileSize(f), 33);
    const char* expected[] = {"alpha\r\n", "beta\n", "\n", "last-wit", "hout-new", "line"};
    char line[9];   // holds 8 characters: long lines come in pieces, as with fgets
    for (const char* e : expected) {
        ASSERT_TRUE(plat::fileReadLine(f, line, sizeof line));
        EXPECT_STREQ(line, e);
    }
    EXPECT_FALSE(plat::fileReadLine(f, line, sizeof line));
    EXPECT_FALSE(plat::fileReadLine(f, line, 1)) << "no room for a character";
    // Offset 7 is the first byte after "alpha\r\n".
    ASSERT_TRUE(plat::fileSeek(f, 7));
    char buf[64];
    EXPECT_EQ(plat::fileRead(f, buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "beta");
    ASSERT_TRUE(plat::fileSeek(f, 0));
    ASSERT_TRUE(plat::fileReadLine(f, line, sizeof line));
    // 33 bytes less the 7 of the first line. A line reader that fetched a block ahead and left the
    // file position there would make this number smaller.
    EXPECT_EQ(plat::fileRead(f, buf, sizeof buf), 26) << "a read after a line takes the rest";
    EXPECT_EQ(plat::fileRead(f, buf, sizeof buf), 0);
    EXPECT_FALSE(plat::fileSeek(f, -1));
    EXPECT_FALSE(plat::fileWrite(f, "x", 1)) << "a read handle does not write";
    plat::fileClose(f);
}

TEST_F(Win32Platform, OpenRefusesMissingFilesAndDirectories) {
    EXPECT_EQ(plat::fileOpen(path("missing.dat").c_str(), plat::OPEN_READ), nullptr);
    ASSERT_TRUE(plat::dirCreate(path("sub").c_str()));
    EXPECT_EQ(plat::fileOpen(path("sub").c_str(), plat::OPEN_READ), nullptr);
    // A directory does not count as an existing file, so fileExists cannot be used to look for
    // one.
    EXPECT_FALSE(plat::fileExists(path("sub").c_str()));
    // Opening for writing creates the file but not the directory above it.
    EXPECT_EQ(plat::fileOpen(path("nodir\\x.dat").c_str(), plat::OPEN_WRITE), nullptr);
    EXPECT_EQ(plat::fileOpen("", plat::OPEN_READ), nullptr);
    EXPECT_EQ(plat::fileOpen(nullptr, plat::OPEN_WRITE), nullptr);
}

TEST_F(Win32Platform, DeleteRenameAndReadOnlyFiles) {
    EXPECT_FALSE(plat::fileDelete(path("missing.dat").c_str()));
    put("old.dll", "old");
    put("new.dll", "new");
    ASSERT_TRUE(plat::fileRename(path("new.dll").c_str(), path("old.dll").c_str()))
        << "a rename replaces the target";
    EXPECT_EQ(get("old.dll"), "new");
    EXPECT_FALSE(plat::fileExists(path("new.dll").c_str()));

    SetFileAttributesA(path("old.dll").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(plat::fileDelete(path("old.dll").c_str())) << "Windows keeps read-only files";
    ASSERT_TRUE(plat::fileMakeWritable(path("old.dll").c_str()));
    // The call reports the state reached, not a change made, so repeating it succeeds; on the
    // deleted file below it fails.
    EXPECT_TRUE(plat::fileMakeWritable(path("old.dll").c_str())) << "already writable";
    EXPECT_TRUE(plat::fileDelete(path("old.dll").c_str()));
    EXPECT_FALSE(plat::fileMakeWritable(path("old.dll").c_str()));
}

TEST_F(Win32Platform, DirectoriesAndCurrentDirectory) {
    EXPECT_TRUE(plat::dirCreate(path("scrnshot\\").c_str())) << "a trailing backslash is fine";
    EXPECT_FALSE(plat::dirCreate(path("scrnshot").c_str())) << "it exists";
    put("scrnshot\\x.png", "png");
    EXPECT_EQ(get("scrnshot\\x.png"), "png");

    char cwd[MAX_PATH];
    ASSERT_TRUE(plat::currentDir(cwd, sizeof cwd));
    size_t n = strlen(cwd);
    ASSERT_GT(n, 1u);
    EXPECT_NE(cwd[n - 1], '\\');
    // Even "C:\\" needs four bytes with its terminator, so three can never hold the path. The
    // failure must also replace the old "xx" with an empty string, so that a caller does not go on
    // with stale text.
    char tiny[3] = "xx";
    EXPECT_FALSE(plat::currentDir(tiny, sizeof tiny));
    EXPECT_STREQ(tiny, "");
}

TEST(Win32PlatformTime, TickSeamAndLocalTime) {
    // This value lies 16 ms before the 32-bit counter wraps to 0, and it must come back unchanged.
    plat::setFakeTick(true, 0xFFFFFFF0u);
    EXPECT_EQ(plat::tickMs(), 0xFFFFFFF0u);
    // The real clock has to be restored here, since the comparison with GetTickCount and later
    // tests in this process depend on it.
    plat::setFakeTick(false, 0);
    EXPECT_LE(plat::tickMs() - (uint32_t)GetTickCount(), 1000u);
    plat::LocalTime t = plat::localTime();
    EXPECT_GE(t.year, 2020u);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31);
    EXPECT_TRUE(t.hour < 24 && t.minute < 60 && t.second < 61);
    EXPECT_EQ(plat::processId(), (uint32_t)GetCurrentProcessId());
}

TEST(Win32PlatformLibraries, LoadFindFree) {
    void* lib = plat::libraryLoad("kernel32.dll");
    ASSERT_NE(lib, nullptr);
    EXPECT_EQ(plat::libraryFind(lib, "GetTickCount"), (void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount"));
    EXPECT_EQ(plat::libraryFind(lib, "NoSuchRoutine"), nullptr);
    EXPECT_EQ(plat::libraryFind(nullptr, "GetTickCount"), nullptr);
    // Gives back the reference taken by libraryLoad; kernel32.dll itself stays in the process.
    plat::libraryFree(lib);
    EXPECT_EQ(plat::libraryLoad("C:\\no\\such\\rgag.dll"), nullptr);
    EXPECT_EQ(plat::libraryLoad(""), nullptr);
}

TEST(Win32PlatformNames, DottedAddressesAndResolution) {
    struct Case { const char* text; bool dotted; };
    // Accepted are exactly four decimal fields from 0 to 255 with nothing before or after. Short
    // forms, hexadecimal fields and a trailing space are refused, although the classic inet_addr
    // takes some of them.
    const Case cases[] = {{"1.2.3.4", true},     {"0.0.0.0", true},      {"255.255.255.255", true},
                          {"127.0.0.1", true},   {"1.2.3", false},       {"1.2.3.4.5", false},
                          {"256.1.1.1", false},  {"0x7f.0.0.1", false},  {"1.2.3.4 ", false},
                          {"a.b.c.d", false},    {"", false},            {"1111.2.3.4", false}};
    for (const Case& c : cases) EXPECT_EQ(plat::isDottedIPv4(c.text), c.dotted) << c.text;
    EXPECT_FALSE(plat::isDottedIPv4(nullptr));

    uint8_t a[4] = {};
    ASSERT_TRUE(plat::resolveHost("127.0.0.1", a));
    // The address comes in network order, with the 127 in the first byte.
    EXPECT_EQ(a[0], 127);
    EXPECT_EQ(a[3], 1);
    EXPECT_FALSE(plat::resolveHost("", a));
}

// Three pages; the middle one cannot be read (no access, then a guard page).
class GuardedRowCopy : public ::testing::Test {
protected:
    uint8_t* base = nullptr;
    size_t page = 0;
    void SetUp() override {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        page = si.dwPageSize;
        base = static_cast<uint8_t*>(
            VirtualAlloc(nullptr, 3 * page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        ASSERT_NE(base, nullptr);
        // The outer pages get different values, so a copied row tells which page it came from.
        memset(base, 0x11, page);
        memset(base + 2 * page, 0x33, page);
    }
    // MEM_RELEASE demands a size of 0 and frees all three pages at once.
    void TearDown() override { VirtualFree(base, 0, MEM_RELEASE); }
    void protectMiddle(DWORD protection) {
        DWORD old;
        ASSERT_TRUE(VirtualProtect(base + page, page, protection, &old));
    }
};

TEST_F(GuardedRowCopy, AFaultingRowIsSkippedAndTheNextOneCopied) {
    // A guard page raises its exception on the first touch and then loses the guard. The second
    // refusal below therefore holds only if the first call left the guard in place.
    for (DWORD protection : {(DWORD)PAGE_NOACCESS, (DWORD)(PAGE_READWRITE | PAGE_GUARD)}) {
        protectMiddle(protection);
        uint8_t row[64];
        memset(row, 0xEE, sizeof row);
        // These 64 bytes end exactly at the page boundary, so a check that looks one byte too far
        // would refuse them.
        EXPECT_TRUE(plat::guardedRowCopy(row, base + page - 64, 64));
        EXPECT_EQ(row[63], 0x11);
        memset(row, 0xEE, sizeof row);
        // Half of this row is readable, yet nothing of it may reach the destination; row[0] is
        // tested for that below.
        EXPECT_FALSE(plat::guardedRowCopy(row, base + page - 32, 64)) << "runs into the page";
        EXPECT_FALSE(plat::guardedRowCopy(row, base + page + 100, 64));
        EXPECT_EQ(row[0], 0xEE) << "a skipped row leaves the destination alone";
        EXPECT_TRUE(plat::guardedRowCopy(row, base + 2 * page, 64)) << "the next row";
        EXPECT_EQ(row[0], 0x33);
    }
    // Read-only memory is readable but forms a region of its own. The copy takes 8 bytes of the
    // first page, the whole middle page and 8 bytes of the last, so it has to walk across three
    // regions.
    protectMiddle(PAGE_READONLY);
    std::string across(page + 16, 0);
    EXPECT_TRUE(plat::guardedRowCopy(&across[0], base + page - 8, across.size()))
        << "a row over several readable regions";
}

TEST_F(GuardedRowCopy, BadArgumentsAreRefused) {
    uint8_t row[16];
    // A length of zero succeeds without copying anything.
    EXPECT_TRUE(plat::guardedRowCopy(row, base, 0));
    EXPECT_FALSE(plat::guardedRowCopy(row, nullptr, 16));
    EXPECT_FALSE(plat::guardedRowCopy(nullptr, base, 16));
    EXPECT_FALSE(plat::guardedRowCopy(row, (const void*)(uintptr_t)16, 16)) << "page zero";
    // The end of this range would be address 7, below its start, so a plain comparison of the end
    // with a limit would let it through.
    EXPECT_FALSE(plat::guardedRowCopy(row, (const void*)(UINTPTR_MAX - 8), 16)) << "wraps";
}

// A top-level window of this process at (10, 20), 300 x 200; null without a display (Wine
// started headless cannot make windows, and has no lockable primary surface either).
class Win32Screen : public ::testing::Test {
protected:
    HWND window = nullptr;
    void SetUp() override {
        WNDCLASSA wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "rgwintests";
        // The second test of this fixture registers the same name again. That call fails, which
        // does no harm, because the class from the first one stays registered for the life of the
        // process.
        RegisterClassA(&wc);
        window = CreateWindowExA(0, wc.lpszClassName, "rgwintests", WS_OVERLAPPEDWINDOW, 10, 20,
                                 300, 200, nullptr, nullptr, wc.hInstance, nullptr);
        if (window) show(SW_SHOWNORMAL);
    }
    void TearDown() override {
        if (window) DestroyWindow(window);
    }
    void show(int how) {
        ShowWindow(window, how);
        SetForegroundWindow(window);
        // Handles the messages that showing and activating the window put in the queue, so the
        // window has settled before a test looks at it.
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    }
};

TEST_F(Win32Screen, ForegroundWindowAndItsPlacement) {
    plat::WindowPlacement p{};
    if (!window) {
        EXPECT_FALSE(plat::foregroundWindowOfThisProcess(&p));
        GTEST_SKIP() << "no display";
    }
    ASSERT_TRUE(plat::foregroundWindowOfThisProcess(&p));
    EXPECT_EQ(p.left, 10);
    EXPECT_EQ(p.top, 20);
    // Right and bottom are edges, not sizes: 10 + 300 and 20 + 200.
    EXPECT_EQ(p.right, 310);
    EXPECT_EQ(p.bottom, 220);
    EXPECT_FALSE(p.minimized);
    show(SW_MINIMIZE);
    ASSERT_TRUE(plat::foregroundWindowOfThisProcess(&p));
    EXPECT_TRUE(p.minimized);
    EXPECT_EQ(p.right, 310) << "the normal position stays";
    DestroyWindow(window);
    // Keeps TearDown from destroying the window a second time.
    window = nullptr;
    EXPECT_FALSE(plat::foregroundWindowOfThisProcess(&p));
}

TEST_F(Win32Screen, PrimarySurfaceRowsAndTheirEnd) {
    // The -1 values make sure that the checks below see numbers written by screenOpen.
    int32_t w = -1, h = -1, bpp = -1;
    const char* fail = nullptr;
    plat::ScreenSurface* s = plat::screenOpen(&w, &h, &bpp, &fail);
    if (!s) {
        EXPECT_STREQ(fail, "Captured Solid DDraw Texture");
        if (!window) GTEST_SKIP() << "no display";
        FAIL() << "a display without a primary surface";
    }
    EXPECT_EQ(fail, nullptr);
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    EXPECT_TRUE(bpp == 8 || bpp == 15 || bpp == 16 || bpp == 24 || bpp == 32) << bpp;
    uint8_t* bits = nullptr;
    int32_t pitch = 0;
    if (!plat::screenLock(s, &bits, &pitch)) {
        // The surface must be closed on this path too, before the skip or the failure leaves the
        // test.
        plat::screenClose(s);
        if (!window) GTEST_SKIP() << "no display";
        FAIL() << "the primary surface did not lock";
    }
    EXPECT_NE(bits, nullptr);
    // A lower bound only: rows may be padded, and for 15 bits the division gives 1 byte although a
    // pixel takes 2. At 640 x 32 bits the pitch is at least 2560.
    EXPECT_GE(pitch, w * (bpp / 8));
    // A surface takes one lock at a time; the refused call must leave the first lock usable for
    // the rows read next.
    EXPECT_FALSE(plat::screenLock(s, &bits, &pitch)) << "already locked";
    std::string row((size_t)pitch, 0);
    for (int32_t r = 0; r < h; ++r)
        ASSERT_TRUE(plat::guardedRowCopy(&row[0], bits + (size_t)r * pitch, row.size())) << r;
    // Rows past the surface, as a window placed partly off the screen asks for: whatever
    // lies there is copied or skipped, never a fault.
    for (int32_t r = h; r < 4 * h; r += 7)
        plat::guardedRowCopy(&row[0], bits + (size_t)r * pitch, row.size());
    // Unlock comes before close, and bits must not be used after it.
    plat::screenUnlock(s);
    plat::screenClose(s);
}

// The text helpers format through the C runtime; the module builds with MinGW's C99 printf, so
// results and truncation match the Linux build.
TEST(Win32PlatformText, FormattingMatchesC99) {
    char buf[16];
    // The result is the number of characters kept, 4 in a buffer of 5, not the 8 that snprintf
    // would report.
    EXPECT_EQ(cl_formatText(buf, 5, "%s", "abcdefgh"), 4u);
    EXPECT_STREQ(buf, "abcd");
    // The cast applies before the shift, so 1 << 40 is done in 64 bits. The text has 15 characters
    // and with its terminator just fills buf.
    cl_formatText(buf, sizeof buf, "%zu|%lld", (size_t)7, (long long)1 << 40);
    EXPECT_STREQ(buf, "7|1099511627776");
    // 0.125 is exact in binary and lies halfway between 0.12 and 0.13; the tie goes to the even
    // digit.
    cl_formatText(buf, sizeof buf, "%02u.%04u %.2f", 3u, 2024u, 0.125);
    EXPECT_STREQ(buf, "03.2024 0.12");
}

}  // namespace
