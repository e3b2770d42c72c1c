// Module files sent in pieces ('G' header, 'H' pieces): assembly, the gap rule and its resend
// requests, rewinds, the digest check and crptfile.dat, the stop notice, and the header rules.
#include <string.h>

#include "agent_fixture.h"

namespace {

// Plays the server side of a file transfer against the agent and judges it by the files on disk,
// the printed lines and the payloads sent back. A test sends a header first, since a piece means
// nothing without one, then feeds pieces in an order of its choice. Records pile up until
// clearRecords, so a test that expects silence clears them first, and the clock moves only by
// commands and advance, which decides when a repeated request may appear.
struct Transfer : AgentHost {
    void SetUp() override {
        AgentHost::SetUp();
        makeDirs();
        startOnServer();
    }
    std::string file(size_t n) {
        std::string s(n, 0);
        // Since 1024 * 7 is a multiple of 256, i * 7 alone would make all pieces alike. The added
        // i / 1024 shifts each piece by one: byte 0 of piece 1 is 1, not 0, so a piece written at
        // the wrong place shows up in the comparison.
        for (size_t i = 0; i < n; ++i) s[i] = (char)(i * 7 + i / 1024);
        return s;
    }
    void header(const std::string& name, const std::string& data) {
        command(rgpeer::transferHeader(data.size(),
                                       rgpeer::standardMd5Hex((const uint8_t*)data.data(), data.size()),
                                       name));
    }
    void piece(uint16_t index, const std::string& data, size_t n = 1024) {
        size_t off = (size_t)index * 1024;
        // An offset at or past the end gives an empty piece, because substr throws when it starts
        // beyond the end. The last piece comes out short by itself.
        std::string part = off < data.size() ? data.substr(off, n) : std::string();
        command(rgpeer::transferPiece(index, (const uint8_t*)part.data(), part.size()));
    }
    std::vector<rgpeer::UpdateRequest> requests() {
        std::vector<rgpeer::UpdateRequest> out;
        for (const std::string& p : payloads()) {
            rgpeer::UpdateRequest r = rgpeer::parseUpdateRequest(rgpeer::Bytes(p.begin(), p.end()));
            // Payloads that do not parse as update requests are dropped, so a count of requests
            // says nothing about other traffic.
            if (r.ok) out.push_back(r);
        }
        return out;
    }
};

}  // namespace

TEST_F(Transfer, PiecesInOrderCompleteTheFile) {
    std::string data = file(2500);
    header("wa001290.htm", data);
    piece(0, data);
    piece(1, data);
    // After 2048 of 2500 bytes the final name must not exist yet; a reader would otherwise find
    // half a file.
    EXPECT_FALSE(fileExists(modulePath("htm\\wa001290.htm")));
    // Piece 2 carries more than the 452 bytes left: only 452 are written.
    command(rgpeer::transferPiece(2, (const uint8_t*)(data.substr(2048) + "EXTRA").data(), 457));
    EXPECT_EQ(readFile(modulePath("htm\\wa001290.htm")), data);
    EXPECT_TRUE(payloads().empty());
    EXPECT_FALSE(fileExists(modulePath("htm\\wa001290.htm.tmp")));
}

TEST_F(Transfer, GapAsksForTheMissingPieceAtMostEvery3s) {
    std::string data = file(5000);
    header("WC000995.HTM", data);
    piece(0, data);
    piece(2, data);
    ASSERT_EQ(requests().size(), 1u);
    EXPECT_EQ(requests()[0].kind, 'C');
    EXPECT_EQ(requests()[0].piece, 1);
    // The explicit length 7 keeps the closing zero byte in the comparison.
    EXPECT_EQ(payloads()[0], std::string("OUPDC1\0", 7));
    clearRecords();
    piece(3, data);          // the rounds moved the clock 2 s: no second request yet
    EXPECT_TRUE(requests().empty());
    // Together with the 2 s of the rounds this passes the 3 s spacing, so the same gap is reported
    // again.
    advance(2000);
    piece(3, data);
    EXPECT_EQ(requests().size(), 1u);
    // Piece 1, then 2 again: the rest follows in order.
    for (uint16_t i = 1; i <= 4; ++i) piece(i, data);
    EXPECT_EQ(readFile(modulePath("htm\\WC000995.HTM")), data);
}

TEST_F(Transfer, RepeatedPieceZeroRewindsAndStillCompletes) {
    std::string data = file(3000);
    header("wa001290.htm", data);
    piece(0, data);
    piece(1, data);
    command(rgpeer::transferPiece(0, (const uint8_t*)"garbage", 7));   // rewinds, changes bytes
    piece(0, data);
    // Out of order after the rewind, so pieces 1 and 2 are sent once more below.
    piece(2, data);
    clearRecords();
    piece(1, data);
    piece(2, data);
    EXPECT_EQ(readFile(modulePath("htm\\wa001290.htm")), data);
}

TEST_F(Transfer, WrongDigestGoesToCrptfile) {
    std::string data = file(1500);
    // The digest is well formed, so the header is taken and the mismatch comes out only after the
    // last piece.
    command(rgpeer::transferHeader(data.size(), std::string(32, 'a'), "wa001290.htm"));
    piece(0, data);
    piece(1, data);
    EXPECT_EQ(countPrinted("Corrupted File Received: htm\\wa001290.htm"), 1);
    EXPECT_EQ(readFile(modulePath("crptfile.dat")), data);
    EXPECT_FALSE(fileExists(modulePath("htm\\wa001290.htm")));
}

TEST_F(Transfer, PieceWithoutTransferSendsTheStopNoticeOnce) {
    piece(0, "abc");
    EXPECT_EQ(payloads(), (std::vector<std::string>{std::string("OUPD\0", 5)}))
        << "no header yet: the kind letter ends the text";
    clearRecords();
    // Longer than the 3 s spacing of requests, so the silence that follows is not merely the rate
    // limit.
    advance(5000);
    piece(0, "abc");
    EXPECT_TRUE(payloads().empty()) << "a request was sent and no transfer names a target";
}

TEST_F(Transfer, HeaderRules) {
    const std::string digest(32, 'B');
    struct Case { std::string text; bool accepted; };
    const Case cases[] = {
        {"100 " + digest + " wa001290.htm", true},
        {"100 " + digest + " Wa001290.HtM", true},
        {"100 " + digest.substr(1) + " wa001290.htm", false},          // 31 digits
        {"100 " + digest + "C wa001290.htm", false},                    // 33 digits
        {"100 " + digest, false},                                       // no name
        {"100 " + digest + " wa001290.dll", false},
        {"100 " + digest + " ..\\wa001290.htm", false},
        {"100 " + digest + " sub/wa001290.htm", false},
        {"100 " + digest + " c:wa001290.htm", false},
        {"100 " + digest + " a..htm", false},
        {"0 " + digest + " wa001290.htm", false},
        {"-100 " + digest + " wa001290.htm", true},                     // the digit reader skips '-'
        {"-0 " + digest + " wa001290.htm", false},
        {" 100 " + digest + " wa001290.htm", false},                    // must begin with digits
        {"2147483647 " + digest + " wa001290.htm", false},              // above our limit
        {"4194304 " + digest + " wa001290.htm", true},                  // exactly the limit
        {"4294967297 " + digest + " wa001290.htm", false},              // no wrap to 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        clearRecords();
        command(rgpeer::textPayload('G', c.text));
        // Lets the spacing of resend requests run out, so that a request made for the previous
        // case cannot hide this one's.
        advance(5000);
        command(rgpeer::transferPiece(5, (const uint8_t*)"x", 1));   // a gap only a transfer sees
        bool resend = false;   // only a transfer in progress asks for its first piece again
        // A refused header also draws an answer, the stop notice, which is why r.stop is sorted
        // out here.
        for (const rgpeer::UpdateRequest& r : requests()) resend = resend || (!r.stop && r.piece == 0);
        EXPECT_EQ(resend, c.accepted);
        advance(5000);
        command(rgpeer::textPayload('G', "x"));                        // ends any transfer
    }
}

TEST_F(Transfer, OddPiecesAreHarmless) {
    std::string data = file(2000);
    header("wa001290.htm", data);
    // In turn: no index, half an index, two indexes far beyond the file, and piece 0 without data.
    // The real pieces 0 and 1 must still complete the file afterwards.
    const rgpeer::Bytes odd[] = {{'H'}, {'H', 0}, {'H', 0x7F, 0xFF, 'x'}, {'H', 0xFF, 0xFF, 'x'},
                                 {'H', 0, 0}};
    for (const rgpeer::Bytes& p : odd) command(p);
    piece(0, data);
    piece(1, data);
    EXPECT_EQ(readFile(modulePath("htm\\wa001290.htm")), data);
}
