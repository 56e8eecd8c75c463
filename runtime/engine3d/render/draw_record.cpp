// Reading the draw list file (format in draw_record.h), checking every count before it
// allocates and every index and texture reference against what came before.
#include "runtime/engine3d/render/draw_record.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace tarsk {

namespace {

// Texture sides and pass target sizes are capped here. One texture level is then at most 16384 x
// 16384 x 4 bytes before it is checked against the file size.
constexpr int32_t kMaxSide = 16384;
constexpr int32_t kMaxLevels = 16;
constexpr int32_t kMaxStages = 8;
constexpr int32_t kMaxVertices = 65536;
// A whole number of triangles, at 2 bytes per index.
constexpr int32_t kMaxIndices = 3 * (1 << 24);

// After the first failure every read yields zero or false and keeps the first message. Callers can
// read several fields and check failed once.
struct Reader {
    FILE* file;
    std::string& error;
    long size;  // of the whole file
    bool failed = false;

    // Whether size more bytes are left: checked before anything is allocated for them.
    bool left(size_t bytes) {
        // A negative ftell counts as a fault. For example, with size 100 at offset 60, asking for
        // 48 bytes fails.
        long at = std::ftell(file);
        if (!failed && (at < 0 || size_t(size - at) < bytes)) fail("the file ends inside a record");
        return !failed;
    }

    bool bytes(void* out, size_t size) {
        if (failed) return false;
        // A zero-byte read skips fread and succeeds.
        if (size && std::fread(out, 1, size, file) != size) fail("the file ends inside a record");
        return !failed;
    }
    int32_t i32() {
        int32_t v = 0;
        bytes(&v, sizeof v);
        return v;
    }
    float f32() {
        float v = 0;
        bytes(&v, sizeof v);
        return v;
    }
    // A count within 0..limit, else the fault.
    int32_t count(int32_t limit, const char* what) {
        int32_t n = i32();
        if (!failed && (n < 0 || n > limit)) fail(std::string(what) + " out of range: " + std::to_string(n));
        // Returns 0 on failure, so a loop bounded by the count does not run.
        return failed ? 0 : n;
    }
    void fail(const std::string& message) {
        if (!failed) error = message;
        failed = true;
    }
};

void readTexture(Reader& in, DrawRecord& record) {
    RecordedTexture t;
    t.id = uint32_t(in.i32());
    t.opaque = in.i32() != 0;
    int32_t levels = in.count(kMaxLevels, "texture level count");
    for (int32_t i = 0; i < levels && !in.failed; ++i) {
        RecordedLevel level;
        level.width = in.count(kMaxSide, "texture width");
        level.height = in.count(kMaxSide, "texture height");
        // The byte count is computed in size_t, so the largest level, 16384 x 16384 x 4, does not
        // overflow int32.
        if (!in.left(size_t(level.width) * size_t(level.height) * 4)) break;
        level.argb.resize(size_t(level.width) * size_t(level.height));
        in.bytes(level.argb.data(), level.argb.size() * 4);
        t.levels.push_back(std::move(level));
    }
    // The texture is appended even on failure. readDrawRecord then returns false, so callers must
    // not use the record.
    if (t.id == 0) in.fail("a texture record without an id");
    // This duplicate check runs before the push, so the new texture cannot match itself. Ids stay
    // unique in any file that reads without error.
    if (record.texture(t.id)) in.fail("texture " + std::to_string(t.id) + " recorded twice");
    record.textures.push_back(std::move(t));
}

void readDraw(Reader& in, const DrawRecord& record, RecordedDraw& d) {
    d.blend = in.i32();
    // Only the five RecordedBlend values, 0 to 4, are accepted.
    if (d.blend < kDrawBlendOff || d.blend > kDrawBlendAdd) in.fail("unknown blend " + std::to_string(d.blend));
    d.depthTest = in.i32() != 0;
    d.depthWrite = in.i32() != 0;
    d.cull = in.i32() != 0;
    d.frontClockwise = in.i32() != 0;
    d.vertexColours = in.i32() != 0;
    for (float& v : d.worldView) v = in.f32();
    for (float& v : d.projection) v = in.f32();
    for (float& v : d.colour) v = in.f32();
    int32_t stages = in.count(kMaxStages, "stage count");
    for (int32_t i = 0; i < stages && !in.failed; ++i) {
        RecordedStage s;
        s.texture = uint32_t(in.i32());
        s.clampU = in.i32() != 0;
        s.clampV = in.i32() != 0;
        // Texture 0 means no texture. Any other id must already be in record.textures, which grows
        // as texture records are read, so a texture recorded later in the file fails.
        if (s.texture && !record.texture(s.texture)) in.fail("a draw samples texture " + std::to_string(s.texture) + " not recorded before it");
        d.stages.push_back(s);
    }
    int32_t vertices = in.count(kMaxVertices, "vertex count");
    // The cap of 65536 vertices matches the uint16 indices, so every vertex can be addressed.
    if (!in.left(size_t(vertices) * kDrawRecordVertexBytes)) return;
    d.vertices.resize(size_t(vertices) * kDrawRecordVertexBytes);
    in.bytes(d.vertices.data(), d.vertices.size());
    int32_t indices = in.count(kMaxIndices, "index count");
    // Reading goes on after this fault, but every later read is skipped once failed is set.
    if (indices % 3) in.fail("an index count that is not whole triangles");
    if (!in.left(size_t(indices) * 2)) return;
    d.indices.resize(size_t(indices));
    in.bytes(d.indices.data(), d.indices.size() * 2);
    // Compares against the vertex count: with 3 vertices, index 3 fails.
    for (uint16_t index : d.indices)
        if (!in.failed && index >= vertices) in.fail("an index past the draw's vertices");
}

}  // namespace

const RecordedTexture* DrawRecord::texture(uint32_t id) const {
    for (const RecordedTexture& t : textures)
        if (t.id == id) return &t;
    return nullptr;
}

size_t DrawRecord::drawCount() const {
    size_t n = 0;
    for (const RecordedPass& p : passes)
        for (const RecordedStep& s : p.steps) n += s.kind == RecordedStep::kDraw;
    return n;
}

size_t DrawRecord::triangleCount() const {
    size_t n = 0;
    for (const RecordedPass& p : passes)
        for (const RecordedStep& s : p.steps)
            if (s.kind == RecordedStep::kDraw) n += s.draw.indices.size() / 3;
    return n;
}

bool readDrawRecord(const std::string& path, DrawRecord& record, std::string& error) {
    // Cleared first, so nothing from an earlier use of record survives a failed read.
    record = {};
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    // The total size feeds Reader::left, which bounds each allocation by the bytes actually
    // present.
    std::fseek(file.get(), 0, SEEK_END);
    long size = std::ftell(file.get());
    std::fseek(file.get(), 0, SEEK_SET);
    Reader in{file.get(), error, size};
    char magic[8];
    // The magic is read outside Reader, so this fault sets error itself.
    if (std::fread(magic, 1, 8, file.get()) != 8 || std::memcmp(magic, kDrawRecordMagic, 8) != 0) {
        error = path + " is not a draw list";
        return false;
    }
    uint32_t tag;
    // A file that ends exactly after a record ends the loop here. The read then succeeds unless a
    // record failed.
    while (!in.failed && std::fread(&tag, sizeof tag, 1, file.get()) == 1) {
        // Pass and texture records may appear anywhere. Every other record belongs to the most
        // recent pass and so needs one before it.
        if (tag == kRecordPass) {
            RecordedPass pass;
            pass.width = in.count(kMaxSide, "target width");
            pass.height = in.count(kMaxSide, "target height");
            record.passes.push_back(std::move(pass));
            continue;
        }
        if (tag == kRecordTexture) {
            readTexture(in, record);
            continue;
        }
        if (record.passes.empty()) {
            in.fail("a step before the first pass");
            break;
        }
        RecordedStep step;
        if (tag == kRecordViewport) {
            step.kind = RecordedStep::kViewport;
            for (int32_t& v : step.viewport) v = in.i32();
        } else if (tag == kRecordClear) {
            step.kind = RecordedStep::kClear;
            step.clearColour = in.i32() != 0;
            step.clearDepth = in.i32() != 0;
            for (float& v : step.clearRgb) v = in.f32();
        } else if (tag == kRecordDraw) {
            readDraw(in, record, step.draw);
        } else {
            in.fail("unknown record tag " + std::to_string(tag));
        }
        record.passes.back().steps.push_back(std::move(step));
    }
    return !in.failed;
}

}  // namespace tarsk
