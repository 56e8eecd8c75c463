/*
 * Writes, parses and loads module images: a little-endian 4-byte code size, the code bytes, then
 * three tables (defined symbols, relative and absolute relocations), each a count followed by
 * NUL-terminated names with 4-byte offsets. readView checks the whole layout into an ImageView
 * whose pointers refer into the input bytes, and both parseImage and loadModuleImage start from
 * it. parseImage copies the view into owned strings and vectors. loadModuleImage maps the code
 * with MAP_32BIT, resolves each relocation against the module's own definitions first and the
 * runtime table second, patches the fields in place, checks the unwind and line tables and
 * registers the unwind table.
 */
#include "runtime/host/image/module_image.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>

#include "runtime/host/image/image_tables.h"

namespace tarsk {
namespace {

// Little-endian whatever the host order: 0x01020304 appends 04 03 02 01.
void putInt(std::vector<uint8_t>& out, int32_t value) {
    auto u = uint32_t(value);
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(u >> (8 * i)));
}

void putTable(std::vector<uint8_t>& out, const std::vector<ImageEntry>& table) {
    putInt(out, int32_t(table.size()));
    for (const ImageEntry& entry : table) {
        out.insert(out.end(), entry.name.begin(), entry.name.end());
        out.push_back(0);
        putInt(out, entry.offset);
    }
}

// Assembled byte by byte, so it needs neither host byte order nor alignment.
int32_t readInt(const uint8_t* p) {
    uint32_t u = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    return int32_t(u);
}

void writeInt(uint8_t* p, int32_t value) {
    auto u = uint32_t(value);
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(u >> (8 * i));
}

// A bounds-checked walk over the image's bytes.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> data) : data_(data) {}
    bool readInt(int32_t& value) {
        // pos_ never passes the size, so this subtraction cannot wrap.
        if (data_.size() - pos_ < 4) return false;
        value = tarsk::readInt(data_.data() + pos_);
        pos_ += 4;
        return true;
    }
    bool readName(std::string_view& name) {
        // The search stops at the end of the data, so a name without its NUL fails instead of
        // running past the image.
        const void* end = std::memchr(data_.data() + pos_, 0, data_.size() - pos_);
        if (!end) return false;
        size_t length = static_cast<const uint8_t*>(end) - (data_.data() + pos_);
        name = std::string_view(reinterpret_cast<const char*>(data_.data() + pos_), length);
        pos_ += length + 1;
        return true;
    }
    bool atEnd() const { return pos_ == data_.size(); }
    // Hands back where the skipped bytes start, which is how the code bytes are located without
    // copying them.
    bool skip(size_t bytes, const uint8_t*& start) {
        if (data_.size() - pos_ < bytes) return false;
        start = data_.data() + pos_;
        pos_ += bytes;
        return true;
    }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
};

struct EntryView {
    std::string_view name;
    int32_t offset;
};

// The views borrow the input span's bytes; they are valid only while that span is.
struct ImageView {
    const uint8_t* code = nullptr;
    int32_t codeSize = 0;
    std::vector<EntryView> defined, relative, absolute;
};

bool readTable(Reader& reader, std::vector<EntryView>& table) {
    int32_t count;
    // A huge count cannot run away: the reader fails as soon as the bytes run out.
    if (!reader.readInt(count) || count < 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        EntryView entry;
        if (!reader.readName(entry.name) || !reader.readInt(entry.offset)) return false;
        table.push_back(entry);
    }
    return true;
}

// The whole 4-byte field must fit: with codeSize 10, offsets 0 to 6 pass and 7 fails.
bool fieldInside(int32_t offset, int32_t codeSize) { return offset >= 0 && offset <= codeSize - 4; }

// Whether no two relocations patch overlapping fields.
bool fieldsApart(const ImageView& view) {
    std::vector<int32_t> offsets;
    for (const EntryView& e : view.relative) offsets.push_back(e.offset);
    for (const EntryView& e : view.absolute) offsets.push_back(e.offset);
    std::sort(offsets.begin(), offsets.end());
    // After sorting, neighbours under 4 apart share bytes: fields at 8 and 11 overlap, and equal
    // offsets count as well.
    return std::adjacent_find(offsets.begin(), offsets.end(), [](int32_t a, int32_t b) { return b - a < 4; }) ==
           offsets.end();
}

// The linker keys definitions by name, so a duplicate would make one definition silently win.
bool namesUnique(const std::vector<EntryView>& defined) {
    std::vector<std::string_view> names;
    for (const EntryView& e : defined) names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return std::adjacent_find(names.begin(), names.end()) == names.end();
}

// The image must be exactly code and three tables: a code size that disagrees with the
// tables leaves bytes over or short.
bool readView(std::span<const uint8_t> data, ImageView& view) {
    Reader reader(data);
    if (!reader.readInt(view.codeSize) || view.codeSize <= 0) return false;
    if (!reader.skip(size_t(view.codeSize), view.code)) return false;
    if (!readTable(reader, view.defined) || !readTable(reader, view.relative) ||
        !readTable(reader, view.absolute) || !reader.atEnd())
        return false;
    // A definition may name any byte of the code, but never the position just past it.
    for (const EntryView& e : view.defined)
        if (e.name.empty() || e.offset < 0 || e.offset >= view.codeSize) return false;
    for (const EntryView& e : view.relative)
        if (e.name.empty() || !fieldInside(e.offset, view.codeSize)) return false;
    for (const EntryView& e : view.absolute)
        if (e.name.empty() || !fieldInside(e.offset, view.codeSize)) return false;
    return namesUnique(view.defined) && fieldsApart(view);
}

void copyTable(const std::vector<EntryView>& from, std::vector<ImageEntry>& to) {
    for (const EntryView& e : from) to.push_back({std::string(e.name), e.offset});
}

extern "C" void __register_frame(void* begin);

}  // namespace

std::vector<uint8_t> serializeImage(const ModuleImage& image) {
    std::vector<uint8_t> out;
    putInt(out, int32_t(image.code.size()));
    out.insert(out.end(), image.code.begin(), image.code.end());
    putTable(out, image.defined);
    putTable(out, image.relative);
    putTable(out, image.absolute);
    return out;
}

bool parseImage(std::span<const uint8_t> data, ModuleImage& image) {
    ImageView view;
    if (!readView(data, view)) return false;
    image.code.assign(view.code, view.code + view.codeSize);
    copyTable(view.defined, image.defined);
    copyTable(view.relative, image.relative);
    copyTable(view.absolute, image.absolute);
    return true;
}

LinkResult loadModuleImage(std::span<const uint8_t> data, const SymbolTable& runtime) {
    LinkResult result;
    result.status = LinkStatus::BadImage;
    ImageView view;
    if (!readView(data, view)) return result;

    // Rounds up to whole 4096-byte pages: a codeSize of 5000 maps 8192 bytes.
    size_t mapped = (size_t(view.codeSize) + 4095) & ~size_t(4095);
    if (mapped == 0) mapped = 4096;
    // Writable and executable at once, so relocations are patched in place and the same bytes then
    // run; MAP_32BIT keeps every address within the 32-bit fields.
    void* memory = mmap(nullptr, mapped, PROT_READ | PROT_WRITE | PROT_EXEC,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (memory == MAP_FAILED) return result;
    auto* base = static_cast<uint8_t*>(memory);
    std::memcpy(base, view.code, size_t(view.codeSize));
    result.base = base;
    result.size = mapped;

    // Each defined name's absolute address, which fits 32 bits because of the low mapping.
    std::unordered_map<std::string_view, uint32_t> module;
    module.reserve(view.defined.size());
    for (const EntryView& e : view.defined) module[e.name] = uint32_t(reinterpret_cast<uintptr_t>(base + e.offset));

    // Module definitions shadow runtime symbols of the same name; a miss records the status and
    // the name for linkFailureMessage.
    auto resolve = [&](std::string_view name, uint32_t& address) {
        if (auto found = module.find(name); found != module.end()) {
            address = found->second;
            return true;
        }
        if (auto found = runtime.find(name); found != runtime.end()) {
            address = found->second;
            return true;
        }
        result.status = LinkStatus::MissingSymbol;
        result.missingSymbol = std::string(name);
        return false;
    };

    for (const EntryView& e : view.relative) {
        uint32_t target;
        if (!resolve(e.name, target)) return result;
        uint8_t* field = base + e.offset;
        // The field holds an addend; the result is addend plus target minus the field's own
        // address. A field at 0x10000100 holding -4 with target 0x10000200 becomes 0xFC.
        int64_t patched = int64_t(readInt(field)) + int64_t(target) - int64_t(reinterpret_cast<uintptr_t>(field));
        if (patched != int64_t(int32_t(patched))) return result;  // out of reach of a 32-bit displacement
        writeInt(field, int32_t(patched));
    }
    for (const EntryView& e : view.absolute) {
        uint32_t target;
        if (!resolve(e.name, target)) return result;
        uint8_t* field = base + e.offset;
        // Absolute fields get the target added to their addend, wrapping at 32 bits.
        writeInt(field, int32_t(uint32_t(readInt(field)) + target));
    }
    // Only called for names already known to be defined; it turns the stored address back into an
    // offset into the code.
    auto tableOffset = [&](std::string_view name) { return size_t(module.find(name)->second - uint32_t(uintptr_t(base))); };
    bool hasUnwind = module.count(kUnwindTableSymbol) != 0, hasLines = module.count(kLineTableSymbol) != 0;
    // The tables are checked after relocation because the pointers they hold are only final once
    // patched.
    if (hasUnwind && !unwindTablesSound(base, size_t(view.codeSize), tableOffset(kUnwindTableSymbol))) return result;
    if (hasLines && !lineTableSound(base, size_t(view.codeSize), tableOffset(kLineTableSymbol))) return result;
    // Registered only once both tables have passed, so the unwinder never sees an unchecked table.
    if (hasUnwind) __register_frame(base + tableOffset(kUnwindTableSymbol));
    if (hasLines) result.lineTable = base + tableOffset(kLineTableSymbol);
    result.status = LinkStatus::Linked;
    return result;
}

// The text shown when a link fails, naming the symbol that could not be found when there is one.
std::string linkFailureMessage(const LinkResult& result) {
    if (result.status == LinkStatus::MissingSymbol) return "Can't find symbol: " + result.missingSymbol;
    return "Unable to run Tarsk Basic module";
}

}  // namespace tarsk
