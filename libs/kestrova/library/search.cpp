// The two search passes over a list of candidate file ids. Every word of the search text
// must occur (as part of a word or across words) in one of the file's texts: its name and
// tags (first pass) or its folder's path (second pass). The first pass leaves one word mask
// per candidate in the result bank; the second adds the folder words and turns the masks
// into the list of ids that hold every word.
#include "library/bank_layouts.h"
#include "library/search_words.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

// The text tables named by a bank of int32 table handles (0 entries skipped); nothing
// when the bank or any named table is bad.
std::optional<std::vector<TextTable>> tablesIn(const BankView& handles) {
    if (!handles.valid()) return std::nullopt;
    std::vector<TextTable> tables;
    for (int32_t handle : readInts(handles)) {
        if (handle == 0) continue;
        tables.emplace_back(handle);
        if (!tables.back().valid()) return std::nullopt;
    }
    return tables;
}

// The candidates and the result bank, when the result holds a mask for each candidate.
bool candidatesFit(const BankView& ids, const BankView& result) {
    return ids.valid() && result.holds(0, ids.size() / 4 * 4);
}

}  // namespace

// `bank`: the candidate file ids (a whole bank of int32); `table`: a bank of int32 handles
// of text tables whose slots are file ids (names, artists, song titles, albums); `result`:
// at least as large as the candidates, receives each candidate's word mask (bit i: word i
// of the text found). The number of candidates holding every word, or -1 for a bad bank.
KV_EXPORT int32_t Search_FirstPass(int32_t bank, int32_t table, const char* text, int32_t result) {
    BankView ids(bank), masks(result);
    auto tables = tablesIn(BankView(table));
    if (!tables || !candidatesFit(ids, masks)) return -1;
    std::vector<std::string> words = searchWords(text ? text : "");
    uint32_t all = allWords(words.size());
    std::vector<int32_t> candidates = readInts(ids);
    int32_t complete = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        uint32_t found = 0;
        for (const TextTable& source : *tables) {
            if (found == all) break;
            found |= wordsFound(words, source.text(candidates[i]));
        }
        masks.writeInt(uint32_t(i) * 4, int32_t(found));
        if (found == all) ++complete;
    }
    return complete;
}

// `bank`: the same candidates; `table`: a bank of two int32 handles, the file-to-folder
// table (Make_First_Dir_Table) and the folder path table (Sorter_Make_Offset_Table_Dirs);
// `result`: the first pass's masks. Adds the words found in each candidate's folder path,
// then writes to the start of `result` the ids holding every word, in candidate order.
// Their number, or -1 for a bad bank.
KV_EXPORT int32_t Search_SecondPass_Dir(int32_t bank, int32_t table, const char* text, int32_t result) {
    BankView ids(bank), masks(result), handles(table);
    if (!handles.holds(0, 8) || !candidatesFit(ids, masks)) return -1;
    BankView folderOf(handles.readInt(0));
    TextTable paths(handles.readInt(4));
    if (!folderOf.valid() || !paths.valid()) return -1;
    std::vector<std::string> words = searchWords(text ? text : "");
    uint32_t all = allWords(words.size());
    std::vector<int32_t> candidates = readInts(ids);
    uint32_t kept = 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        uint32_t found = uint32_t(masks.readInt(uint32_t(i) * 4));
        int64_t slot = int64_t(candidates[i]) - 1;
        if (found != all && folderOf.holds(slot * 4, 4)) found |= wordsFound(words, paths.text(folderOf.readInt(uint32_t(slot) * 4)));
        if (found == all) masks.writeInt(4 * kept++, candidates[i]);
    }
    return int32_t(kept);
}
