#!/usr/bin/env python3
# Writes the seed inputs of the fuzz targets into cpp/fuzz/corpus/<target>/, in the byte
# encoding that fuzz_bytes.h reads. Run from anywhere; the files are committed.
import math
import os
import struct

here = os.path.dirname(os.path.abspath(__file__))
csv_data = os.path.join(here, "..", "tests", "data", "csv")


def write(target, name, data):
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- fuzz_csv_reader: delimiter selector, skip byte, file contents -----------------------

DELIM = {",": 0, ";": 1, "\t": 2, " ": 3}

for name, delim, skip in [
    ("bad_number.csv", ",", 0), ("crlf_2d.csv", ";", 1), ("extra_columns_no_newline.csv", ",", 0),
    ("header.csv", ",", 1), ("mixed.csv", ",", 0), ("points3d.csv", ",", 0),
    ("trailing_delimiter_2d.csv", ",", 0), ("two_lines_2d.csv", ",", 1),
    ("two_lines_3d.csv", "\t", 0)]:
    with open(os.path.join(csv_data, name), "rb") as f:
        write("fuzz_csv_reader", name, bytes([DELIM[delim], skip]) + f.read())

for name, delim, skip, text in [
    ("words", ",", 0, b"nan,1,2\ninf,-inf,0\n0x1p3,1e400,-1e-400\n"),
    ("blanks", " ", 0, b"  1   2  3\n\t\n#c\n 4 5 6 \n"),
    ("skip_all", ",", 0xff, b"1,2,3\n"),
    ("one_field", ";", 2, b"a\nb\n5\n"),
    ("empty", ",", 0, b""),
]:
    write("fuzz_csv_reader", name, bytes([DELIM[delim], skip]) + text)

# ---- fuzz_driver ---------------------------------------------------------------------------

FLAG = {"r_dnn": 1, "s_dnn": 2, "tauto": 4, "dmax_dnn": 8, "is_dmax": 16, "ordered": 32,
        "own_indices": 64, "along_x": 128}
LINK = {"single": 0, "complete": 1, "average": 2}


def number(v):
    return bytes([2]) + struct.pack("<d", v)


def count(v):
    return bytes([2]) + struct.pack("<Q", v)


def record(points, r=2.0, a=0.03, s=0.3, t=0.0, dmax=0.0, k=19, n=2, m=5, link="single",
           flags=("r_dnn", "s_dnn", "tauto"), indices=None):
    data = bytes([len(points), sum(FLAG[f] for f in flags)])
    data += number(r) + number(a) + number(s) + number(t) + number(dmax)
    data += count(k) + count(n) + count(m) + bytes([LINK[link]])
    for i, (x, y, z) in enumerate(points):
        data += number(x) + number(y) + number(z)
        if indices is not None:
            data += count(indices[i])
    return data


def crossing(count_per_line=30):
    u = [10.0 * i / (count_per_line - 1) for i in range(count_per_line)]
    wobble = [0.01 * math.sin(2.3 * i) for i in range(count_per_line)]
    return [(x, x + w, 0.0) for x, w in zip(u, wobble)] + \
           [(x + 0.05, 10 - x - w, 0.0) for x, w in zip(u, wobble)]


def helix(points=64):
    return [(math.cos(0.4 * i), math.sin(0.4 * i), 0.05 * i) for i in range(points)]


line = [(float(i), 0.0, 0.0) for i in range(20)]
gapped = [(float(i), 0.0, 0.0) for i in range(10)] + [(float(i), 0.0, 0.0) for i in range(20, 30)]
absolute = dict(r=0.1, a=0.1, s=1.0, t=0.5, k=5, n=2, m=1, flags=())

for link in LINK:
    write("fuzz_driver", "crossing_" + link, record(crossing(), link=link))
write("fuzz_driver", "helix_defaults", record(helix()))
write("fuzz_driver", "line_absolute", record(line, **absolute))
write("fuzz_driver", "gap_split", record(gapped, dmax=3.0, **dict(absolute, flags=("is_dmax",))))
write("fuzz_driver", "gap_split_relative",
      record(gapped, dmax=3.0, flags=("r_dnn", "s_dnn", "tauto", "is_dmax", "dmax_dnn")))
write("fuzz_driver", "ordered", record(line, indices=list(range(19, -1, -1)),
                                       **dict(absolute, flags=("ordered", "own_indices"))))
write("fuzz_driver", "along_x", record([(0.0, 0.1 * (i % 3), 0.0) for i in range(40)],
                                       flags=("r_dnn", "s_dnn", "tauto", "along_x")))
write("fuzz_driver", "nan_coordinate", record(line[:5] + [(float("nan"), 0.0, 0.0)] + line[6:]))
write("fuzz_driver", "huge_coordinates", record([(1e300 * i, 0.0, 0.0) for i in range(10)], **absolute))
write("fuzz_driver", "identical_points", record([(1.0, 2.0, 3.0)] * 10))
write("fuzz_driver", "two_points", record(line[:2]))
write("fuzz_driver", "one_point_relative", record(line[:1]))
write("fuzz_driver", "largest_k_n", record(line, **dict(absolute, k=2**64 - 1, n=2**64 - 1)))
write("fuzz_driver", "r_covers_cloud", record(line, **dict(absolute, r=1e300)))
write("fuzz_driver", "tiny_relative_r", record(line, r=5e-324))
