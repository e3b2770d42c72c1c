// The screenshot log and a saved page in a real browser: headless Chromium opens the page the
// module saved and takes a screenshot of it, which must show the PNG (its pixels at sampled
// points); and it opens rgsslog.htm, in which a server name full of markup must stay text.
// A machine where Chromium cannot start skips these tests and says why.
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "peer/peer.h"
#include "peer/screenshot_peer.h"

namespace {

using rgpeer::Bytes;

// A 96 x 72 renderer of coloured 8 x 8 blocks.
void RG_APIENTRY readBlocks(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t, uint32_t, void* out) {
    uint8_t* p = static_cast<uint8_t*>(out);
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j, p += 3) {
            const int32_t bx = (x + j) / 8, by = (y + i) / 8;
            p[0] = (uint8_t)(bx * 23 + 40);
            p[1] = (uint8_t)(by * 29 + 30);
            p[2] = (uint8_t)((bx ^ by) * 17 + 60);
        }
}
intptr_t RG_CDECL blocks(int32_t code) {
    switch (code) {
        case RG_RQ_READ_PIXELS: return (intptr_t)&readBlocks;
        case RG_RQ_WIDTH: return 96;
        case RG_RQ_HEIGHT: return 72;
        case RG_RQ_FORMAT: return 0x1907;
        case RG_RQ_TYPE: return 0x1401;
        default: return 0;
    }
}

struct Picture { uint32_t width = 0, height = 0; std::vector<uint8_t> rgb; };

bool readPng(const std::string& path, Picture* out) {
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    image.format = PNG_FORMAT_RGB;
    out->width = image.width;
    out->height = image.height;
    out->rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// Runs a command with a time limit; its standard output in *out, its exit status returned.
int run(const std::string& command, std::string* out) {
    out->clear();
    FILE* p = popen(("timeout 90 " + command + " 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string today() {
    time_t t = time(nullptr);
    struct tm lt;
    localtime_r(&t, &lt);
    char s[8];
    snprintf(s, sizeof s, "%02d%02d", lt.tm_mon + 1, lt.tm_mday);
    return s;
}

class Browser : public FakeHost {
protected:
    std::string chromium;   // the browser's command line, up to the URL
    std::string profile;

    void SetUp() override {
        FakeHost::SetUp();
        std::string found;
        for (const char* name : {"chromium", "chromium-browser", "google-chrome"})
            if (run(std::string("sh -c 'command -v ") + name + "'", &found) == 0 && !found.empty()) break;
        while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
        if (found.empty()) GTEST_SKIP() << "Chromium is not installed (scripts/bootstrap installs it)";
        profile = homePath + "chromium-profile";
        chromium = "'" + found + "' --headless --no-sandbox --disable-gpu --no-first-run "
                   "--force-color-profile=srgb --hide-scrollbars --user-data-dir='" + profile + "'";
        std::string dom;
        if (run(chromium + " --dump-dom about:blank", &dom) != 0 || dom.find("<body") == std::string::npos)
            GTEST_SKIP() << "Chromium (" << found << ") cannot start on this machine";
    }
    // The module saves a server screenshot whose server name holds markup, and a local one.
    void makePages() {
        link.rendererQuery = &blocks;
        link.sessionParams[2] = 7;
        serverAddress = "203.0.113.5:27960";
        serverInfo["sv_hostname"] = "<b id=\"inj\">Bold</b> & <script>x=1</script>";
        startUp();
        uint32_t sn = 0;
        packet(rgpeer::plainPacket(0, rgpeer::textPayload('A', "x")));
        pumpUntilIdle(2);
        for (const Bytes& f : sent) {
            rgpeer::Reply r = rgpeer::parseReply(rgpeer::openFrame("", f).payload);
            if (r.kind == rgpeer::ReplyKind::Announce) sn = r.sessionNumber;
        }
        console("rg_SsSave 1");
        packet(rgpeer::plainPacket(sn, rgpeer::screenshotRequestPayload(0, "7 5 96 72 50 50 1")));
        for (int i = 0; i < 400; ++i) {
            advance(50);
            frame();
        }
        console("rg_GetSs");
        for (int i = 0; i < 40; ++i) {
            advance(50);
            frame();
        }
        ASSERT_TRUE(fileExists(modulePath("scrnshot/" + today() + "_001.htm")));
    }
    std::string url(const std::string& name) { return "'file://" + modulePath(name) + "'"; }
};

TEST_F(Browser, ASavedPageShowsItsPicture) {
    makePages();
    for (const char* number : {"_000", "_001"}) {
        const std::string base = "scrnshot/" + today() + number;
        Picture png, shot;
        ASSERT_TRUE(readPng(modulePath(base + ".png"), &png));
        const std::string shotPath = homePath + "page" + number + ".png";
        std::string out;
        ASSERT_EQ(run(chromium + " --window-size=800,600 --screenshot='" + shotPath + "' " +
                          url(base + ".htm"), &out), 0);
        ASSERT_TRUE(readPng(shotPath, &shot)) << "Chromium wrote no screenshot";
        ASSERT_GE(shot.width, png.width);
        // Where the picture lies on the page: the offset at which every sampled point matches.
        int best = -1, bestX = 0, bestY = 0, points = 0;
        for (int dy = 0; dy <= 64; ++dy)
            for (int dx = 0; dx <= 64; ++dx) {
                int matched = 0, checked = 0;
                for (uint32_t y = 3; y < png.height && dy + y < shot.height; y += 11)
                    for (uint32_t x = 5; x < png.width && dx + x < shot.width; x += 13) {
                        const uint8_t* a = &png.rgb[((size_t)y * png.width + x) * 3];
                        const uint8_t* b = &shot.rgb[((size_t)(dy + y) * shot.width + dx + x) * 3];
                        ++checked;
                        matched += abs(a[0] - b[0]) <= 2 && abs(a[1] - b[1]) <= 2 && abs(a[2] - b[2]) <= 2;
                    }
                if (matched > best) { best = matched; bestX = dx; bestY = dy; points = checked; }
            }
        EXPECT_GT(points, 200) << number;
        EXPECT_EQ(best, points) << number << ": best offset " << bestX << "," << bestY;
    }
}

TEST_F(Browser, TheLogShowsServerMarkupAsText) {
    makePages();
    std::string dom;
    ASSERT_EQ(run(chromium + " --dump-dom " + url("rgsslog.htm"), &dom), 0);
    EXPECT_EQ(dom.find("<b id="), std::string::npos) << dom;
    EXPECT_EQ(dom.find("<script>"), std::string::npos) << dom;
    EXPECT_NE(dom.find("&lt;b id=\"inj\"&gt;Bold&lt;/b&gt; &amp; &lt;script&gt;x=1&lt;/script&gt;"),
              std::string::npos) << dom;
    size_t links = 0;
    for (size_t at = 0; (at = dom.find("<a href=\"scrnshot\\" + today(), at)) != std::string::npos; ++at)
        ++links;
    EXPECT_EQ(links, 2u) << "both saved screenshots are linked";

    const std::string shotPath = homePath + "log.png";
    std::string out;
    ASSERT_EQ(run(chromium + " --window-size=1400,200 --screenshot='" + shotPath + "' " +
                      url("rgsslog.htm"), &out), 0);
    Picture shot;
    ASSERT_TRUE(readPng(shotPath, &shot));
    size_t ink = 0;
    for (size_t i = 0; i + 2 < shot.rgb.size(); i += 3) ink += shot.rgb[i] < 128 && shot.rgb[i + 2] < 128;
    EXPECT_GT(ink, 500u) << "the log's lines are drawn";
}

}  // namespace
