// A reference to an entity that may be freed while it is held (animated objects, bones):
// it yields the entity only while that same entity lives in the open world, so a freed
// entity, or another one made later at the same address, is never reached through it.
#pragma once

#include <cstdint>

#include "runtime/engine3d/world/entity.h"

namespace tarsk {

class EntityRef {
public:
    EntityRef() = default;
    explicit EntityRef(Entity* entity) : entity_(entity), serial_(entity ? entity->serial() : 0) {}

    // The entity, or nullptr once it was freed (or for an empty reference).
    Entity* get() const;

private:
    Entity* entity_ = nullptr;
    uint64_t serial_ = 0;
};

}  // namespace tarsk
