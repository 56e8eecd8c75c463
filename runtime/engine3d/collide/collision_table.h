// The collision rules of the world (per source type, in the order added) and, during a
// world update, the enabled objects of each non-zero collision type.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace tarsk {

class ObjectEntity;

struct CollisionRule {
    int32_t destination;  // collision type swept against
    int32_t method;       // 1 sphere, 2 polygons, 3 box; others never hit
    int32_t response;     // 1 stop, 2 slide, 3 slide within the horizontal travel; others slide unlimited
};

class CollisionTable {
public:
    static constexpr int32_t kTypes = 1000;
    static bool validType(int32_t type) { return type >= 0 && type < kTypes; }

    // Keeps the first rule per source and destination; a source outside 0 to 999 can
    // never apply, so its rule is not stored.
    void add(int32_t source, CollisionRule rule);
    void clear();
    const std::vector<CollisionRule>& rulesOf(int32_t source) const;

    // Appends an object to the list of its type (type 0 takes no part).
    void gather(ObjectEntity* object, int32_t type);
    const std::vector<ObjectEntity*>& objectsOf(int32_t type) const;
    // Empties the lists gather filled.
    void releaseObjects();

private:
    std::array<std::vector<CollisionRule>, kTypes> rules_;
    std::array<std::vector<ObjectEntity*>, kTypes> objects_;
    std::vector<int32_t> gatheredTypes_;
};

}  // namespace tarsk
