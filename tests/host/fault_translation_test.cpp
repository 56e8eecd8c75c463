// Faults the runtime cannot turn into runtime errors end the process with a message.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>

#include "runtime/host/runtime_interface.h"

extern "C" void __register_frame(void* begin);

namespace {

// Unwind tables whose only entry names a CIE far outside memory: the unwinder faults
// reading them, holding its lock.
alignas(8) uint32_t brokenTables[] = {12, 0x7ffffff0u, 0, 0, 0};

// Not null, so that the sanitizers leave the store to the processor.
volatile uintptr_t nowhere = 8;

void faultWithBrokenUnwindTables() {
    alarm(30);  // a hang fails the test instead of stalling the run
    __register_frame(brokenTables);
    tarsk::runProgramWith([] { *reinterpret_cast<int*>(nowhere) = 1; }, "", nullptr, nullptr, {});
    std::_Exit(0);
}

}  // namespace

TEST(FaultTranslation, FaultInsideTheUnwinderEndsTheProgram) {
    EXPECT_EXIT(faultWithBrokenUnwindTables(), testing::ExitedWithCode(1), "^Fatal error: Memory access violation\n$");
}
