// The .x file format below its templates: the text, binary and compressed encodings
// read into one tree of data objects, each with its numbers, strings and children
// (inline objects and references by name) in file order. Template declarations are
// skipped; data objects are taken by their template's name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tarsk {

struct XObject {
    std::string type;  // the template's name; empty for a reference
    std::string name;  // the object's name, or the name a reference refers to
    std::vector<double> numbers;
    std::vector<std::string> strings;
    std::vector<XObject> children;

    bool isReference() const { return type.empty(); }
};

// The top-level data objects of a file; false when it is no .x file or cannot be decoded.
bool parseXFile(const uint8_t* data, size_t size, std::vector<XObject>& objects);

}  // namespace tarsk
