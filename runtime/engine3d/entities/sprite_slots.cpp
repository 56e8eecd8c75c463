/*
 * Pools sprite slots per world: take makes the record and numbers slots in blocks of kGrowth,
 * discarding the mesh so write remakes it at the new size, and release deletes the record once
 * every slot is free. write lays down facing triangles for all slots when it makes the mesh,
 * rewrites a slot's two triangles only when its winding changes, and stages the four vertices on
 * each call.
 */
#include "runtime/engine3d/entities/sprite_slots.h"

#include "runtime/engine3d/world/world.h"
#include "runtime/graphics/display/gx_display.h"

namespace tarsk {

namespace {

constexpr uint16_t kFacing[6] = {0, 1, 2, 0, 2, 3};
constexpr uint16_t kTurned[6] = {0, 2, 1, 0, 3, 2};

}  // namespace

int32_t SpriteSlots::take(World& world) {
    if (!world.spriteSlots) world.spriteSlots = new SpriteSlots();
    SpriteSlots& slots = *world.spriteSlots;
    if (slots.free_.empty()) {
        // Numbers continue; the highest ends on top, so the lowest new one is taken first.
        for (int32_t i = slots.total_ + kGrowth - 1; i >= slots.total_; --i) slots.free_.push_back(i);
        slots.total_ += kGrowth;
        if (slots.mesh_) slots.mesh_->display().dropDriverMesh(slots.mesh_.get());
        slots.mesh_.reset();
    }
    // On the first take 255 down to 0 are pushed, so slot 0 is returned and total_ becomes 256.
    int32_t slot = slots.free_.back();
    slots.free_.pop_back();
    return slot;
}

void SpriteSlots::release(World& world, int32_t slot) {
    SpriteSlots* slots = world.spriteSlots;
    if (!slots) return;
    slots->free_.push_back(slot);
    if (int32_t(slots->free_.size()) == slots->total_) {
        delete slots;
        world.spriteSlots = nullptr;
    }
}

SpriteSlots::~SpriteSlots() {
    if (mesh_) mesh_->display().dropDriverMesh(mesh_.get());
}

gxMesh* SpriteSlots::write(gxDisplay& display, int32_t slot, const DriverVertex (&quad)[4], bool turned) {
    if (!mesh_) {
        mesh_ = display.makeDriverMesh(4 * total_, 2 * total_);
        if (!mesh_) return nullptr;
        std::vector<uint16_t> indices(size_t(total_) * 6);
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = kFacing[i % 6];
        mesh_->writeTriangles(0, indices.data(), 2 * total_);
        turned_.assign(size_t(total_), 0);
    }
    // turned_ is reset along with a new mesh, so every slot starts out facing.
    if (turned_[size_t(slot)] != uint8_t(turned)) {
        mesh_->writeTriangles(2 * slot, turned ? kTurned : kFacing, 2);
        turned_[size_t(slot)] = uint8_t(turned);
    }
    mesh_->stageVertices(4 * slot, quad, 4);
    return mesh_.get();
}

}  // namespace tarsk
