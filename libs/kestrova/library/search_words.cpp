/*
 * Normalises both sides of a search the same way, dropping apostrophes, hyphens and points and
 * folding every other byte: searchWords splits a search text into distinct words, and wordsFound
 * looks each word up as a substring of a text that normaliseTexts has already normalised in place.
 */
#include "library/search_words.h"

#include <algorithm>

#include "library/bank_layouts.h"

namespace kestrova::library {

namespace {

bool dropped(uint8_t c) { return c == '\'' || c == '-' || c == '.'; }

std::string normalForm(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!dropped(uint8_t(c))) out.push_back(char(foldLatin1(uint8_t(c))));
    return out;
}

}  // namespace

void normaliseTexts(uint8_t* area, size_t size) {
    size_t write = 0;
    for (size_t read = 0; read < size; ++read) {
        uint8_t c = area[read];
        // At a terminator, zeros are written from the write point through the read point, so
        // "a-b\0" becomes "ab\0\0" and the next text still starts where it did.
        if (c == 0) {
            while (write <= read) area[write++] = 0;
        } else if (!dropped(c)) {
            area[write++] = foldLatin1(c);
        }
    }
}

std::vector<std::string> searchWords(std::string_view text) {
    std::string normal = normalForm(text);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < normal.size() && words.size() < kMaxSearchWords) {
        while (at < normal.size() && uint8_t(normal[at]) <= ' ') ++at;
        size_t end = at;
        while (end < normal.size() && uint8_t(normal[end]) > ' ') ++end;
        std::string word = normal.substr(at, end - at);
        // A repeated word is not stored, so it neither takes a bit nor counts toward
        // kMaxSearchWords.
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) words.push_back(word);
        at = end;
    }
    return words;
}

uint32_t wordsFound(const std::vector<std::string>& words, std::string_view text) {
    uint32_t found = 0;
    for (size_t i = 0; i < words.size(); ++i)
        if (text.find(words[i]) != std::string_view::npos) found |= 1u << i;
    return found;
}

}  // namespace kestrova::library
