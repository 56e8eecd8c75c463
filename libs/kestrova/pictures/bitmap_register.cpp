/*
 * Keeps decoded bitmaps behind int32 handles in one map guarded by one mutex; handles count up
 * from 1, and unloading takes a bitmap out of the map before freeing it.
 */
#include "pictures/bitmap_register.h"

#include <map>
#include <mutex>

namespace kestrova {
namespace {

std::mutex guard;
std::map<int32_t, FIBITMAP*>& bitmaps() {
    static auto* held = new std::map<int32_t, FIBITMAP*>;  // outlives threads still decoding at exit
    return *held;
}
int32_t lastHandle = 0;

}  // namespace

int32_t registerBitmap(FIBITMAP* bitmap) {
    std::lock_guard lock(guard);
    bitmaps()[++lastHandle] = bitmap;
    return lastHandle;
}

FIBITMAP* registeredBitmap(int32_t handle) {
    std::lock_guard lock(guard);
    auto found = bitmaps().find(handle);
    return found == bitmaps().end() ? nullptr : found->second;
}

bool unloadBitmap(int32_t handle) {
    FIBITMAP* bitmap;
    {
        std::lock_guard lock(guard);
        auto found = bitmaps().find(handle);
        if (found == bitmaps().end()) return false;
        bitmap = found->second;
        bitmaps().erase(found);
    }
    // The bitmap is freed outside the lock, after it has left the map, so no other thread can look
    // it up while it is being unloaded.
    FreeImage_Unload(bitmap);
    return true;
}

}  // namespace kestrova
