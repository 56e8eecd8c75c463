#include "runtime/host/fault_translation.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>
#include <ucontext.h>
#include <unwind.h>
#include <xmmintrin.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>
#include <utility>

#include "runtime/host/runtime_error.h"
#include "runtime/host/image/source_lines.h"

namespace tarsk {
namespace {

constexpr int kSignals[4] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
// The handler runs here, so that a stack overflow can still be reported.
constexpr size_t kAltStackSize = 256 * 1024;
// A fault this close to the stack pointer is taken as a stack overflow.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
constexpr const char* kStackOverflow = "Stack overflow!";

// Stack left below a frame that a stack overflow throws from.
constexpr uintptr_t kThrowRoom = 64 * 1024;

pthread_t programThread;
bool translating = false;
// Set while the handler walks the stack: a fault then is one in the unwinder itself.
volatile sig_atomic_t walking = 0;
// The message of the fault last thrown, for an unwinder that gives up on it.
const char* volatile faultInFlight = nullptr;
std::terminate_handler previousTerminate = nullptr;

void writeError(const char* text) {
    for (size_t left = std::strlen(text); left > 0;) {
        ssize_t written = write(STDERR_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= size_t(written);
    }
}

// A fault or error that cannot reach the program's frame (it arose in the unwinder, or
// the stack has code without unwind tables) ends the process here, without the locks
// the unwinder or the allocator may hold.
[[noreturn]] void endUntranslatable(const char* message) {
    if (!errorShown) {
        writeError("Fatal error: ");
        writeError(message);
        writeError("\n");
    }
    _exit(1);
}

// Reached when a ProcessorFault or tbEx found no way back to the program's frame.
[[noreturn]] void onTerminate() {
    if (std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const ProcessorFault& fault) {
            endUntranslatable(fault.message);
        } catch (const tbEx& error) {
            endUntranslatable(error.message ? error.message : "End could not unwind the program");
        } catch (...) {
        }
    }
    previousTerminate();
    std::abort();
}

[[noreturn]] __attribute__((noinline)) void throwStackOverflow() { throw ProcessorFault{kStackOverflow}; }

// The callee-saved registers: DWARF numbers and their places in the machine context.
constexpr std::pair<int, int> kCalleeSaved[] = {{3, REG_RBX}, {6, REG_RBP}, {12, REG_R12}, {13, REG_R13}, {14, REG_R14}, {15, REG_R15}};

// A call into runtime code from a program frame, far enough above the fault to throw from.
struct ResumePoint {
    uintptr_t above;     // the lowest acceptable address of the return address
    uintptr_t calleeCfa = 0;
    uintptr_t slot = 0;  // where the call's return address into program code lies
    uintptr_t saved[std::size(kCalleeSaved)] = {};  // the program frame's callee-saved registers
};

_Unwind_Reason_Code findResumePoint(_Unwind_Context* context, void* argument) {
    auto* point = static_cast<ResumePoint*>(argument);
    int beforeInstruction = 0;
    uintptr_t ip = _Unwind_GetIPInfo(context, &beforeInstruction);
    uintptr_t calleeCfa = point->calleeCfa;
    point->calleeCfa = _Unwind_GetCFA(context);
    if (beforeInstruction || !calleeCfa || !inProgramCode(ip) || calleeCfa - 8 < point->above) return _URC_NO_REASON;
    point->slot = calleeCfa - 8;
    for (size_t i = 0; i < std::size(kCalleeSaved); ++i) point->saved[i] = _Unwind_GetGR(context, kCalleeSaved[i].first);
    return _URC_END_OF_STACK;
}

// A stack overflow in runtime code (a command, the event pump under the debug hook) is
// thrown from a program frame instead, as if that frame had called the thrower: runtime
// code need not unwind from any instruction, and the throw has stack to run on.
bool resumeInProgram(ucontext_t* context) {
    if (inProgramCode(uintptr_t(context->uc_mcontext.gregs[REG_RIP]))) return false;
    ResumePoint point{uintptr_t(context->uc_mcontext.gregs[REG_RSP]) + kThrowRoom};
    _Unwind_Backtrace(findResumePoint, &point);
    if (!point.slot) return false;
    // The frames skipped may have changed registers that the program frame's callers keep.
    for (size_t i = 0; i < std::size(kCalleeSaved); ++i) context->uc_mcontext.gregs[kCalleeSaved[i].second] = greg_t(point.saved[i]);
    context->uc_mcontext.gregs[REG_RSP] = greg_t(point.slot);
    context->uc_mcontext.gregs[REG_RIP] = greg_t(reinterpret_cast<uintptr_t>(throwStackOverflow));
    return true;
}

const char* messageFor(int signal, const siginfo_t* info, const ucontext_t* context) {
    switch (signal) {
        case SIGSEGV: {
            auto address = reinterpret_cast<uintptr_t>(info->si_addr);
            auto stack = uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
            if (address + kStackOverflowReach >= stack && address <= stack + kStackOverflowReach)
                return kStackOverflow;
            return "Memory access violation";
        }
        case SIGBUS: return "Memory access violation";
        case SIGFPE:
            return info->si_code == FPE_INTDIV || info->si_code == FPE_INTOVF ? "Integer divide by zero"
                                                                              : "Unknown runtime exception";
        case SIGILL: return "Illegal instruction";
        default: return "Unknown runtime exception";
    }
}

void onFault(int signal, siginfo_t* info, void* context) {
    if (!translating || !pthread_equal(pthread_self(), programThread)) {
        // Not ours to translate: let the fault take its default course.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigaction(signal, &action, nullptr);
        return;
    }
    auto* machine = static_cast<ucontext_t*>(context);
    const char* message = messageFor(signal, info, machine);
    // The unwinder faulted (walking here, or raising an error): it may hold its lock.
    if (walking || std::uncaught_exceptions() > 0) endUntranslatable(message);
    walking = 1;
    rememberErrorPlace(currentPlace(uintptr_t(machine->uc_mcontext.gregs[REG_RIP])));
    bool resumed = message == kStackOverflow && resumeInProgram(machine);
    walking = 0;
    if (resumed) return;
    faultInFlight = message;
    throw ProcessorFault{message};
}

// The unwinder aborts on unwind tables it cannot read (a damaged image): while an error
// unwinds on the program thread, that ends the program as an error that cannot unwind.
void onAbort(int) {
    if (translating && pthread_equal(pthread_self(), programThread) && (walking || std::uncaught_exceptions() > 0))
        endUntranslatable(faultInFlight ? faultInFlight : "Unknown runtime exception");
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGABRT, &action, nullptr);  // the abort goes on as it would have
}

}  // namespace

volatile bool errorShown = false;

FaultTranslation::FaultTranslation() {
    programThread = pthread_self();
    translating = true;
    walking = 0;
    previousTerminate = std::set_terminate(onTerminate);
    stack_ = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    stack_t altStack{};
    altStack.ss_sp = stack_;
    altStack.ss_size = kAltStackSize;
    sigaltstack(&altStack, &previousStack_);

    struct sigaction action {};
    action.sa_sigaction = onFault;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &action, &previous_[i]);
    struct sigaction abortAction {};
    abortAction.sa_handler = onAbort;
    abortAction.sa_flags = SA_ONSTACK;
    sigemptyset(&abortAction.sa_mask);
    sigaction(SIGABRT, &abortAction, &previousAbort_);
    faultInFlight = nullptr;

    floatControl_ = _mm_getcsr();
    _mm_setcsr((floatControl_ & ~0x6000u) | 0x1F80u);  // round to nearest, all exceptions masked
}

FaultTranslation::~FaultTranslation() {
    _mm_setcsr(floatControl_);
    for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    sigaction(SIGABRT, &previousAbort_, nullptr);
    sigaltstack(&previousStack_, nullptr);
    munmap(stack_, kAltStackSize);
    std::set_terminate(previousTerminate);
    translating = false;
}

}  // namespace tarsk
