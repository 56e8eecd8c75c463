/*
 * Keeps each brush's appearance values in a pooled, reference-counted BrushRep that many Brush
 * values can share. Every setter first calls mutableRep, which gives the brush its own copy while
 * the representation is shared, and then marks the cached render state stale. renderState rebuilds
 * that cache on demand, and compareBrushes compares two caches byte by byte. combine builds a new
 * brush from a surface brush and an entity brush. Storage comes from a process-wide pool that
 * reuses freed representations and never hands memory back.
 */
#include "runtime/engine3d/mesh/brush.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/engine3d/texture/texture.h"
#include "runtime/graphics/canvas/canvas_flags.h"
#include "runtime/graphics/canvas/gx_canvas.h"

namespace tarsk {

// texture holds a reference that ~BrushRep releases. canvas is the frame canvas chosen in
// setTexture and is never retained or released here.
struct BrushSlot {
    TextureRep* texture = nullptr;  // a reference of the brush's own
    gxCanvas* canvas = nullptr;
};

// references counts the Brush values pointing here, and the last release recycles the object.
// derivedValid says whether derived matches the fields above it; slot fields of derived are
// refreshed separately on every renderState call.
struct BrushRep {
    int32_t references = 1;
    int32_t blend = kBlendDefault;
    int32_t slotCount = 0;
    bool derivedValid = false;
    float red = 1, green = 1, blue = 1;
    float shininess = 0;
    float alpha = 1;
    int32_t fx = 0;
    BrushSlot slots[kBrushSlots];
    BrushRenderState derived;

    BrushRep() = default;
    // references and derivedValid keep their defaults (1 and false), so the copy starts unshared
    // and rebuilds its own render state. Each texture is retained because the destructor of each
    // copy releases its own slots.
    BrushRep(const BrushRep& other)
        : blend(other.blend),
          slotCount(other.slotCount),
          red(other.red),
          green(other.green),
          blue(other.blue),
          shininess(other.shininess),
          alpha(other.alpha),
          fx(other.fx) {
        for (int32_t i = 0; i < kBrushSlots; ++i) {
            slots[i] = other.slots[i];
            if (slots[i].texture) slots[i].texture->retain();
        }
    }
    BrushRep& operator=(const BrushRep&) = delete;
    ~BrushRep() {
        for (BrushSlot& slot : slots)
            if (slot.texture) slot.texture->release();
    }
};

namespace {

// Representations come in blocks of 64 and go back to a free list.
class BrushPool {
public:
    template <class... Args>
    BrushRep* make(Args&&... args) {
        // An empty free list adds a block of 64 slots before the pop, so make only fails if that
        // allocation fails.
        if (free_.empty()) grow();
        void* place = free_.back();
        free_.pop_back();
        ++live_;
        return new (place) BrushRep(std::forward<Args>(args)...);
    }
    // Runs the destructor, which releases the slot textures, and returns the storage to the free
    // list. blocks_ only ever grows.
    void recycle(BrushRep* rep) {
        rep->~BrushRep();
        free_.push_back(rep);
        --live_;
    }
    std::size_t live() const { return live_; }

private:
    static constexpr std::size_t kBlock = 64;
    struct Storage {
        alignas(BrushRep) unsigned char bytes[sizeof(BrushRep)];
    };
    void grow() {
        blocks_.push_back(std::make_unique<Storage[]>(kBlock));
        Storage* block = blocks_.back().get();
        // Pushing in reverse leaves block[0] on top, so blocks are handed out in address order.
        for (std::size_t i = kBlock; i-- > 0;) free_.push_back(block[i].bytes);
    }
    std::vector<std::unique_ptr<Storage[]>> blocks_;
    std::vector<void*> free_;
    std::size_t live_ = 0;
};

// Never destroyed: brushes of entities may outlive every other static at exit.
BrushPool& pool() {
    static BrushPool& instance = *new BrushPool;
    return instance;
}

void release(BrushRep* rep) {
    // Null is ignored, and only the last reference recycles.
    if (rep && --rep->references == 0) pool().recycle(rep);
}

bool slotHasAlpha(const BrushSlot& slot) { return slot.texture && slot.texture->hasAlpha(); }

// An explicit Multiply or Add is returned as set. Default becomes Alpha only for a single texture
// with alpha. Alpha becomes Alpha if any texture has alpha. Otherwise, forced fx or alpha below 1
// decide; for example, blend Alpha with opaque textures, fx 0 and alpha 1 gives Default.
int32_t deriveEffectiveBlend(const BrushRep& rep) {
    switch (rep.blend) {
    case kBlendDefault:
        if (rep.slotCount == 1 && slotHasAlpha(rep.slots[0])) return kBlendAlpha;
        break;
    case kBlendAlpha:
        for (int32_t i = 0; i < rep.slotCount; ++i)
            if (slotHasAlpha(rep.slots[i])) return kBlendAlpha;
        break;
    default:
        return rep.blend;
    }
    return (rep.fx & kFxForceAlpha) || rep.alpha < 1 ? kBlendAlpha : kBlendDefault;
}

// Reads frame 0 of the slot-0 texture, not the frame canvas that the slot chose.
bool firstFrameMasked(const BrushSlot& slot) {
    if (!slot.texture) return false;
    gxCanvas* first = slot.texture->frame(0);
    return first && (first->flags() & CV_MASKED);
}

}  // namespace

Brush::Brush() : rep_(pool().make()) {}

Brush::Brush(const Brush& other) : rep_(other.rep_) { ++rep_->references; }

// Shares like a copy and leaves other valid, holding the same representation.
Brush::Brush(Brush&& other) noexcept : rep_(other.rep_) { ++rep_->references; }

Brush& Brush::operator=(const Brush& other) {
    // Incrementing before the release keeps self-assignment from recycling the shared
    // representation.
    ++other.rep_->references;
    release(rep_);
    rep_ = other.rep_;
    return *this;
}

Brush& Brush::operator=(Brush&& other) noexcept { return *this = static_cast<const Brush&>(other); }

Brush::~Brush() { release(rep_); }

// The copy starts with one reference. The old count was above 1, so the decrement never reaches
// zero and never recycles here.
BrushRep& Brush::mutableRep() {
    if (rep_->references > 1) {
        BrushRep* copy = pool().make(*rep_);
        --rep_->references;
        rep_ = copy;
    }
    return *rep_;
}

float Brush::red() const { return rep_->red; }
float Brush::green() const { return rep_->green; }
float Brush::blue() const { return rep_->blue; }
float Brush::alpha() const { return rep_->alpha; }
float Brush::shininess() const { return rep_->shininess; }
int32_t Brush::blend() const { return rep_->blend; }
int32_t Brush::fx() const { return rep_->fx; }
int32_t Brush::slotCount() const { return rep_->slotCount; }
TextureRep* Brush::texture(int32_t index) const { return rep_->slots[index].texture; }
gxCanvas* Brush::frameCanvas(int32_t index) const { return rep_->slots[index].canvas; }

void Brush::setColor(float red, float green, float blue) {
    BrushRep& rep = mutableRep();
    rep.red = red, rep.green = green, rep.blue = blue;
    rep.derivedValid = false;
}

void Brush::setAlpha(float alpha) {
    BrushRep& rep = mutableRep();
    // Alpha feeds the derived state only through the alpha < 1 test in deriveEffectiveBlend, so
    // 0.5 to 0.3 keeps the cache and 1 to 0.5 drops it.
    if ((rep.alpha >= 1) != (alpha >= 1)) rep.derivedValid = false;
    rep.alpha = alpha;
    // The render state carries alpha itself, so it follows every change.
    rep.derived.alpha = alpha;
}

void Brush::setShininess(float shininess) {
    BrushRep& rep = mutableRep();
    rep.shininess = shininess;
    rep.derivedValid = false;
}

void Brush::setBlend(int32_t blend) {
    BrushRep& rep = mutableRep();
    rep.blend = blend;
    rep.derivedValid = false;
}

void Brush::setFX(int32_t fx) {
    BrushRep& rep = mutableRep();
    rep.fx = fx;
    rep.derivedValid = false;
}

void Brush::setTexture(int32_t index, TextureRep* texture, int32_t frame) {
    BrushRep& rep = mutableRep();
    BrushSlot& slot = rep.slots[index];
    // Retaining before releasing keeps the texture alive when a slot is set to the texture it
    // already holds.
    if (texture) texture->retain();
    if (slot.texture) slot.texture->release();
    slot.texture = texture;
    slot.canvas = texture ? texture->frame(frame) : nullptr;
    // slotCount becomes the highest filled slot + 1. With slots 0 and 3 set it is 4, and after
    // emptying slot 3 it is 1.
    rep.slotCount = 0;
    for (int32_t i = 0; i < kBrushSlots; ++i)
        if (rep.slots[i].texture) rep.slotCount = i + 1;
    rep.derivedValid = false;
}

// The method is const but writes the cache inside the representation. All brushes sharing the
// representation hold the same values, so they can share the cache.
const BrushRenderState& Brush::renderState() const {
    BrushRep& rep = *rep_;
    BrushRenderState& state = rep.derived;
    if (!rep.derivedValid) {
        state.red = rep.red, state.green = rep.green, state.blue = rep.blue;
        state.shininess = rep.shininess;
        state.alpha = rep.alpha;
        // A caller's kFxMaskedTexture bit is discarded and replaced by what slot 0's first frame
        // says.
        state.fx = (rep.fx & ~kFxMaskedTexture) | (firstFrameMasked(rep.slots[0]) ? kFxMaskedTexture : 0);
        state.effectiveBlend = deriveEffectiveBlend(rep);
        // Slots past slotCount are only cleared here and never refreshed below. Left stale, they
        // would break the byte comparison in compareBrushes.
        for (int32_t i = rep.slotCount; i < kBrushSlots; ++i) state.slots[i] = BrushSlotState{};
        rep.derivedValid = true;
    }
    // Texture blend and coordinate set may change on the texture at any time (the slots
    // past the last texture stay empty).
    for (int32_t i = 0; i < rep.slotCount; ++i) {
        BrushSlotState& slot = state.slots[i];
        const BrushSlot& source = rep.slots[i];
        slot.canvas = source.canvas;
        slot.flags = source.texture ? source.texture->flags() : 0;
        slot.blend = source.texture ? source.texture->blend() : 0;
        slot.coordinateSet = source.texture ? source.texture->coordinateSet() : 0;
    }
    return state;
}

// Colours and alpha multiply, shininess adds, the entity's non-zero blend wins, and fx bits are
// ORed. For example, alpha 0.5 and 0.5 gives 0.25, and blend 0 and 2 gives 2.
Brush Brush::combine(const Brush& surface, const Brush& entity) {
    const BrushRep& s = *surface.rep_;
    const BrushRep& e = *entity.rep_;
    Brush result;
    BrushRep& r = *result.rep_;
    r.red = s.red * e.red;
    r.green = s.green * e.green;
    r.blue = s.blue * e.blue;
    r.alpha = s.alpha * e.alpha;
    r.shininess = s.shininess + e.shininess;
    r.blend = e.blend ? e.blend : s.blend;
    r.fx = s.fx | e.fx;
    r.slotCount = std::max(s.slotCount, e.slotCount);
    for (int32_t i = 0; i < kBrushSlots; ++i) {
        // Each slot takes the entity's texture where it has one, else the surface's. The retain
        // balances the release in the result's destructor.
        r.slots[i] = e.slots[i].texture ? e.slots[i] : s.slots[i];
        if (r.slots[i].texture) r.slots[i].texture->retain();
    }
    return result;
}

int compareBrushes(const Brush& a, const Brush& b) {
    // Identical representations compare equal without building render states. Otherwise memcmp
    // gives equality and a consistent, though arbitrary, order.
    if (a.sharesRepresentation(b)) return 0;
    return std::memcmp(&a.renderState(), &b.renderState(), sizeof(BrushRenderState));
}

std::size_t liveBrushRepresentations() { return pool().live(); }

}  // namespace tarsk
