// The library-bank functions on a library of 20,000 files in 2,000 folders with tags, as
// the player calls them inside a frame: the list sort (four-character passes and whole
// keys), building the search tables, the search itself, and the shared-text look-up made
// for every tagged file added. Run by hand, from a Release build without sanitizers.
#include <benchmark/benchmark.h>

#include <random>

#include "kestrova.h"
#include "tests/kestrova_lib/library_fixture.h"

namespace tarsk::test {
namespace {

// Ten files go to each folder, so 20,000 files fill exactly the 2,000 folders: file 20000 lands in
// folder 1 + 19999 / 10 = 2000.
constexpr int32_t kFiles = 20000, kFolders = 2000;

// Thirty-two lowercase words, none holding a z, so a search for "zzzz" can match nothing in the
// library.
const char* const kWords[] = {"rock", "love", "night", "blue", "song", "dance", "river", "light", "dream",
                              "fire", "heart", "road", "star", "rain", "city", "gold", "moon", "wild",
                              "home", "time", "sky", "sun", "storm", "shadow", "angel", "ghost", "ocean",
                              "summer", "winter", "train", "radio", "mirror"};

// Joins count words with single spaces, each picked by random() modulo the word count and given a
// capital first letter half the time. With seed 7 the same calls always give the same text, in the
// shape "Rock night Blue".
std::string words(std::mt19937& random, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += ' ';
        std::string word = kWords[random() % std::size(kWords)];
        // Subtracting 32 turns an ASCII lowercase letter into its capital, which holds because
        // every word starts lowercase. The searches therefore meet mixed case.
        if (random() % 2) word[0] = char(word[0] - 32);
        out += word;
    }
    return out;
}

// The whole library, built once from a fixed seed so every run and every benchmark sees the same
// files, folders and tag texts.
struct BigLibrary {
    Files files;
    Folders folders;
    Tag artists, songs, albums;
    std::vector<int32_t> ids;

    BigLibrary() {
        // Every value below is drawn from this one generator in a fixed order, so moving or adding
        // a draw changes the whole library.
        std::mt19937 random(7);
        std::vector<FileRow> fileRows;
        std::vector<FolderRow> folderRows;
        // The folder number in each path keeps all 2,000 paths distinct even when the two random
        // words repeat.
        for (int32_t f = 1; f <= kFolders; ++f)
            folderRows.push_back({f, 2, "c:\\music\\" + words(random, 2) + " " + std::to_string(f) + "\\", {}});
        // Six of the ten entries are 2, so about 60% of files get kind 2, and only those get tag
        // values.
        const uint8_t kinds[] = {2, 2, 2, 2, 2, 2, 3, 4, 5, 7};
        std::vector<std::pair<int32_t, std::string>> artistValues, songValues, albumValues;
        for (int32_t id = 1; id <= kFiles; ++id) {
            uint8_t kind = kinds[random() % std::size(kinds)];
            std::string title = words(random, 3);
            // Names start with id % 97, so ids 1 and 98 both begin "1 - ". The folder 1 + (id - 1)
            // / 10 puts ids 1–10 in folder 1 and ids 11–20 in folder 2.
            fileRows.push_back({id, std::to_string(id % 97) + " - " + title + ".mp3", kind, 1 + (id - 1) / 10});
            if (kind != 2) continue;
            // Artist texts come from 1,000 numbers and album texts from 2,000, so many tagged
            // files share a text, while each song text is the file's own title.
            artistValues.push_back({id, "Artist " + std::to_string(random() % 1000)});
            songValues.push_back({id, title});
            albumValues.push_back({id, "Album " + std::to_string(random() % 2000)});
        }
        files = filesOf(fileRows);
        folders = foldersOf(folderRows);
        artists = tagOf(artistValues);
        songs = tagOf(songValues);
        albums = tagOf(albumValues);
        // Ids 1 to 20,000 in order: the unsorted list for the sort benchmarks and the full
        // candidate list for the search.
        for (int32_t id = 1; id <= kFiles; ++id) ids.push_back(id);
    }
};

const BigLibrary& library() {
    // A function-local static, made on the first call and shared by every benchmark. Each
    // benchmark calls it before its timed loop, so the build is never timed.
    static const BigLibrary big;
    return big;
}

// The list's sort bank: every id with its name as key.
Bytes listSortBank() {
    const BigLibrary& lib = library();
    // Each file then adds an 8-byte pair to the bank: its id and its key.
    Bytes bank = ints({});
    for (int32_t id : lib.ids) {
        putInt(bank, id);
        int32_t nameOffset;
        // Records are 24 bytes with the name offset at byte 16, read with memcpy out of the byte
        // array; for id 3 that is bytes 64–67.
        std::memcpy(&nameOffset, lib.files.records.data() + (id - 1) * 24 + 16, 4);
        // The names are appended after all 20,000 pairs, so each offset is moved past them by
        // 20,000 × 8 = 160,000 bytes.
        putInt(bank, kFiles * 8 + nameOffset);
    }
    bank.insert(bank.end(), lib.files.names.begin(), lib.files.names.end());
    return bank;
}

void BM_ListSortFourCharacters(benchmark::State& state) {
    Bytes fresh = listSortBank();
    auto bank = bankOf(fresh);
    auto ids = bankOf(Bytes(size_t(kFiles) * 4));
    for (auto _ : state) {
        // Restoring the unsorted copy each iteration gives every iteration the same input, since
        // the sort runs on this bank.
        std::memcpy(bank->bytes(), fresh.data(), fresh.size());
        int32_t longest = Sorter_Store_Lengths(bank->handle(), kFiles);
        // Pass numbers run from min(longest, 4) down to 1; with a longest name of 2, only passes 2
        // and 1 would run.
        for (int32_t p = std::min(longest, 4); p >= 1; --p) Sorter(bank->handle(), kFiles, p);
        // Takes the id, the first int of each 8-byte pair, into a list of 4-byte entries for
        // ReverseBank.
        for (int32_t i = 0; i < kFiles; ++i) ids->setInt(uint32_t(i) * 4, bank->intAt(uint32_t(i) * 8));
        benchmark::DoNotOptimize(ReverseBank(ids->handle(), kFiles));
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListSortFourCharacters)->Unit(benchmark::kMillisecond);

void BM_ListSortWholeKeys(benchmark::State& state) {
    Bytes fresh = listSortBank();
    auto bank = bankOf(fresh);
    for (auto _ : state) {
        std::memcpy(bank->bytes(), fresh.data(), fresh.size());
        // The same restored input as above, sorted by whole keys in one call.
        benchmark::DoNotOptimize(KV_SortList(bank->handle(), kFiles));
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ListSortWholeKeys)->Unit(benchmark::kMillisecond);

// Holds the banks the search reads; the constructor does the one-off build outside any timing.
struct SearchTables {
    std::unique_ptr<LowBank> records, index, names, folderOf, paths, firstTables, dirTables;
    std::vector<std::unique_ptr<LowBank>> tagIndexes, tagTables;

    SearchTables() {
        const BigLibrary& lib = library();
        records = bankOf(lib.files.records);
        index = bankOf(lib.folders.index);
        names = emptyTable(kFiles, lib.files.names);
        paths = emptyTable(kFolders, lib.folders.paths);
        folderOf = bankOf(Bytes(size_t(kFiles) * 4));
        // Tags are taken in the order artists, songs, albums, and firstTables lists their tables
        // in that same order after the names table.
        for (const Tag* tag : {&lib.artists, &lib.songs, &lib.albums}) {
            tagIndexes.push_back(bankOf(tag->index));
            tagTables.push_back(emptyTable(kFiles, tag->texts));
        }
        build();
        firstTables = bankOf(ints({names->handle(), tagTables[0]->handle(), tagTables[1]->handle(), tagTables[2]->handle()}));
        dirTables = bankOf(ints({folderOf->handle(), paths->handle()}));
    }

    // Fills every table from the banks already in place. It can run again on filled tables, which
    // is what BM_SearchTablesBuild times.
    void build() {
        Sorter_Make_Offset_Table(records->handle(), names->handle());
        for (size_t t = 0; t < 3; ++t) Sorter_Make_Offset_Table_Mp3(tagIndexes[t]->handle(), tagTables[t]->handle());
        Sorter_Make_Offset_Table_Dirs(index->handle(), paths->handle());
        Make_First_Dir_Table(records->handle(), folderOf->handle());
    }
};

void BM_SearchTablesBuild(benchmark::State& state) {
    // The constructor's own build is untimed; only the rebuilds in the loop count.
    SearchTables tables;
    for (auto _ : state) tables.build();
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_SearchTablesBuild)->Unit(benchmark::kMillisecond);

// Filter by kinds (all), then both passes; the search texts by argument.
const char* const kSearches[] = {"rock", "love night", "blue river star", "zzzz"};

void BM_Search(benchmark::State& state) {
    SearchTables tables;
    const char* text = kSearches[state.range(0)];
    auto candidates = bankOf(Bytes(size_t(kFiles) * 4));
    auto result = bankOf(Bytes(size_t(kFiles) * 4));
    auto all = bankOf(ints(library().ids));
    int32_t found = 0;
    for (auto _ : state) {
        // The filter changes candidates, so each iteration starts again from all 20,000 ids.
        std::memcpy(candidates->bytes(), all->bytes(), all->size());
        FilterFiltypes(tables.records->handle(), kFiles, 63, candidates->handle());
        Search_FirstPass(candidates->handle(), tables.firstTables->handle(), text, result->handle());
        // found keeps the last iteration's count for the label.
        found = Search_SecondPass_Dir(candidates->handle(), tables.dirTables->handle(), text, result->handle());
    }
    state.SetLabel(std::string(text) + ": " + std::to_string(found) + " found");
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_Search)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// The shared-text look-up against every artist record, for a text not among them.
void BM_MatchTextPerTaggedFile(benchmark::State& state) {
    auto texts = bankOf(library().artists.texts), index = bankOf(library().artists.index);
    // "Nobody Here" differs from every artist text, all of which start with "Artist ".
    for (auto _ : state) benchmark::DoNotOptimize(KV_MatchText(texts->handle(), index->handle(), "Nobody Here"));
    // Each index record takes 8 bytes. With about 60% of files tagged, the label shows roughly
    // 12,000 records.
    state.SetLabel(std::to_string(library().artists.index.size() / 8) + " records");
}
BENCHMARK(BM_MatchTextPerTaggedFile)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarsk::test

BENCHMARK_MAIN();
