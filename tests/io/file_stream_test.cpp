// File streams and the stream commands over them: byte formats, lines, the avail and
// end-of-file rules, the open modes, CopyStream and the handle checks.
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "io_fixture.h"
#include "runtime/host/arena.h"
#include "runtime/host/runtime_error.h"
#include "runtime/io/stream.h"

namespace tarsk::test {
namespace {

using FileStreams = ScratchFolder;

TEST_F(FileStreams, TypedValuesHaveTheirLittleEndianBytesAndReadBack) {
    // The name goes through N; a handle of 0 would mean the file could not be opened.
    int32_t out = _fwritefile(N("values.bin"));
    ASSERT_NE(out, 0);
    _fwritebyte(out, 300);
    _fwriteshort(out, -1);
    _fwriteint(out, -2);
    _fwritefloat(out, 1.5f);
    _fwritestring(out, S("abc"));
    _fwriteline(out, S("hi"));
    _fclosefile(out);
    // 300 is kept as one byte, 0x2C; the short and int are -1 and -2 in little-endian form, and
    // 1.5f is 00 00 C0 3F. The string has a 4-byte length before it, and a line ends with CR LF,
    // for 22 bytes in all.
    EXPECT_EQ(fileBytes(root_ / "values.bin"), std::string("\x2C\xFF\xFF\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F"
                                                           "\x03\x00\x00\x00" "abc" "hi\r\n", 22));

    int32_t in = _freadfile(N("values.bin"));
    EXPECT_EQ(_freadbyte(in), 44);
    // readshort is unsigned, so the -1 written comes back as 65535.
    EXPECT_EQ(_freadshort(in), 65535);
    EXPECT_EQ(_freadint(in), -2);
    EXPECT_EQ(_freadfloat(in), 1.5f);
    EXPECT_EQ(text(_freadstring(in)), "abc");
    EXPECT_EQ(text(_freadline(in)), "hi");
    EXPECT_EQ(_feof(in), 1);
    // Past the end every read gives its zero value.
    EXPECT_EQ(_freadbyte(in), 0);
    EXPECT_EQ(_freadint(in), 0);
    EXPECT_EQ(_freadfloat(in), 0.0f);
    EXPECT_EQ(text(_freadline(in)), "");
    EXPECT_EQ(text(_freadstring(in)), "");
    _fclosefile(in);
}

TEST_F(FileStreams, LinesEndAtLineFeedAndDropEveryCarriageReturn) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"a\rb\nc", {"ab", "c"}},
        {"\r\n\r\nx", {"", "", "x"}},
        {"lone\rcr\r", {"lonecr"}},
        {"", {""}},
    };
    for (const auto& [bytes, lines] : cases) {
        writeBytes(root_ / "lines.txt", bytes);
        int32_t in = _freadfile(N("lines.txt"));
        for (const std::string& line : lines) EXPECT_EQ(text(_freadline(in)), line) << bytes;
        EXPECT_EQ(_feof(in), 1) << bytes;
        _fclosefile(in);
    }
}

TEST_F(FileStreams, ReadStringWithHostileLengthsNeverOverreads) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\xFB\xFF\xFF\xFFxyz", 7), ""},     // negative length
        {std::string("\xFF\xFF\xFF\x7Fxyz", 7), "xyz"},  // huge length: what arrived
        {std::string("\x05\x00\x00\x00", 4), ""},        // nothing after the length
        {std::string("\x02\x00", 2), ""},                // short length field: its bytes are the value
    };
    for (const auto& [bytes, result] : cases) {
        writeBytes(root_ / "s.bin", bytes);
        int32_t in = _freadfile(N("s.bin"));
        EXPECT_EQ(text(_freadstring(in)), result);
        _fclosefile(in);
    }
}

TEST_F(FileStreams, AvailCountsOnlyBufferedBytesAndEofFetchesMore) {
    writeBytes(root_ / "ten.bin", "0123456789");
    int32_t in = _freadfile(N("ten.bin"));
    // Nothing is buffered until the first read, so avail counts only bytes already fetched and
    // never asks the file.
    EXPECT_EQ(_freadavail(in), 0);
    EXPECT_EQ(_freadbyte(in), '0');
    EXPECT_EQ(_freadavail(in), 9);
    EXPECT_EQ(_feof(in), 0);
    char rest[9];
    // The rest is read straight through the stream object so that the buffer empties without end
    // of file being reached. eof then fetches more and finds none.
    EXPECT_EQ(liveStream(in)->read(rest, 9), 9);
    EXPECT_EQ(_freadavail(in), 0);
    EXPECT_EQ(_feof(in), 1);
    _fclosefile(in);

    writeBytes(root_ / "empty.bin", "");
    int32_t empty = _freadfile(N("empty.bin"));
    EXPECT_EQ(_feof(empty), 1);
    _fclosefile(empty);

    int32_t out = _fwritefile(N("new.bin"));
    // A stream opened only for writing reports end of file, and reads from it give their zero
    // value.
    EXPECT_EQ(_feof(out), 1);  // a file opened only for writing is at its end
    EXPECT_EQ(_freadint(out), 0);
    _fclosefile(out);
}

TEST_F(FileStreams, OpenModes) {
    EXPECT_EQ(_fopenfile(N("missing.bin")), 0);
    EXPECT_EQ(_freadfile(N("missing.bin")), 0);
    EXPECT_FALSE(std::filesystem::exists(root_ / "missing.bin"));
    // An empty name names the scratch folder itself, which cannot be opened as a file.
    EXPECT_EQ(_freadfile(S(name(""))), 0);  // a folder is not a file
    int32_t created = _fwritefile(N("missing.bin"));
    ASSERT_NE(created, 0);
    _fclosefile(created);
    EXPECT_TRUE(std::filesystem::exists(root_ / "missing.bin"));

    // Read and write: a write after a read lands at the stream's position.
    writeBytes(root_ / "rw.bin", "abcdef");
    // "RW.BIN" opens "rw.bin", so names are found without regard to case.
    int32_t both = _fopenfile(N("RW.BIN"));
    ASSERT_NE(both, 0);
    EXPECT_EQ(_freadshort(both), 'a' | 'b' << 8);
    EXPECT_EQ(_ffilepos(both), 2);
    // The write replaces 'c' at position 2 and moves the position to 3, so the next read gives
    // 'd'.
    _fwritebyte(both, 'X');
    EXPECT_EQ(_ffilepos(both), 3);
    EXPECT_EQ(_freadbyte(both), 'd');
    EXPECT_EQ(_fseekfile(both, 5), 5);
    EXPECT_EQ(_freadbyte(both), 'f');
    // Seeking to -1 returns -1.
    EXPECT_EQ(_fseekfile(both, -1), -1);
    EXPECT_EQ(_fseekfile(both, 0), 0);
    // After seeking to 0, the int overwrites "abXd" with "1234", leaving "ef".
    _fwriteint(both, 0x34333231);
    _fclosefile(both);
    EXPECT_EQ(fileBytes(root_ / "rw.bin"), "1234ef");
}

TEST_F(FileStreams, WritingReplacesTheFileOnlyWhenClosed) {
    writeBytes(root_ / "save.dat", "old");
    int32_t out = _fwritefile(N("save.dat"));
    _fwriteline(out, S("new"));
    // Writing goes to a temporary file, so the old content stays until the file is closed.
    EXPECT_EQ(fileBytes(root_ / "save.dat"), "old");
    _fclosefile(out);
    EXPECT_EQ(fileBytes(root_ / "save.dat"), "new\r\n");
    // After the close only save.dat is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 1) << "temporary file left";

    // The module's destroy step closes files still open, so they are complete.
    int32_t pending = _fwritefile(N("pending.dat"));
    _fwriteint(pending, 7);
    // Destroying and re-creating the filesystem module stands in for the program ending; the open
    // writer is committed then.
    filesystem_destroy();
    ASSERT_TRUE(filesystem_create());
    EXPECT_EQ(fileBytes(root_ / "pending.dat"), std::string("\x07\x00\x00\x00", 4));
}

TEST_F(FileStreams, TemporariesOfKilledWritersAreRemovedWhenTheFileIsWrittenAgain) {
    pid_t gone = fork();
    // The child exits at once, so its pid belongs to a writer that is known to be gone.
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    std::string dead = "save.dat." + std::to_string(gone) + "-3.partial";
    std::string live = "save.dat." + std::to_string(getppid()) + "-0.partial";  // its writer still runs
    // None of these match the name pattern with a pid and counter for save.dat, so none may be
    // removed.
    const char* unrelated[] = {"save.dat.partial", "save.dat.x-1.partial", "other.dat.1-1.partial"};
    for (const std::string& name : {dead, live}) writeBytes(root_ / name, "half");
    for (const char* name : unrelated) writeBytes(root_ / name, "keep");

    int32_t out = _fwritefile(N("save.dat"));
    _fwriteint(out, 1);
    _fclosefile(out);
    EXPECT_FALSE(std::filesystem::exists(root_ / dead));
    EXPECT_TRUE(std::filesystem::exists(root_ / live));
    for (const char* name : unrelated) EXPECT_TRUE(std::filesystem::exists(root_ / name)) << name;
}

TEST_F(FileStreams, TemporariesOfKilledWritersAreRemovedWhenAFileOfTheirFolderIsFirstOpened) {
    pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    waitpid(gone, nullptr, 0);
    // Both readfile and openfile must sweep the folder the first time one of its files is opened.
    int32_t (*const openers[])(tbString*) = {_freadfile, _fopenfile};
    for (size_t i = 0; i < 2; ++i) {
        std::filesystem::path folder = root_ / ("swept" + std::to_string(i));
        std::filesystem::create_directories(folder);
        std::string dead = "." + std::to_string(gone) + "-3.partial";
        writeBytes(folder / "save.dat", "whole");
        writeBytes(folder / ("save.dat" + dead), "half");
        writeBytes(folder / ("other.dat" + dead), "half");
        writeBytes(folder / ("live.dat." + std::to_string(getppid()) + "-0.partial"), "half");  // its writer runs
        int32_t in = openers[i](N("swept" + std::to_string(i) + "/save.dat"));
        ASSERT_NE(in, 0);
        _fclosefile(in);
        // Only save.dat and the live writer's temporary remain, so the sweep removes dead
        // temporaries of every file in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2) << i;
        EXPECT_EQ(fileBytes(folder / "save.dat"), "whole");
    }
}

TEST_F(FileStreams, FilesBeingWrittenWhenTheProgramFailsAreNotCommitted) {
    writeBytes(root_ / "save.dat", "OLD CONTENT");
    writeBytes(root_ / "edit.dat", "abcd");
    int32_t out = _fwritefile(N("save.dat"));
    _fwriteline(out, S("NEW HALF"));
    int32_t edit = _fopenfile(N("edit.dat"));  // edited in place: its writes stay
    _fwritebyte(edit, 'X');
    // With programFailed set, destroy drops the pending write of save.dat but keeps the in-place
    // edit of edit.dat.
    programFailed = true;
    filesystem_destroy();
    programFailed = false;
    ASSERT_TRUE(filesystem_create());
    EXPECT_EQ(fileBytes(root_ / "save.dat"), "OLD CONTENT");
    EXPECT_EQ(fileBytes(root_ / "edit.dat"), "Xbcd");
    // The two files are all that remain, so no temporary is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root_), {}), 2) << "temporary file left";
}

// Records the sizes of its writes.
class RecordingStream final : public Stream {
public:
    void destroy() override { arenaDelete(this); }
    int32_t read(void*, int32_t) override { return 0; }
    // Each write's size is recorded, so the test can check how many rounds the copy takes and how
    // large each one is.
    int32_t write(const void* data, int32_t size) override {
        sizes.push_back(size);
        bytes.append(static_cast<const char*>(data), size_t(size));
        return size;
    }
    int32_t avail() override { return 0; }
    int32_t eof() override { return 0; }
    std::vector<int32_t> sizes;
    std::string bytes;
};

TEST_F(FileStreams, CopyStreamCopiesInRoundsOfItsBuffer) {
    std::string data(40000, '\0');
    // Multiplying by 7 gives a pattern that does not repeat within one buffer, so misplaced rounds
    // would be caught.
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
    writeBytes(root_ / "big.bin", data);
    int32_t in = _freadfile(N("big.bin"));
    auto* dest = arenaNew<RecordingStream>();
    _fcopystream(in, handleOf(dest), 16384);
    // 40000 bytes copied with a 16384-byte buffer take two full rounds and then 40000 - 32768 =
    // 7232 bytes.
    EXPECT_EQ(dest->sizes, (std::vector<int32_t>{16384, 16384, 7232}));
    EXPECT_EQ(dest->bytes, data);
    // The buffer size must be from 1 up to 1048576; both 0 and 1048577 are refused.
    EXPECT_EQ(errorOf([&] { _fcopystream(in, handleOf(dest), 0); }), "Illegal buffer size");
    EXPECT_EQ(errorOf([&] { _fcopystream(in, handleOf(dest), 1048577); }), "Illegal buffer size");
    dest->destroy();
    _fclosefile(in);
}

TEST_F(FileStreams, CopyStreamFillsAFileOpenedForWriting) {
    std::string data(40000, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 13);
    writeBytes(root_ / "source.bin", data);
    writeBytes(root_ / "empty.bin", "");
    for (bool viaOpenFile : {false, true}) {
        int32_t in = _freadfile(N("source.bin"));
        // The copy must work both into a new file opened for writing and into an empty file opened
        // for reading and writing.
        int32_t out = viaOpenFile ? _fopenfile(N("empty.bin")) : _fwritefile(N("copy.bin"));
        _fcopystream(in, out, 4096);
        _fclosefile(out);
        _fclosefile(in);
        EXPECT_EQ(fileBytes(root_ / (viaOpenFile ? "empty.bin" : "copy.bin")), data) << viaOpenFile;
    }
}

TEST_F(FileStreams, HandlesThatAreNotLiveAreRefused) {
    int32_t file = _fwritefile(N("x.bin"));
    _fclosefile(file);
    // The address of a local variable gives a handle that was never made for a stream.
    int32_t bogus = handleOf(&bogus);
    for (int32_t handle : {0, file, bogus}) {
        // Stream commands report "Stream does not exist", while file commands such as close and
        // seek report "File does not exist".
        EXPECT_EQ(errorOf([&] { _freadbyte(handle); }), "Stream does not exist");
        EXPECT_EQ(errorOf([&] { _fwritestring(handle, S("released")); }), "Stream does not exist");
        EXPECT_EQ(errorOf([&] { _fclosefile(handle); }), "File does not exist");
        EXPECT_EQ(errorOf([&] { _fseekfile(handle, 0); }), "File does not exist");
    }
}

}  // namespace
}  // namespace tarsk::test
