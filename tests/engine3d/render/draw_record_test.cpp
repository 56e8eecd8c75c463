// The draw list recording: what a pass writes while TARSK_FRAME_RECORD names a file, that
// the variable starts and stops it, and the reader's refusals of damaged files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "runtime/engine3d/render/draw_record.h"
#include "runtime/engine3d/texture/texture.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "tarsk_commands.h"
#include "tests/engine3d/scene_gl_fixture.h"

namespace tarsk::test {
namespace {

std::string tempName(const char* name) { return ::testing::TempDir() + name; }

class DrawRecordGl : public SceneGlTest {
protected:
    void TearDown() override {
        unsetenv("TARSK_FRAME_RECORD");
        SceneGlTest::TearDown();
    }
};

// An opaque cube and an alpha-blended textured one; two passes recorded, the third not.
TEST_F(DrawRecordGl, RecordsThePassesWhileTheVariableNamesAFile) {
    int32_t camera = _fcreatecamera(0);
    _fcameraclscolor(camera, 0, 0, 255);
    int32_t opaque = _fcreatecube(0);
    _fpositionentity(opaque, -2, 0, 6, 0);
    int32_t blended = _fcreatecube(0);
    _fpositionentity(blended, 2, 0, 6, 0);
    _fentityalpha(blended, 0.5f);
    int32_t texture = _fcreatetexture(4, 4, 1 + 2, 1);
    gxCanvas* canvas = checkedTexture(texture)->rep->frame(0);
    canvas->beginAccess();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) canvas->pokePixelFast(x, y, 0xFF102030u);
    canvas->endAccess();
    _fentitytexture(blended, texture, 0, 0);
    _ffreetexture(texture);  // the cube's brush keeps it

    std::string first = tempName("first.draws"), second = tempName("second.draws");
    setenv("TARSK_FRAME_RECORD", first.c_str(), 1);
    _frenderworld(1);
    _frenderworld(1);
    unsetenv("TARSK_FRAME_RECORD");
    _frenderworld(1);
    setenv("TARSK_FRAME_RECORD", second.c_str(), 1);
    _frenderworld(1);

    DrawRecord record;
    std::string error;
    ASSERT_TRUE(readDrawRecord(first, record, error)) << error;
    ASSERT_EQ(record.passes.size(), 2u);
    EXPECT_EQ(record.drawCount(), 4u);
    EXPECT_EQ(record.triangleCount(), 48u);
    ASSERT_EQ(record.textures.size(), 1u) << "each texture once per file";
    const RecordedTexture& t = record.textures[0];
    EXPECT_FALSE(t.opaque);
    ASSERT_FALSE(t.levels.empty());
    EXPECT_EQ(t.levels[0].width, 4);
    EXPECT_EQ(t.levels[0].argb[5], 0xFF102030u);

    const RecordedPass& pass = record.passes[1];
    EXPECT_EQ(pass.width, 64);
    EXPECT_EQ(pass.height, 48);
    std::vector<RecordedStep::Kind> kinds;
    for (const RecordedStep& s : pass.steps) kinds.push_back(s.kind);
    EXPECT_EQ(kinds, (std::vector<RecordedStep::Kind>{RecordedStep::kViewport, RecordedStep::kClear, RecordedStep::kDraw,
                                                      RecordedStep::kDraw}));
    const RecordedStep& clear = pass.steps[1];
    EXPECT_TRUE(clear.clearColour && clear.clearDepth);
    EXPECT_EQ(clear.clearRgb, (std::array<float, 3>{0, 0, 1}));
    // Opaque first with depth writes, then the blended one without, as RenderWorld orders them.
    const RecordedDraw& a = pass.steps[2].draw;
    const RecordedDraw& b = pass.steps[3].draw;
    EXPECT_EQ(a.blend, kDrawBlendOff);
    EXPECT_TRUE(a.depthWrite);
    EXPECT_TRUE(a.stages.empty());
    EXPECT_EQ(b.blend, kDrawBlendAlpha);
    EXPECT_FALSE(b.depthWrite);
    EXPECT_FLOAT_EQ(b.colour[3], 0.5f);
    ASSERT_EQ(b.stages.size(), 1u);
    EXPECT_EQ(b.stages[0].texture, t.id);
    // The world-view matrix moves the cube to its place before the camera at the origin.
    EXPECT_FLOAT_EQ(a.worldView[12], -2);
    EXPECT_FLOAT_EQ(b.worldView[12], 2);
    EXPECT_FLOAT_EQ(b.worldView[14], 6);
    EXPECT_EQ(b.vertices.size(), 24 * kDrawRecordVertexBytes);
    EXPECT_EQ(b.indices.size(), 36u);

    // A new name starts its own file; the first keeps its two passes.
    _frenderworld(1);
    ASSERT_TRUE(readDrawRecord(second, record, error)) << error;
    EXPECT_EQ(record.passes.size(), 2u);
    ASSERT_TRUE(readDrawRecord(first, record, error)) << error;
    EXPECT_EQ(record.passes.size(), 2u);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

// Builds a file from 32-bit words after the magic, then 16-bit ones.
std::string writeWords(const std::vector<int32_t>& words, bool magic = true, const std::vector<uint16_t>& tail = {}) {
    static int files = 0;
    std::string name = tempName(("damaged" + std::to_string(++files) + ".draws").c_str());
    FILE* f = std::fopen(name.c_str(), "wb");
    if (magic) std::fwrite(kDrawRecordMagic, 1, 8, f);
    std::fwrite(words.data(), 4, words.size(), f);
    if (!tail.empty()) std::fwrite(tail.data(), 2, tail.size(), f);
    std::fclose(f);
    return name;
}

// A pass with a draw of one triangle over `vertices` vertices (bytes zero), up to its
// index count; the three indices follow as 16-bit words.
std::vector<int32_t> drawWords(int32_t vertices, int32_t texture) {
    std::vector<int32_t> w = {kRecordPass, 8, 8, kRecordDraw, 1, 1, 1, 1, 0, 0};
    w.insert(w.end(), 36, 0);  // matrices and colour
    w.push_back(texture ? 1 : 0);
    if (texture) w.insert(w.end(), {texture, 0, 0});
    w.push_back(vertices);
    w.insert(w.end(), size_t(vertices) * 11, 0);
    w.push_back(3);
    return w;
}

TEST(DrawRecordReader, RefusesDamagedFiles) {
    struct Case {
        const char* name;
        std::string file;
        const char* error;
    } cases[] = {
        {"no magic", writeWords({1, 2, 3}, false), "is not a draw list"},
        {"cut short", writeWords({kRecordPass, 8}), "the file ends inside a record"},
        {"unknown tag", writeWords({kRecordPass, 8, 8, 99}), "unknown record tag 99"},
        {"step before pass", writeWords({kRecordViewport, 0, 0, 8, 8}), "a step before the first pass"},
        {"huge texture", writeWords({kRecordTexture, 7, 0, 1, 100000, 1}), "texture width out of range: 100000"},
        {"more pixels than the file", writeWords({kRecordTexture, 7, 0, 1, 16384, 16384}), "the file ends inside a record"},
        {"unknown texture", writeWords(drawWords(3, 5), true, {0, 1, 2}), "a draw samples texture 5 not recorded before it"},
        {"index past vertices", writeWords(drawWords(2, 0), true, {0, 1, 2}), "an index past the draw's vertices"},
        {"indices cut short", writeWords(drawWords(3, 0), true, {0, 1}), "the file ends inside a record"},
        {"missing file", tempName("missing.draws"), "cannot open"},
    };
    DrawRecord whole;
    std::string error;
    EXPECT_TRUE(readDrawRecord(writeWords(drawWords(3, 0), true, {0, 1, 2}), whole, error)) << error;
    EXPECT_EQ(whole.triangleCount(), 1u);
    for (const Case& c : cases) {
        DrawRecord record;
        std::string error;
        EXPECT_FALSE(readDrawRecord(c.file, record, error)) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
}

}  // namespace
}  // namespace tarsk::test
