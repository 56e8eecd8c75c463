// Decoding .x files: the 16-byte header, decompression of compressed files (deflate
// blocks, each using the previous block as dictionary), the text and binary tokens,
// and the data-object tree over them.
#include "runtime/engine3d/loaders/x_file.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>

#include "runtime/engine3d/loaders/byte_reader.h"
#include "runtime/engine3d/loaders/model_file.h"

namespace tarsk {

namespace {

// The header: the magic at bytes 0 to 3, the format at 8 to 11 and the float size at 12 to 15. The
// total size at the start of a compressed body also counts these 16 bytes, so it is subtracted.
constexpr size_t kHeaderBytes = 16;
// Output room for one block. A block whose plain size claims more than this fills the buffer and
// then fails the made != plain check.
constexpr size_t kBlockBytes = 32768;
// Deflate cannot expand more than about 1032 to 1; a larger claim is no real file.
constexpr size_t kLargestExpansion = 1032;
// Models in use stay far below both: 64 MiB of text is about 80 times a 4,000-triangle
// model, and 8 Mi tokens hold a mesh of about a million vertices with normals and texture
// coordinates. A file past either is refused before it takes gigabytes.
constexpr size_t kMostInflatedBytes = size_t(64) << 20;
constexpr size_t kMostTokens = size_t(8) << 20;

// Only Number, Name and String carry a value, held in the matching array of Tokens.
enum class Token : uint8_t { Name, String, Number, Open, Close, Template };

// The token arrays run in parallel. kinds is the sequence, and numbers and texts hold the values
// of their tokens in the same order. A reader finds a value by counting the value tokens it has
// passed. Since every push is preceded by a room() check, kinds.size() never exceeds kMostTokens,
// so the subtraction in room() cannot wrap.
struct Tokens {
    std::vector<Token> kinds;
    std::vector<double> numbers;     // per Number token, in order
    std::vector<std::string> texts;  // per Name and String token, in order

    // Room for n more tokens.
    bool room(size_t n = 1) const { return n <= kMostTokens - kinds.size(); }
};

// The body starts with the inflated file's total size as a u32. Blocks follow, each a u16 plain
// size, a u16 packed size, and packed bytes that begin with "CK" and hold raw deflate data. With a
// total of 16 + 40000, wanted is 40000: a first block of 32768 plain bytes and a second of 7232
// fill it.
bool inflateBlocks(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
    ByteReader r(data, size);
    uint32_t total;
    // A total below the header size would make wanted wrap around.
    if (!r.u32(total) || total < kHeaderBytes) return false;
    size_t wanted = total - kHeaderBytes;
    // With 100 body bytes, any wanted of 104,232 or more (101 × 1032) is refused. The reserve
    // below is bounded by both limits.
    if (wanted / kLargestExpansion > size || wanted > kMostInflatedBytes) return false;
    out.reserve(wanted);
    std::vector<uint8_t> block(kBlockBytes), dictionary;
    while (out.size() < wanted) {
        uint16_t plain, packed;
        // The checks run in this order so that reading "CK" at here() only happens once packed is
        // at least 2 and lies within the data.
        if (!r.u16(plain) || !r.u16(packed) || packed < 2 || packed > r.left() || r.here()[0] != 'C' || r.here()[1] != 'K')
            return false;
        z_stream z{};
        // Negative window bits select raw deflate with no zlib header. A fresh stream is made for
        // each block.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
        // The previous block's plain bytes become the dictionary, so back-references may reach
        // into them. The first block has none.
        if (!dictionary.empty()) inflateSetDictionary(&z, dictionary.data(), uInt(dictionary.size()));
        z.next_in = const_cast<Bytef*>(r.here() + 2);
        z.avail_in = uInt(packed - 2);
        z.next_out = block.data();
        z.avail_out = uInt(block.size());
        int status = inflate(&z, Z_FINISH);
        size_t made = block.size() - z.avail_out;
        inflateEnd(&z);
        // Z_BUF_ERROR is let through as well as a finished stream, so the real test is that the
        // output matches the declared plain size. It must also not run past the total.
        if ((status != Z_STREAM_END && status != Z_BUF_ERROR) || made != plain || made > wanted - out.size()) return false;
        out.insert(out.end(), block.begin(), block.begin() + ptrdiff_t(made));
        dictionary.assign(block.begin(), block.begin() + ptrdiff_t(made));
        // here() still points at "CK", so skipping packed lands on the next block header.
        r.skip(packed);
    }
    return true;
}

// Bytes of 0x80 and above count as name characters, so names with non-ASCII bytes stay in one
// token.
bool isNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || (static_cast<unsigned char>(c) >= 0x80);
}

// False past the most tokens a file may hold.
bool textTokens(const char* p, const char* end, Tokens& t) {
    while (p < end) {
        if (!t.room()) return false;
        char c = *p;
        // A "//" comment is treated like '#', skipping to the newline. The newline itself is then
        // dropped as a separator.
        if (c == '/' && p + 1 < end && p[1] == '/') c = '#';
        if (c == '#') {
            while (p < end && *p != '\n') ++p;
        } else if (c == '{' || c == '}') {
            t.kinds.push_back(c == '{' ? Token::Open : Token::Close);
            ++p;
        } else if (c == '"') {
            const char* close = static_cast<const char*>(std::memchr(p + 1, '"', size_t(end - p - 1)));
            // An unterminated string ends tokenizing with success, and the rest of the file is
            // dropped.
            if (!close) return true;
            t.kinds.push_back(Token::String);
            t.texts.emplace_back(p + 1, close);
            p = close + 1;
        } else if (c == '<') {
            // Angle brackets enclose GUIDs, which are skipped whole. With no closing '>', the rest
            // of the file is dropped.
            const char* close = static_cast<const char*>(std::memchr(p, '>', size_t(end - p)));
            p = close ? close + 1 : end;
        } else if ((c >= '0' && c <= '9') || ((c == '-' || c == '+' || c == '.') && p + 1 < end &&
                                              ((p[1] >= '0' && p[1] <= '9') || p[1] == '.'))) {
            // The number runs over name characters and '+', so "-0.5e+3" is read whole. strtod
            // takes its longest valid prefix, so "12abc" gives 12.
            const char* q = p + 1;
            while (q < end && (isNameChar(*q) || *q == '+')) ++q;
            std::string number(p, q);
            t.kinds.push_back(Token::Number);
            t.numbers.push_back(std::strtod(number.c_str(), nullptr));
            p = q;
        } else if (isNameChar(c)) {
            const char* q = p;
            while (q < end && isNameChar(*q)) ++q;
            std::string name(p, q);
            // The keyword becomes a Template token with no text.
            if (name == "template") t.kinds.push_back(Token::Template);
            else {
                t.kinds.push_back(Token::Name);
                t.texts.push_back(std::move(name));
            }
            p = q;
        } else {
            // Commas, semicolons, brackets and whitespace fall here.
            ++p;  // separators and anything else
        }
    }
    return true;
}

// Token ids: 1 name, 2 string, 3 integer, 5 GUID, 6 integer list, 7 float list, 10 and 11 braces,
// 31 template. doubles selects 8-byte floats for the float list. The loop ends when fewer than 2
// bytes remain.
bool binaryTokens(const uint8_t* data, size_t size, bool doubles, Tokens& t) {
    ByteReader r(data, size);
    for (uint16_t token; r.u16(token);) {
        if (!t.room()) return false;
        uint32_t count, value;
        switch (token) {
        case 1: case 2:  // name, string
            // A count above the bytes left would read past the data.
            if (!r.u32(count) || count > r.left()) return false;
            t.kinds.push_back(token == 1 ? Token::Name : Token::String);
            t.texts.emplace_back(reinterpret_cast<const char*>(r.here()), count);
            r.skip(count);
            break;
        case 3:  // integer
            if (!r.u32(value)) return false;
            t.kinds.push_back(Token::Number);
            t.numbers.push_back(value);
            break;
        case 5:  // GUID
            if (!r.skip(16)) return false;
            break;
        case 6:  // integer list
            // Capping the count at the bytes present, and checking room for all of it, refuses an
            // oversized list before anything is pushed.
            if (!r.u32(count) || count > r.left() / 4 || !t.room(count)) return false;
            for (uint32_t i = 0; i < count && r.u32(value); ++i) {
                t.kinds.push_back(Token::Number);
                t.numbers.push_back(value);
            }
            break;
        case 7:  // float list
            // Each value takes 8 bytes when doubles is set and 4 otherwise.
            if (!r.u32(count) || count > r.left() / (doubles ? 8 : 4) || !t.room(count)) return false;
            for (uint32_t i = 0; i < count; ++i) {
                double d = 0;
                float f = 0;
                // Either reads a double, or reads a float and widens it.
                doubles ? r.f64(d) : (r.f32(f), d = f, true);
                t.kinds.push_back(Token::Number);
                t.numbers.push_back(d);
            }
            break;
        case 10: t.kinds.push_back(Token::Open); break;
        case 11: t.kinds.push_back(Token::Close); break;
        case 31: t.kinds.push_back(Token::Template); break;
        default:
            // Ids 12 to 20 and 40 to 53 are accepted and ignored. Every other id not handled above
            // is refused, for example 0, 4, 8, 9 and 21 to 39 other than 31.
            if (token < 12 || (token > 20 && token < 40) || token > 53) return false;
            break;  // punctuation and the template member types
        }
    }
    return true;
}

// Builds objects from the token stream, keeping the cursors into numbers and texts.
struct ObjectParser {
    const Tokens& t;
    // number and text are the count of Number, and of Name or String, tokens before at. Hence
    // t.numbers[number] and t.texts[text] are the values of the token at at. Moving at other than
    // through take() would break this.
    size_t at = 0, number = 0, text = 0;

    bool more() const { return at < t.kinds.size(); }
    // Past the end this reports Close, so loops that stop at Close also stop at the end.
    Token peek(size_t ahead = 0) const { return at + ahead < t.kinds.size() ? t.kinds[at + ahead] : Token::Close; }
    void take() {
        Token kind = t.kinds[at++];
        if (kind == Token::Number) ++number;
        else if (kind == Token::Name || kind == Token::String) ++text;
    }

    // Skips a template declaration up to its closing brace.
    void skipTemplate() {
        // Template bodies hold no braces as tokens, since '[' and ']' are separators and GUIDs are
        // skipped. So the first Close ends the declaration.
        for (take(); more() && peek() != Token::Close;) take();
        if (more()) take();
    }

    // The object (or reference) starting at a Name or Open token.
    bool parseObject(XObject& object, int32_t depth) {
        // kDeepestNesting bounds the recursion on deeply nested input.
        if (depth > kDeepestNesting) return false;
        // Only the first name is kept and the type stays empty, which is what marks the result as
        // a reference.
        if (peek() == Token::Open) {  // a reference: { name [guid] }
            take();
            if (peek() == Token::Name) {
                object.name = t.texts[text];
                take();
            }
            while (more() && peek() != Token::Close) take();
            if (more()) take();
            return true;
        }
        // Callers reach this point only at a Name token, so t.texts[text] is that token's text.
        object.type = t.texts[text];
        take();
        if (peek() == Token::Name) {
            object.name = t.texts[text];
            take();
        }
        // A data object must have an open brace after its type and optional name. Otherwise the
        // whole file fails.
        if (peek() != Token::Open) return false;
        take();
        while (more() && peek() != Token::Close) {
            Token kind = peek();
            if (kind == Token::Number) {
                object.numbers.push_back(t.numbers[number]);
                take();
            } else if (kind == Token::String) {
                object.strings.push_back(t.texts[text]);
                take();
            } else if (kind == Token::Open || (kind == Token::Name && (peek(1) == Token::Open ||
                                                                        (peek(1) == Token::Name && peek(2) == Token::Open)))) {
                object.children.emplace_back();
                if (!parseObject(object.children.back(), depth + 1)) return false;
            } else {
                take();  // a stray name or template keyword
            }
        }
        // The tokens ran out before the object's closing brace.
        if (!more()) return false;
        take();
        return true;
    }
};

}  // namespace

bool parseXFile(const uint8_t* data, size_t size, std::vector<XObject>& objects) {
    if (size < kHeaderBytes || std::memcmp(data, "xof ", 4) != 0) return false;
    std::string format(reinterpret_cast<const char*>(data + 8), 4), floats(reinterpret_cast<const char*>(data + 12), 4);
    // Only 32-bit and 64-bit float sizes are accepted. The text formats read numbers as text
    // either way.
    if (floats != "0032" && floats != "0064") return false;
    std::vector<uint8_t> inflated;
    const uint8_t* body = data + kHeaderBytes;
    size_t bodySize = size - kHeaderBytes;
    if (format == "tzip" || format == "bzip") {
        if (!inflateBlocks(body, bodySize, inflated)) return false;
        // From here body points into inflated, which outlives the tokenizing. Token texts are
        // copied out, so nothing keeps pointing into either buffer.
        body = inflated.data();
        bodySize = inflated.size();
    }
    Tokens tokens;
    if (format == "txt " || format == "tzip") {
        if (!textTokens(reinterpret_cast<const char*>(body), reinterpret_cast<const char*>(body) + bodySize, tokens))
            return false;
    } else if (format == "bin " || format == "bzip") {
        if (!binaryTokens(body, bodySize, floats == "0064", tokens)) return false;
    } else {
        return false;
    }
    ObjectParser parser{tokens};
    // objects is appended to, not cleared, and keeps what was read before a failure. At top level,
    // tokens that neither start a template nor name an object are dropped, references included.
    while (parser.more()) {
        Token kind = parser.peek();
        if (kind == Token::Template) {
            parser.skipTemplate();
        } else if (kind == Token::Name) {
            objects.emplace_back();
            if (!parser.parseObject(objects.back(), 0)) return false;
        } else {
            parser.take();
        }
    }
    return true;
}

}  // namespace tarsk
