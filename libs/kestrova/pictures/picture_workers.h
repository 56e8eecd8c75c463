// The decoding and conversion threads, one per control bank, until DibToTex_End ends it.
#pragma once

#include <cstdint>
#include <functional>

namespace kestrova {

// Starts `work` on its own thread for the control bank; the worker's handle (never 0), or
// 0 when the bank already has a worker.
int32_t startPictureWorker(int32_t control, std::function<void()> work, std::function<void()> afterEnd = {});
// Waits for the control bank's worker, runs its `afterEnd` and forgets it; false when the
// bank has none.
bool endPictureWorker(int32_t control);

}  // namespace kestrova
