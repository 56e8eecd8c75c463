// The map commands: LoadBSP, BSPAmbientLight and BSPLighting.
#include "runtime/engine3d/commands.h"
#include "runtime/engine3d/entities/bsp.h"
#include "runtime/engine3d/entities/entity_kind_checks.h"
#include "runtime/language/strings.h"

using tarsk::BSP;

namespace {

BSP& bsp(int32_t handle) { return tarsk::modelOfKind(handle, &tarsk::Model::asBSP, "Entity is not a BSP Model"); }

}  // namespace

extern "C" {

int32_t _floadbsp(tbString* file, float gammaAdjust, int32_t parent) {
    tarsk::StringArg name(file);
    tarsk::World& world = tarsk::requireWorld();
    // A parent of 0 means no parent; any other value must name a live entity.
    tarsk::Entity* parentEntity = parent ? tarsk::liveEntity(parent, "Parent entity does not exist") : nullptr;
    BSP* map = new BSP(world);
    // A map that fails to load is deleted before it gets a handle, and the command returns 0.
    if (!map->load(name.str(), gammaAdjust)) {
        delete map;
        return 0;
    }
    return tarsk::handleOf(tarsk::finishCreation(map, parentEntity));
}

void _fbspambientlight(int32_t handle, float red, float green, float blue) {
    // The colour comes in as 0 to 255 per component and is stored as 0 to 1: 255, 128, 0 becomes
    // 1, about 0.502, 0.
    bsp(handle).setAmbient(red / 255, green / 255, blue / 255);
}

// Any nonzero value turns lightmaps on.
void _fbsplighting(int32_t handle, int32_t useLightmaps) { bsp(handle).setLightmaps(useLightmaps != 0); }

}  // extern "C"

namespace tarsk {

void registerBSPCommands(Registrar add) {
    add("%LoadBSP$file#gamma_adj=0%parent=0", reinterpret_cast<const void*>(_floadbsp));
    add("BSPAmbientLight%bsp#red#green#blue", reinterpret_cast<const void*>(_fbspambientlight));
    add("BSPLighting%bsp%use_lightmaps", reinterpret_cast<const void*>(_fbsplighting));
}

}  // namespace tarsk
