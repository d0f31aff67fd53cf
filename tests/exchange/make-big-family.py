#!/usr/bin/env python3
"""Writes a family of 200 persons into a program folder, for measuring the GEDCOM export:
python3 make-big-family.py FOLDER [--media]. Every person gets dates, two anniversaries and a
formatted text; with --media also a portrait, three pictures and, every tenth person, a film
and a sound (random bytes: the export copies media, it never decodes them)."""
import os
import random
import struct
import sys

folder = sys.argv[1]
media = "--media" in sys.argv[2:]
data = os.path.join(folder, "Kvdata")
os.makedirs(data, exist_ok=True)
rng = random.Random(20)

with open(os.path.join(folder, "Kvistal.ini"), "w", encoding="utf-8") as ini:
    ini.write("[Owner]\nFirstName=Åsa\nFullName=Åsa Lindqvist\n[Update]\nFolderAddress=\n")

SEP = "\u00db"
NAMES = ["Anna", "Per", "Lisa", "Karl", "Märta", "Göran", "Åke", "Inger", "Björn", "Sofia"]

# The root with a partner (number 1); then, generation by generation, every person gets
# three children until the numbers 1..199 are used.
lines = ["Åsa", "\tGift med/Sambo" + SEP + "0", "\t\tBo 1" + SEP + "3001"]
children = {}
queue, number = [0], 2
while number <= 199:
    k = queue.pop(0)
    for _ in range(3):
        if number > 199:
            break
        children.setdefault(k, []).append(number)
        queue.append(number)
        number += 1


def subtree(k, depth):
    if k not in children:
        return
    lines.append("\t" * depth + "Barn" + SEP + "0")
    for c in children[k]:
        lines.append("\t" * (depth + 1) + "%s %d%s%d" % (NAMES[c % 10], c, SEP, 1000 + c))
        subtree(c, depth + 2)


subtree(0, 1)
with open(os.path.join(data, "Noder.dat"), "wb") as f:
    f.write("".join(line + "\r\n" for line in lines).encode("cp1252"))

table = bytearray(9664)
for n in range(1, 200):
    table[n] = n
# Records follow tree positions; headings have empty records.
position = 0
for line in lines:
    stripped = line.lstrip("\t")
    is_person = position == 0 or not stripped.endswith(SEP + "0")
    if is_person and position < 201:
        year = rng.randint(1850, 2010)
        fields = ("%d/%d %d" % (rng.randint(1, 28), rng.randint(1, 12), year),
                  str(year + 70) if year < 1940 else "", "Snickare")
        at = 217 + 47 * position
        for offset, text, room in ((0, fields[0], 12), (13, fields[1], 12), (26, fields[2], 20)):
            b = text.encode("cp1252")[:room]
            table[at + offset] = len(b)
            table[at + offset + 1:at + offset + 1 + len(b)] = b
    position += 1
with open(os.path.join(data, "Ndata.dat"), "wb") as f:
    f.write(table)

rtf = ("{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 " +
       " ".join("Hon v\\'e4xte upp p\\'e5 g\\'e5rden och \\b arbetade\\b0  h\\'e5rt." for _ in range(30)) +
       "\\par Mer p\\'e5 {\\field{\\*\\fldinst HYPERLINK \"https://example.org/\"}{\\fldrslt hemsidan}}.\\par}")
for n in range(0, 200):
    node = os.path.join(data, "Nod%d" % n)
    for k in (0, 1):
        os.makedirs(os.path.join(node, "bem%d" % k), exist_ok=True)
        with open(os.path.join(node, "bem%d" % k, "Text.txt"), "w", encoding="ascii") as f:
            f.write(rtf)
    with open(os.path.join(node, "bemdar.dat"), "wb") as f:
        f.write(("Allmänt om person %d\r\nBröllop %d\r\n" % (n, 1900 + n)).encode("cp1252"))
    if not media:
        continue
    with open(os.path.join(node, "%d.jpg" % n), "wb") as f:
        f.write(rng.randbytes(30000))
    pictures = os.path.join(node, "bem0", "Bilder")
    os.makedirs(pictures, exist_ok=True)
    page = bytearray(b"KVBILDER" + struct.pack("<HI", 1, 3))
    texts = bytearray(10251)
    for i in range(3):
        path = os.path.join(pictures, "bild%d.jpg" % i)
        with open(path, "wb") as f:
            f.write(rng.randbytes(250000))
        encoded = path.encode("utf-8")
        page += struct.pack("<I", len(encoded)) + encoded + struct.pack("<I", 0) + struct.pack("<HH", 0, 0)
        caption = ("Bild %d av person %d" % (i, n)).encode("cp1252")
        texts[51 * i] = len(caption)
        texts[51 * i + 1:51 * i + 1 + len(caption)] = caption
    with open(os.path.join(pictures, "bilder.rvf"), "wb") as f:
        f.write(page)
    with open(os.path.join(node, "bem0", "Bildtext.txt"), "wb") as f:
        f.write(texts)
    if n % 10 == 0:
        for sub, name, listname, size in (("filmer", "film.mp4", "film.dat", 3000000),
                                           ("ljud", "ljud.mp3", "ljud.dat", 300000)):
            d = os.path.join(node, "bem1", sub)
            os.makedirs(d, exist_ok=True)
            with open(os.path.join(d, name), "wb") as f:
                f.write(rng.randbytes(size))
            with open(os.path.join(d, listname), "wb") as f:
                f.write(("2\r\n2\r\nRubrik\r\n\r\nFilm %d\r\n%s\r\n" % (n, os.path.join(d, name))).encode("cp1252"))
print(folder)
