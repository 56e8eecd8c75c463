// The terrain commands: creating and loading terrains, detail and shading, heights and
// the surface point under a world point.
#include <algorithm>

#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/engine3d/entities/terrain.h"
#include "runtime/engine3d/texture/texture_cache.h"
#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/canvas/gx_canvas.h"
#include "runtime/graphics/display/gx_display.h"
#include "runtime/language/strings.h"

using tarsk::Terrain;
using namespace tarsk::math3d;

namespace {

// Resolves a handle through modelOfKind with asTerrain, passing the error text used for handles
// that are not terrains.
Terrain& terrain(int32_t handle) {
    return tarsk::modelOfKind(handle, &tarsk::Model::asTerrain, "Entity is not a terrain");
}

// Clearing the lowest set bit leaves 0 only for powers of two: 8 & 7 = 0, 12 & 11 = 8; size > 0
// rejects 0 and negatives.
bool powerOfTwo(int32_t size) { return size > 0 && (size & (size - 1)) == 0; }

// The world point of the surface above or below a world point.
Vec3 surfacePoint(int32_t handle, float x, float y, float z) {
    // Replaces the local y with the surface height at the local x and z; under a rotated or tilted
    // terrain the world x and z change too, which TerrainX and TerrainZ report.
    Terrain& t = terrain(handle);
    const Transform& world = t.worldTransform();
    Vec3 local = applyPoint(inverse(world), {x, y, z});
    local.y = t.surfaceHeight(local.x, local.z);
    return applyPoint(world, local);
}

}  // namespace

extern "C" {

int32_t _fcreateterrain(int32_t size, int32_t parent) {
    if (!powerOfTwo(size)) tarsk::runtimeError("Illegal terrain size");
    return tarsk::createEntity(parent, [&](tarsk::World& world) { return new Terrain(world, size); });
}

int32_t _floadterrain(tbString* file, int32_t parent) {
    tarsk::StringArg name(file);
    tarsk::requireWorld();
    tarsk::gxDisplay* display = tarsk::textureDisplay();
    // Without a texture display there is no canvas, and the load fails the same way.
    tarsk::gxCanvas* picture = display ? display->readCanvasFile(name.str(), tarsk::CV_SYSMEM_ARGB) : nullptr;
    if (!picture) tarsk::runtimeError("Unable to load heightmap image");
    int32_t width = picture->width(), height = picture->height();
    // Squareness is checked before size, and the canvas is dropped before either error.
    const char* problem = width != height ? "Terrain must be square" : !powerOfTwo(width) ? "Illegal terrain size" : nullptr;
    if (problem) {
        display->dropCanvas(picture);
        tarsk::runtimeError(problem);
    }
    Terrain* made = nullptr;
    // made is captured so the heights can be written after createEntity returns the handle.
    int32_t handle = tarsk::createEntity(parent, [&](tarsk::World& world) { return made = new Terrain(world, width); });
    picture->beginAccess();
    for (int32_t row = 0; row < width; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            uint32_t argb = picture->peekPixelFast(column, row);
            // Each height is the brightest of red, green and blue over 255: a pixel with channels
            // 64, 128 and 192 gives 192 / 255, about 0.753.
            uint32_t brightest = std::max({(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF});
            // Image row 0 becomes z = width - 1, so the top of the picture is the highest z;
            // non-realtime writes leave the tree to be rebuilt on first use.
            made->modify(column, width - 1 - row, float(brightest) * 0.003921569f, false);
        }
    }
    picture->endAccess();
    display->dropCanvas(picture);
    return handle;
}

void _fterraindetail(int32_t handle, int32_t detail, int32_t morph) { terrain(handle).setDetail(detail, morph != 0); }

void _fterrainshading(int32_t handle, int32_t enable) { terrain(handle).shading = enable != 0; }

// Each of the three calls does its own inverse transform and surface lookup.
float _fterrainx(int32_t handle, float x, float y, float z) { return surfacePoint(handle, x, y, z).x; }
float _fterrainy(int32_t handle, float x, float y, float z) { return surfacePoint(handle, x, y, z).y; }
float _fterrainz(int32_t handle, float x, float y, float z) { return surfacePoint(handle, x, y, z).z; }

int32_t _fterrainsize(int32_t handle) { return terrain(handle).size(); }

float _fterrainheight(int32_t handle, int32_t x, int32_t z) { return terrain(handle).heightAt(x, z); }

void _fmodifyterrain(int32_t handle, int32_t x, int32_t z, float height, int32_t realtime) {
    terrain(handle).modify(x, z, height, realtime != 0);
}

}  // extern "C"

namespace tarsk {

void registerTerrainCommands(Registrar add) {
    add("%CreateTerrain%grid_size%parent=0", reinterpret_cast<const void*>(_fcreateterrain));
    add("%LoadTerrain$heightmap_file%parent=0", reinterpret_cast<const void*>(_floadterrain));
    add("TerrainDetail%terrain%detail_level%morph=0", reinterpret_cast<const void*>(_fterraindetail));
    add("TerrainShading%terrain%enable", reinterpret_cast<const void*>(_fterrainshading));
    add("#TerrainX%terrain#world_x#world_y#world_z", reinterpret_cast<const void*>(_fterrainx));
    add("#TerrainY%terrain#world_x#world_y#world_z", reinterpret_cast<const void*>(_fterrainy));
    add("#TerrainZ%terrain#world_x#world_y#world_z", reinterpret_cast<const void*>(_fterrainz));
    add("%TerrainSize%terrain", reinterpret_cast<const void*>(_fterrainsize));
    add("#TerrainHeight%terrain%terrain_x%terrain_z", reinterpret_cast<const void*>(_fterrainheight));
    // realtime defaults to 0, so each call only invalidates the tree.
    add("ModifyTerrain%terrain%terrain_x%terrain_z#height%realtime=0", reinterpret_cast<const void*>(_fmodifyterrain));
}

}  // namespace tarsk
