#include "runtime/host/image/image_runner.h"

#include "runtime/host/debug_monitor.h"
#include "runtime/host/message_box.h"
#include "runtime/host/image/module_image.h"
#include "runtime/host/runtime_interface.h"
#include "runtime/host/image/source_lines.h"

extern "C" char __executable_start;  // the executable's first byte, its instance handle

namespace tarsk {

int runModuleImage(std::span<const uint8_t> image, const std::string& arguments, DebugMonitor* monitor) {
    tbRuntime* runtime = runtimeGetRuntime();
    runtime->attach(&__executable_start);
    LinkResult linked = loadModuleImage(image, runtimeSymbolTable());
    if (linked.status != LinkStatus::Linked) {
        // A debug run reports it as it reports runtime errors: on standard error, status 1.
        std::string message = linkFailureMessage(linked);
        if (monitor) monitor->message(message.c_str(), true);
        else showMessageBox({"", message, false, false, nullptr});
        return monitor ? 1 : linked.status == LinkStatus::BadImage ? -1 : 0;
    }
    setProgramLines(linked.base, linked.size, linked.lineTable);
    runtime->runProgram(linked.base, arguments.c_str(), monitor);
    setProgramLines(nullptr, 0, nullptr);
    runtime->detach();
    return 0;
}

}  // namespace tarsk
