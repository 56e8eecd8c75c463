# Reads a map file's lump directory on its own: prints the face and vertex counts and the
# origin of the first player start in the entity text, in map axes. Also unpacks the maps of a
# zip archive: bsp_lumps.py --unpack ARCHIVE FOLDER NAME...
import re
import struct
import sys
import zipfile

if sys.argv[1] == "--unpack":
    with zipfile.ZipFile(sys.argv[2]) as archive:
        for name in sys.argv[4:]:
            archive.extract("maps/" + name + ".bsp", sys.argv[3])
    sys.exit(0)

data = open(sys.argv[1], "rb").read()
assert data[:4] == b"IBSP" and struct.unpack_from("<i", data, 4)[0] == 46
lumps = [struct.unpack_from("<ii", data, 8 + 8 * i) for i in range(17)]
faces = lumps[13][1] // 104
vertices = lumps[10][1] // 44
offset, length = lumps[0]
entities = data[offset:offset + length].decode("latin-1")
start = re.search(r'\{[^{}]*"classname" "info_player_deathmatch"[^{}]*\}', entities).group(0)
origin = re.search(r'"origin" "([^"]*)"', start).group(1).split()
print(faces, vertices, *origin)
