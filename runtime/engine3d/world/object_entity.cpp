/*
 * Builds and copies ObjectEntity and Pivot records and names an entity's class. A copy takes the
 * source's collision, pick and render settings and its animation keys. It starts with no contacts,
 * no velocity and no emitted channels, and its previous world transform is its own current one.
 */
#include "runtime/engine3d/world/object_entity.h"

#include "runtime/engine3d/entities/entity_sound.h"

namespace tarsk {

ObjectEntity::ObjectEntity(World& world) : Entity(world), previousWorldTransform(worldTransform()) {}

ObjectEntity::~ObjectEntity() { updateEmittedChannels(*this); }

// The controller is copied into a new shared object rather than shared with the source.
ObjectEntity::ObjectEntity(const ObjectEntity& source, World& world)
    : Entity(source, world),
      collisionType(source.collisionType),
      renderOrder(source.renderOrder),
      collisionRadii(source.collisionRadii),
      collisionBoxMin(source.collisionBoxMin),
      collisionBoxMax(source.collisionBoxMax),
      pickGeometry(source.pickGeometry),
      obscurer(source.obscurer),
      previousWorldTransform(worldTransform()),
      keys(source.keys),
      animation(source.animation ? std::make_shared<AnimationController>(*source.animation) : nullptr) {}

Entity* ObjectEntity::clone() const { return new ObjectEntity(*this, world()); }

void ObjectEntity::resetCollisionState() {
    collisions.clear();
    velocity = {};
    previousWorldTransform = worldTransform();
}

Entity* Pivot::clone() const { return new Pivot(*this, world()); }

// The order of the checks decides the name. A Model matching none of its kinds, and any entity
// matching no kind at all, both report Pivot.
const char* entityClassName(Entity* entity) {
    if (entity->asLight()) return "Light";
    if (entity->asCamera()) return "Camera";
    if (entity->asMirror()) return "Mirror";
    if (entity->asListener()) return "Listener";
    Model* model = entity->asModel();
    if (!model) return "Pivot";
    if (model->asSprite()) return "Sprite";
    if (model->asTerrain()) return "Terrain";
    if (model->asPlane()) return "Plane";
    if (model->asMesh()) return "Mesh";
    if (model->asMD2()) return "MD2";
    if (model->asBSP()) return "BSP";
    return "Pivot";
}

}  // namespace tarsk
