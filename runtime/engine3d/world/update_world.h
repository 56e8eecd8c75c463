// UpdateWorld's step over the enabled objects: animation, collision sweeps,
// velocities and previous transforms.
#pragma once

namespace tarsk {

struct World;

void updateWorld(World& world, float elapsed);

}  // namespace tarsk
