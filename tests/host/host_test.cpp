// The frame around a program and the host, run in this process with C++ entries.
#include <gtest/gtest.h>
#include <SDL2/SDL.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "runtime/host/debug_monitor.h"
#include "runtime/host/gx_host.h"
#include "runtime/host/message_box.h"
#include "runtime/host/runtime_interface.h"
#include "tarsk_commands.h"
#include "tests/support/waiting.h"

using namespace tarsk;
using Clock = std::chrono::steady_clock;

namespace {

// Shared by the monitor, the module hooks and the program entries. Tests compare it whole, so the
// order of entries is checked too, and it must be cleared before each program run.
std::vector<std::string> events;

// Records pauses, resumes, logs and messages; per-statement and frame calls are dropped so the log
// holds only what the tests compare.
struct RecordingMonitor final : DebugMonitor {
    void resumed() override { events.push_back("resumed"); }
    void paused() override { events.push_back("paused"); }
    void statement(int32_t, int32_t) override {}
    void enterFrame(int32_t, int32_t, int32_t) override {}
    void leaveFrame() override {}
    void log(const char* text) override { events.push_back(std::string("log ") + text); }
    void message(const char* text, bool error) override {
        // The prefix tells errors from notices, so an empty error message still leaves the entry
        // "error " with its trailing space.
        events.push_back(std::string(error ? "error " : "notice ") + text);
    }
    void reserved(int32_t) override {}
};

// Defines three hooks for a module. The link hook registers nothing, the create hook records
// itself and returns `succeeds`, and the destroy hook records itself; #name turns the name into
// the recorded text.
#define RECORDING_MODULE(name, succeeds)                                  \
    void name##Link(Registrar) {}                                         \
    bool name##Create() {                                                 \
        events.push_back("create " #name);                                \
        return succeeds;                                                  \
    }                                                                     \
    void name##Destroy() { events.push_back("destroy " #name); }
RECORDING_MODULE(basic, true)
RECORDING_MODULE(math, true)
RECORDING_MODULE(broken, false)
RECORDING_MODULE(later, true)
#undef RECORDING_MODULE

const std::vector<CommandModule> kGoodModules = {{"basic", basicLink, basicCreate, basicDestroy},
                                                 {"math", mathLink, mathCreate, mathDestroy}};

// Runs the entry with the real basic module, recording the monitor's calls.
const char* run(void (*entry)(), const std::vector<CommandModule>& modules = {commandModules()[0]}) {
    events.clear();
    // Static so the pointer handed to runProgramWith stays valid on every run.
    static RecordingMonitor monitor;
    // The argument string has two leading spaces and one trailing space; the command-line test
    // expects them trimmed.
    return runProgramWith(entry, "  the arguments ", &monitor, nullptr, modules);
}

// Wraps a C string as a runtime string constant for the commands that take strings.
tbString* S(const char* text) { return __tbStrConst(text); }

void afterMillis(int ms, void (*action)()) {
    // Detached, so the action runs while the program is inside a blocking call and nothing waits
    // for the thread.
    std::thread([ms, action] {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        action();
    }).detach();
}

// Calls _fend 100 frames down. Adding 1 after each call keeps the recursion from being a tail
// call, so the end has real frames to leave.
int __attribute__((noinline)) endDeep(int depth) {
    if (depth == 0) {
        _fend();
        return 0;
    }
    return endDeep(depth - 1) + 1;
}

}  // namespace

TEST(Program, ModulesAreCreatedInOrderAndDestroyedInReverseAfterEnd) {
    // Cleared here because this test calls runProgramWith itself rather than through run.
    events.clear();
    RecordingMonitor monitor;
    const char* result = runProgramWith(
        [] {
            events.push_back("entry");
            // Nothing after _fend runs, so "not reached" never appears, yet both destroy hooks
            // still run, math before basic.
            endDeep(100);
            events.push_back("not reached");
        },
        "", &monitor, nullptr, kGoodModules);
    // Ending through _fend counts as no error, and unlike a return it logs no pause or end notice.
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(events, (std::vector<std::string>{"create basic", "create math", "entry", "destroy math",
                                                "destroy basic"}));
}

TEST(Program, FailedModuleCreationStopsTheStart) {
    events.clear();
    RecordingMonitor monitor;
    std::vector<CommandModule> modules = kGoodModules;
    modules.push_back({"broken", brokenLink, brokenCreate, brokenDestroy});
    modules.push_back({"later", laterLink, laterCreate, laterDestroy});
    const char* result = runProgramWith([] { events.push_back("entry"); }, "", &monitor, nullptr, modules);
    // The caller gets this fixed text while the monitor gets the failing module's own message.
    EXPECT_STREQ(result, "Unable to start program");
    // Creation stops at the failing module: later is never created and broken is not destroyed.
    // The modules already made are destroyed in reverse after the notice.
    EXPECT_EQ(events, (std::vector<std::string>{"create basic", "create math", "create broken", "paused",
                                                "notice Startup Error: broken_create failed", "destroy math",
                                                "destroy basic"}));
}

TEST(Program, ReturnReportsTheEndAndArgumentsAreTrimmed) {
    // Brackets around the command line would show any untrimmed space inside them.
    const char* result = run([] { _fdebuglog(__tbStrConcat(S("["), __tbStrConcat(_fcommandline(), S("]")))); });
    EXPECT_EQ(result, nullptr);
    // A normal return pauses the monitor and then tells it the program has ended.
    EXPECT_EQ(events, (std::vector<std::string>{"log [the arguments]", "paused", "notice Program has ended"}));
}

TEST(Program, RuntimeErrorWithEmptyMessageStillShowsAnError) {
    const char* result = run([] { _fruntimeerror(S("")); });
    // An error with an empty message comes back as an empty string, not null; null means the
    // program ended without an error.
    ASSERT_NE(result, nullptr);
    EXPECT_STREQ(result, "");
    EXPECT_EQ(events, (std::vector<std::string>{"paused", "error "}));
}

TEST(Program, TimerArgumentsAreChecked) {
    // A frequency of zero is reported as a division by zero and a negative one as an illegal
    // frequency. Waiting on an unknown handle is an error, while freeing one is not.
    const std::pair<void (*)(), const char*> cases[] = {
        {[] { _fcreatetimer(0); }, "Integer divide by zero"},
        {[] { _fcreatetimer(-5); }, "Illegal timer frequency"},
        {[] { _fwaittimer(12345); }, "Timer does not exist"},
        {[] { _ffreetimer(12345); }, nullptr},
    };
    for (auto [entry, message] : cases) {
        const char* result = run(entry);
        if (message)
            EXPECT_STREQ(result, message);
        else
            EXPECT_EQ(result, nullptr);
    }
}

size_t threadCount() {
    // Each thread of this process has one entry under /proc/self/task.
    return size_t(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

// Any number of timers share one ticking thread, and a program that leaves them running ends.
TEST(Program, ManyFastTimersShareOneThread) {
    // Static because the entry is a lambda without captures, passed as a plain function pointer.
    static size_t before, during;
    static int32_t ticks;
    auto start = Clock::now();
    const char* result = run([] {
        before = threadCount();
        std::vector<int32_t> timers;
        // Five hundred timers at 1000 ticks a second, none of them freed before the program
        // returns.
        for (int i = 0; i < 500; ++i) timers.push_back(_fcreatetimer(1000));
        during = threadCount();
        ticks = _fwaittimer(timers.front()) + _fwaittimer(timers.back());
    });
    EXPECT_EQ(result, nullptr);
    // At most one thread is added for all 500 timers.
    EXPECT_LE(during, before + 1);
    EXPECT_GE(ticks, 2);
    // The program still ends promptly although its timers were left running.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
}

TEST(Host, EndRequestFromAnotherThreadEndsADelay) {
    auto start = Clock::now();
    const char* result = run([] {
        // Asked from another thread 50 ms in, the end must cut short a delay of a minute.
        afterMillis(50, [] { runtimeGetRuntime()->requestEnd(); });
        _fdelay(60000);
        events.push_back("delay returned");
    });
    EXPECT_EQ(result, nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    // The entry never continues past the delay once the end is requested.
    EXPECT_TRUE(std::find(events.begin(), events.end(), "delay returned") == events.end());
}

TEST(Host, PausedTimeCountsTowardsADelay) {
    static Clock::time_point delayEnd;
    auto start = Clock::now();
    run([] {
        // The suspension is queued before the delay starts, so the delay pauses at once
        // however late the timer threads run on a busy machine.
        runtimeGetRuntime()->requestSuspend();
        afterMillis(300, [] { runtimeGetRuntime()->requestResume(); });
        _fdelay(100);  // its deadline passes while paused: it returns right after the resume
        delayEnd = Clock::now();
    });
    auto elapsed = delayEnd - start;
    // The delay returns only after the 300 ms pause, so its 100 ms deadline does not end it early;
    // 295 leaves a 5 ms margin below the resume.
    EXPECT_GE(elapsed, std::chrono::milliseconds(295));
    EXPECT_LT(elapsed, std::chrono::milliseconds(tarsk::test::scaledMillis(600)));
    // The suspension reaches the monitor before the resume, with nothing logged ahead of it.
    EXPECT_EQ(events[0], "paused");
    EXPECT_EQ(events[1], "resumed");
}

TEST(Host, StopPausesUntilResumed) {
    run([] {
        afterMillis(50, [] { runtimeGetRuntime()->requestResume(); });
        // _fstop pauses the program until the resume arrives from the helper thread, and then the
        // entry carries on.
        _fstop();
        _fdebuglog(S("continued"));
    });
    EXPECT_EQ(events[0], "paused");
    EXPECT_EQ(events[1], "resumed");
    EXPECT_EQ(events[2], "log continued");
}

TEST(Host, IdlePumpKeepsRunning) {
    run([] {
        // Each of 100000 idle pumps must report that the program may go on. Seeing "pumped" first
        // in the log shows no pump failed and nothing paused.
        for (int i = 0; i < 100000; ++i)
            if (!currentHost()->pumpEvents()) _fdebuglog(S("pump failed"));
        _fdebuglog(S("pumped"));
    });
    EXPECT_EQ(events[0], "log pumped");
}

namespace {

// Globals because the message-box handler and the program entry are captureless lambdas.
int boxesShown = 0;
bool boxAnswer = false;

void pushClose() {
    // A window-close event for the host's window, queued as if the user had closed it.
    SDL_Event event{};
    event.type = SDL_WINDOWEVENT;
    event.window.event = SDL_WINDOWEVENT_CLOSE;
    event.window.windowID = SDL_GetWindowID(currentHost()->window());
    SDL_PushEvent(&event);
}

// Pumps until the close event has been handled; false when the program must end.
bool pumpAfterClose() {
    pushClose();
    gxHost* host = currentHost();
    // About 100 ms of pumping with 2 ms pauses gives the queued close time to be handled; a pump
    // that reports the end stops the loop.
    for (int i = 0; i < 50; ++i) {
        if (!host->pumpEvents()) return false;
        SDL_Delay(2);
    }
    return true;
}

}  // namespace

TEST(Host, ClosingTheWindowAsksWhenThereIsAClosePrompt) {
    // The dummy driver gives a window without a real display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // Replaces the real box: it counts each prompt, checks its text, title and OK/Cancel buttons,
    // and answers with boxAnswer.
    setMessageBoxHandler([](const MessageBoxRequest& box) {
        ++boxesShown;
        EXPECT_EQ(box.text, "Really quit?");
        EXPECT_EQ(box.title, "Player");
        EXPECT_TRUE(box.okCancel);
        return boxAnswer;
    });
    run([] {
        ASSERT_NE(currentHost()->window(), nullptr);
        _fapptitle(S("Player"), S("Really quit?"));
        boxAnswer = false;
        // With a prompt set, a cancelled close keeps the program running.
        events.push_back(pumpAfterClose() ? "cancel keeps running" : "cancel ended");
        _fapptitle(S("Player"), S(""));
        // With an empty prompt the close ends the program without a box, so only one box is shown
        // in all.
        events.push_back(pumpAfterClose() ? "no prompt kept running" : "no prompt ends");
    });
    // Restored after the run so later tests get the default handler and video driver.
    setMessageBoxHandler(nullptr);
    unsetenv("SDL_VIDEODRIVER");
    EXPECT_EQ(boxesShown, 1);
    // The end request clears the monitor: nothing more is logged.
    EXPECT_EQ(events, (std::vector<std::string>{"cancel keeps running", "no prompt ends"}));
}

// C entries for a program that handles the window's close itself.
extern "C" void tarsk_close_by_program();
extern "C" int32_t tarsk_take_close_request();

TEST(Host, AProgramThatAnswersClosesItselfKeepsRunningAndTakesEachCloseOnce) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    run([] {
        ASSERT_NE(currentHost()->window(), nullptr);
        events.push_back("before " + std::to_string(tarsk_take_close_request()));
        // After this call a close no longer ends the program; it is kept as one pending request.
        tarsk_close_by_program();
        events.push_back(pumpAfterClose() ? "close kept running" : "close ended");
        // The pending close is taken once, giving 1 here and 0 on the next take.
        events.push_back("taken " + std::to_string(tarsk_take_close_request()));
        events.push_back("again " + std::to_string(tarsk_take_close_request()));
    });
    unsetenv("SDL_VIDEODRIVER");
    // The program goes on to its own end.
    EXPECT_EQ(events, (std::vector<std::string>{"before 0", "close kept running", "taken 1", "again 0", "paused",
                                                "notice Program has ended"}));
}

TEST(Host, SystemPropertiesAndLibraryCalls) {
    run([] {
        gxHost* host = currentHost();
        // Some properties get fixed answers, while others come from the system: AppDir ends in a
        // slash and os starts with Linux.
        EXPECT_EQ(host->systemProperty("CPU"), "Intel");
        EXPECT_EQ(host->systemProperty("windowsdir"), "/usr/share/");
        EXPECT_EQ(host->systemProperty("systemdir"), "/usr/lib/");
        EXPECT_EQ(host->systemProperty("direct3d7"), "");
        EXPECT_EQ(host->systemProperty("AppDir").back(), '/');
        EXPECT_EQ(host->systemProperty("os").rfind("Linux", 0), 0u);
        char in[4] = {1, 2, 3, 4}, out[4] = {};
        // callLibraryFunction returns 0 for a missing library or function. ReverseBytes fills out
        // with the four input bytes in reverse and returns 4.
        EXPECT_EQ(host->callLibraryFunction("no_such_library.dll", "f", in, 4, out, 4), 0);
        EXPECT_EQ(host->callLibraryFunction("calldll_fixture.dll", "no_such_function", in, 4, out, 4), 0);
        EXPECT_EQ(host->callLibraryFunction("calldll_fixture.dll", "ReverseBytes", in, 4, out, 4), 4);
        EXPECT_EQ(out[0], 4);
        EXPECT_EQ(out[3], 1);
    });
}

TEST(Host, ExecFileStartsProgramsWithParameters) {
    // The process id keeps markers of separate runs apart, and removing the marker first keeps a
    // stale one from passing.
    std::string marker = "/tmp/tarsk-execfile-" + std::to_string(getpid());
    std::remove(marker.c_str());
    static std::string command;
    // A quoted program path followed by spaced-out parameters, which execFile must split.
    command = "\"/usr/bin/touch\"  " + marker + "  ";
    run([] {
        EXPECT_TRUE(currentHost()->execFile(command));
        // An empty command and a missing program both fail.
        EXPECT_FALSE(currentHost()->execFile(""));
        EXPECT_FALSE(currentHost()->execFile("/no/such/program and parameters"));
    });
    // The started program runs on its own, so the marker is polled for up to 200 × 10 ms = 2 s.
    for (int i = 0; i < 200 && access(marker.c_str(), F_OK) != 0; ++i) SDL_Delay(10);
    EXPECT_EQ(access(marker.c_str(), F_OK), 0);
    std::remove(marker.c_str());
}

TEST(Host, LosingTheFocusPausesWhenSuspendWhileInactiveIsSet) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    run([] {
        gxHost* host = currentHost();
        ASSERT_NE(host->window(), nullptr);
        auto push = [host](Uint8 change) {
            SDL_Event event{};
            event.type = SDL_WINDOWEVENT;
            event.window.event = change;
            event.window.windowID = SDL_GetWindowID(host->window());
            SDL_PushEvent(&event);
            SDL_Delay(2);  // an idle pump looks at the system's queue once a millisecond
        };
        push(SDL_WINDOWEVENT_FOCUS_LOST);  // ignored without suspend-while-inactive
        host->pumpEvents();
        events.push_back(host->suspended() ? "paused without the flag" : "running");
        // With the flag set, losing focus pauses the program, and the monitor logs paused and then
        // resumed when focus returns.
        host->suspendWhileInactive = true;
        push(SDL_WINDOWEVENT_FOCUS_LOST);
        push(SDL_WINDOWEVENT_FOCUS_GAINED);  // the paused pump blocks until this one
        host->pumpEvents();
        events.push_back(host->suspended() ? "still suspended" : "resumed by focus");
    });
    unsetenv("SDL_VIDEODRIVER");
    // The "paused" and "resumed" entries come from the monitor, between the entry's two logs.
    EXPECT_EQ(events, (std::vector<std::string>{"running", "paused", "resumed", "resumed by focus", "paused",
                                                "notice Program has ended"}));
}
