// The packed module file reader, directly: files packed by peer/ unpack to the library; the
// block size and paragraph layout do not matter; every malformed form is refused and leaves
// no output; the expected length and digests of the security entry are enforced.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "agent/agent.h"
#include "agent/agent_files.h"
#include "peer/module_files.h"
#include "unit_state.h"

namespace {

// Gives each test its own directory. The packed text goes in as in.htm and the library comes out
// as out.dll, so the checks can look for both the output and its .tmp file.
struct Packed : FreshModuleState {
    std::string dir;
    void SetUp() override {
        FreshModuleState::SetUp();
        char tmpl[] = "/tmp/rgpacked.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override {
        system(("rm -rf '" + dir + "'").c_str());
        FreshModuleState::TearDown();
    }
    void write(const std::string& name, const std::string& bytes) {
        std::ofstream f(dir + name, std::ios::binary);
        f << bytes;
    }
    // A missing file reads as "", so comparing with a library that is not empty also proves that
    // the output exists.
    std::string read(const std::string& name) {
        std::ifstream f(dir + name, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    // 1 when the packed text unpacks; the output is then compared with want.
    int unpack(const std::string& text, int32_t expectedLength = 0, const uint8_t* whole = nullptr,
               const uint8_t* tail = nullptr) {
        write("in.htm", text);
        // The output of an earlier call must go first, or a refused text would seem to have
        // produced a file. With the default arguments, length 0 and null digests, libraries of
        // different sizes are accepted.
        unlink((dir + "out.dll").c_str());
        return cl_extractPackedFile((dir + "in.htm").c_str(), (dir + "out.dll").c_str(),
                                    expectedLength, whole, tail);
    }
    static rgpeer::Bytes library(size_t n) {
        rgpeer::Bytes b(n);
        // i * 31 alone would repeat every 256 bytes. The shifted term changes every 128, so
        // misplaced blocks show: i = 0 gives 0x00, while i = 128 gives 0x80 ^ 1 = 0x81.
        for (size_t i = 0; i < n; ++i) b[i] = (uint8_t)((i * 31) ^ (i >> 7));
        return b;
    }
    static std::string hexOf(const rgpeer::Bytes& b) {
        static const char k[] = "0123456789ABCDEF";
        std::string s;
        for (uint8_t c : b) { s += k[c >> 4]; s += k[c & 15]; }
        return s;
    }
    static rgpeer::Bytes deflated(const rgpeer::Bytes& b) {
        // compress needs the room in n on entry and leaves the real compressed size there, so the
        // buffer starts at the worst case and is then cut.
        uLongf n = compressBound((uLong)b.size());
        rgpeer::Bytes out(n);
        compress(out.data(), &n, b.data(), (uLong)b.size());
        out.resize(n);
        return out;
    }
    // A packed text of compressed bytes z claiming unpacked length u.
    static std::string handPacked(const rgpeer::Bytes& z, size_t u, const std::string& data) {
        char head[160];
        // Both lengths are upper-case hexadecimal, so 5000 is written as 1388. The digests cover
        // the compressed bytes, the second one without the first byte, so z must hold at least one
        // byte. u is written as given, which lets a test claim a false unpacked length.
        snprintf(head, sizeof head, "<p> S%zX %zX %s %s", z.size(), u,
                 rgpeer::standardMd5Hex(z.data(), z.size()).c_str(),
                 rgpeer::standardMd5Hex(z.data() + 1, z.size() - 1).c_str());
        return std::string(head) + "</p>" + data;
    }
};

}  // namespace

TEST_F(Packed, PeerPackedFilesUnpackWhateverTheLayout) {
    rgpeer::Bytes lib = library(150000);
    for (size_t perParagraph : {2u, 7u, 100u, 2000u}) {
        SCOPED_TRACE(perParagraph);
        ASSERT_EQ(unpack(rgpeer::packModuleFile(lib, perParagraph)), 1);
        EXPECT_EQ(read("out.dll"), std::string(lib.begin(), lib.end()));
    }
    // Line breaks, blanks and lower-case letters inside data paragraphs are noise; the tag
    // in any case; text outside paragraphs and other tags are ignored.
    rgpeer::Bytes z = deflated(lib);
    std::string hex = hexOf(z), noisy;
    for (size_t i = 0; i < hex.size(); ++i) {
        noisy += hex[i];
        // 61 is odd, so the noise first splits the two digits of a byte (after 61 digits) and then
        // falls between bytes (after 122). A reader that dropped a half-read byte at a break would
        // fail.
        if (i % 61 == 60) noisy += "\r\n xyz ";
    }
    // AB inside the i tag would be valid data in a paragraph. Counting it would make the data one
    // byte longer than the header claims.
    std::string text = "junk <b>bold</b>" + handPacked(z, lib.size(), "<P>" + noisy + "</P><i>AB</i>");
    ASSERT_EQ(unpack(text), 1);
    EXPECT_EQ(read("out.dll"), std::string(lib.begin(), lib.end()));
    EXPECT_FALSE(access((dir + "out.dll.tmp").c_str(), F_OK) == 0);
}

TEST_F(Packed, StepsGiveTheSameResultAsOneGo) {
    rgpeer::Bytes lib = library(90000);
    write("in.htm", rgpeer::packModuleFile(lib, 1500));
    PackedReader r;
    memset(&r, 0, sizeof r);
    // The null digests and the length of -1 ask for no check against a security entry.
    ASSERT_TRUE(cl_packedBegin(&r, (dir + "in.htm").c_str(), (dir + "out.dll").c_str(), -1,
                               nullptr, nullptr));
    int steps = 0;
    // Both end phases stop the loop, so a refusal shows as a failed check below and not as an
    // endless loop.
    while (r.phase != PACKED_DONE && r.phase != PACKED_FAILED) {
        cl_packedStep(&r, 1);   // the smallest steps: one block at a time
        ++steps;
    }
    EXPECT_EQ(r.phase, PACKED_DONE);
    // Guards the point of the test: if one small step did all the work, the comparison below would
    // prove nothing about resuming.
    EXPECT_GT(steps, 20);
    EXPECT_EQ(read("out.dll"), std::string(lib.begin(), lib.end()));
    cl_packedAbort(&r);
}

TEST_F(Packed, MalformedFilesAreRefused) {
    rgpeer::Bytes lib = library(5000);
    rgpeer::Bytes z = deflated(lib);
    std::string hex = hexOf(z);
    std::string good = handPacked(z, lib.size(), "<p>" + hex + "</p>");
    // The unchanged text must unpack first, otherwise the refusals below could come from a faulty
    // base text.
    ASSERT_EQ(unpack(good), 1);
    std::string lowerHeader = good;
    // Stops at the first closing tag, so the data paragraph keeps its upper-case digits. S lies
    // beyond F and stays as it is, but hexadecimal letters in the two lengths are lowered along
    // with the digests.
    for (size_t i = 0; i < lowerHeader.find("</p>"); ++i)
        if (lowerHeader[i] >= 'A' && lowerHeader[i] <= 'F') lowerHeader[i] = (char)(lowerHeader[i] + 32);
    char s1[64];
    // The text before the first length is 5 characters long, so s1 + 5 starts at that length and
    // s1 + 6 one digit later. The "blank after S" case thus puts its blank in place of the first
    // digit.
    snprintf(s1, sizeof s1, "<p> S%zX %zX ", z.size(), lib.size());
    std::string d1 = rgpeer::standardMd5Hex(z.data(), z.size());
    std::string d2 = rgpeer::standardMd5Hex(z.data() + 1, z.size() - 1);
    // 1048576 zero bytes pack into very little data. One case claims 600000 for them, so unpacking
    // runs past the claim; the other claims the true size and is refused for that size.
    rgpeer::Bytes bomb(1 << 20, 0);
    rgpeer::Bytes zb = deflated(bomb);
    struct Case { const char* what; std::string text; };
    // Several cases keep the rest of the header true so that a later check has to refuse them. The
    // digests in "not zlib" match its four bytes, leaving the refusal to decompression, and
    // "unpacked length too small" claims 4999 for data that yields 5000.
    const Case cases[] = {
        {"empty file", ""},
        {"no paragraph", hex},
        {"missing S", "<p> " + std::string(s1 + 5) + d1 + " " + d2 + "</p><p>" + hex},
        {"lower-case s", "<p> s" + std::string(s1 + 5) + d1 + " " + d2 + "</p><p>" + hex},
        {"lower-case header digests", lowerHeader},
        {"digest of 31", std::string(s1) + d1.substr(1) + " " + d2 + "</p><p>" + hex},
        {"second digest missing", std::string(s1) + d1 + "</p><p>" + hex},
        {"blank after S", "<p> S " + std::string(s1 + 6) + d1 + " " + d2 + "</p><p>" + hex},
        {"data longer than the compressed length", good + "<p>00</p>"},
        {"data shorter", handPacked(z, lib.size(), "<p>" + hex.substr(2) + "</p>")},
        {"wrong data", handPacked(z, lib.size(), "<p>" + hex.substr(0, hex.size() - 2) + "00</p>")},
        {"unpacked length too small", handPacked(z, lib.size() - 1, "<p>" + hex + "</p>")},
        {"compressed length 0", handPacked(rgpeer::Bytes{0x78}, 10, "").replace(6, 1, "0")},
        {"unpacked length 0", handPacked(z, 0, "<p>" + hex + "</p>")},
        {"zlib bomb within the limit", handPacked(zb, 600000, "<p>" + hexOf(zb) + "</p>")},
        {"unpacked length above the limit", handPacked(zb, bomb.size(), "<p>" + hexOf(zb) + "</p>")},
        {"not zlib", handPacked(rgpeer::Bytes{1, 2, 3, 4}, 10, "<p>01020304</p>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(unpack(c.text), 0);
        // unpack has removed the library written by the good text above, so a file found here
        // could only come from the refused one.
        EXPECT_NE(access((dir + "out.dll").c_str(), F_OK), 0) << "no output";
        EXPECT_NE(access((dir + "out.dll.tmp").c_str(), F_OK), 0);
    }
    EXPECT_EQ(cl_extractPackedFile((dir + "missing.htm").c_str(), (dir + "out.dll").c_str(), 0,
                                   nullptr, nullptr), 0);
    EXPECT_EQ(cl_extractPackedFile((dir + "in.htm").c_str(), (dir + "nodir/out.dll").c_str(), 0,
                                   nullptr, nullptr), 0);
}

TEST_F(Packed, ExpectedLengthAndDigests) {
    rgpeer::Bytes lib = library(7000);
    std::string text = rgpeer::packModuleFile(lib);
    uint8_t whole[16], tail[16];
    // These digests are taken over the unpacked library, unlike those in the packed header, which
    // cover the compressed bytes.
    cl_libraryDigests(lib.data(), (int32_t)lib.size(), whole, tail);
    EXPECT_EQ(unpack(text, (int32_t)lib.size(), whole, tail), 1);
    EXPECT_EQ(unpack(text, (int32_t)lib.size() + 1, whole, tail), 0);
    EXPECT_EQ(unpack(text, (int32_t)lib.size() + 1), 0) << "the length alone";
    uint8_t other[16];
    memcpy(other, tail, 16);
    // One flipped bit is enough. The altered digest is then passed once as the tail and once as
    // the whole, with the other argument correct, so each comparison is tested by itself.
    other[3] ^= 1;
    EXPECT_EQ(unpack(text, (int32_t)lib.size(), whole, other), 0);
    EXPECT_EQ(unpack(text, (int32_t)lib.size(), other, tail), 0);
}

TEST_F(Packed, ModuleEntryLookupWalksTheMasterTable) {
    MasterTable& t = g_master.table;
    t.count = 2;
    MasterFileList* a0 = cl_masterList(&t.records[0], 'A', 'W');
    MasterFileList* a1 = cl_masterList(&t.records[1], 'A', 'W');
    MasterFileList* c1 = cl_masterList(&t.records[1], 'C', 'W');
    a0->count = 1;
    // Record 0 has an entry in the same list but with another number, so finding 1290 requires
    // going on to record 1.
    a0->entries[0] = {1289, 10, "", ""};
    a1->count = 1;
    // The value becomes the length and the two texts become the whole and tail digests. Lower-case
    // digits are accepted here, unlike in the header of a packed file.
    a1->entries[0] = {1290, 0x1234, "00112233445566778899aabbccddeeff", "not a digest"};
    c1->count = 1;
    c1->entries[0] = {995, 7, "FFEEDDCCBBAA99887766554433221100", "FFEEDDCCBBAA99887766554433221100"};
    ModuleEntry e;
    ASSERT_TRUE(cl_findModuleEntry('A', 1290, &e));
    EXPECT_EQ(e.length, 0x1234u);
    EXPECT_EQ(e.whole[0], 0x00);
    EXPECT_EQ(e.whole[15], 0xFF);
    const uint8_t zero[16] = {};
    // The lookup still returns true for such an entry; just the digest that could not be read is
    // left as zeros.
    EXPECT_EQ(memcmp(e.tail, zero, 16), 0) << "a text that is no digest matches nothing";
    EXPECT_TRUE(cl_findModuleEntry('C', 995, &e));
    // Each number is present in one category and asked for in the other, so a match by number
    // alone would fail here.
    EXPECT_FALSE(cl_findModuleEntry('A', 995, &e));
    EXPECT_FALSE(cl_findModuleEntry('C', 1290, &e));
    cl_masterList(&t.records[1], 'A', 'L')->count = 1;
    // Number and category both fit, which leaves the platform as the reason for not finding it.
    cl_masterList(&t.records[1], 'A', 'L')->entries[0] = {1300, 1, "", ""};
    EXPECT_FALSE(cl_findModuleEntry('A', 1300, &e)) << "platform W only";
}
