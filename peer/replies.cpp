// replies.cpp - reading what the client tells the game server: its 'J' announcement, the
// search and list replies, cvar value reports, and its requests ('B'..., 'U', 'V').
//
// List replies are entries followed by one closing "[... found]" summary whose first number
// is the count; key binding entries read "[name = command] ", cvar entries "\"name\" ".
#include "peer/peer.h"

#include <stdlib.h>

namespace rgpeer {

// Text of the payload from index start up to the first NUL.
static std::string textFrom(const Bytes& p, size_t start, bool* terminated) {
    std::string text;
    *terminated = false;
    for (size_t i = start; i < p.size(); ++i) {
        if (p[i] == 0) {
            *terminated = true;
            break;
        }
        text.push_back((char)p[i]);
    }
    return text;
}

// The summary begins at the last '['; its count is the number that follows.
static void readSummary(Reply& r, const std::string& text, size_t from) {
    size_t open = text.rfind('[');
    if (open == std::string::npos || open < from) return;
    r.summary = text.substr(open);
    r.count = atoi(r.summary.c_str() + 1);
}

static void parseBindings(Reply& r) {
    const std::string& t = r.text;
    size_t end = t.rfind('[');
    if (end == std::string::npos) end = 0;
    size_t pos = 0;
    while (pos < end && t[pos] == '[') {
        size_t close = t.find("] ", pos);
        if (close == std::string::npos || close > end) break;
        std::string entry = t.substr(pos + 1, close - pos - 1);
        size_t eq = entry.find(" = ");
        if (eq == std::string::npos) r.bindings.emplace_back(entry, "");
        else r.bindings.emplace_back(entry.substr(0, eq), entry.substr(eq + 3));
        pos = close + 2;
    }
    readSummary(r, t, pos);
}

static void parseNames(Reply& r) {
    const std::string& t = r.text;
    size_t pos = 0;
    while (pos < t.size() && t[pos] == '"') {
        size_t close = t.find("\" ", pos + 1);
        if (close == std::string::npos) break;
        r.names.push_back(t.substr(pos + 1, close - pos - 1));
        pos = close + 2;
    }
    readSummary(r, t, pos);
}

// "\"match\" \"digest\" kind " entries, up to the first that does not have this form.
static void parseRegNames(Reply& r) {
    const std::string& t = r.text;
    size_t pos = 0;
    while (pos < t.size() && t[pos] == '"') {
        size_t m = t.find('"', pos + 1);
        if (m == std::string::npos || t.compare(m, 3, "\" \"") != 0) break;
        size_t d = t.find('"', m + 3);
        if (d == std::string::npos || d + 1 >= t.size() || t[d + 1] != ' ') break;
        size_t k = d + 2, end = k;
        while (end < t.size() && t[end] >= '0' && t[end] <= '9') ++end;
        if (end == k || end >= t.size() || t[end] != ' ') break;
        Reply::RegName e;
        e.match = t.substr(pos + 1, m - pos - 1);
        e.digest = t.substr(m + 3, d - m - 3);
        e.kind = atoi(t.c_str() + k);
        r.regNames.push_back(e);
        pos = end + 1;
    }
}

static void parseValue(Reply& r) {
    size_t eq = r.text.find(" = \"");
    if (eq == std::string::npos) {
        r.name = r.text;
        return;
    }
    r.name = r.text.substr(0, eq);
    r.value = r.text.substr(eq + 4);
    if (!r.value.empty() && r.value.back() == '"') r.value.pop_back();
}

Reply parseReply(const Bytes& p) {
    Reply r;
    if (p.empty()) return r;
    r.letter = (char)p[0];
    switch (r.letter) {
        case 'J':
            r.kind = ReplyKind::Announce;
            if (p.size() >= 5)
                r.sessionNumber = (uint32_t)p[1] | (uint32_t)p[2] << 8 | (uint32_t)p[3] << 16 |
                                  (uint32_t)p[4] << 24;
            r.terminated = p.size() >= 6 && p[5] == 0;
            return r;
        case 'B':
            r.second = p.size() >= 2 ? (char)p[1] : 0;
            r.text = textFrom(p, 2, &r.terminated);
            r.kind = r.second == 'C' ? ReplyKind::RuleRequest : ReplyKind::Request;
            if (r.kind == ReplyKind::RuleRequest) r.count = atoi(r.text.c_str());
            return r;
        default: break;
    }
    r.text = textFrom(p, 1, &r.terminated);
    switch (r.letter) {
        case 'A': r.kind = ReplyKind::BindingList; parseBindings(r); break;
        case 'Q': r.kind = ReplyKind::CvarList; parseNames(r); break;
        case 'L':
        case 'M': r.kind = ReplyKind::CvarValue; parseValue(r); break;
        case 'U': r.kind = ReplyKind::Kick; break;
        case 'V': r.kind = ReplyKind::Rcon; break;
        case 'R': r.kind = ReplyKind::RegNameList; parseRegNames(r); break;
        default: r.kind = ReplyKind::Other; break;
    }
    return r;
}

}  // namespace rgpeer
