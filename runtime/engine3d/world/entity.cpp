/*
 * Keeps a world's entities in an intrusive tree: each entity links to its parent, its siblings and
 * its first and last child, and the roots form the world's own sibling list. Local position,
 * rotation and scale are the stored state. Local and world transforms are cached and rebuilt
 * lazily, guarded by stale bits that are set down the subtree whenever a local value or the parent
 * changes. Each entity also gets a serial number, which EntityRef compares to tell a live entity
 * from a newer one at a reused address.
 */
#include "runtime/engine3d/world/entity.h"

#include <new>
#include <vector>

#include "runtime/engine3d/world/entity_ref.h"
#include "runtime/engine3d/world/world.h"
#include "runtime/host/arena.h"

namespace tarsk {

using namespace math3d;

void* Entity::operator new(std::size_t size) {
    void* record = arenaAlloc(size);
    // A failed arena allocation is turned into std::bad_alloc, so new never yields a null entity.
    if (!record) throw std::bad_alloc();
    return record;
}

void Entity::operator delete(void* record, std::size_t size) { arenaFree(record, size); }

namespace {
uint64_t lastSerial = 0;
}  // namespace

// Serials only grow, so an entity made later at a reused address never matches an old reference's
// serial.
Entity::Entity(World& world) : world_(world), serial_(++lastSerial) {
    appendTo(nullptr);
    world_.entities.insert(this);
}

// A copy takes the source's name, visibility, enabled state and local transform, but starts as a
// new root with no children.
Entity::Entity(const Entity& source, World& world) : Entity(world) {
    name_ = source.name_;
    visible_ = source.visible_;
    enabled_ = source.enabled_;
    localRotation_ = source.localRotation_;
    localPosition_ = source.localPosition_;
    localScale_ = source.localScale_;
}

Entity::~Entity() {
    unlink();
    world_.entities.erase(this);
    // The world's listener is cleared so that it never points at a freed entity.
    if (world_.listener == this) world_.listener = nullptr;
}

void Entity::unlink() {
    // The list to patch is the parent's children or, for a root, the world's roots.
    Entity*& first = parent_ ? parent_->firstChild_ : world_.firstRoot;
    Entity*& last = parent_ ? parent_->lastChild_ : world_.lastRoot;
    (prev_ ? prev_->next_ : first) = next_;
    (next_ ? next_->prev_ : last) = prev_;
    next_ = prev_ = parent_ = nullptr;
}

void Entity::appendTo(Entity* parent) {
    Entity*& first = parent ? parent->firstChild_ : world_.firstRoot;
    Entity*& last = parent ? parent->lastChild_ : world_.lastRoot;
    parent_ = parent;
    prev_ = last;
    next_ = nullptr;
    (last ? last->next_ : first) = this;
    last = this;
}

void Entity::setParent(Entity* parent) {
    unlink();
    appendTo(parent);
    markSubtreeWorldStale();
}

bool Entity::isSelfOrAncestorOf(const Entity* other) const {
    for (; other; other = other->parent_)
        if (other == this) return true;
    return false;
}

// Walks the subtree in preorder without recursion. It does not descend into an entity that is
// already stale, since its descendants are stale too, so repeated changes stay cheap.
void Entity::markSubtreeWorldStale() {
    Entity* e = this;
    while (e) {
        if (!(e->dirty_ & kWorldStale)) {
            e->dirty_ |= kWorldStale;
            if (e->firstChild_) {
                e = e->firstChild_;
                continue;
            }
        }
        while (e != this && !e->next_) e = e->parent_;
        // Climbing stops at this entity, so the starting entity's siblings are never marked.
        e = e == this ? nullptr : e->next_;
    }
}

void Entity::markLocalChanged() {
    dirty_ |= kLocalStale;
    markSubtreeWorldStale();
}

void Entity::setLocalPosition(Vec3 position) {
    localPosition_ = position;
    markLocalChanged();
}

void Entity::setLocalRotation(Quat rotation) {
    localRotation_ = normalized(rotation);
    markLocalChanged();
}

void Entity::setLocalScale(Vec3 scale) {
    localScale_ = scale;
    markLocalChanged();
}

void Entity::setLocalTransform(const Transform& transform) {
    Decomposition d = decompose(transform);
    localPosition_ = d.position;
    localScale_ = d.scale;
    localRotation_ = d.rotation;
    markLocalChanged();
}

const Transform& Entity::localTransform() {
    if (dirty_ & kLocalStale) {
        Matrix3 axes = rotationAxes(localRotation_);
        // The rotation's axes are scaled by the matching scale components, and the position
        // becomes the translation.
        localTransform_ = {{axes.i * localScale_.x, axes.j * localScale_.y, axes.k * localScale_.z}, localPosition_};
        dirty_ &= ~kLocalStale;
    }
    return localTransform_;
}

const Transform& Entity::worldTransform() {
    if (!(dirty_ & kWorldStale)) return worldTransform_;
    // Every stale entity has only stale descendants, so the stale part of the chain
    // ends at the first fresh ancestor; rebuild it from the top down.
    static std::vector<Entity*> chain;
    chain.clear();
    // The chain vector is shared across calls and cleared each time. Example: with a fresh
    // grandparent and a stale parent and child, the chain is child, parent, and the parent is
    // rebuilt first from the grandparent's cached world transform.
    for (Entity* e = this; e && (e->dirty_ & kWorldStale); e = e->parent_) chain.push_back(e);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        Entity* e = *it;
        const Transform& local = e->localTransform();
        e->worldTransform_ = e->parent_ ? compose(e->parent_->worldTransform_, local) : local;
        e->dirty_ &= ~kWorldStale;
    }
    return worldTransform_;
}

Quat Entity::worldRotation() const {
    Quat rotation = localRotation_;
    // The ancestors' rotations are multiplied on the right, nearest first; scale and position play
    // no part.
    for (const Entity* e = parent_; e; e = e->parent_) rotation = rotation * e->localRotation_;
    return rotation;
}

Vec3 Entity::worldScale() const {
    Vec3 scale = localScale_;
    for (const Entity* e = parent_; e; e = e->parent_)
        scale = {scale.x * e->localScale_.x, scale.y * e->localScale_.y, scale.z * e->localScale_.z};
    return scale;
}

void Entity::setWorldPosition(Vec3 position) {
    setLocalPosition(parent_ ? applyPoint(inverse(parent_->worldTransform()), position) : position);
}

void Entity::setWorldRotation(Quat rotation) {
    // A world rotation is local · parent world, so multiplying by the parent's conjugate recovers
    // the local one.
    setLocalRotation(parent_ ? rotation * conjugate(parent_->worldRotation()) : rotation);
}

void Entity::setWorldScale(Vec3 scale) {
    if (parent_) {
        Vec3 p = parent_->worldScale();
        // Each component is divided by the parent's; a zero parent component leaves the wanted
        // value as it is, so (6, 3, 3) under (3, 3, 0) gives (2, 1, 3).
        scale = {p.x != 0 ? scale.x / p.x : scale.x, p.y != 0 ? scale.y / p.y : scale.y,
                 p.z != 0 ? scale.z / p.z : scale.z};
    }
    setLocalScale(scale);
}

void Entity::setWorldTransform(const Transform& transform) {
    setLocalTransform(parent_ ? compose(inverse(parent_->worldTransform()), transform) : transform);
}

void destroySubtree(Entity* root) {
    Entity* e = root;
    for (;;) {
        while (e->firstChild()) e = e->firstChild();
        if (e == root) break;
        Entity* parent = e->parent();
        delete e;
        e = parent;
    }
    delete root;
}

Entity* EntityRef::get() const {
    const World* world = currentWorld();
    // Null when the reference is unset, when no world is current, or when the entity is not in
    // that world's set. The serial check then rejects a newer entity at the same address.
    if (!entity_ || !world || !world->entities.count(entity_)) return nullptr;
    return entity_->serial() == serial_ ? entity_ : nullptr;
}

}  // namespace tarsk
