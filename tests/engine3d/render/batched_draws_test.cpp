// Batched draws: consecutive items of one driver mesh, material and transform drawn as one
// call give the picture of drawing them one by one, in fewer calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "runtime/engine3d/render/scene_context.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "tests/engine3d/entities/entities_fixture.h"

namespace tarsk::test {
namespace {

struct Frame {
    std::vector<uint32_t> pixels;
    int64_t drawCalls;
};

class BatchedDrawsTest : public EntitiesGl {
protected:
    // A 1 x 1 texture with colour and alpha.
    int32_t texel(uint32_t argb) {
        int32_t texture = _fcreatetexture(1, 1, 3, 1);
        int32_t buffer = _ftexturebuffer(texture, 0);
        _flockbuffer(buffer);
        _fwritepixelfast(0, 0, int32_t(argb), buffer);
        _funlockbuffer(buffer);
        return texture;
    }
    Frame render(bool batching) {
        sceneRenderer().setBatching(batching);
        int64_t before = currentScene()->drawCalls();
        _frenderworld(1);
        Frame frame{{}, currentScene()->drawCalls() - before};
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) frame.pixels.push_back(display_->backCanvas()->peekPixel(x, y));
        return frame;
    }
};

// Sprites overlapping round the middle of the view, sprite i at depth 4 + i / 20 (so the
// transparent ones are drawn from the last to the first), of the brush of group i / 4.
struct Case {
    const char* name;
    int sprites;
    // 0: opaque, one colour; 1: one alpha texture; 3: alpha textures changing per group,
    // every fifth group added instead of blended.
    int textures;
    int64_t batchedCalls;
};

TEST_F(BatchedDrawsTest, SamePictureInFewerCalls) {
    const Case cases[] = {
        {"opaque, one brush", 120, 0, 1},
        {"blended, one texture", 120, 1, 1},
        {"blended and added, three textures", 200, 3, 50},
    };
    camera();
    int32_t textures[3] = {texel(0x80FF4000), texel(0x6000C0FF), texel(0xA0FFFFFF)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> sprites;
        for (int i = 0; i < c.sprites; ++i) {
            int32_t s = _fcreatesprite(0);
            // Scattered by a fixed sequence within 0.3 of the view's axis.
            float x = float((i * 37) % 61) / 100 - 0.3f, y = float((i * 53) % 61) / 100 - 0.3f;
            _fpositionentity(s, x, y, 4 + float(i) / 20, 0);
            _fscalesprite(s, 0.25f, 0.25f);
            int group = i / 4;
            if (c.textures == 0) {
                _fentitycolor(s, 0, 255, 0);
            } else {
                _fentitytexture(s, textures[group % c.textures], 0, 0);
                if (c.textures > 1 && group % 5 == 4) _fentityblend(s, 3);
            }
            sprites.push_back(s);
        }
        Frame one = render(false), batched = render(true);
        EXPECT_EQ(one.drawCalls, c.sprites);
        EXPECT_EQ(batched.drawCalls, c.batchedCalls);
        EXPECT_NE(batched.pixels[24 * 64 + 32] & 0xFFFFFFu, 0u);  // the sprites are drawn
        EXPECT_EQ(batched.pixels, one.pixels);
        for (int32_t s : sprites) _ffreeentity(s);
    }
    for (int32_t texture : textures) _ffreetexture(texture);
}

}  // namespace
}  // namespace tarsk::test
