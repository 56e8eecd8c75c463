// Keeping the GL driver's freed memory mapped.
#pragma once

namespace tarsk {

// The software rasteriser allocates the memory of each flush (a state record of about
// 36 KB per texture change) in 64 KB blocks and frees them after the flush; with the heap's
// default trimming they come back as fresh pages, about nine page faults per texture change.
// Keeps up to 64 MB of freed heap mapped, and serves allocations below 32 MB from the heap
// (where the adaptive threshold, which any setting turns off, would end up).
void keepDriverHeapMapped();

}  // namespace tarsk
