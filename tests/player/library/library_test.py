#!/usr/bin/env python3
"""The media library through library_rules.tb: kinds and the scan's skips on a made tree and on
packaged media, tags, year/style/artist/album rows, search and sort, the saved files read by
our own reader, the version rules, damaged files, the change check on the virtual clock and a
save killed at any moment."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

BIN = sys.argv.pop(1)
RULES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "library_rules.tb")
MARKER = 10101982
LIBRARY_FILES = ["fileinfo.dat", "dirinfo.dat", "mp3_artists.dat", "mp3_songs.dat", "mp3_albums.dat",
                 "mp3_yearstyle.dat", "mp3_stylecount.dat"]
LOGGED = ("dir ", "file ", "tags ", "kind ", "found ", "year row ", "style row ", "artist row ", "album row ",
          "removed ", "at ", "title ")
# Kinds by extension, as the library's table gives them (the first kind listing one wins).
KINDS = {}
for kind, extensions in [(2, "mp3 mp2 mp1 ogg wav aiff flac wma mid aac mp4 ac3 m4a"), (3, "txt nfo"),
                         (4, "jpg bmp cut dds exr gif hdr ico iff jbig jpeg jif mng pcx pbm pgm ppm pfm png pict psd "
                             "raw ras sgi tiff wbmp xbm xpm"),
                         (5, "avi mkv mpg divx mov mpeg wmv 264 h264 m4v"), (6, "3ds"), (7, "mo3 s3m mtm mod umx")]:
    for extension in extensions.split():
        KINDS.setdefault(extension, kind)
PACKAGED = {
    "id3v23_picture": "/usr/share/gocode/src/github.com/hjfreyer/taglib-go/taglib/testdata/BeatThee.mp3",
    "id3v24": "/usr/lib/R/site-library/av/samples/Synapsis-Wonderland.mp3",
    "id3v1": "/usr/share/doc/python-pygame-doc/examples/data/house_lo.mp3",
}
PACKAGED_FOLDERS = ["/usr/share/sounds/freedesktop/stereo", "/usr/share/lmms/samples/basses",
                    "/usr/share/planetblupi/music", "/usr/share/games/njam/data", "/usr/share/games/pingus/data/music",
                    "/usr/share/doc/python-pygame-doc/examples/data"]


def program_path(path):
    """A host folder as the program names it: "C:\\...\\"."""
    return "C:" + path.replace("/", "\\").rstrip("\\") + "\\"


def program_file(path):
    return "C:" + path.replace("/", "\\")


def start(savedir, command, argument="", clock_ms=None):
    shutil.copy(os.path.join(BIN, "english.loc"), savedir)
    env = dict(os.environ, DISPLAY="")
    if clock_ms:
        env["TARSK_VIRTUAL_CLOCK_MS"] = str(clock_ms)
    line = f"{savedir} {command}" + (f" {argument}" if argument else "")
    return subprocess.Popen([os.path.join(BIN, "tarsk"), "run", "--debug", RULES, line], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, env=env)


def run(savedir, command, argument="", clock_ms=None):
    process = start(savedir, command, argument, clock_ms)
    out, err = process.communicate(timeout=600)
    if process.returncode != 0:
        raise AssertionError(f"status {process.returncode}: {err.decode(errors='replace')}")
    # Names are the system's bytes (UTF-8); the scan's messages are left out.
    return [l for l in out.decode("latin-1").splitlines() if l.startswith(LOGGED)]


def names(lines, prefix):
    return [l[len(prefix):] for l in lines if l.startswith(prefix)]


def files_of(lines):
    """{(folder, name): (kind, size)} from "file" lines, names as the system's text."""
    result = {}
    for line in names(lines, "file "):
        _, folder, name, kind, size = line.split("|")
        result[(folder.encode("latin-1").decode(), name.encode("latin-1").decode())] = (int(kind), int(size))
    return result


def read_library_file(path, has_value):
    """(major, minor, value, plain bank) of a library file, checked whole."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"KVRA", path
    major, minor = struct.unpack_from("<hh", data, 4)
    at, value = 8, None
    if has_value:
        value, = struct.unpack_from("<i", data, 8)
        at = 12
    packed = data[at:]
    marker, size = struct.unpack("<ii", packed[-8:])
    assert marker == MARKER, path
    plain = zlib.decompress(packed[:-8])
    assert len(plain) == size, path
    return major, minor, value, plain


def text_at(bank, offset):
    return bank[offset:bank.index(b"\0", offset)]


def read_files(savedir):
    """{id: (name, kind, size, folder id)} and the last id, from fileinfo.dat."""
    _, _, count, plain = read_library_file(os.path.join(savedir, "fileinfo.dat"), True)
    names_size, = struct.unpack_from("<i", plain, 0)
    texts, records = plain[4:4 + names_size], plain[4 + names_size:]
    assert len(records) % 24 == 0
    files = {}
    for at in range(0, len(records), 24):
        low, high, kind, zero, file_id, name, folder = struct.unpack_from("<iiB3siii", records, at)
        assert zero == b"\0\0\0"
        files[file_id] = (text_at(texts, name), kind, (high << 32) | (low & 0xFFFFFFFF), folder)
    return files, count


def read_dirs(savedir):
    """{id: (state, path)} and the last id, from dirinfo.dat."""
    _, _, count, plain = read_library_file(os.path.join(savedir, "dirinfo.dat"), True)
    paths_size, = struct.unpack_from("<i", plain, 0)
    paths, index = plain[4:4 + paths_size], plain[4 + paths_size:]
    dirs = {}
    for at in range(0, len(index), 8):
        folder, offset = struct.unpack_from("<ii", index, at)
        record_id, state = struct.unpack_from("<iB", paths, offset)
        assert record_id == folder
        dirs[folder] = (state, text_at(paths, offset + 24))
    return dirs, count


def write_dirinfo_version(savedir, major, minor):
    path = os.path.join(savedir, "dirinfo.dat")
    with open(path, "r+b") as f:
        f.seek(4)
        f.write(struct.pack("<hh", major, minor))


def syncsafe(n):
    return bytes([(n >> 21) & 127, (n >> 14) & 127, (n >> 7) & 127, n & 127])


def id3v2(version, frames, flags=0):
    """An ID3v2 tag of (name, bytes) frames."""
    body = b""
    for name, data in frames:
        if version == 2:
            body += name.encode() + len(data).to_bytes(3, "big") + data
        elif version == 3:
            body += name.encode() + len(data).to_bytes(4, "big") + b"\0\0" + data
        else:
            body += name.encode() + syncsafe(len(data)) + b"\0\0" + data
    body += b"\0" * 16
    return b"ID3" + bytes([version, 0, flags]) + syncsafe(len(body)) + body


def id3v1(title, artist, album, year, genre, track=0):
    def field(text, n):
        return text.encode("latin-1")[:n].ljust(n, b"\0")
    comment = field("a comment", 28) + bytes([0, track])
    return b"TAG" + field(title, 30) + field(artist, 30) + field(album, 30) + field(year, 4) + comment + bytes([genre])


FRAME_AUDIO = b"\xff\xfb\x90\x00" + b"\0" * 413


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


class MadeTree(unittest.TestCase):
    """A tree with everything the scan must pass over, scanned once and saved."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        root = os.path.join(cls.folder, "root")
        cls.root = root
        write(os.path.join(root, "Song.MP3"), FRAME_AUDIO)
        write(os.path.join(root, "x.mp4"), b"v" * 10)
        write(os.path.join(root, "a.xm"), b"m")
        write(os.path.join(root, "b.targa"), b"t")
        write(os.path.join(root, "noextension"), b"n")
        write(os.path.join(root, ".hidden.mp3"), FRAME_AUDIO)
        write(os.path.join(root, ".dotdir", "inside.mp3"), FRAME_AUDIO)
        write(os.path.join(root, "Ünïcödé ß €.mp3"), FRAME_AUDIO)
        write(os.path.join(root, "locked.ogg"), b"o" * 33)
        os.chmod(os.path.join(root, "locked.ogg"), 0)
        os.mkfifo(os.path.join(root, "pipe.mp3"))
        os.symlink(root, os.path.join(root, "loop"))
        write(os.path.join(root, "sub", "notes.TXT"), b"text" * 100)
        write(os.path.join(root, "sub", "deeper", "pic.jpeg"), b"j" * 7)
        write(os.path.join(root, "sub", "deeper", "model.3ds"), b"3" * 3)
        write(os.path.join(root, "sub", "deeper", "tune.s3m"), b"s" * 5)
        write(os.path.join(root, "sub", "film.mkv"), b"f" * 11)
        cls.savedir = os.path.join(cls.folder, "save")
        os.makedirs(cls.savedir)
        cls.scan = run(cls.savedir, "scan", program_path(root))
        cls.load = run(cls.savedir, "load")

    @classmethod
    def tearDownClass(cls):
        os.chmod(os.path.join(cls.root, "locked.ogg"), 0o644)
        shutil.rmtree(cls.folder)

    def test_kinds_by_extension_and_what_the_scan_passes_over(self):
        root = program_path(self.root)
        unreadable_size = 33 if os.geteuid() == 0 else 0  # root opens any file
        self.assertEqual(files_of(self.scan), {
            (root, "Song.MP3"): (2, 417), (root, "x.mp4"): (2, 10), (root, "Ünïcödé ß €.mp3"): (2, 417),
            (root, "locked.ogg"): (2, unreadable_size), (root + "sub\\", "notes.TXT"): (3, 400),
            (root + "sub\\", "film.mkv"): (5, 11), (root + "sub\\deeper\\", "pic.jpeg"): (4, 7),
            (root + "sub\\deeper\\", "model.3ds"): (6, 3), (root + "sub\\deeper\\", "tune.s3m"): (7, 5)})
        # Dot folders and the folder link are not entered; every folder is scanned.
        self.assertEqual(sorted(names(self.scan, "dir ")),
                         [f"1|2|{root}", f"2|2|{root}sub\\", f"3|2|{root}sub\\deeper\\"])
        self.assertEqual(names(self.scan, "kind "), ["2: 4", "3: 1", "4: 1", "5: 1", "6: 1", "7: 1"])

    def test_saved_files_read_back_by_our_reader(self):
        files, count = read_files(self.savedir)
        dirs, dir_count = read_dirs(self.savedir)
        self.assertEqual((count, dir_count), (9, 3))
        self.assertEqual(sorted(files), list(range(1, 10)))
        found = {(dirs[folder][1].decode("latin-1").encode("latin-1").decode(), name.decode()): (kind, size)
                 for name, kind, size, folder in files.values()}
        self.assertEqual(found, files_of(self.scan))
        self.assertEqual({state for state, _ in dirs.values()}, {2})
        major, minor, _, counts = read_library_file(os.path.join(self.savedir, "mp3_stylecount.dat"), False)
        self.assertEqual((major, minor, len(counts)), (2, 251, 592))
        # Every ".mp3" file has an artist record, here pointing at one shared empty text.
        _, _, index_size, plain = read_library_file(os.path.join(self.savedir, "mp3_artists.dat"), True)
        self.assertEqual((index_size, plain[index_size:]), (16, b"\0"))

    def test_loading_gives_the_library_that_was_saved(self):
        self.assertEqual(self.load, self.scan)


class Tags(unittest.TestCase):
    """Made tags of every version and encoding, and packaged music."""

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        music = os.path.join(cls.folder, "music")
        cls.made = {
            # version 2.4, UTF-8, TDRC and a TCON by number
            "v24.mp3": id3v2(4, [("TIT2", b"\x03Caf\xc3\xa9 \xe2\x82\xac"), ("TPE1", b"\x03The Band"),
                                 ("TALB", b"\x03First"), ("TDRC", b"\x032004-05-06"), ("TCON", b"\x0317"),
                                 ("TRCK", b"\x033/12")]) + FRAME_AUDIO,
            # version 2.3, UTF-16 with a mark, a style by name, an embedded picture
            "v23.mp3": id3v2(3, [("TIT2", b"\x01\xff\xfeS\x00o\x00n\x00g\x00"), ("TPE1", b"\x01\xff\xfet\x00h\x00e\x00 \x00b\x00a\x00n\x00d\x00"),
                                 ("TALB", b"\x00First"), ("TYER", b"\x002004"), ("TCON", b"\x00Jazz"),
                                 ("APIC", b"\x00image/png\x00\x03cover\x00" + b"\x89PNG-picture"),
                                 ("COMM", b"\x00engdesc\x00said so")]) + FRAME_AUDIO,
            # version 2.2, three-letter frames, "(n)" style
            "v22.mp3": id3v2(2, [("TT2", b"\x00Old"), ("TP1", b"\x00Other Artist"), ("TAL", b"\x00Second"),
                                 ("TYE", b"\x001999"), ("TCO", b"\x00(8)Jazz")]) + FRAME_AUDIO,
            # ID3v1 only, a genre past the styles
            "v1.mp3": FRAME_AUDIO + id3v1("Plain", "THE BAND", "second", "", 200, track=7),
            # no tag at all
            "none.mp3": FRAME_AUDIO,
            # a tag whose length runs past the file
            "broken.mp3": b"ID3\x03\x00\x00\x7f\x7f\x7f\x7fTIT2\x00\x00\x00\x50\x00\x00\x00Cut",
        }
        for name, data in cls.made.items():
            write(os.path.join(music, name), data)
        cls.music = music
        cls.savedir = os.path.join(cls.folder, "save")
        os.makedirs(cls.savedir)
        cls.scan = run(cls.savedir, "scan", program_path(music))
        cls.rows = run(cls.savedir, "rows")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def tags_of(self, name):
        files = {n.split("|")[2]: n.split("|")[0] for n in names(self.scan, "file ")}
        for line in names(self.scan, "tags "):
            fields = line.split("|")
            if fields[0] == files[name]:
                return fields[1:]
        return None

    def test_tags_of_each_version_and_encoding(self):
        # title, artist, album, year, style
        # Artists and albums are shared ignoring case: files found later point at the text met
        # first (the folder is read in byte order: v1 before v22, v23, v24).
        self.assertEqual(self.tags_of("v24.mp3"), ["Café ?", "THE BAND", "First", "2004", "17"])
        self.assertEqual(self.tags_of("v23.mp3"), ["Song", "THE BAND", "First", "2004", "8"])
        self.assertEqual(self.tags_of("v22.mp3"), ["Old", "Other Artist", "second", "1999", "8"])
        self.assertEqual(self.tags_of("v1.mp3"), ["Plain", "THE BAND", "second", "0", "12"])
        self.assertEqual(self.tags_of("none.mp3"), ["", "", "", "0", "12"])
        self.assertEqual(self.tags_of("broken.mp3"), ["", "", "", "0", "12"])

    def test_the_picture_comment_and_track(self):
        path = os.path.join(self.music, "v23.mp3")
        fields = run(self.savedir, "tags", program_file(path))[0][len("title "):].split("|")
        self.assertEqual(fields[4:7], ["said so", "0", "8"])
        offset, size = int(fields[7]), int(fields[8])
        with open(path, "rb") as f:
            self.assertEqual(f.read()[offset:offset + size], b"\x89PNG-picture")
        self.assertEqual(fields[9:], ["3", "0"])
        self.assertEqual(run(self.savedir, "tags", program_file(os.path.join(self.music, "v24.mp3")))[0][6:].split("|")[5], "3")
        self.assertEqual(run(self.savedir, "tags", program_file(os.path.join(self.music, "v1.mp3")))[0][6:].split("|")[5:], ["7", "200", "0", "0", "0", "1"])

    def test_year_style_artist_and_album_rows(self):
        self.assertEqual(names(self.rows, "year row "), ["1: No year (3)", "2: 1999 (1)", "3: 2004 (2)"])
        self.assertEqual(names(self.rows, "style row "), ["9: Jazz (2)", "13: Other (3)", "18: Rock (1)"])
        # Sorted, " (n)" after texts of more than one file; untagged files share the empty text.
        self.assertEqual(names(self.rows, "artist row "), [" (2)", "Other Artist", "THE BAND (3)"])
        self.assertEqual(names(self.rows, "album row "), [" (2)", "First (2)", "second (2)"])

    def test_removing_a_folder_refreshes_the_rows(self):
        savedir = os.path.join(self.folder, "removal")
        shutil.copytree(self.savedir, savedir)
        lines = run(savedir, "remove", program_path(self.music))
        self.assertEqual(names(lines, "removed "), ["6"])
        self.assertEqual(names(lines, "file "), [])
        self.assertEqual(names(lines, "year row "), ["1: No year"])
        self.assertEqual(names(lines, "style row "), [])
        self.assertEqual(names(lines, "artist row "), [])

    def test_packaged_music(self):
        for kind, path in PACKAGED.items():
            with self.subTest(kind):
                fields = run(self.savedir, "tags", program_file(path))[0][len("title "):].split("|")
                if kind == "id3v23_picture":
                    self.assertEqual(fields[:4], ["Beat Thee", "Alexander Nakarada", "Complete Discography (CC BY Attribution 4.0)", "2017"])
                    with open(path, "rb") as f:
                        data = f.read()
                    self.assertEqual(data[int(fields[7]):int(fields[7]) + 3], b"\xff\xd8\xff")  # a JPEG
                    self.assertEqual(fields[9], "3")
                elif kind == "id3v24":
                    self.assertEqual(fields[9], "4")
                else:
                    self.assertEqual(fields[6:], ["0", "0", "0", "0", "1"])

    def test_packaged_folders_give_kinds_by_extension(self):
        savedir = os.path.join(self.folder, "packaged")
        os.makedirs(savedir)
        lines = run(savedir, "scan", "|".join(program_path(p) for p in PACKAGED_FOLDERS))
        kinds = {}
        for (folder, name), (kind, size) in files_of(lines).items():
            kinds.setdefault(os.path.splitext(name)[1].lower(), set()).add(kind)
        expected = {}
        for folder in PACKAGED_FOLDERS:
            for _, _, found in os.walk(folder):
                for name in found:
                    extension = os.path.splitext(name)[1].lower()
                    if extension[1:] in KINDS:
                        expected.setdefault(extension, set()).add(KINDS[extension[1:]])
        self.assertEqual(kinds, expected)
        # .oga, .it and .xm are not kept; the music, module and picture files are.
        self.assertEqual({kinds[e].pop() for e in (".ogg", ".wav", ".mid", ".mp3", ".s3m", ".png")}, {2, 7, 4})
        self.assertFalse({".oga", ".it", ".xm"} & set(kinds))


class SearchAndSort(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp()
        root = os.path.join(cls.folder, "root")
        for name in ["Rock-n-Roll.mp3", "rocknroll live.ogg", "Don't Stop.wav", "abcdZ.txt", "ABCDa.txt", "abce.txt",
                     "ab.txt", "Abcd1.txt", "Jazz Folder/tune.mid", "Jazz Folder/rock.mod", "picture.png"]:
            write(os.path.join(root, name), b"x")
        write(os.path.join(root, "tagged.mp3"), id3v2(3, [("TPE1", b"\x00O.K. Band"), ("TIT2", b"\x00Rock'n'Roll")]))
        cls.savedir = os.path.join(cls.folder, "save")
        os.makedirs(cls.savedir)
        cls.scan = run(cls.savedir, "scan", program_path(root))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder)

    def found(self, text):
        return names(run(self.savedir, "search", text), "found ")[0]

    def test_hyphens_apostrophes_and_points_are_left_out(self):
        # The two names beginning "rock" keep the order of the folder's listing (bytes).
        rock = "3: Rock-n-Roll.mp3|rocknroll live.ogg|tagged.mp3|"
        for text in ["rock-n-roll", "rocknroll", "ROCK'N'ROLL", "rock.n.roll"]:
            with self.subTest(text):
                self.assertEqual(self.found(text), rock)
        self.assertEqual(self.found("dont"), "1: Don't Stop.wav|")
        self.assertEqual(self.found("ok band"), "1: tagged.mp3|")

    def test_every_word_in_a_name_tag_or_folder(self):
        self.assertEqual(self.found("jazz"), "2: rock.mod|tune.mid|")
        self.assertEqual(self.found("rock jazz"), "1: rock.mod|")
        self.assertEqual(self.found("no such thing"), "0: ")

    def test_kind_mask(self):
        self.assertEqual(names(run(self.savedir, "kinds", "32"), "found ")[0], "1: rock.mod|")
        self.assertEqual(names(run(self.savedir, "kinds", "4"), "found ")[0], "1: picture.png|")

    def test_sort_by_four_characters_keeps_ties_in_order(self):
        # Names agreeing in their first four characters keep the order in which they were found.
        ties = [n.split("|")[2] for n in names(self.scan, "file ") if n.split("|")[2].lower().startswith("abcd")]
        self.assertEqual(len(ties), 3)
        self.assertEqual(self.found("ab"), "5: " + "|".join(["ab.txt", *ties, "abce.txt"]) + "|")


class SavedFiles(unittest.TestCase):
    """Version rules, damaged files, an unfinished scan, the change check and a killed save."""

    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)
        self.root = os.path.join(self.folder, "root")
        write(os.path.join(self.root, "one.mp3"), id3v2(3, [("TPE1", b"\x00Real Artist")]))
        write(os.path.join(self.root, "sub", "two.txt"), b"t")
        self.savedir = os.path.join(self.folder, "save")
        os.makedirs(self.savedir)
        self.scan = run(self.savedir, "scan", program_path(self.root))

    def saved(self, name):
        with open(os.path.join(self.savedir, name), "rb") as f:
            return f.read()

    def library_files(self):
        return sorted(f for f in os.listdir(self.savedir) if f in LIBRARY_FILES)

    def test_version_rules(self):
        for major, minor, kept in [(2, 251, True), (2, 249, True), (2, 244, True), (2, 243, False), (1, 999, False)]:
            with self.subTest(version=(major, minor)):
                savedir = os.path.join(self.folder, f"v{major}{minor}")
                shutil.copytree(self.savedir, savedir)
                write_dirinfo_version(savedir, major, minor)
                lines = run(savedir, "load")
                self.assertEqual(len(files_of(lines)), 2 if kept else 0)
                if not kept:
                    self.assertEqual([f for f in os.listdir(savedir) if f in LIBRARY_FILES], [])

    def test_tags_are_read_again_below_2_249(self):
        # A tag file claiming another artist: kept at 2.249, read again from the file at 2.248.
        path = os.path.join(self.savedir, "mp3_artists.dat")
        major, minor, size, plain = read_library_file(path, True)
        stale = plain[:size] + b"Stale Artist\0"
        with open(path, "wb") as f:
            f.write(b"KVRA" + struct.pack("<hhi", 2, 251, size) + zlib.compress(stale) + struct.pack("<ii", MARKER, len(stale)))
        for minor, artist in [(249, "Stale Artist"), (248, "Real Artist")]:
            savedir = os.path.join(self.folder, f"tags{minor}")
            shutil.copytree(self.savedir, savedir)
            write_dirinfo_version(savedir, 2, minor)
            self.assertEqual(names(run(savedir, "rows"), "artist row "), [artist])

    def test_damaged_files_are_ignored(self):
        fileinfo, dirinfo = self.saved("fileinfo.dat"), self.saved("dirinfo.dat")
        cases = {
            "fileinfo.dat": [b"XXXX" + fileinfo[4:], fileinfo[:30], b""],
            "dirinfo.dat": [dirinfo[:-9]],
            "mp3_artists.dat": [b"KVRA\2\0\xfb\0\x10\0\0\0garbage"],
        }
        for name, contents in cases.items():
            for number, content in enumerate(contents):
                with self.subTest(name=name, case=number):
                    savedir = os.path.join(self.folder, f"{name}{number}")
                    shutil.copytree(self.savedir, savedir)
                    write(os.path.join(savedir, name), content)
                    lines = run(savedir, "rescan")
                    if name == "fileinfo.dat":  # every folder is read again
                        self.assertEqual(sorted(files_of(lines)), sorted(files_of(self.scan)))
                    elif name == "dirinfo.dat":  # the library starts empty
                        self.assertEqual(files_of(lines), {})
                    else:
                        self.assertEqual(files_of(lines), files_of(self.scan))
                        self.assertEqual(names(run(savedir, "rows"), "artist row "), [])

    def test_a_folder_whose_scan_was_unfinished_is_not_added_twice(self):
        path = os.path.join(self.savedir, "dirinfo.dat")
        major, minor, count, plain = read_library_file(path, True)
        paths_size, = struct.unpack_from("<i", plain, 0)
        plain = bytearray(plain)
        for at in range(4 + paths_size, len(plain), 8):
            folder, offset = struct.unpack_from("<ii", plain, at)
            plain[4 + offset + 4] = 1  # waiting again
        plain = bytes(plain)
        with open(path, "wb") as f:
            f.write(b"KVRA" + struct.pack("<hhi", major, minor, count) + zlib.compress(plain) + struct.pack("<ii", MARKER, len(plain)))
        lines = run(self.savedir, "rescan")
        self.assertEqual(sorted(files_of(lines)), sorted(files_of(self.scan)))
        self.assertEqual(len(names(lines, "tags ")), 1)

    def test_the_change_check_finds_a_new_file_after_600_seconds(self):
        new = os.path.join(self.root, "sub", "new.txt")
        lines = run(self.savedir, "change", program_path(os.path.dirname(new)).rstrip("\\") + "\\new.txt", clock_ms=100000)
        self.assertEqual(names(lines, "at "), [f"{t}: {2 if t < 600000 else 3} files" for t in range(100000, 900000, 100000)])

    def test_a_save_killed_at_any_moment_leaves_whole_files(self):
        for i in range(300):
            write(os.path.join(self.root, "many", f"folder{i % 30}", f"file{i}.txt"), b"m")
        for delay in [0.2, 0.5, 0.8, 1.1, 1.4, 1.8, 2.5, 4.0]:
            with self.subTest(delay=delay):
                process = start(self.savedir, "scan", program_path(self.root))
                time.sleep(delay)
                process.send_signal(signal.SIGKILL)
                process.communicate()
                for name in self.library_files():
                    read_library_file(os.path.join(self.savedir, name), name not in ("mp3_yearstyle.dat", "mp3_stylecount.dat"))
                files, count = read_files(self.savedir)
                self.assertIn(len(files), (2, 302))
                self.assertEqual(max(files), count)


if __name__ == "__main__":
    unittest.main()
