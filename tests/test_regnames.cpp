// Registered names as a host drives them: the four console commands, the two settings, the
// server's request for the list ('B' 'I'), the reload at a server change with the import file,
// and a key set by rgcl.cfg before the first load.
#include <string>
#include <vector>

#include "common/md5.h"
#include "fake_host.h"
#include "peer/peer.h"

namespace {

const std::string kHeader("RG_REGNAMES\r\n\x1a", 14);

std::string xorWithKey(std::string bytes, const std::string& key) {
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = (char)(bytes[i] ^ key[i % key.size()]);
    return bytes;
}

std::string md5Hex(const std::string& s) {   // the key check of a keyed file
    uint8_t d[16];
    char hex[33];
    cl_md5Digest(s.data(), (int32_t)s.size(), 0, d);
    cl_digestToHex(d, hex);
    return hex;
}

struct RegNames : FakeHost {
    uint32_t sn = 0;   // the module's SessionNumber, learnt from its 'J' announcement

    std::string file() const { return std::string(link.moduleDir) + "regname.dat"; }
    std::string written(int n) const {
        return std::to_string(n) + " Registered Name Record" + (n == 1 ? "" : "s") +
               " written to " + file();
    }
    void learnSessionNumber() {
        packet(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));
        pumpUntilIdle(2);
        ASSERT_EQ(sent.size(), 1u);
        sn = rgpeer::parseReply(rgpeer::openFrame("", sent[0]).payload).sessionNumber;
        clearRecords();
    }
    std::vector<rgpeer::Reply> replies(char letter) const {
        std::vector<rgpeer::Reply> out;
        for (const auto& f : sent) {
            rgpeer::Reply r = rgpeer::parseReply(rgpeer::openFrame("", f).payload);
            if (r.letter == letter) out.push_back(r);
        }
        return out;
    }
};

TEST_F(RegNames, ConsoleCommandsAddListAndDelete) {
    startUp();
    clearRecords();
    console("rg_RegNameFull \"Big Boss\" secret");
    EXPECT_EQ(printed, std::vector<std::string>{written(1)});
    std::vector<rgpeer::Reply> r = replies('R');
    ASSERT_EQ(r.size(), 1u) << "every write sends the list";
    ASSERT_EQ(r[0].regNames.size(), 1u);
    EXPECT_EQ(r[0].regNames[0].match, "Big Boss");
    EXPECT_EQ(r[0].regNames[0].digest, rgpeer::regNamePasswordDigest("secret"));
    EXPECT_EQ(r[0].regNames[0].kind, 1);

    clearRecords();
    console("rg_RegNameFull abc");
    EXPECT_EQ(printed, std::vector<std::string>{
                           "Invalid / Blank Match Text (abc) and/or Password ()"});
    EXPECT_TRUE(sent.empty());
    console("rg_REGNAMEPARTIAL kid pw2 extra words");
    console("rg_RegNamePartial third pw3");
    clearRecords();
    console("rg_RegNameList");
    EXPECT_EQ(printed, (std::vector<std::string>{"1  : \"Big Boss\" Full", "2  : \"kid\" Partial",
                                                 "3  : \"third\" Partial",
                                                 "End of Registered Name List (3 Records)"}));
    clearRecords();
    console("rg_RegNameDel 2x");
    EXPECT_EQ(printed, (std::vector<std::string>{"Deleting Registered Name \"kid\"", written(2)}));
    clearRecords();
    console("rg_RegNameDel x");
    EXPECT_EQ(printed, std::vector<std::string>{"Invalid Slot # Specified"});
    EXPECT_EQ(readFile(modulePath("regname.dat")),
              kHeader + "\"Big Boss\" \"secret\" Full\r\n\"third\" \"pw3\" Partial\r\n");
}

TEST_F(RegNames, ServerAsksForTheList) {
    startUp();
    learnSessionNumber();
    packet(rgpeer::plainPacket(sn, rgpeer::queryPayload('I', "")));
    pumpUntilIdle(2);
    EXPECT_TRUE(sent.empty()) << "no usable record: no reply";

    console("rg_RegNameFull one pw1");
    console("rg_RegNamePartial two pw2");
    console("rg_RegNameDel 1");
    console("rg_RegNameFull three pw3");
    clearRecords();
    packet(rgpeer::plainPacket(sn, rgpeer::queryPayload('I', "")));
    pumpUntilIdle(2);
    std::vector<rgpeer::Reply> r = replies('R');
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_TRUE(r[0].terminated);
    ASSERT_EQ(r[0].regNames.size(), 2u) << "deleted slots are left out";
    EXPECT_EQ(r[0].regNames[0].match, "two");
    EXPECT_EQ(r[0].regNames[0].digest, rgpeer::regNamePasswordDigest("pw2"));
    EXPECT_EQ(r[0].regNames[0].kind, 2);
    EXPECT_EQ(r[0].regNames[1].match, "three");
    EXPECT_EQ(r[0].text.find("pw"), std::string::npos) << "passwords never leave the client";
}

TEST_F(RegNames, ServerChangeReloadsAndMergesTheImportFile) {
    startUp();
    console("rg_RegNameFull main pw");
    writeFile(modulePath("regname.dat"), kHeader + "\"main\" \"pw\" Full\r\nedited pw2 Partial\r\n");
    writeFile(modulePath("regname1.dat"), kHeader + "imported pw3 Full\r\n");
    clearRecords();
    serverAddress = "10.0.0.1:27960";
    pumpUntilIdle(2);
    EXPECT_EQ(countPrinted("Added Registered Name Record: edited"), 1);
    EXPECT_EQ(countPrinted("Added Registered Name Record: imported"), 1);
    EXPECT_EQ(countPrinted(written(3)), 1);
    EXPECT_FALSE(fileExists(modulePath("regname1.dat")));
    EXPECT_EQ(readFile(modulePath("regname.dat")),
              kHeader + "\"main\" \"pw\" Full\r\n\"edited\" \"pw2\" Partial\r\n"
                        "\"imported\" \"pw3\" Full\r\n");
    clearRecords();
    pumpUntilIdle(2);   // the same server: nothing reloaded
    EXPECT_EQ(countPrinted("Added Registered Name Record: main"), 0);
}

TEST_F(RegNames, AKeyFromRgclCfgKeepsTheFileItOpens) {
    // The file as a client with this key wrote it, and rgcl.cfg setting the key at start-up,
    // before the first server change has loaded the list.
    const std::string content = md5Hex("cfgkey") + "\"Old\" \"pw\" Full\r\n";
    writeFile(modulePath("regname.dat"), xorWithKey(content, "cfgkey"));
    writeFile(modulePath("rgcl.cfg"), "rg_RegNamePw cfgkey\r\n");
    startUp();
    EXPECT_EQ(xorWithKey(readFile(modulePath("regname.dat")), "cfgkey"), content);
    clearRecords();
    console("rg_RegNameList");
    EXPECT_EQ(printed, (std::vector<std::string>{"1  : \"Old\" Full",
                                                 "End of Registered Name List (1 Record)"}));
}

TEST_F(RegNames, AWrongKeyFromRgclCfgLeavesTheFile) {
    writeFile(modulePath("rgcl.cfg"), "rg_RegNamePw wrong\r\n");
    const std::string plain = kHeader + "\"Old\" \"pw\" Full\r\n";
    writeFile(modulePath("regname.dat"), plain);
    startUp();
    EXPECT_TRUE(printedContains("Registered Names not written: " + file() +
                                " could not be loaded (Invalid RegNamePw)"));
    EXPECT_TRUE(printedContains("Cannot load " + file() + " - Invalid RegNamePw"));
    console("rg_RegNameFull New pw2");
    EXPECT_EQ(readFile(modulePath("regname.dat")), plain);
    // The way back: the right key (none), and the name entered meanwhile is kept.
    clearRecords();
    console("rg_RegNamePw \"\"");
    EXPECT_EQ(printed, (std::vector<std::string>{"rg_RegNamePw = ",
                                                 "Added Registered Name Record: Old",
                                                 written(2)}));
    EXPECT_EQ(readFile(modulePath("regname.dat")), plain + "\"New\" \"pw2\" Full\r\n");
}

TEST_F(RegNames, FileSettingsTypedAlone) {
    startUp();
    console("rg_RegNameFull a pw");
    writeFile(modulePath("regname.dat"), kHeader + "b pw Full");
    clearRecords();
    console("rg_RegNameFn");
    EXPECT_EQ(printed, (std::vector<std::string>{"rg_RegNameFn = regname.dat",
                                                 "Added Registered Name Record: b"}));
    clearRecords();
    console("rg_RegNamePw");
    EXPECT_EQ(printed, (std::vector<std::string>{"rg_RegNamePw = ", written(1)}));
    EXPECT_EQ(readFile(modulePath("regname.dat")), kHeader + "\"b\" \"pw\" Full\r\n");

    clearRecords();
    console("rg_RegNameFn ..\\outside.dat");
    EXPECT_EQ(printed, (std::vector<std::string>{"rg_RegNameFn = ..\\outside.dat",
                                                 "Invalid File Name: ..\\outside.dat",
                                                 "rg_RegNameFn = regname.dat"}));
    // None of the module's other files: a write would replace it, rgcl.cfg would even run it.
    for (const char* name : {"rgcl.cfg", "sub\\RGCL.CFG", "rgcllog.cfg", "regname1.dat",
                             "./regname1.dat", "rgcl.db", "rgag.dll", "rgcl.log", "rgclreg.tmp",
                             "C:\\names.dat", "\"\""}) {
        clearRecords();
        console(std::string("rg_RegNameFn ") + name);
        ASSERT_EQ(printed.size(), 3u) << name;
        EXPECT_EQ(printed[1].rfind("Invalid File Name: ", 0), 0u) << name;
        EXPECT_EQ(printed[2], "rg_RegNameFn = regname.dat");
    }
    console("rg_RegNameFull c pw");
    EXPECT_EQ(readFile(modulePath("regname.dat")),
              kHeader + "\"b\" \"pw\" Full\r\n\"c\" \"pw\" Full\r\n");

    writeFile(modulePath("sub.dat"), kHeader + "s pw Full");
    console("rg_RegNameFn \"sub.dat\"");
    clearRecords();
    console("rg_RegNameList");
    EXPECT_EQ(printed, (std::vector<std::string>{"1  : \"s\" Full",
                                                 "End of Registered Name List (1 Record)"}));
}

}  // namespace
