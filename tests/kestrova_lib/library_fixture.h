// Small media libraries in banks, laid out as the player keeps them, for the library-bank
// functions: file records and names, folder records and index, tag indexes and texts,
// and the text tables and sort banks built over them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/kestrova_lib/low_bank.h"

namespace tarsk::test {

using Bytes = std::vector<uint8_t>;

inline void putInt(Bytes& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(value) >> (8 * i)));
}
inline void putShort(Bytes& bytes, int16_t value) {
    bytes.push_back(uint8_t(value));
    bytes.push_back(uint8_t(uint16_t(value) >> 8));
}
inline void putText(Bytes& bytes, const std::string& text) {
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
}
inline Bytes ints(const std::vector<int32_t>& values) {
    Bytes bytes;
    for (int32_t v : values) putInt(bytes, v);
    return bytes;
}

inline std::unique_ptr<LowBank> bankOf(const Bytes& bytes) {
    auto bank = std::make_unique<LowBank>(uint32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(bank->bytes(), bytes.data(), bytes.size());
    return bank;
}

inline std::vector<int32_t> intsOf(const LowBank& bank, int32_t count) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(bank.intAt(uint32_t(i) * 4));
    return out;
}

inline std::string textIn(const LowBank& bank, int32_t offset) {
    return std::string(reinterpret_cast<const char*>(bank.bytes()) + offset);
}

struct FileRow {
    int32_t id;
    std::string name;
    uint8_t kind;
    int32_t folder;
};

struct FolderRow {
    int32_t id;
    uint8_t state;
    std::string path;
    std::vector<int16_t> time;  // year, month, day of week, day, hour, minute, second, ms
};

struct Files {
    Bytes records, names;
};

inline Files filesOf(const std::vector<FileRow>& rows) {
    Files out;
    for (const FileRow& f : rows) {
        putInt(out.records, 1000 + f.id);
        putInt(out.records, 0);
        out.records.insert(out.records.end(), {f.kind, 0, 0, 0});
        putInt(out.records, f.id);
        putInt(out.records, int32_t(out.names.size()));
        putInt(out.records, f.folder);
        putText(out.names, f.name);
    }
    return out;
}

struct Folders {
    Bytes paths, index;
};

inline Folders foldersOf(const std::vector<FolderRow>& rows) {
    Folders out;
    for (const FolderRow& f : rows) {
        putInt(out.index, f.id);
        putInt(out.index, int32_t(out.paths.size()));
        putInt(out.paths, f.id);
        out.paths.insert(out.paths.end(), {f.state, 0, 0, 0});
        for (int i = 0; i < 8; ++i) putShort(out.paths, i < int(f.time.size()) ? f.time[size_t(i)] : 0);
        putText(out.paths, f.path);
    }
    return out;
}

// A tag's index and texts; texts equal ignoring case are stored once, as the player does.
struct Tag {
    Bytes index, texts;
};

inline Tag tagOf(const std::vector<std::pair<int32_t, std::string>>& values) {
    Tag out;
    std::vector<std::pair<std::string, int32_t>> seen;
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(uint8_t(c)));
        return s;
    };
    for (const auto& [id, text] : values) {
        int32_t offset = -1;
        for (const auto& [known, at] : seen)
            if (known == lower(text)) offset = at;
        if (offset < 0) {
            offset = int32_t(out.texts.size());
            seen.push_back({lower(text), offset});
            putText(out.texts, text);
        }
        putInt(out.index, id);
        putInt(out.index, offset);
    }
    return out;
}

// A text table of `slots` slots whose text area is a copy of `texts`, not yet filled.
inline std::unique_ptr<LowBank> emptyTable(int32_t slots, const Bytes& texts) {
    Bytes bytes;
    putInt(bytes, slots);
    bytes.resize(size_t(4 + 4 * slots), 0);
    bytes.insert(bytes.end(), texts.begin(), texts.end());
    return bankOf(bytes);
}

// A sort bank of the values with their keys.
inline std::unique_ptr<LowBank> sortBankOf(const std::vector<std::pair<int32_t, std::string>>& entries) {
    Bytes records, keys;
    for (const auto& [value, key] : entries) {
        putInt(records, value);
        putInt(records, int32_t(entries.size() * 8 + keys.size()));
        putText(keys, key);
    }
    records.insert(records.end(), keys.begin(), keys.end());
    return bankOf(records);
}

inline std::vector<int32_t> sortedValues(const LowBank& bank, int32_t count) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < count; ++i) out.push_back(bank.intAt(uint32_t(i) * 8));
    return out;
}

}  // namespace tarsk::test
