// The agent on the real Windows loader (run under Wine by scripts/check-windows from the
// cross build directory, where the test agent libraries lie): rgag.dll loaded with
// LoadLibrary, its __stdcall entry "a" found undecorated and asked its version; a candidate
// in dll\ installed; a library without "a" and a file that is no library refused; and the
// Toolhelp process list holding this process.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "agent/agent.h"
#include "common/text.h"
#include "core/core.h"
#include "core/scan_lists.h"

namespace {

class Win32Agent : public ::testing::Test {
protected:
    std::string dir;   // the module directory, ends in a backslash
    HostLink link{};

    void SetUp() override {
        char base[MAX_PATH], name[MAX_PATH];
        ASSERT_GT(GetTempPathA(sizeof base, base), 0u);
        ASSERT_NE(GetTempFileNameA(base, "rga", 0, name), 0u);
        DeleteFileA(name);
        ASSERT_TRUE(CreateDirectoryA(name, nullptr));
        dir = std::string(name) + "\\";
        CreateDirectoryA((dir + "dll").c_str(), nullptr);
        cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir.c_str());
        g_core.moduleDirSettled = true;
        g_core.agentVersion = 0;
        link.magic = RG_HOSTLINK_MAGIC;
        cl_copyText(link.moduleDir, sizeof link.moduleDir, dir.c_str());
    }
    void TearDown() override {
        cl_unloadAgent(&link);
        g_core.agentVersion = 0;
        const char* files[] = {"rgag.dll", "rgagcall.log", "dll\\wa001290.dll", "rgag.dll.tmp"};
        for (const char* f : files) DeleteFileA((dir + f).c_str());
        RemoveDirectoryA((dir + "dll").c_str());
        RemoveDirectoryA(dir.c_str());
    }
    bool copy(const char* built, const char* name) {
        return CopyFileA(built, (dir + name).c_str(), FALSE) != 0;
    }
};

}  // namespace

TEST_F(Win32Agent, LoadsTheAgentAndAsksItsVersion) {
    if (GetFileAttributesA("rgag1290.dll") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "rgag1290.dll is not in the working directory (run from the build directory)";
    ASSERT_TRUE(copy("rgag1290.dll", "rgag.dll"));
    cl_loadAgent(&link);
    ASSERT_NE(link.agentModule, nullptr);
    EXPECT_EQ(g_core.agentVersion, 1290);
    EXPECT_NE(GetProcAddress((HMODULE)link.agentModule, "a"), nullptr) << "exported undecorated";
}

TEST_F(Win32Agent, InstallsACandidateWithoutTheSecurityCheck) {
    if (GetFileAttributesA("rgag1290.dll") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "rgag1290.dll is not in the working directory (run from the build directory)";
    ASSERT_TRUE(copy("rgag1290.dll", "dll\\wa001290.dll"));
    g_core.settings.security = 0;   // the player's own library in dll\ is trusted
    EXPECT_EQ(cl_installAgentVersion(&link, 1290, true), 1);
    g_core.settings.security = 1;
    EXPECT_EQ(g_core.agentVersion, 1290);
    EXPECT_NE(GetFileAttributesA((dir + "rgag.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Agent, RefusesWhatIsNoAgent) {
    if (GetFileAttributesA("rgagnoentry.dll") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "rgagnoentry.dll is not in the working directory (run from the build directory)";
    ASSERT_TRUE(copy("rgagnoentry.dll", "rgag.dll"));
    cl_loadAgent(&link);
    EXPECT_NE(link.agentModule, nullptr);
    EXPECT_EQ(g_core.agentVersion, 0) << "no entry a";
    cl_unloadAgent(&link);
    HANDLE h = CreateFileA((dir + "rgag.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(h, "MZ not a library", 16, &written, nullptr);
    CloseHandle(h);
    cl_loadAgent(&link);
    EXPECT_EQ(link.agentModule, nullptr);
    EXPECT_EQ(g_core.agentVersion, 0);
}

TEST(Win32Scans, ProcessListHoldsThisProcess) {
    cl_readProcessList();
    ASSERT_GT(g_processes.count, 0);
    ASSERT_GE(g_agent.ownProcessIndex, 0);
    const ProcessEntry* own = g_processes.Get<ProcessEntry>(g_agent.ownProcessIndex);
    EXPECT_EQ(own->pid, (uint32_t)GetCurrentProcessId());
    EXPECT_TRUE(cl_containsNoCase(own->moduleFile, "rgwintests")) << own->moduleFile;
}
