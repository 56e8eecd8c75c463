/*
 * Keeps two kinds of per-type state: collision rules, which last across updates, and object lists,
 * which gather fills during a world update and releaseObjects empties. gatheredTypes_ lists the
 * types whose object list became non-empty, so releaseObjects clears only those lists and not all
 * 1000.
 */
#include "runtime/engine3d/collide/collision_table.h"

namespace tarsk {

void CollisionTable::add(int32_t source, CollisionRule rule) {
    if (!validType(source)) return;
    std::vector<CollisionRule>& rules = rules_[std::size_t(source)];
    // A second rule for the same source and destination is dropped, so the first rule's method and
    // response stay in force.
    for (const CollisionRule& r : rules)
        if (r.destination == rule.destination) return;
    rules.push_back(rule);
}

void CollisionTable::clear() {
    for (std::vector<CollisionRule>& rules : rules_) rules.clear();
}

const std::vector<CollisionRule>& CollisionTable::rulesOf(int32_t source) const {
    static const std::vector<CollisionRule> none;
    return validType(source) ? rules_[std::size_t(source)] : none;
}

void CollisionTable::gather(ObjectEntity* object, int32_t type) {
    if (type == 0 || !validType(type)) return;
    std::vector<ObjectEntity*>& objects = objects_[std::size_t(type)];
    // The type is recorded only when its first object arrives, so it appears once in
    // gatheredTypes_ however many objects share it.
    if (objects.empty()) gatheredTypes_.push_back(type);
    objects.push_back(object);
}

const std::vector<ObjectEntity*>& CollisionTable::objectsOf(int32_t type) const {
    static const std::vector<ObjectEntity*> none;
    return validType(type) ? objects_[std::size_t(type)] : none;
}

void CollisionTable::releaseObjects() {
    for (int32_t type : gatheredTypes_) objects_[std::size_t(type)].clear();
    gatheredTypes_.clear();
}

}  // namespace tarsk
