// The collision sweep of one moving object: an ellipsoid swept from its previous world
// position to its current one against the objects its type's rules name, stopping or
// sliding at up to ten contacts; both parties record each contact.
#pragma once

namespace tarsk {

class ObjectEntity;
class CollisionTable;

// Destinations are tested at their previous world transforms; object ends at the
// resolved position (or back at its previous one when the motion cannot be resolved).
void sweepObject(ObjectEntity& object, const CollisionTable& table);

}  // namespace tarsk
