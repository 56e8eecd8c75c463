/*
 * Turns an x86-64 relocatable ELF object into a ModuleImage: a flat code block plus lists of
 * defined symbols and of relative and absolute 4-byte relocation fields. ElfObject checks the
 * header, section table and symbol table, copies them out of the byte span, and answers name
 * lookups. elfToImage then places the sections, gives common symbols space, appends the unwind and
 * line tables, and records defined symbols. It then rewrites each RELA entry so the addend sits in
 * the field while the symbol name and field offset go to the image. Sections are referenced by
 * names of the form "_" plus their section index.
 */
#include "compiler/image/elf_to_image.h"

#include <elf.h>

#include <cstring>
#include <map>
#include <vector>

namespace tarsk {
namespace {

constexpr std::string_view kMainSymbol = "__MAIN";
// Only the first 5 bytes become a jmp rel32; the rest stay 0x90 padding, so section placement
// starts at offset 16.
constexpr int32_t kJumpSize = 16;  // "jmp __MAIN" at offset 0, padded

// Gives a readable name for a rejected relocation type in error messages; types not in the table
// yield nullptr and are then reported by number.
const char* relocationName(uint32_t type) {
    static const std::map<uint32_t, const char*> names = {
        {R_X86_64_64, "R_X86_64_64"},           {R_X86_64_GOT32, "R_X86_64_GOT32"},
        {R_X86_64_COPY, "R_X86_64_COPY"},       {R_X86_64_GLOB_DAT, "R_X86_64_GLOB_DAT"},
        {R_X86_64_JUMP_SLOT, "R_X86_64_JUMP_SLOT"}, {R_X86_64_RELATIVE, "R_X86_64_RELATIVE"},
        {R_X86_64_GOTPCREL, "R_X86_64_GOTPCREL"}, {R_X86_64_16, "R_X86_64_16"},
        {R_X86_64_PC16, "R_X86_64_PC16"},       {R_X86_64_8, "R_X86_64_8"},
        {R_X86_64_PC8, "R_X86_64_PC8"},         {R_X86_64_DTPMOD64, "R_X86_64_DTPMOD64"},
        {R_X86_64_DTPOFF64, "R_X86_64_DTPOFF64"}, {R_X86_64_TPOFF64, "R_X86_64_TPOFF64"},
        {R_X86_64_TLSGD, "R_X86_64_TLSGD"},     {R_X86_64_TLSLD, "R_X86_64_TLSLD"},
        {R_X86_64_DTPOFF32, "R_X86_64_DTPOFF32"}, {R_X86_64_GOTTPOFF, "R_X86_64_GOTTPOFF"},
        {R_X86_64_TPOFF32, "R_X86_64_TPOFF32"}, {R_X86_64_PC64, "R_X86_64_PC64"},
        {R_X86_64_GOTOFF64, "R_X86_64_GOTOFF64"}, {R_X86_64_GOTPC32, "R_X86_64_GOTPC32"},
        {R_X86_64_SIZE32, "R_X86_64_SIZE32"},   {R_X86_64_SIZE64, "R_X86_64_SIZE64"},
        {R_X86_64_GOTPCRELX, "R_X86_64_GOTPCRELX"}, {R_X86_64_REX_GOTPCRELX, "R_X86_64_REX_GOTPCRELX"},
    };
    auto found = names.find(type);
    return found == names.end() ? nullptr : found->second;
}

// Views the object's bytes without owning them, so the span must outlive the ElfObject; load must
// return true before any accessor is used.
class ElfObject {
public:
    explicit ElfObject(std::span<const uint8_t> data) : data_(data) {}

    // Each copy is preceded by a range check: the span must hold a full header, the section table
    // must lie wholly inside the data, and so must every section with file contents. If several
    // SHT_SYMTAB sections exist, the last one wins.
    bool load(std::string& error) {
        if (data_.size() < sizeof(Elf64_Ehdr) || std::memcmp(data_.data(), ELFMAG, SELFMAG) != 0)
            return fail(error, "not an ELF file");
        std::memcpy(&header_, data_.data(), sizeof header_);
        if (header_.e_ident[EI_CLASS] != ELFCLASS64 || header_.e_ident[EI_DATA] != ELFDATA2LSB ||
            header_.e_machine != EM_X86_64)
            return fail(error, "not an x86-64 ELF object");
        if (header_.e_type != ET_REL) return fail(error, "not a relocatable object");
        // The product is computed in uint64_t so a large e_shnum cannot overflow before the range
        // check.
        if (header_.e_shentsize != sizeof(Elf64_Shdr) || !inside(header_.e_shoff, uint64_t(header_.e_shnum) * sizeof(Elf64_Shdr)))
            return fail(error, "damaged section table");
        sections_.resize(header_.e_shnum);
        std::memcpy(sections_.data(), data_.data() + header_.e_shoff, sections_.size() * sizeof(Elf64_Shdr));
        for (const Elf64_Shdr& s : sections_)
            if (s.sh_type != SHT_NOBITS && s.sh_type != SHT_NULL && !inside(s.sh_offset, s.sh_size))
                return fail(error, "damaged section");
        if (header_.e_shstrndx >= sections_.size()) return fail(error, "damaged section names");
        for (size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].sh_type != SHT_SYMTAB) continue;
            const Elf64_Shdr& table = sections_[i];
            if (table.sh_entsize != sizeof(Elf64_Sym) || table.sh_link >= sections_.size())
                return fail(error, "damaged symbol table");
            // Integer division drops any partial trailing entry.
            symbols_.resize(table.sh_size / sizeof(Elf64_Sym));
            std::memcpy(symbols_.data(), data_.data() + table.sh_offset, symbols_.size() * sizeof(Elf64_Sym));
            // A symbol table's sh_link names its string table; text() range-checks this index when
            // names are read.
            symbolNames_ = table.sh_link;
        }
        return true;
    }

    const std::vector<Elf64_Shdr>& sections() const { return sections_; }
    const std::vector<Elf64_Sym>& symbols() const { return symbols_; }
    std::string sectionName(size_t index) const { return text(header_.e_shstrndx, sections_[index].sh_name); }
    std::string symbolName(const Elf64_Sym& symbol) const { return text(symbolNames_, symbol.st_name); }
    const uint8_t* contents(const Elf64_Shdr& section) const { return data_.data() + section.sh_offset; }

private:
    // Checking offset first and then size against the remaining bytes avoids overflow in offset +
    // size; e.g. with 100 bytes, offset 90 and size 20 fail because 20 > 10.
    bool inside(uint64_t offset, uint64_t size) const {
        return offset <= data_.size() && size <= data_.size() - offset;
    }
    // Reads a NUL-terminated name from a string-table section. An out-of-range section or offset
    // gives an empty string, and strnlen stops at the section's end when no terminator follows.
    std::string text(size_t section, uint64_t offset) const {
        if (section >= sections_.size()) return "";
        const Elf64_Shdr& s = sections_[section];
        if (offset >= s.sh_size) return "";
        const char* start = reinterpret_cast<const char*>(data_.data() + s.sh_offset + offset);
        return std::string(start, strnlen(start, size_t(s.sh_size - offset)));
    }
    static bool fail(std::string& error, const char* message) {
        error = message;
        return false;
    }

    std::span<const uint8_t> data_;
    Elf64_Ehdr header_{};
    std::vector<Elf64_Shdr> sections_;
    std::vector<Elf64_Sym> symbols_;
    size_t symbolNames_ = 0;
};

bool isUnwindSection(const std::string& name) { return name == ".eh_frame"; }

// "_" followed by digits names a section of the image.
bool isInternalName(const std::string& name) {
    // e.g. "_12" matches, while "_" and "_1a" do not.
    return name.size() > 1 && name[0] == '_' && name.find_first_not_of("0123456789", 1) == std::string::npos;
}

// Rounds up to the next multiple, e.g. offset 21 with alignment 16 gives 32; an alignment of 0 or
// 1 means no constraint.
int32_t alignUp(int32_t offset, uint64_t alignment) {
    if (alignment <= 1) return offset;
    return int32_t((uint64_t(offset) + alignment - 1) / alignment * alignment);
}

// Copies the value's 4 bytes in host byte order with no alignment requirement; the caller must
// leave 4 bytes of room at offset.
void storeInt(std::vector<uint8_t>& code, int32_t offset, int32_t value) {
    std::memcpy(code.data() + offset, &value, 4);
}

std::string internalName(size_t section) { return std::string("_").append(std::to_string(section)); }

}  // namespace

bool elfToImage(std::span<const uint8_t> data, ModuleImage& image, std::string& error) {
    ElfObject object(data);
    if (!object.load(error)) return false;
    const auto& sections = object.sections();
    const auto& symbols = object.symbols();

    // Layout: the jump, every allocated section in order, .eh_frame with its terminator last.
    std::vector<int32_t> placed(sections.size(), -1);
    std::vector<uint8_t>& code = image.code;
    // Discards any previous contents of image.code and starts with the 16-byte jump area.
    code.assign(kJumpSize, 0x90);
    // Index 0 is the null section, so 0 means "not found" for both.
    size_t unwind = 0, lines = 0;
    // Pads with zeros to the section's alignment, then appends its bytes, or zeros for SHT_NOBITS
    // such as .bss, and records the start in placed. Sections never passed here keep -1 and are
    // left out of the image.
    auto place = [&](size_t index) {
        const Elf64_Shdr& s = sections[index];
        int32_t offset = alignUp(int32_t(code.size()), s.sh_addralign);
        code.resize(size_t(offset), 0);
        if (s.sh_type == SHT_NOBITS)
            code.resize(code.size() + s.sh_size, 0);
        else
            code.insert(code.end(), object.contents(s), object.contents(s) + s.sh_size);
        placed[index] = offset;
    };
    // Starting at 1 skips the null section. Non-allocated sections such as symbol, string,
    // relocation and debug sections are not placed, and neither are notes.
    for (size_t i = 1; i < sections.size(); ++i) {
        const Elf64_Shdr& s = sections[i];
        if (!(s.sh_flags & SHF_ALLOC) || s.sh_type == SHT_NOTE) continue;
        std::string name = object.sectionName(i);
        if (s.sh_flags & SHF_TLS) {
            error = "thread-local storage is not supported (section " + name + ")";
            return false;
        }
        if (s.sh_type == SHT_INIT_ARRAY || s.sh_type == SHT_FINI_ARRAY || s.sh_type == SHT_PREINIT_ARRAY) {
            error = "static constructors are not supported (section " + name + ")";
            return false;
        }
        // The unwind and line tables are held back so they land after all other data, each
        // followed by its terminator.
        if (isUnwindSection(name)) {
            unwind = i;
            continue;
        }
        if (name == kLineTableSection) {
            lines = i;
            continue;
        }
        place(i);
    }
    // Common symbols get space of their own after the sections.
    std::map<size_t, int32_t> commons;
    // For a common symbol, st_value holds the alignment and st_size the size; e.g. size 8 with
    // alignment 8 at code size 37 is placed at 40 and extends code to 48.
    for (size_t i = 0; i < symbols.size(); ++i) {
        if (symbols[i].st_shndx != SHN_COMMON) continue;
        int32_t offset = alignUp(int32_t(code.size()), symbols[i].st_value);
        code.resize(size_t(offset) + symbols[i].st_size, 0);
        commons[i] = offset;
    }
    if (unwind) {
        place(unwind);
        code.resize(code.size() + 4, 0);  // zero-length entry ends the table
        image.defined.push_back({std::string(kUnwindTableSymbol), placed[unwind]});
    }
    if (lines) {
        place(lines);
        code.resize(code.size() + 12, 0);  // zero entry ends the table
        image.defined.push_back({std::string(kLineTableSymbol), placed[lines]});
    }
    // Offsets and field positions are int32_t, so the block must stay at least 4096 bytes short of
    // INT32_MAX.
    if (code.size() > size_t(INT32_MAX) - 4096) {
        error = "program too large";
        return false;
    }

    // Defined symbols: globals by name, every placed section under an internal name.
    bool hasMain = false;
    // Starting at 1 skips the null symbol. Local symbols are skipped because relocations against
    // them are rewritten below against their section's internal name. Undefined symbols, absolute
    // symbols and symbols in unplaced sections are skipped too. A global's offset is its section's
    // placement plus st_value.
    for (size_t i = 1; i < symbols.size(); ++i) {
        const Elf64_Sym& sym = symbols[i];
        int binding = ELF64_ST_BIND(sym.st_info);
        if (binding == STB_LOCAL) continue;
        int32_t offset;
        if (sym.st_shndx == SHN_COMMON)
            offset = commons[i];
        else if (sym.st_shndx != SHN_UNDEF && sym.st_shndx < sections.size() && placed[sym.st_shndx] >= 0)
            offset = placed[sym.st_shndx] + int32_t(sym.st_value);
        else
            continue;
        std::string name = object.symbolName(sym);
        // The internal names are reserved so that a global symbol cannot collide with a section
        // reference.
        if (isInternalName(name)) {
            error = "the symbol name " + name + " is reserved for section references";
            return false;
        }
        if (name == kMainSymbol) hasMain = true;
        image.defined.push_back({name, offset});
    }
    if (!hasMain) {
        error = "the object defines no " + std::string(kMainSymbol);
        return false;
    }
    // Each placed section is exported under "_" plus its index; relocations against local symbols
    // refer to these names.
    for (size_t i = 1; i < sections.size(); ++i)
        if (placed[i] >= 0) image.defined.push_back({internalName(i), placed[i]});
    // The jump's displacement at offset 1 becomes a relative field for __MAIN. The stored -4 is
    // its addend, because rel32 counts from the end of the 4-byte field at offset 5.
    image.relative.push_back({std::string(kMainSymbol), 1});
    code[0] = 0xE9;  // jmp rel32
    storeInt(code, 1, -4);

    // Only RELA sections whose target section was placed are used; relocations for sections left
    // out, such as debug sections, are ignored.
    for (size_t r = 1; r < sections.size(); ++r) {
        const Elf64_Shdr& rs = sections[r];
        if (rs.sh_type == SHT_REL) {
            error = "relocations without addends are not supported";
            return false;
        }
        if (rs.sh_type != SHT_RELA || rs.sh_info >= sections.size() || placed[rs.sh_info] < 0) continue;
        if (rs.sh_entsize != sizeof(Elf64_Rela)) {
            error = "damaged relocation section";
            return false;
        }
        const Elf64_Shdr& target = sections[rs.sh_info];
        std::string targetName = object.sectionName(rs.sh_info);
        size_t count = rs.sh_size / sizeof(Elf64_Rela);
        for (size_t k = 0; k < count; ++k) {
            Elf64_Rela rela;
            std::memcpy(&rela, object.contents(rs) + k * sizeof rela, sizeof rela);
            uint32_t type = ELF64_R_TYPE(rela.r_info);
            size_t symbolIndex = ELF64_R_SYM(rela.r_info);
            if (type == R_X86_64_NONE) continue;
            // PC32 and PLT32 both become relative fields and 32 and 32S absolute ones. Every other
            // type, including 64-bit and GOT forms, is rejected.
            bool relative = type == R_X86_64_PC32 || type == R_X86_64_PLT32;
            bool absolute = type == R_X86_64_32 || type == R_X86_64_32S;
            if (!relative && !absolute) {
                const char* name = relocationName(type);
                error = "unsupported relocation " + (name ? std::string(name) : "type " + std::to_string(type)) +
                        " in section " + targetName;
                return false;
            }
            // The 4-byte field must lie inside the target section; its position in code is the
            // section's placement plus r_offset.
            if (symbolIndex >= symbols.size() || rela.r_offset + 4 > target.sh_size) {
                error = "damaged relocation in section " + targetName;
                return false;
            }
            const Elf64_Sym& sym = symbols[symbolIndex];
            int64_t addend = rela.r_addend;
            std::string name;
            // A local symbol becomes its section's internal name, with the symbol's value folded
            // into the addend; e.g. a local at 0x20 in section 3 with addend -4 becomes "_3" with
            // addend 28.
            if (ELF64_ST_BIND(sym.st_info) == STB_LOCAL) {
                if (sym.st_shndx == SHN_UNDEF || sym.st_shndx >= sections.size() || placed[sym.st_shndx] < 0) {
                    error = "relocation against a symbol outside the program in section " + targetName;
                    return false;
                }
                name = internalName(sym.st_shndx);  // section-relative
                addend += int64_t(sym.st_value);
            } else {
                name = object.symbolName(sym);
            }
            // The addend must fit in 32 bits because it is stored in the field itself, while the
            // name and field position go to the relative or absolute list.
            if (addend != int64_t(int32_t(addend))) {
                error = "relocation addend out of range in section " + targetName;
                return false;
            }
            int32_t field = placed[rs.sh_info] + int32_t(rela.r_offset);
            storeInt(code, field, int32_t(addend));
            (relative ? image.relative : image.absolute).push_back({name, field});
        }
    }
    return true;
}

}  // namespace tarsk
