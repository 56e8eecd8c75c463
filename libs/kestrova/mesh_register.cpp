// The mesh register: a bank of 8-byte records {int32 entity, int32 gadget handle}
// mapping pick meshes to gadgets; entity 0 marks a free record.
#include "program_memory.h"

using namespace kestrova;

namespace {

constexpr uint32_t kRecordBytes = 8;

// The offset of the first whole record whose entity is `entity`, or -1.
int64_t findRecord(const BankView& bank, int32_t entity) {
    for (uint32_t offset = 0; bank.holds(offset, kRecordBytes); offset += kRecordBytes)
        if (bank.readInt(offset) == entity) return offset;
    return -1;
}

}  // namespace

// The offset of the first free record, or the bank's size when every record is taken
// (the caller then grows the bank); -1 for a bad bank.
KV_EXPORT int32_t KV_Register_FindZero(int32_t bank) {
    BankView view(bank);
    if (!view.valid()) return -1;
    int64_t offset = findRecord(view, 0);
    return int32_t(offset < 0 ? view.size() : offset);
}

// The gadget handle registered for the entity; 0 when it is not registered.
KV_EXPORT int32_t KV_Register_FindMesh(int32_t bank, int32_t entity) {
    BankView view(bank);
    if (entity == 0 || !view.valid()) return 0;
    int64_t offset = findRecord(view, entity);
    return offset < 0 ? 0 : view.readInt(uint32_t(offset) + 4);
}

// Frees every record of the entity; 1 when there was one, else 0.
KV_EXPORT int32_t KV_UnRegister_Handle(int32_t bank, int32_t entity) {
    BankView view(bank);
    if (entity == 0 || !view.valid()) return 0;
    int32_t found = 0;
    for (int64_t offset; (offset = findRecord(view, entity)) >= 0; found = 1) {
        view.writeInt(uint32_t(offset), 0);
        view.writeInt(uint32_t(offset) + 4, 0);
    }
    return found;
}
