/*
 * Picks the candidate with the smallest edit distance from a written name, comparing both in
 * lowercase and allowing at most one edit per four letters of the written name.
 */
#include "compiler/frontend/nearest_name.h"

#include <algorithm>

#include "compiler/frontend/lexer.h"

namespace tarsk::compiler {
namespace {

// Edits (insert, delete, replace, swap of neighbours) between a and b, stopping at `limit` + 1.
size_t distance(const std::string& a, const std::string& b, size_t limit) {
    // When the lengths differ by more than limit, at least that many inserts or deletes are
    // needed, so the table is skipped.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) > limit) return limit + 1;
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            // A swap of neighbouring letters costs one: "teh" against "the" gives 1, not 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

}  // namespace

std::string nearestName(const std::string& written, const std::vector<std::string>& candidates) {
    std::string lower = lowerCase(written);
    // "TurnEntty" has 9 letters, so limit is 2. Written names under four letters get no
    // suggestion.
    size_t limit = lower.size() / 4;
    if (limit == 0) return "";
    std::string best;
    size_t bestDistance = limit + 1;
    for (const std::string& candidate : candidates) {
        size_t d = distance(lower, lowerCase(candidate), limit);
        // The strict comparison keeps the first candidate on ties. Distances above limit never
        // beat the starting limit + 1.
        if (d < bestDistance) {
            bestDistance = d;
            best = candidate;
        }
    }
    return best;
}

}  // namespace tarsk::compiler
