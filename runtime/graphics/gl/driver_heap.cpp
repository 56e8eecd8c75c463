/*
 * Sets glibc malloc's mmap threshold to 32 MiB and trim threshold to 64 MiB.
 */
#include "runtime/graphics/gl/driver_heap.h"

#include <malloc.h>

namespace tarsk {

void keepDriverHeapMapped() {
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace tarsk
