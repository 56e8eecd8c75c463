// The registering functions of the 3D command module's command groups.
#pragma once

#include "runtime/host/registry.h"

namespace tarsk {

// Each function registers its group's commands, as registerCollisionCommands and
// registerBSPCommands do: one call of add per command, passing a signature string and the address
// of its extern "C" function.
void registerEntityCommands(Registrar add);
void registerTransformCommands(Registrar add);
void registerSpaceCommands(Registrar add);
void registerBrushCommands(Registrar add);
void registerMeshCommands(Registrar add);
void registerSurfaceCommands(Registrar add);
void registerPickCommands(Registrar add);
// Registers the nineteen collision commands, from Collisions to CollisionTriangle.
void registerCollisionCommands(Registrar add);
void registerCollisionTreeCommands(Registrar add);
void registerProjectionCommands(Registrar add);
void registerTextureCommands(Registrar add);
void registerTextureStatisticsCommands(Registrar add);
void registerCameraCommands(Registrar add);
void registerLightCommands(Registrar add);
void registerRenderCommands(Registrar add);
void registerSpriteCommands(Registrar add);
void registerMirrorCommands(Registrar add);
void registerListenerCommands(Registrar add);
void registerPlaneCommands(Registrar add);
void registerTerrainCommands(Registrar add);
// Registers LoadBSP, BSPAmbientLight and BSPLighting.
void registerBSPCommands(Registrar add);
void registerMD2Commands(Registrar add);
void registerLoaderCommands(Registrar add);
void registerAnimationCommands(Registrar add);

}  // namespace tarsk
