// Search texts and the texts they are matched against, in one normal form: lower case,
// without apostrophes, hyphens and points ("Rock-n-Roll" and "rocknroll" meet).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::library {

// At most this many words of a search text count (one bit each in a match mask).
constexpr size_t kMaxSearchWords = 32;

// The words of a search text in normal form, split at blanks (and other characters below
// 33), duplicates dropped, at most kMaxSearchWords.
std::vector<std::string> searchWords(std::string_view text);

// Puts each zero-terminated text of an area in normal form where it stands: a text that
// shrinks is padded with zeros, so every text keeps its start offset.
void normaliseTexts(uint8_t* area, size_t size);

// The mask of the words (bit i for words[i]) that occur in `text`, already in normal form.
uint32_t wordsFound(const std::vector<std::string>& words, std::string_view text);

inline uint32_t allWords(size_t count) { return count >= 32 ? 0xFFFFFFFFu : (1u << count) - 1; }

}  // namespace kestrova::library
