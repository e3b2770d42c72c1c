// Registered names through direct calls: the file with and without a key, byte for byte;
// reading records as a token sequence; the list message; the commands; the guard that keeps
// a file's names when the list in memory does not hold them; bad files.
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/md5.h"
#include "common/text.h"
#include "core/core.h"
#include "peer/peer.h"
#include "regnames/regnames.h"
#include "unit_state.h"

namespace {

// The host's callbacks are plain functions without a context argument, so they record into these
// globals; SetUp empties both.
std::vector<std::string> g_printed;
std::vector<std::string> g_payloads;

intptr_t RG_CDECL capturePrint(const char* text, int32_t) {
    g_printed.push_back(text);
    return 0;
}

// Frames are opened with an empty session key, which works because no test here sets one. A frame
// that fails to open is recorded as an empty payload, so it still shows up as one send.
intptr_t RG_CDECL captureSend(int32_t length, const void* bytes) {
    rgpeer::Frame f = rgpeer::openFrame("", (const uint8_t*)bytes, (size_t)length);
    g_payloads.push_back(std::string(f.payload.begin(), f.payload.end()));
    return 0;
}

const char kHeader[] = "RG_REGNAMES\r\n\x1a";
// The explicit length 14 leaves out the literal's closing zero: 11 characters of name, CR, LF and
// 0x1a.
const std::string kPlainHeader(kHeader, 14);

std::string md5Hex(const std::string& s) {
    uint8_t d[16];
    char hex[33];
    cl_md5Digest(s.data(), (int32_t)s.size(), 0, d);
    cl_digestToHex(d, hex);
    return hex;
}

// XOR with the key repeated from the first byte on undoes itself, so the tests use this both to
// make keyed files and to read them. The key must not be empty, because the index is taken modulo
// its length.
std::string xorWithKey(std::string bytes, const std::string& key) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (char)(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

class RegNameFile : public ::testing::Test {
protected:
    HostLink link{};
    std::string dir;

    // The module state is reset first and then pointed to the test's own directory. mkdtemp fills
    // in the X's in place, hence the writable array, and the path ends in a slash because file
    // names are appended to it directly.
    void SetUp() override {
        char tmpl[] = "/tmp/rgreg.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        freshModuleState();
        cl_copyText(g_core.moduleDir, sizeof g_core.moduleDir, dir.c_str());
        g_core.moduleDirSettled = true;
        link.print = capturePrint;
        link.sendToServer = captureSend;
        g_printed.clear();
        g_payloads.clear();
    }
    void TearDown() override {
        freshModuleState();
        system(("rm -rf '" + dir + "'").c_str());
    }

    std::string path(const std::string& name) const { return dir + name; }
    // A missing file gives a marker text that differs from the empty string of a file with no
    // bytes, so a comparison tells the two apart.
    std::string read(const std::string& name) const {
        FILE* f = fopen(path(name).c_str(), "rb");
        if (!f) return "<missing>";
        std::string s;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
        fclose(f);
        return s;
    }
    void write(const std::string& name, const std::string& bytes) const {
        FILE* f = fopen(path(name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    bool exists(const std::string& name) const {
        struct stat st;
        return stat(path(name).c_str(), &st) == 0;
    }
    // This changes the setting alone. The file keeps its old scrambling until something writes it,
    // which the tests trigger with cl_onRegNamePwSetting or an add.
    void setKey(const char* key) {
        cl_copyText(g_core.settings.regNamePw, sizeof g_core.settings.regNamePw, key);
    }
    // Slots come in list order. Deleted records keep their slot until the next load, so they would
    // appear here as well.
    std::vector<std::string> matchTexts() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < g_regNames.list.count; ++i)
            out.push_back(g_regNames.list.Get<RegNameRecord>(i)->matchText);
        return out;
    }
    // This goes through the commands, so one call adds the record, writes regname.dat and sends
    // the list, unless the add is invalid or the write is refused.
    void add(const char* match, const char* pw, bool full = true) {
        if (full) cl_regNameFullCommand(&link, match, pw);
        else cl_regNamePartialCommand(&link, match, pw);
    }
    std::string written(int n) const {
        return std::to_string(n) + " Registered Name Record" + (n == 1 ? "" : "s") +
               " written to " + dir + "regname.dat";
    }
    // The reload settles what the file holds before the first write; its output is then dropped so
    // that the tests compare just their own lines.
    void startFresh() {   // as after a server change with no file
        cl_reloadRegNames(&link);
        g_printed.clear();
        g_payloads.clear();
    }
};

// ---- the file, byte for byte ---------------------------------------------------------------
TEST_F(RegNameFile, EmptyListWritesTheHeaderOrTheKeyCheck) {
    startFresh();
    EXPECT_TRUE(cl_writeRegNames(&link, "regname.dat"));
    EXPECT_EQ(read("regname.dat"), kPlainHeader);
    EXPECT_EQ(g_printed, std::vector<std::string>{written(0)});
    EXPECT_TRUE(g_payloads.empty()) << "an empty list sends nothing";

    setKey("k3y");
    cl_onRegNamePwSetting(&link);
    std::string keyed = read("regname.dat");
    // A keyed file without records is the scrambled check alone: the 32 hex digits of the key's
    // MD5, without the 14-byte plain header.
    ASSERT_EQ(keyed.size(), 32u);
    EXPECT_EQ(xorWithKey(keyed, "k3y"), md5Hex("k3y"));
    struct stat st;
    ASSERT_EQ(stat(path("regname.dat").c_str(), &st), 0);
    // 0077 selects the permission bits of group and others, all of which must be clear.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "passwords: readable by the owner only";
    EXPECT_FALSE(exists("rgclreg.tmp"));
}

TEST_F(RegNameFile, RecordsAreWrittenAsQuotedLinesAndScrambledByOffset) {
    startFresh();
    add("Boss", "pw");
    // Blanks and tabs at both ends go, those inside stay: the file gets "Ki d" and "sec ret".
    add("  Ki d\t", "\t sec ret ", false);
    const std::string lines = "\"Boss\" \"pw\" Full\r\n\"Ki d\" \"sec ret\" Partial\r\n";
    EXPECT_EQ(read("regname.dat"), kPlainHeader + lines);
    EXPECT_EQ(g_printed, (std::vector<std::string>{written(1), written(2)}));

    setKey("abcde");   // the header is 32 bytes, so the lines go on at key position 2
    cl_onRegNamePwSetting(&link);
    EXPECT_EQ(read("regname.dat"), xorWithKey(md5Hex("abcde") + lines, "abcde"));

    cl_resetRegNames();
    EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
    EXPECT_EQ(matchTexts(), (std::vector<std::string>{"Boss", "Ki d"}));
    const RegNameRecord* r = g_regNames.list.Get<RegNameRecord>(1);
    EXPECT_STREQ(r->password, "sec ret");
    EXPECT_EQ(r->kind, REGNAME_PARTIAL);
}

TEST_F(RegNameFile, PasswordDigestStartsFromTheSharedWords) {
    char d[33];
    cl_regNamePasswordDigest("secret", d);
    EXPECT_STREQ(d, "61BB8C348AA8DD76C942BFDF5D0673FD");
    cl_regNamePasswordDigest("", d);
    // Neither value is the standard MD5 of its text, which for no bytes begins D41D8CD9, so
    // another MD5 routine cannot stand in unless it starts from the same words.
    EXPECT_STREQ(d, "9F2A0D4F7076B13E74990E35156DAB37");
    EXPECT_EQ(rgpeer::regNamePasswordDigest("secret"), "61BB8C348AA8DD76C942BFDF5D0673FD");
}

// ---- reading -------------------------------------------------------------------------------
TEST_F(RegNameFile, WrongKeyAndMissingHeaderLoadNothing) {
    struct Case { const char* writtenWith; const char* readWith; const char* message; };
    // The key used for reading picks the message. With a key set, other content fails the key
    // check, a plain header included; with none, keyed bytes count as a missing header.
    const Case cases[] = {
        {"one", "two", "Invalid RegNamePw"},
        {"one", "", "Header Missing"},
        {"", "two", "Invalid RegNamePw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writtenWith) + " -> " + c.readWith);
        cl_resetRegNames();
        ::remove(path("regname.dat").c_str());
        setKey(c.writtenWith);
        startFresh();
        add("Name", "pw");
        setKey(c.readWith);
        g_printed.clear();
        // The list still holds "Name" from the add at this point, so the zero count below shows
        // that the failed load emptied it.
        EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true),
                  c.readWith[0] ? REGLOAD_BAD_KEY : REGLOAD_NO_HEADER);
        EXPECT_EQ(g_printed, std::vector<std::string>{"Cannot load " + dir + "regname.dat - " +
                                                      c.message});
        EXPECT_EQ(g_regNames.list.count, 0) << "a replacing load leaves the list empty";
    }
}

TEST_F(RegNameFile, FieldsAreTrimmedCutAndKindsRead) {
    struct Case { std::string line; std::string match; std::string password; int kind; };
    const std::string forty(40, 'm'), long1000(1000, 'p');
    // In the last case 31 letters, a blank and an x make 33 characters; the cut to 32 leaves the
    // letters and the blank, and trimming leaves 31. The kind is Full for that word alone,
    // whatever its letter case, and Partial for the rest: a longer word, an empty text or no
    // token.
    const std::vector<Case> cases = {
        {"\"" + forty + "\" pw Full", forty.substr(0, 32), "pw", REGNAME_FULL},
        {"\"  spaced \t\" \" pw \" full", "spaced", "pw", REGNAME_FULL},
        {"a b FULL", "a", "b", REGNAME_FULL},
        {"a b fullx", "a", "b", REGNAME_PARTIAL},
        {"a b \"\"", "a", "b", REGNAME_PARTIAL},
        {"a b", "a", "b", REGNAME_PARTIAL},                 // kind missing at the end
        {"a " + long1000 + " Full", "a", long1000.substr(0, 32), REGNAME_FULL},
        // a cut that ends in a blank loses it, so that the next load reads the same text
        {"\"" + forty.substr(0, 31) + " x\" \"" + forty.substr(0, 31) + "\t2\" Full",
         forty.substr(0, 31), forty.substr(0, 31), REGNAME_FULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        write("regname.dat", kPlainHeader + c.line);
        g_printed.clear();
        ASSERT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
        ASSERT_EQ(g_regNames.list.count, 1);
        const RegNameRecord* r = g_regNames.list.Get<RegNameRecord>(0);
        EXPECT_EQ(r->matchText, c.match);
        EXPECT_EQ(r->password, c.password);
        EXPECT_EQ(r->kind, c.kind);
        char d[33];
        // The stored digest is that of the password as kept: for the 1000-character one it covers
        // the first 32 characters.
        cl_regNamePasswordDigest(c.password.c_str(), d);
        EXPECT_STREQ(r->passwordDigest, d);
        EXPECT_EQ(g_printed.size(), 1u);
        EXPECT_EQ(g_printed[0].rfind("Added Registered Name Record: ", 0), 0u);
    }
}

TEST_F(RegNameFile, OnlyTheTokenSequenceCounts) {
    const std::string oneLine = "\"a\" \"1\" Full \"b\" \"2\" Partial\r\n";
    // Line ends carry no meaning: CR, LF, tab and blank all separate tokens, and three tokens make
    // a record, so one line may hold two records and one record may span three lines.
    const std::string split = "\"a\"\r\n\"1\"\r\n\tFull\n\n\"b\" \"2\"\rPartial";
    for (const std::string& text : {oneLine, split}) {
        write("regname.dat", kPlainHeader + text);
        ASSERT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
        EXPECT_EQ(matchTexts(), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(g_regNames.list.Get<RegNameRecord>(1)->kind, REGNAME_PARTIAL);
    }
}

TEST_F(RegNameFile, FiftyRecordsLoadInFileOrderAcrossBatches) {
    // 150 tokens: batches of 100 take 33 records each; the 100th token, a quoted text with a
    // blank, is read again as the first of the next batch.
    std::string text = kPlainHeader;
    std::vector<std::string> expected, added;
    for (int i = 1; i <= 50; ++i) {
        // Record 34 starts with token 33 * 3 + 1 = 100, the one that is read twice; its blank
        // shows whether the quotes are honoured the second time.
        std::string m = i == 34 ? "with blank" : "n" + std::to_string(i);
        text += "\"" + m + "\" \"p" + std::to_string(i) + "\" Full\r\n";
        expected.push_back(m);
        added.push_back("Added Registered Name Record: " + m);
    }
    write("regname.dat", text);
    ASSERT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
    EXPECT_EQ(matchTexts(), expected);
    EXPECT_EQ(g_printed, added);
    EXPECT_STREQ(g_regNames.list.Get<RegNameRecord>(33)->password, "p34");
    g_printed.clear();
    cl_regNameListCommand(&link);
    ASSERT_EQ(g_printed.size(), 51u);
    // Slot numbers start at 1 and are padded to three columns, hence the two blanks after 1 and
    // the single one after 50.
    EXPECT_EQ(g_printed[0], "1  : \"n1\" Full");
    EXPECT_EQ(g_printed[49], "50 : \"n50\" Full");
    EXPECT_EQ(g_printed[50], "End of Registered Name List (50 Records)");
}

TEST_F(RegNameFile, ABatchOf100TokensLeavesOneForTheNext) {
    // 100 tokens: 33 records, then one token alone, which is a record with empty fields.
    std::string text = kPlainHeader;
    for (int i = 0; i < 33; ++i) text += "m p Full ";
    text += "lonely";
    write("regname.dat", text);
    ASSERT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
    // The leftover token is refused as a record, yet the load still returns REGLOAD_OK and the 33
    // good records stay.
    EXPECT_EQ(g_regNames.list.count, 33);
    EXPECT_EQ(g_printed.back(), "Invalid / Blank Match Text (lonely) and/or Password ()");
}

TEST_F(RegNameFile, BadFilesAreReportedOrReadSafely) {
    // 0 bytes: nothing, silently.
    write("regname.dat", "");
    EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_ABSENT);
    EXPECT_TRUE(g_printed.empty());
    // A NUL does not hide the names behind it.
    write("regname.dat", kPlainHeader + "a 1 Full" + std::string(1, '\0') + "b 2 Full");
    EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
    EXPECT_EQ(matchTexts(), (std::vector<std::string>{"a", "b"}));
    // An open quote at the end runs to the end of the file.
    write("regname.dat", kPlainHeader + "a 1 Full \"tail 2");
    g_printed.clear();
    // The open quote takes in "tail 2" as one token, so the password is missing and this record
    // alone is refused.
    EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
    EXPECT_EQ(matchTexts(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(g_printed.back(), "Invalid / Blank Match Text (tail 2) and/or Password ()");
    // Keyed files shorter than their 32-byte check, and a header cut short.
    setKey("key");
    for (size_t n : {1u, 31u}) {
        write("regname.dat", xorWithKey(md5Hex("key").substr(0, n), "key"));
        EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_BAD_KEY) << n;
    }
    setKey("");
    // These are 13 of the 14 header bytes: the closing 0x1a is missing, which is enough to refuse
    // the file.
    write("regname.dat", kPlainHeader.substr(0, 13));
    EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_NO_HEADER);
    // Files above the size limit are refused whole and kept.
    std::string big = kPlainHeader;
    while (big.size() <= 10u * 1024 * 1024) big += "\"name\" \"password\" Full\r\n";
    write("regname.dat", big);
    g_printed.clear();
    EXPECT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_TOO_LARGE);
    EXPECT_EQ(g_printed, std::vector<std::string>{"Cannot load " + dir +
                                                  "regname.dat - File Too Large"});
    // An add is normally followed by a write, which must hold back here: the names in the big file
    // were not read, so a new file with one record would lose them.
    add("new", "pw");
    EXPECT_EQ(read("regname.dat"), big) << "a file whose names were not read is not replaced";
}

TEST_F(RegNameFile, AListTooLargeForTheFileIsNotWritten) {
    // Records of the greatest length, 79 bytes a line: 207 fit below the limit, 208 do not.
    std::string text = kPlainHeader;
    // Each line is 34 + 1 + 34 + 1 + 7 + 2 = 79 bytes. 207 of them and the 14-byte header make
    // 16367; one more makes 16446, above 16384. Numbering from 1000 gives four digits each time,
    // which keeps the fields at 32 characters.
    for (int i = 0; i < 207; ++i) {
        std::string n = std::to_string(1000 + i);
        text += "\"" + std::string(28, 'm') + n + "\" \"" + std::string(28, 'p') + n + "\" Partial\r\n";
    }
    ASSERT_LE(text.size(), (size_t)REGNAME_FILE_MAX);
    write("regname.dat", text);
    ASSERT_EQ(cl_loadRegNames(&link, "regname.dat", true), REGLOAD_OK);
    ASSERT_EQ(g_regNames.list.count, 207);
    g_printed.clear();
    add(std::string(32, 'x').c_str(), std::string(32, 'y').c_str(), false);
    EXPECT_EQ(g_printed, std::vector<std::string>{
                             "Registered Names not written: 208 records need more than 16384 "
                             "bytes - delete some with rg_RegNameDel"});
    EXPECT_EQ(read("regname.dat"), text);
    g_printed.clear();
    // The refused write left record 208 in memory, so deleting slot 1 brings the list back to 207
    // records and the write goes through.
    cl_regNameDelCommand(&link, "1");
    EXPECT_EQ(g_printed.back(), written(207));
}

// ---- adding and the commands ------------------------------------------------------------
TEST_F(RegNameFile, InvalidAddsChangeNothing) {
    startFresh();
    add("Keep", "pw");
    const std::string before = read("regname.dat");
    struct Case { const char* match; const char* password; const char* message; };
    // The password is masked with one star per character, while the match text is shown trimmed.
    // Double quotes are refused because the file stores both fields between quotes.
    const Case cases[] = {
        {"Name", "", "Invalid / Blank Match Text (Name) and/or Password ()"},
        {" \t", "abc", "Invalid / Blank Match Text () and/or Password (***)"},
        {"", "", "Invalid / Blank Match Text () and/or Password ()"},
        {"a\"b", "pw", "Invalid Match Text (a\"b) and/or Password (**) - double quotes cannot "
                       "be stored"},
        {"ab", "p\"w", "Invalid Match Text (ab) and/or Password (***) - double quotes cannot "
                       "be stored"},
    };
    for (const Case& c : cases) {
        g_printed.clear();
        add(c.match, c.password);
        EXPECT_EQ(g_printed, std::vector<std::string>{c.message});
    }
    EXPECT_EQ(g_regNames.list.count, 1);
    EXPECT_EQ(read("regname.dat"), before);
    // A 1000-character password is masked, never shown.
    g_printed.clear();
    add("", std::string(1000, 'x').c_str());
    EXPECT_EQ(g_printed[0], "Invalid / Blank Match Text () and/or Password (" +
                                std::string(1000, '*') + ")");
}

TEST_F(RegNameFile, DeleteKeepsTheSlotUntilTheNextLoad) {
    startFresh();
    add("one", "1");
    add("two", "2", false);
    add("three", "3");
    g_printed.clear();
    // Deleting empties the slot and does not move the later ones, so slot numbers already listed
    // stay valid. The write message counts the two live records, whereas the list's closing line
    // counts all three slots.
    cl_regNameDelCommand(&link, "1");
    EXPECT_EQ(g_printed, (std::vector<std::string>{"Deleting Registered Name \"one\"", written(2)}));
    EXPECT_EQ(read("regname.dat"),
              kPlainHeader + "\"two\" \"2\" Partial\r\n\"three\" \"3\" Full\r\n");
    g_printed.clear();
    cl_regNameListCommand(&link);
    EXPECT_EQ(g_printed, (std::vector<std::string>{"1  : Deleted", "2  : \"two\" Partial",
                                                   "3  : \"three\" Full",
                                                   "End of Registered Name List (3 Records)"}));
    g_printed.clear();
    cl_regNameDelCommand(&link, "1");   // again: empty name, written again
    EXPECT_EQ(g_printed, (std::vector<std::string>{"Deleting Registered Name \"\"", written(2)}));
    g_printed.clear();
    // Leading digits are enough: 3x means slot 3.
    cl_regNameDelCommand(&link, "3x");
    EXPECT_EQ(g_printed[0], "Deleting Registered Name \"three\"");
    // Slots run from 1 to 3 at this point, deleted ones included, so 4 is the first above the
    // range. The last value exceeds 32 bits and must not wrap to a valid slot.
    for (const char* bad : {"", "x", "0", "-1", "4", "99999999999"}) {
        g_printed.clear();
        cl_regNameDelCommand(&link, bad);
        EXPECT_EQ(g_printed, std::vector<std::string>{"Invalid Slot # Specified"}) << bad;
    }
    // Loading closes the gaps, since deleted records were not written: "two" moves from slot 2 to
    // slot 1.
    cl_reloadRegNames(&link);
    g_printed.clear();
    cl_regNameListCommand(&link);
    EXPECT_EQ(g_printed, (std::vector<std::string>{"1  : \"two\" Partial",
                                                   "End of Registered Name List (1 Record)"}));
    cl_resetRegNames();
    g_printed.clear();
    cl_regNameListCommand(&link);
    EXPECT_EQ(g_printed, std::vector<std::string>{"End of Registered Name List (0 Records)"});
}

// ---- the list message -----------------------------------------------------------------------
TEST_F(RegNameFile, ListMessageCarriesDigestsAndKeepsBelow1024) {
    startFresh();
    add("Boss", "secret");
    ASSERT_EQ(g_payloads.size(), 1u) << "every write sends the list";
    // An entry is the quoted name, the quoted password digest and 1 for Full or 2 for Partial,
    // with a blank after it; the password itself is not sent.
    EXPECT_EQ(g_payloads[0], std::string("R\"Boss\" \"61BB8C348AA8DD76C942BFDF5D0673FD\" 1 ") +
                                 '\0');
    cl_answerRegNameList(&link);
    EXPECT_EQ(g_payloads.back(), g_payloads[0]);

    // Entries of 32 + 32 + 8 = 72 characters: 13 give 937; "mediu" (45) gives 982; a long one
    // would reach 64 + 982 + 6 >= 1024 and is skipped; "s" still fits (1023), "t" no longer.
    ::remove(path("regname.dat").c_str());
    cl_resetRegNames();
    for (int i = 0; i < 13; ++i)
        cl_addRegName(&link, std::string(32, (char)('a' + i)).c_str(), "pw", "Full", false);
    cl_addRegName(&link, "mediu", "pw", "Full", false);
    cl_addRegName(&link, std::string(32, 'z').c_str(), "pw", "Full", false);
    cl_addRegName(&link, "s", "pw", "Partial", false);
    cl_addRegName(&link, "t", "pw", "Partial", false);
    char text[REGNAME_MESSAGE_CAP];
    // The result is the text length without the closing zero: 1 for the R, 13 * 72, 45 and 41 make
    // 1023.
    int32_t n = cl_regNameListMessage(text, sizeof text);
    ASSERT_EQ(n, 1023);
    EXPECT_EQ(std::string(text, (size_t)n).substr((size_t)n - 41),
              "\"s\" \"1AB9F56910F203CAC3C63B824D6600B3\" 2 ");
    rgpeer::Reply reply = rgpeer::parseReply(rgpeer::Bytes(text, text + n + 1));
    ASSERT_EQ(reply.kind, rgpeer::ReplyKind::RegNameList);
    ASSERT_EQ(reply.regNames.size(), 15u);
    EXPECT_EQ(reply.regNames[13].match, "mediu");
    EXPECT_EQ(reply.regNames[14].kind, 2);

    // Nothing qualifies: nothing is sent.
    cl_resetRegNames();
    g_payloads.clear();
    cl_answerRegNameList(&link);
    EXPECT_TRUE(g_payloads.empty());
}

// ---- the guard -----------------------------------------------------------------------------
TEST_F(RegNameFile, AFileThatCouldNotBeLoadedIsNeverReplaced) {
    setKey("right");
    startFresh();
    add("Stored", "pw");
    const std::string keyed = read("regname.dat");
    // The key is lost: the reload fails, and every write is refused.
    setKey("");
    cl_reloadRegNames(&link);
    g_printed.clear();
    // The failed reload left the list empty, so Fresh takes slot 1. It stays in memory although
    // the write is refused.
    add("Fresh", "pw2");
    const std::string refusal = "Registered Names not written: " + dir +
                                "regname.dat could not be loaded (Header Missing) - set "
                                "rg_RegNamePw to the key it was written with (\"\" for none), "
                                "or remove the file";
    EXPECT_EQ(g_printed, std::vector<std::string>{refusal});
    cl_onRegNamePwSetting(&link);    // rg_RegNamePw "" would write it plain
    // This removes Fresh from memory, with the file still untouched; that is why the write further
    // down counts one record, Stored.
    cl_regNameDelCommand(&link, "1");
    EXPECT_EQ(read("regname.dat"), keyed);
    // The right key again: the file's names come first, the one entered since is kept.
    setKey("right");
    g_printed.clear();
    cl_onRegNamePwSetting(&link);
    EXPECT_EQ(g_printed, (std::vector<std::string>{"Added Registered Name Record: Stored",
                                                   written(1)}));
    setKey("wrong");
    cl_reloadRegNames(&link);
    setKey("right");
    // No setting handler runs this time: the add itself leads to another try at the file with the
    // key now set, and Stored is placed before the new name. Without that, the file would be
    // replaced by Fresh alone.
    add("Fresh", "pw2");
    EXPECT_EQ(matchTexts(), (std::vector<std::string>{"Stored", "Fresh"}));
    EXPECT_EQ(xorWithKey(read("regname.dat"), "right"),
              md5Hex("right") + "\"Stored\" \"pw\" Full\r\n\"Fresh\" \"pw2\" Full\r\n");
}

TEST_F(RegNameFile, AKeySetBeforeTheFirstLoadReadsTheFileFirst) {
    // As when rgcl.cfg sets the key during start-up: the list has not been loaded yet.
    write("regname.dat", xorWithKey(md5Hex("cfgkey") + "\"Old\" \"pw\" Full\r\n", "cfgkey"));
    setKey("cfgkey");
    // The handler loads before it writes; writing the empty list under the new key would erase
    // Old.
    cl_onRegNamePwSetting(&link);
    EXPECT_EQ(matchTexts(), std::vector<std::string>{"Old"});
    EXPECT_EQ(xorWithKey(read("regname.dat"), "cfgkey"),
              md5Hex("cfgkey") + "\"Old\" \"pw\" Full\r\n");
    // With a key that does not open the file: refused, the file untouched.
    cl_resetRegNames();
    const std::string before = read("regname.dat");
    setKey("other");
    cl_onRegNamePwSetting(&link);
    EXPECT_EQ(read("regname.dat"), before);
    EXPECT_EQ(g_printed.back().rfind("Registered Names not written: ", 0), 0u);
}

TEST_F(RegNameFile, ANewKeyRescramblesTheLoadedFile) {
    setKey("old");
    startFresh();
    add("A", "1");
    setKey("new");
    // The records come from memory, where they are held unscrambled, so a change of key needs just
    // a rewrite; the old key plays no part once the file's names are in the list.
    cl_onRegNamePwSetting(&link);
    EXPECT_EQ(xorWithKey(read("regname.dat"), "new"), md5Hex("new") + "\"A\" \"1\" Full\r\n");
    setKey("");
    cl_onRegNamePwSetting(&link);
    EXPECT_EQ(read("regname.dat"), kPlainHeader + "\"A\" \"1\" Full\r\n");
}

TEST_F(RegNameFile, ImportFileIsMergedThenDeleted) {
    startFresh();
    add("Main", "1");
    write("regname1.dat", kPlainHeader + "Imported 2 Partial");
    g_printed.clear();
    // The main file is read first, then the import file, and one write stores both. The import
    // file goes once its names are in the main file, where its unquoted fields come out quoted.
    cl_reloadRegNames(&link);
    EXPECT_EQ(g_printed, (std::vector<std::string>{"Added Registered Name Record: Main",
                                                   "Added Registered Name Record: Imported",
                                                   written(2)}));
    EXPECT_EQ(read("regname.dat"),
              kPlainHeader + "\"Main\" \"1\" Full\r\n\"Imported\" \"2\" Partial\r\n");
    EXPECT_FALSE(exists("regname1.dat"));
}

TEST_F(RegNameFile, ImportFileStaysUnlessItsNamesReachedTheMainFile) {
    // The main file cannot be loaded: the merged list is not written, the import file stays.
    write("regname.dat", "not a registered-name file");
    write("regname1.dat", kPlainHeader + "Imported 2 Full");
    cl_reloadRegNames(&link);
    EXPECT_EQ(read("regname.dat"), "not a registered-name file");
    EXPECT_TRUE(exists("regname1.dat"));
    // The import file cannot be loaded: the main file is written, the import file stays.
    write("regname.dat", kPlainHeader + "Main 1 Full");
    write("regname1.dat", "no header");
    cl_reloadRegNames(&link);
    EXPECT_EQ(read("regname1.dat"), "no header");
    // The main file is the import file (rg_RegNameFn refuses the name, but Windows also
    // reads other spellings as this file): it is loaded once and kept.
    write("regname1.dat", kPlainHeader + "Self 1 Full");
    // The setting is changed directly, without cl_onRegNameFnSetting, which would refuse the name.
    // If the file were treated as an import and deleted, the sole copy of Self would go with it.
    cl_copyText(g_core.settings.regNameFn, sizeof g_core.settings.regNameFn, "./regname1.dat");
    cl_reloadRegNames(&link);
    EXPECT_EQ(matchTexts(), std::vector<std::string>{"Self"});
    EXPECT_TRUE(exists("regname1.dat"));
}

TEST_F(RegNameFile, FailedWritesAreReportedAndLeaveTheFile) {
    startFresh();
    add("Kept", "1");
    const std::string before = read("regname.dat");
    // A directory with the temporary file's name makes opening it for writing fail. As the records
    // go there before regname.dat is touched, the old file survives whole.
    ASSERT_EQ(mkdir(path("rgclreg.tmp").c_str(), 0755), 0);   // the temporary file cannot be made
    g_printed.clear();
    add("More", "2");
    EXPECT_EQ(g_printed, std::vector<std::string>{"Error: could not write Registered Names to " +
                                                  dir + "regname.dat"});
    EXPECT_EQ(read("regname.dat"), before);
}

TEST_F(RegNameFile, RefusedFileNameKeepsThePreviousOne) {
    startFresh();
    // The setting is already overwritten when the handler runs, so the handler has to put back the
    // name accepted before.
    cl_copyText(g_core.settings.regNameFn, sizeof g_core.settings.regNameFn, "../outside.dat");
    cl_onRegNameFnSetting(&link);
    EXPECT_EQ(g_printed, (std::vector<std::string>{"Invalid File Name: ../outside.dat",
                                                   "rg_RegNameFn = regname.dat"}));
    EXPECT_STREQ(g_core.settings.regNameFn, "regname.dat");
    // Names outside the module directory are neither read nor written.
    write("../outside.dat", kPlainHeader + "X 1 Full");
    // The file exists, one level above the module directory, so both refusals come from the name
    // and not from a missing file.
    EXPECT_FALSE(cl_writeRegNames(&link, "../outside.dat"));
    EXPECT_EQ(cl_loadRegNames(&link, "../outside.dat", false), REGLOAD_UNREADABLE);
    EXPECT_EQ(read("../outside.dat"), kPlainHeader + "X 1 Full");
    ::remove(path("../outside.dat").c_str());
    // An accepted name replaces the list from its file.
    write("other.dat", kPlainHeader + "O 1 Full");
    cl_copyText(g_core.settings.regNameFn, sizeof g_core.settings.regNameFn, "other.dat");
    cl_onRegNameFnSetting(&link);
    EXPECT_EQ(matchTexts(), std::vector<std::string>{"O"});
}

}  // namespace
