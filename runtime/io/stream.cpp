/*
 * Keeps a registry of every constructed Stream so that a program's handle can be checked before it
 * is used. Construction adds the object and destruction removes it, so a destroyed stream's handle
 * fails the check.
 */
#include "runtime/io/stream.h"

#include <set>

#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"

namespace tarsk {
namespace {

std::set<const Stream*>& liveStreams() {
    static std::set<const Stream*> streams;
    return streams;
}

}  // namespace

Stream::Stream() { liveStreams().insert(this); }
Stream::~Stream() { liveStreams().erase(this); }

std::string Stream::readLine() {
    std::string line;
    char c;
    // The line ends at the first line feed or as soon as read returns anything but 1, so the end
    // of data and an error both end the line.
    while (read(&c, 1) == 1 && c != '\n')
        if (c != '\r') line += c;
    return line;
}

bool isLiveStream(int32_t handle) {
    return handle != 0 && liveStreams().count(fromHandle<const Stream>(handle)) != 0;
}

Stream* liveStream(int32_t handle) {
    if (!isLiveStream(handle)) runtimeError("Stream does not exist");
    return fromHandle<Stream>(handle);
}

}  // namespace tarsk
