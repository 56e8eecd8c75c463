// Text tables for the search: the program copies a texts bank (file names, tag texts or
// folder paths) into the table's text area; these functions put that copy in the search's
// normal form and point each slot (a file or folder id) at its text. And the file-to-folder
// table.
#include "library/bank_layouts.h"
#include "library/search_words.h"

using namespace kestrova;
using namespace kestrova::library;

namespace {

// Fills the table from records of `recordSize` bytes holding an id at `idAt` and a text
// offset (into the copied texts) at `textAt`, plus `textSkip`. The slots filled, or -1.
int32_t fillTable(int32_t records, int32_t table, uint32_t recordSize, uint32_t idAt, uint32_t offsetAt,
                  uint32_t textSkip) {
    BankView source(records);
    TextTable target(table);
    if (!source.valid() || !target.valid()) return -1;
    const BankView& bank = target.bank();
    uint32_t area = target.areaStart();
    normaliseTexts(bank.data() + area, bank.size() - area);
    for (uint32_t slot = 1; slot <= target.slots(); ++slot) bank.writeInt(slot * 4, 0);
    int32_t filled = 0;
    for (uint32_t record = 0; record < recordCount(source, recordSize); ++record) {
        int32_t id = source.readInt(record * recordSize + idAt);
        int64_t text = int64_t(source.readInt(record * recordSize + offsetAt)) + textSkip + area;
        if (id < 1 || uint32_t(id) > target.slots() || text < area || !textAt(bank, text)) continue;
        bank.writeInt(uint32_t(id) * 4, int32_t(text));
        ++filled;
    }
    return filled;
}

}  // namespace

// Slots are file ids, texts the file names (the table's text area holds a copy of the
// names bank; `records` is the file records bank).
KV_EXPORT int32_t Sorter_Make_Offset_Table(int32_t records, int32_t table) {
    return fillTable(records, table, kFileRecord, kFileId, kFileName, 0);
}

// Slots are file ids, texts a tag's texts (the text area holds a copy of the tag's texts
// bank; `index` is its 8-byte {file id, text offset} records).
KV_EXPORT int32_t Sorter_Make_Offset_Table_Mp3(int32_t index, int32_t table) {
    return fillTable(index, table, kPairRecord, 0, 4, 0);
}

// Slots are folder ids, texts the folder paths (the text area holds a copy of the paths
// bank; `index` is the folder index {folder id, record offset}).
KV_EXPORT int32_t Sorter_Make_Offset_Table_Dirs(int32_t index, int32_t table) {
    return fillTable(index, table, kPairRecord, 0, 4, kFolderPath);
}

// The file-to-folder table: int32 per file id (slot id - 1 at byte (id - 1) * 4, as many
// slots as the bank holds) set to the file's folder id, 0 for ids without a record. The
// slots filled, or -1 for a bad bank.
KV_EXPORT int32_t Make_First_Dir_Table(int32_t records, int32_t table) {
    BankView source(records), target(table);
    if (!source.valid() || !target.valid()) return -1;
    uint32_t slots = target.size() / 4;
    for (uint32_t slot = 0; slot < slots; ++slot) target.writeInt(slot * 4, 0);
    int32_t filled = 0;
    for (uint32_t record = 0; record < recordCount(source, kFileRecord); ++record) {
        int32_t id = source.readInt(record * kFileRecord + kFileId);
        if (id < 1 || uint32_t(id) > slots) continue;
        target.writeInt(uint32_t(id - 1) * 4, source.readInt(record * kFileRecord + kFileFolder));
        ++filled;
    }
    return filled;
}
