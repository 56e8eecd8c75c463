// UpdateWorld's step over the enabled objects: collision sweeps, velocities and
// previous transforms (animation joins the same walk).
#pragma once

namespace tarsk {

struct World;

void updateWorld(World& world, float elapsed);

}  // namespace tarsk
