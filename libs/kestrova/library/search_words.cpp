#include "library/search_words.h"

#include <algorithm>

#include "library/bank_layouts.h"

namespace kestrova::library {

void normalForm(std::string_view text, std::string& out) {
    out.clear();
    for (char c : text)
        if (c != '\'' && c != '-' && c != '.') out.push_back(char(foldLatin1(uint8_t(c))));
}

std::vector<std::string> searchWords(std::string_view text) {
    std::string normal;
    normalForm(text, normal);
    std::vector<std::string> words;
    size_t at = 0;
    while (at < normal.size() && words.size() < kMaxSearchWords) {
        while (at < normal.size() && uint8_t(normal[at]) <= ' ') ++at;
        size_t end = at;
        while (end < normal.size() && uint8_t(normal[end]) > ' ') ++end;
        std::string word = normal.substr(at, end - at);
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
