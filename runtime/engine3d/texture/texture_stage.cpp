/*
 * Turns a texture's settings into the plain per-stage state that the renderer applies.
 * textureStage gathers the frame canvas, flags, blend, coordinate set, transform and the canvas's
 * cube mode. decideTextureStage then chooses addressing, the coordinate source and transform, and
 * the colour and alpha operations from them.
 */
#include "runtime/engine3d/texture/texture_stage.h"

#include "runtime/engine3d/texture/texture.h"
#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/canvas/gx_canvas.h"

namespace tarsk {
namespace {

constexpr int32_t kClampU = 16;
constexpr int32_t kClampV = 32;
constexpr int32_t kSphereMap = 64;
constexpr int32_t kMappingBits = kSphereMap | CV_CUBE;
constexpr int32_t kCubeModeKeepCameraSpace = 4;

TextureColourOp colourOpOf(int32_t blend) {
    switch (blend) {
        case 1: return TextureColourOp::kBlendTextureAlpha;
        case 2: return TextureColourOp::kModulate;
        case 3: return TextureColourOp::kAdd;
        case 4: return TextureColourOp::kDotProduct3;
        case 5: return TextureColourOp::kModulate2x;
        // Blend 0 and any value outside 1 to 5 leave the stage's colour operation as it was.
        default: return TextureColourOp::kUnchanged;
    }
}

TextureCoordSource cubeSourceOf(int32_t cubeMode) {
    // Only the low two bits choose the source, so modes 0 and 1 both give the reflection vector.
    switch (cubeMode & 3) {
        case 2: return TextureCoordSource::kCameraSpaceNormal;
        case 3: return TextureCoordSource::kCameraSpacePosition;
        default: return TextureCoordSource::kCameraSpaceReflection;
    }
}

}  // namespace

TextureStageState decideTextureStage(const TextureStageInput& input) {
    TextureStageState stage;
    stage.canvas = input.canvas;
    stage.addressU = (input.flags & kClampU) ? TextureAddress::kClamp : TextureAddress::kWrap;
    stage.addressV = (input.flags & kClampV) ? TextureAddress::kClamp : TextureAddress::kWrap;
    // The special mappings need exactly one of the sphere-map bit and CV_CUBE; with both or
    // neither, the texture uses vertex coordinates.
    switch (input.flags & kMappingBits) {
        case kSphereMap:
            // u = 0.5·nx + 0.5, v = −0.5·ny + 0.5 of the camera-space normal.
            stage.source = TextureCoordSource::kCameraSpaceNormal;
            stage.transformKind = TextureTransformKind::kAffine2;
            // Example: a normal with nx 1 and ny 0 maps to u 1, v 0.5.
            stage.matrix[0][0] = 0.5f;
            stage.matrix[1][1] = -0.5f;
            stage.matrix[3][0] = 0.5f;
            stage.matrix[3][1] = 0.5f;
            break;
        case CV_CUBE:
            stage.cube = true;
            stage.source = cubeSourceOf(input.cubeMode);
            // Cube mode bit 4 keeps the coordinates in camera space; otherwise they are turned
            // back into world space.
            stage.transformKind = (input.cubeMode & kCubeModeKeepCameraSpace) ? TextureTransformKind::kNone
                                                                              : TextureTransformKind::kCameraToWorld;
            break;
        default:
            stage.source = TextureCoordSource::kVertexSet;
            stage.coordinateSet = input.coordinateSet & 1;
            if (input.transform) {
                // The texture's rows 0 and 1 take u and v, its row 2 is the translation.
                stage.transformKind = TextureTransformKind::kAffine2;
                // Row 2 of matrix stays zero because the vertex input's z is 0. Example: transform
                // rows (2, 0, 0), (0, 3, 0), (0.5, 0, 0) give u' = 2u + 0.5 and v' = 3v.
                for (int column = 0; column < 3; ++column) {
                    stage.matrix[0][column] = input.transform[column];
                    stage.matrix[1][column] = input.transform[3 + column];
                    stage.matrix[3][column] = input.transform[6 + column];
                }
            }
            break;
    }
    stage.colourOp = colourOpOf(input.blend);
    stage.alphaOp = (input.flags & CV_ALPHA) ? TextureAlphaOp::kModulate : TextureAlphaOp::kSelectCurrent;
    return stage;
}

TextureStageState textureStage(TextureRep& texture, int32_t frame) {
    TextureStageInput input;
    input.canvas = texture.frame(frame);
    input.flags = texture.flags();
    input.blend = texture.blend();
    input.coordinateSet = texture.coordinateSet();
    input.transform = texture.transform();
    // Without a frame, the input keeps cube mode 1.
    if (input.canvas) input.cubeMode = input.canvas->cubeMode();
    return decideTextureStage(input);
}

}  // namespace tarsk
