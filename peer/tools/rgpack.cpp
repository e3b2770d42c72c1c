// rgpack - packs an agent or client library into a packed module file for a game server to
// send, and prints the entry that the security information must carry for it.
//
//   rgpack LIBRARY OUTPUT [--version N] [--category A|C]
//       writes the packed file and prints the library's length and digests, and the
//       master-file line "<p> F <category> W <version> <length> <digest> <digest>"
//   rgpack --check FILE [--out LIBRARY]
//       unpacks and verifies a packed file as the client does; prints the same entry values
//       and, with --out, writes the library. Exit status 0 when the file is sound.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <sstream>
#include <string>

#include "peer/module_files.h"

static bool readFile(const char* path, std::string* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    std::stringstream ss;
    ss << f.rdbuf();
    *out = ss.str();
    return true;
}

static bool writeFile(const std::string& path, const std::string& bytes) {
    std::string temp = path + ".tmp";
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return false;
        f.write(bytes.data(), (std::streamsize)bytes.size());
        if (!f.good()) return false;
    }
    return rename(temp.c_str(), path.c_str()) == 0;
}

static void printEntry(const rgpeer::Bytes& library, char category, int version) {
    rgpeer::ModuleEntryInfo e = rgpeer::moduleEntryOf(library);
    printf("length       %u (hex %X)\n", e.length, e.length);
    printf("digest       %s\n", e.whole.c_str());
    printf("tail digest  %s\n", e.tail.c_str());
    if (version > 0) printf("master line  %s", rgpeer::masterEntryLine(category, version, e).c_str());
}

static int usage() {
    fprintf(stderr, "usage: rgpack LIBRARY OUTPUT [--version N] [--category A|C]\n"
                    "       rgpack --check FILE [--out LIBRARY]\n");
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    if (!strcmp(argv[1], "--check")) {
        std::string text, error;
        if (!readFile(argv[2], &text)) {
            fprintf(stderr, "rgpack: cannot read %s\n", argv[2]);
            return 1;
        }
        const char* out = nullptr;
        for (int i = 3; i < argc; ++i) {
            if (!strcmp(argv[i], "--out") && i + 1 < argc) out = argv[++i];
            else return usage();
        }
        rgpeer::Bytes library;
        if (!rgpeer::unpackModuleFile(text, &library, &error)) {
            fprintf(stderr, "rgpack: %s: %s\n", argv[2], error.c_str());
            return 1;
        }
        printf("%s: sound packed module file\n", argv[2]);
        printEntry(library, 'A', 0);
        if (out && !writeFile(out, std::string(library.begin(), library.end()))) {
            fprintf(stderr, "rgpack: cannot write %s\n", out);
            return 1;
        }
        return 0;
    }
    int version = 0;
    char category = 'A';
    for (int i = 3; i < argc; ++i) {
        if (!strcmp(argv[i], "--version") && i + 1 < argc) version = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--category") && i + 1 < argc) category = argv[++i][0];
        else return usage();
    }
    if (category != 'A' && category != 'C') return usage();
    std::string bytes;
    if (!readFile(argv[1], &bytes) || bytes.empty()) {
        fprintf(stderr, "rgpack: cannot read %s, or it is empty\n", argv[1]);
        return 1;
    }
    rgpeer::Bytes library(bytes.begin(), bytes.end());
    std::string packed = rgpeer::packModuleFile(library);
    if (packed.empty() || !writeFile(argv[2], packed)) {
        fprintf(stderr, "rgpack: cannot write %s\n", argv[2]);
        return 1;
    }
    printf("%s: %zu bytes packed into %s (%zu bytes)\n", argv[1], library.size(), argv[2],
           packed.size());
    printEntry(library, category, version);
    return 0;
}
