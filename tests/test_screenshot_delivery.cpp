// Screenshots delivered as a host and a server see them, through cb and ca: rg_GetSs, the
// server's 'I' request and 'O' resend requests in real packets, the upload reassembled by the
// server side in peer/ (plain and sealed), the remote report opened by peer/'s receiver, the
// files and the log with their settings, escaping, and what happens when a file cannot be
// written.
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "peer/peer.h"
#include "peer/screenshot_peer.h"

namespace {

using rgpeer::Bytes;

// A 64 x 48 renderer with a pattern, read bottom row first.
const int32_t kW = 64, kH = 48;
// Counts every read, including the one made at start-up. Tests therefore compare with an earlier
// value or set it to 0 first.
int g_reads = 0;
void RG_APIENTRY readPixels(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t, uint32_t, void* out) {
    ++g_reads;
    uint8_t* p = static_cast<uint8_t*>(out);
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j, p += 3) {
            // On 64 x 48 the largest values are 63 * 4 = 252 and 47 * 5 = 235. Neither wraps in a
            // byte, so every pixel position has its own colour.
            p[0] = (uint8_t)((x + j) * 4);
            p[1] = (uint8_t)((y + i) * 5);
            p[2] = 0x80;
        }
}
intptr_t RG_CDECL renderer(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return (intptr_t)&readPixels;
        case RG_RQ_WIDTH: return kW;
        case RG_RQ_HEIGHT: return kH;
        case RG_RQ_FORMAT: return 0x1907;
        case RG_RQ_TYPE: return 0x1401;
        default: return 0;
    }
}

// Upper-case hex, the form used in the log and in the remote report. Each snprintf writes two
// digits and a NUL that the next one overwrites, so 33 bytes are enough.
std::string md5Hex(const std::string& bytes) {
    uint8_t d[16];
    rgpeer::md5((const uint8_t*)bytes.data(), bytes.size(), d);
    char out[33];
    for (int i = 0; i < 16; ++i) snprintf(out + 2 * i, 3, "%02X", d[i]);
    return out;
}

// File names and log lines carry these four digits, so the expectations build them from the same
// local clock; 5 March gives 0305.
std::string today() {   // MMDD of the local date
    time_t t = time(nullptr);
    struct tm lt;
    localtime_r(&t, &lt);
    char s[8];
    snprintf(s, sizeof s, "%02d%02d", lt.tm_mon + 1, lt.tm_mday);
    return s;
}

class Delivery : public FakeHost {
protected:
    // Taken from the announcement in SetUp; 0 means none was found. Plain packets to the module
    // carry it.
    uint32_t sn = 0;                  // the module's SessionNumber
    std::string key;                  // session key; empty: plain frames
    rgpeer::UploadReceiver upload;    // the server's side of the upload
    size_t seen = 0;                  // frames of `sent` given to the receiver
    // -1 means no loss. serve() sets it back after one drop, so the same piece gets through when
    // it is sent again.
    int dropPiece = -1;               // a piece the server loses once
    bool askAgain = false;            // after the last piece, ask for what is missing
    int resends = 0;

    void SetUp() override {
        FakeHost::SetUp();
        g_reads = 0;
        // The renderer, the check number 7 that the requests here begin with, and the server's
        // address and name are in place before startUp().
        link.rendererQuery = &renderer;
        link.sessionParams[2] = 7;
        serverAddress = "203.0.113.5:27960";
        serverInfo["sv_hostname"] = "Test Server";
        startUp();
        // This first packet goes out with session number 0, since the real one is not known yet.
        // The module's announcement, read just below, supplies it.
        packet(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));
        pumpUntilIdle(2);
        for (const Bytes& f : sent) {   // the 'J' announcement, beside the rule request
            rgpeer::Reply r = rgpeer::parseReply(rgpeer::openFrame("", f).payload);
            if (r.kind == rgpeer::ReplyKind::Announce) sn = r.sessionNumber;
        }
        ASSERT_NE(sn, 0u);
        // Drops the frames and console lines of the start-up so that tests count only their own.
        // g_reads is not part of this and keeps its value.
        clearRecords();
    }
    // Both sides must work from the same identity and four numbers: the key here is derived from
    // them, and the event hands the module the same values as decimal text. From then on the
    // non-empty key makes command() and serve() use sealed frames.
    void sealWith(int32_t n0) {
        const int32_t numbers[4] = {n0, 2, 3, 4};
        key = rgpeer::deriveSessionKey("PlayerIdentity01", numbers);
        event(RG_EV_SESSION_KEY, "PlayerIdentity01 " + std::to_string(n0) + " 2 3 4");
    }
    void command(const Bytes& payload) {
        packet(key.empty() ? rgpeer::plainPacket(sn, payload) : rgpeer::sealedPacket(key, payload));
    }
    // The server takes every new frame; with askAgain it answers a gap with 'O'.
    void serve() {
        // Goes by index and looks at the size again each time, because command() below hands the
        // module a packet in the middle of the loop and may add frames to the list.
        for (; seen < sent.size(); ++seen) {
            rgpeer::Frame f = rgpeer::openFrame(key, sent[seen]);
            ASSERT_TRUE(f.ok) << f.error;
            EXPECT_EQ(f.sealed, !key.empty());
            // 'G' opens an upload and 'H' carries a piece; other frames are opened and checked but
            // not used. The empty test must come first, as the next one reads byte 0.
            if (f.payload.empty() || (f.payload[0] != 'G' && f.payload[0] != 'H')) continue;
            // The piece number is two bytes, high byte first: 1 and 2 mean 258. A dropped piece is
            // skipped before upload.take, so the receiver sees a real gap.
            if (f.payload[0] == 'H' && (int)(f.payload[1] << 8 | f.payload[2]) == dropPiece) {
                dropPiece = -1;
                continue;
            }
            upload.take(f.payload);
            const bool last = f.payload[0] == 'H' &&
                              (uint32_t)(f.payload[1] << 8 | f.payload[2]) + 1 == upload.pieceCount();
            // Only the arrival of the last piece shows that something is missing for good. The
            // count it is compared with comes from the upload's opening frame, and pieces are
            // numbered from 0.
            if (last && askAgain && !upload.complete()) {
                ++resends;
                command(upload.resendRequest());
            }
        }
    }
    // Frames 20 ms apart for ms milliseconds, the server serving after each.
    void run(uint32_t ms) {
        // run(3000) makes 150 frames. Serving after each one lets a resend request reach the
        // module while the upload is still going on.
        for (uint32_t t = 0; t < ms; t += 20) {
            advance(20);
            frame();
            serve();
        }
    }
    std::string file(const std::string& name) { return readFile(modulePath(name)); }
    // A missing log and an empty one both read as "", so a test that cares about the difference
    // has to use fileExists.
    std::string logText() { return fileExists(modulePath("rgsslog.htm")) ? file("rgsslog.htm") : ""; }
    std::vector<std::string> logLines() {
        std::vector<std::string> lines;
        std::string t = logText();
        // Each line keeps its \r\n, so comparisons cover the line ending too. Text after the last
        // \r\n is left out, and an unfinished line is not counted.
        for (size_t at = 0, end; (end = t.find("\r\n", at)) != std::string::npos; at = end + 2)
            lines.push_back(t.substr(at, end + 2 - at));
        return lines;
    }
    int shotFiles() {   // files in scrnshot
        int n = 0;
        std::string list = homePath + "rg/scrnshot";
        // -A also lists hidden files, and a leftover temporary file counts as well, so an exact
        // count proves that nothing else was left behind. A missing directory prints no names and
        // gives 0.
        FILE* p = popen(("ls -A '" + list + "'").c_str(), "r");
        char line[512];
        while (p && fgets(line, sizeof line, p)) ++n;
        if (p) pclose(p);
        return n;
    }
    // All four settings are needed for a report to go out. The password has to match the one given
    // to openRemoteReport.
    void remoteLog() {
        console("rg_LogUser ab");
        console("rg_LogPw pw");
        console("rg_LogAddr 127.0.0.1");
        console("rg_LogPort 27999");
    }
};

TEST_F(Delivery, GetSsIsServedAtTheNextFrameSavedLoggedAndNeverUploaded) {
    remoteLog();
    console("rg_Sleep 500");
    // The start-up has already read the screen, so only the difference counts.
    const int readsBefore = g_reads;
    console("rg_GetSs");
    advance(1);
    frame();
    EXPECT_EQ(g_reads, readsBefore + 1) << "captured at the next frame, whatever rg_Sleep says";
    // Conversion and saving take further frames after the capture. The loop stops at the message
    // and gives up after 40 rounds.
    for (int i = 0; i < 40 && !printedContains("Screenshot saved to"); ++i) pumpUntilIdle(1);

    // The module writes its paths with backslashes in messages and in the log, while the test
    // opens the same files with forward slashes.
    const std::string base = "scrnshot\\" + today() + "_000";
    const std::string png = file("scrnshot/" + today() + "_000.png");
    ASSERT_GT(png.size(), 8u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(file("scrnshot/" + today() + "_000.htm"), "<p> <img src=" + today() + "_000.png>\r\n");
    EXPECT_EQ(countPrinted("Screenshot saved to " + std::string(link.moduleDir) + base + ".png"), 1);

    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u) << logText();
    const std::string front = "<p> <a href=" + base + ".htm target=_blank>" + base +
                              ".png</a> rg000000.png [";
    ASSERT_EQ(lines[0].substr(0, front.size()), front);
    // The eight characters after the bracket are skipped because they change from run to run; the
    // comparison goes on at the closing bracket.
    EXPECT_EQ(lines[0].substr(front.size() + 8), "] MD5=" + md5Hex(png) + " Local Screenshot\r\n");
    for (const auto& f : sent) EXPECT_NE(rgpeer::openFrame("", f).payload[0], 'G');
    EXPECT_TRUE(datagrams.empty()) << "a local screenshot is not reported";
}

TEST_F(Delivery, ALocalScreenshotIsSavedAndLoggedWhateverTheSettings) {
    console("rg_SsSave 0");
    console("rg_SsLog 0");
    console("rg_GetSs");
    // Both settings are off, yet two files and one log line are expected. The same settings
    // suppress both for a server's request, as the table in SaveAndLogSettings shows.
    run(3000);
    EXPECT_EQ(shotFiles(), 2) << "the PNG and its page";
    ASSERT_EQ(logLines().size(), 1u);
    EXPECT_NE(logLines()[0].find(" Local Screenshot\r\n"), std::string::npos);
}

TEST_F(Delivery, AServerScreenshotArrivesWholeAfterAResendPlainOrSealed) {
    for (bool sealed : {false, true}) {
        if (sealed) {
            TearDown();
            SetUp();
            sealWith(0x1234567);
        }
        remoteLog();
        // Piece 1 must lie in the middle. With only two pieces it would be the last one, its loss
        // would hide the end of the upload, and serve() would not ask again. Hence the check for
        // at least 3 pieces.
        dropPiece = 1;
        askAgain = true;
        command(rgpeer::screenshotRequestPayload(0, "7 12 200 100 50 50 1"));
        run(20000);
        ASSERT_TRUE(upload.started) << sealed;
        EXPECT_EQ(upload.tag, 'A');
        EXPECT_EQ(upload.name, "rg000012.png");
        EXPECT_GE(upload.pieceCount(), 3u) << "the picture needs several pieces";
        EXPECT_EQ(resends, 1);
        ASSERT_TRUE(upload.complete()) << "missing " << upload.firstMissing();
        EXPECT_TRUE(upload.digestMatches());
        EXPECT_EQ(std::string(upload.data.begin(), upload.data.begin() + 4), "\x89PNG");
        ASSERT_EQ(datagrams.size(), 1u);
        rgpeer::RemoteReport r = rgpeer::openRemoteReport("pw", datagrams[0].bytes.data(),
                                                          datagrams[0].bytes.size());
        ASSERT_TRUE(r.ok) << r.error;
        EXPECT_EQ(datagrams[0].address, "127.0.0.1");
        EXPECT_EQ(datagrams[0].port, 27999);
        EXPECT_EQ(r.server, "203.0.113.5:27960");
        EXPECT_EQ(r.hostname, "Test Server");
        EXPECT_EQ(r.player, "Player");
        // The report carries only the last four characters of the identity.
        EXPECT_EQ(r.identity, "ty01");
        EXPECT_EQ(r.number, 12);
        // Size and digest in the report must be those of the uploaded bytes, which ties the two
        // deliveries to the same picture.
        EXPECT_EQ(r.pngSize, upload.size);
        EXPECT_EQ(r.digest, md5Hex(std::string(upload.data.begin(), upload.data.end())));
    }
}

TEST_F(Delivery, SaveAndLogSettings) {
    struct Case { int save, log; size_t lines; int files; };
    // The columns are rg_SsSave, rg_SsLog, expected log lines and expected files; a saved picture
    // makes two files, the PNG and its page. All four combinations occur.
    const Case cases[] = {{0, 1, 1, 0}, {0, 0, 0, 0}, {1, 0, 0, 2}, {1, 1, 1, 2}};
    for (const Case& c : cases) {
        TearDown();
        // A fresh start for each row: the last row expects two files and the number _000 although
        // the row before it saved a picture too.
        SetUp();
        console("rg_SsSave " + std::to_string(c.save));
        console("rg_SsLog " + std::to_string(c.log));
        command(rgpeer::screenshotRequestPayload(0, "7 3 100 50 50 50 1"));
        run(12000);
        ASSERT_TRUE(upload.complete());
        const std::string label = "save " + std::to_string(c.save) + " log " + std::to_string(c.log);
        std::vector<std::string> lines = logLines();
        ASSERT_EQ(lines.size(), c.lines) << label;
        EXPECT_EQ(fileExists(modulePath("rgsslog.htm")), c.lines > 0) << "no trace: " << label;
        EXPECT_EQ(shotFiles(), c.files) << label;
        const std::string hex = md5Hex(std::string(upload.data.begin(), upload.data.end()));
        if (c.lines == 0) continue;
        const std::string tail = "] MD5=" + hex + " 203.0.113.5:27960 Test Server\r\n";
        EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail) << label;
        // An unsaved picture is logged with the bare date, without a link or a running number.
        const std::string front = c.save ? "<p> <a href=scrnshot\\" + today() + "_000.htm target=_blank>"
                                           "scrnshot\\" + today() + "_000.png</a> rg000003.png ["
                                         : "<p> " + today() + " (Not Saved) rg000003.png [";
        EXPECT_EQ(lines[0].substr(0, front.size()), front) << label;
        if (c.save) EXPECT_EQ(md5Hex(file("scrnshot/" + today() + "_000.png")), hex);
    }
}

TEST_F(Delivery, ServerTextsInTheLogShowAsText) {
    serverInfo["sv_hostname"] = "<b id=x>Bold</b> & \"Q\"";
    serverAddress = "1.2.3.4:5<i>";
    console("rg_SsSave 1");
    command(rgpeer::screenshotRequestPayload(0, "7 1 40 40 50 50 1"));
    run(8000);
    std::vector<std::string> lines = logLines();
    ASSERT_EQ(lines.size(), 1u);
    // Had & been replaced after the other characters, the < would show up as &amp;lt;. The
    // expected text also covers the address, which is escaped like the name.
    const std::string tail = " 1.2.3.4:5&lt;i&gt; &lt;b id=x&gt;Bold&lt;/b&gt; &amp; &quot;Q&quot;\r\n";
    EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
}

TEST_F(Delivery, BadRequestsNeverCrash) {
    struct Case { Bytes payload; int reads; };
    // Longer than the 255 characters a request keeps. Alone it fails as a check number; after a
    // leading 7 the check still passes and only the tail is lost.
    const std::string big(1100, '9');
    const Case cases[] = {
        {rgpeer::textPayload('I', ""), 0},                          // no tokens
        {rgpeer::textPayload('I', " 0 \"7 1\""), 0},                 // begins with a blank
        {Bytes{'I'}, 0},                                            // no text at all
        {rgpeer::textPayload('I', "0 \"7 1 40 40"), 1},             // quote left open
        {rgpeer::textPayload('I', "0 " + big), 0},                  // check number fails
        {rgpeer::textPayload('I', "0 \"7 " + big + "\""), 1},       // cut to 255 characters
        {rgpeer::textPayload('I', "4294967295999 \"7 1\""), 0},     // waits the longest delay
        {rgpeer::textPayload('O', "PNGZ99999999999"), 0},
        {rgpeer::textPayload('O', "PNG"), 0},
        {rgpeer::textPayload('O', "nonsense %s %n"), 0},
    };
    for (const Case& c : cases) {
        g_reads = 0;
        command(c.payload);
        // The row with the longest delay stays queued during its own run and those of the three
        // rows after it, 8000 ms in all. These rows expect no read, so the delay must outlast
        // them.
        run(2000);
        EXPECT_EQ(g_reads, c.reads) << std::string(c.payload.begin(), c.payload.end()).substr(0, 40);
    }
    // The %s and %n come back unchanged, which holds only while the text is printed as an argument
    // and not used as the format.
    EXPECT_TRUE(printedContains("Invalid Restart Packet: nonsense %s %n"));
}

TEST_F(Delivery, ALogThatCannotOpenIsSkippedAndThePngStillSaved) {
    // A directory under the log's name makes opening it for append fail, whatever rights the test
    // runs with.
    ASSERT_EQ(mkdir(modulePath("rgsslog.htm").c_str(), 0755), 0);   // not a file to append to
    console("rg_GetSs");
    run(3000);
    EXPECT_TRUE(printedContains("Screenshot saved to"));
    EXPECT_GT(file("scrnshot/" + today() + "_000.png").size(), 8u);
}

TEST_F(Delivery, APngThatCannotBeCreatedIsReportedAndNotSaved) {
    const std::string png = modulePath("scrnshot/" + today() + "_000.png");
    // The picture is first written under a .tmp name, so a directory there blocks it before the
    // final name is touched.
    ASSERT_EQ(mkdir((png + ".tmp").c_str(), 0755), 0);   // the temporary file cannot be made
    console("rg_GetSs");
    run(3000);
    const std::string path = std::string(link.moduleDir) + "scrnshot\\" + today() + "_000.png";
    EXPECT_EQ(countPrinted("ERROR Creating Screenshot file " + path), 1);
    EXPECT_FALSE(printedContains("Screenshot saved to"));
    EXPECT_FALSE(fileExists(png));
    // Keep this order in mind when changing the save step: a log line alone does not prove that
    // its picture exists.
    EXPECT_EQ(logLines().size(), 1u) << "the log line was written before";
}

TEST_F(Delivery, AFullDiskLeavesNoHalfWrittenPng) {
    // First a good file; then, with files limited to 300 bytes, the same name again: the
    // old file stays whole and no temporary file is left.
    console("rg_GetSs");
    run(3000);
    const std::string name = "scrnshot/" + today() + "_000.png";
    const std::string good = file(name);
    // The limit below only takes effect if a picture is larger than 300 bytes.
    ASSERT_GT(good.size(), 300u);
    // The log falls under the same limit. One line for a local screenshot is 153 bytes, so two
    // would make 306; emptied, the log has room for the second line and only the picture fails.
    writeFile(modulePath("rgsslog.htm"), "");
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it turns
    // into an ordinary write error that the module has to handle.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be set again
    // without special rights.
    small.rlim_cur = 300;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    console("rg_GetSs");
    run(3000);
    // Put back before the checks, because the limit holds for the whole process and would also hit
    // files written by later tests.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    const std::string second = "scrnshot/" + today() + "_001.png";
    EXPECT_FALSE(fileExists(modulePath(second)));
    EXPECT_FALSE(fileExists(modulePath(second + ".tmp")));
    EXPECT_EQ(file(name), good);
    EXPECT_TRUE(printedContains("ERROR Creating Screenshot file"));
}

}  // namespace
