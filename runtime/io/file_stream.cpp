/*
 * Implements a buffered file stream. open sends write mode to a temporary created by
 * createTemporary for the link-resolved path, falling back to truncating the file in place; the
 * read modes first call removeStaleTemporariesOnce. Reads come through readBuffer_ and writes
 * collect in writeBuffer_. A read flushes pending writes and a write hands unread bytes back by
 * seeking, so the descriptor's offset stays at the stream's position. The destructor flushes,
 * syncs and renames the temporary over the final name, or unlinks it after a program failure or a
 * write error.
 */
#include "runtime/io/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"
#include "runtime/io/temporary_files.h"

namespace tarsk {
namespace {

// Retries reads interrupted by a signal; 0 means end of file and a negative value means error.
ssize_t readSome(int fd, void* buffer, size_t size) {
    ssize_t n;
    do n = ::read(fd, buffer, size);
    while (n < 0 && errno == EINTR);
    return n;
}

// Loops over partial writes; a zero or failing write other than EINTR ends with false.
bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// stat follows links, so a link to a folder also counts as a folder.
bool isFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

FileStream* FileStream::open(const std::string& systemPath, FileMode mode) {
    if (systemPath.empty() || isFolder(systemPath)) return nullptr;
    std::string tempPath, finalPath;
    int fd = -1;
    if (mode == FileMode::kWrite) {
        finalPath = systemPath;
        // With the link resolved, the later rename replaces the target rather than the link. When
        // realpath fails, for example because the file does not exist yet, the given path is used.
        if (char* target = realpath(systemPath.c_str(), nullptr)) {  // write through symbolic links
            finalPath = target;
            free(target);
        }
        fd = createTemporary(finalPath, tempPath);
        // tempPath_ stays empty here, so writes go straight to the file and the destructor skips
        // the rename.
        if (fd < 0) fd = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } else {
        removeStaleTemporariesOnce(systemPath);
        fd = ::open(systemPath.c_str(), (mode == FileMode::kRead ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    }
    if (fd < 0) return nullptr;
    return arenaNew<FileStream>(fd, mode, std::move(tempPath), std::move(finalPath));
}

FileStream::FileStream(int fd, FileMode mode, std::string tempPath, std::string finalPath)
    : fd_(fd), mode_(mode), tempPath_(std::move(tempPath)), finalPath_(std::move(finalPath)) {}

FileStream::~FileStream() {
    // A program that stopped on an error may have written only part of a new file.
    bool discard = programFailed && !tempPath_.empty();
    if (!discard) flushWrites();
    // On the disk before it replaces the old file: a crash after the rename keeps one whole file.
    if (!discard && !tempPath_.empty() && !writeFailed_ && fsync(fd_) != 0) writeFailed_ = true;
    ::close(fd_);
    if (tempPath_.empty()) return;
    // The rename happens only when every write succeeded; otherwise, or if the rename itself
    // fails, the temporary is removed and the old file remains.
    if (discard || writeFailed_ || std::rename(tempPath_.c_str(), finalPath_.c_str()) != 0)
        unlink(tempPath_.c_str());
}

void FileStream::destroy() { arenaDelete(this); }

// Positions are reset even when nothing is read, so avail gives 0 afterwards. Write mode never
// reads.
bool FileStream::fill() {
    if (mode_ == FileMode::kWrite) return false;
    if (!readBuffer_) readBuffer_ = std::make_unique<char[]>(kBufferSize);
    readPos_ = readEnd_ = 0;
    ssize_t n = readSome(fd_, readBuffer_.get(), kBufferSize);
    if (n <= 0) return false;
    readEnd_ = int32_t(n);
    return true;
}

// After a failed write the buffered bytes are dropped, not retried; writeFailed_ later stops the
// rename.
void FileStream::flushWrites() {
    if (writeLength_ == 0) return;
    if (!writeAll(fd_, writeBuffer_.get(), size_t(writeLength_))) writeFailed_ = true;
    writeLength_ = 0;
}

// Gives the unread buffered bytes back to the file, so the file offset is the
// stream's position again.
void FileStream::dropReadBuffer() {
    // For example, after a fill of 65536 bytes with 100 consumed, this seeks back 65436.
    if (readEnd_ > readPos_) lseek(fd_, -off_t(readEnd_ - readPos_), SEEK_CUR);
    readPos_ = readEnd_ = 0;
}

// Pending writes are flushed first so they land before bytes are read from the same offset.
// Buffered bytes are served first. With the buffer empty, a remainder of at least kBufferSize is
// read straight into the caller's memory; a smaller remainder refills the buffer. The result falls
// short at end of file or on error.
int32_t FileStream::read(void* buffer, int32_t size) {
    if (size <= 0 || mode_ == FileMode::kWrite) return 0;
    flushWrites();
    char* out = static_cast<char*>(buffer);
    int32_t done = 0;
    while (done < size) {
        if (readPos_ < readEnd_) {
            int32_t n = std::min(size - done, readEnd_ - readPos_);
            std::memcpy(out + done, readBuffer_.get() + readPos_, size_t(n));
            readPos_ += n;
            done += n;
        } else if (size - done >= kBufferSize) {
            ssize_t n = readSome(fd_, out + done, size_t(size - done));
            if (n <= 0) break;
            done += int32_t(n);
        } else if (!fill()) {
            break;
        }
    }
    return done;
}

int32_t FileStream::write(const void* buffer, int32_t size) {
    if (size <= 0 || mode_ == FileMode::kRead) return 0;
    dropReadBuffer();
    const char* data = static_cast<const char*>(buffer);
    // For example, 60000 buffered plus 10000 new exceeds 65536, so the buffer is flushed and then
    // holds 10000.
    if (writeLength_ + size > kBufferSize) flushWrites();
    // A write of at least kBufferSize bypasses the buffer; on failure it reports 0 bytes.
    if (size >= kBufferSize) {
        if (!writeAll(fd_, data, size_t(size))) {
            writeFailed_ = true;
            return 0;
        }
        return size;
    }
    if (!writeBuffer_) writeBuffer_ = std::make_unique<char[]>(kBufferSize);
    std::memcpy(writeBuffer_.get() + writeLength_, data, size_t(size));
    writeLength_ += size;
    return size;
}

int32_t FileStream::avail() { return readEnd_ - readPos_; }

// Write mode can never fill, so it always reports 1 once the buffer is empty.
int32_t FileStream::eof() {
    if (readPos_ < readEnd_) return 0;
    flushWrites();
    return fill() ? 0 : 1;
}

// The descriptor offset plus bytes still waiting to be written, minus bytes fetched but unread.
// After a 65536-byte fill with 100 read, this gives 65536 - 65436 = 100.
int32_t FileStream::position() {
    off_t offset = lseek(fd_, 0, SEEK_CUR);
    if (offset < 0) return -1;
    offset += writeLength_ - (readEnd_ - readPos_);
    return offset > INT32_MAX ? -1 : int32_t(offset);
}

// Both buffers are settled before the move, so nothing buffered applies to the new offset. A
// negative offset is refused only after that.
int32_t FileStream::seek(int32_t offset) {
    flushWrites();
    dropReadBuffer();
    if (offset < 0) return -1;
    off_t result = lseek(fd_, offset, SEEK_SET);
    return result < 0 ? -1 : int32_t(result);
}

}  // namespace tarsk
