// Builds a language file from numbered texts: lines "NUMBER<tab>text", "#" comments and
// blank lines skipped. Writes the author text, the offset table (int32 per text number
// from 1 to the highest) and the text bytes, each as a compressed record.
#include <cstdio>
#include <fstream>
#include <map>
#include <string>

#include "compressed_bank.h"

using namespace kestrova::assets;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_language TEXTS.txt OUT.loc AUTHOR\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::map<int, std::string> texts;
    std::string line;
    for (int lineNumber = 1; std::getline(in, line); ++lineNumber) {
        if (line.empty() || line[0] == '#') continue;
        size_t tab = line.find('\t');
        int number = tab == std::string::npos ? 0 : std::atoi(line.substr(0, tab).c_str());
        if (number < 1 || texts.count(number)) {
            std::fprintf(stderr, "%s:%d: expected a new text number, a tab and the text\n", argv[1], lineNumber);
            return 1;
        }
        texts[number] = line.substr(tab + 1);
    }
    if (texts.empty()) {
        std::fprintf(stderr, "%s: no texts\n", argv[1]);
        return 1;
    }
    Bytes offsets, bytes;
    for (int number = 1; number <= texts.rbegin()->first; ++number) {
        appendInt32(offsets, int32_t(bytes.size()));
        auto text = texts.find(number);
        if (text != texts.end()) bytes.insert(bytes.end(), text->second.begin(), text->second.end());
    }
    std::string author = argv[3];
    Bytes file;
    appendCompressedRecord(file, Bytes(author.begin(), author.end()));
    appendCompressedRecord(file, offsets);
    appendCompressedRecord(file, bytes);
    return writeFile(argv[2], file) ? 0 : 1;
}
