#!/usr/bin/env python3
"""The independent container reader against files that the container library writes.

    cfdump_test.py <cm_dump_fixtures executable>"""

import os
import struct
import subprocess
import sys

from cfdump_module import HERE, WrittenFiles, cfdump, main



def find(dump, obj, prop_name=None, type_name=None):
    for o in dump["objects"]:
        if o["id"] != obj:
            continue
        for p in o["properties"]:
            if prop_name is not None and p["name"] != prop_name:
                continue
            for v in p["values"]:
                if type_name is None or v["typeName"] == type_name:
                    return v
    return None


class Fixtures(WrittenFiles):

    def test_empty_container_layout(self):
        data, d = self.read("empty.ctr")
        self.assertEqual(len(data), 256)
        self.assertEqual(d["label"]["tocOffset"], 76)
        self.assertEqual(d["label"]["tocSize"], 156)
        self.assertEqual((d["label"]["major"], d["label"]["minor"]), (2, 0))
        self.assertEqual(data[32:50], b"VH:Label_At_Start\0")
        self.assertEqual(data[50:73], b"VH:Label_At_Start_Type\0")
        self.assertEqual(data[73:76], b"\xff\xff\xff")
        self.assertEqual(data[229:232], b"\x18\xff\xff")
        # Object 1: seed, first seed, TOC and container places, deleted count.
        self.assertEqual(find(d, 1, "Apple:Global_Name_TOC_Seed")["data"], "00010003")
        self.assertEqual(find(d, 1, "Apple:Global_Name_TOC_MinSeed")["data"], "00010000")
        self.assertEqual(find(d, 1, "Apple:Global_Name_TOC_Object")["segments"],
                         [{"offset": 76, "length": 156}])
        self.assertEqual(find(d, 1, "Apple:Global_Name_TOC_Container")["segments"],
                         [{"offset": 0, "length": 256}])
        self.assertEqual(find(d, 1, "Apple:Global_Name_TOC_Deleted")["data"], "00000000")
        start = find(d, 0x10000, "VH:Label_At_Start", "VH:Label_At_Start_Type")
        self.assertEqual(start["segments"], [{"offset": 0, "length": 32}])
        self.assertEqual([o["id"] for o in d["objects"]], [1, 0x10000, 0x10001, 0x10002])
        self.assertEqual(d["tocEntries"], 17)

    def test_values_of_every_shape(self):
        data, d = self.read("values.ctr")
        a = int(self.facts["object a"], 16)
        filler = int(self.facts["object filler"], 16)
        b = int(self.facts["object b"], 16)
        four = find(d, a, "Test:Data", "Test:Four")
        self.assertEqual(four["segments"], [{"immediate": b"abcd".hex()}])
        self.assertEqual(four["generation"], 7)
        five = find(d, a, "Test:Data", "Test:Five")
        self.assertEqual(len(five["segments"]), 1)
        self.assertIn("offset", five["segments"][0])
        self.assertEqual(bytes.fromhex(five["data"]), b"abcde")
        self.assertEqual(five["generation"], 1)
        pieces = find(d, a, "Test:Data", "Test:Pieces")
        self.assertEqual(bytes.fromhex(pieces["data"]), b"x" * 100 + b"y" * 50)
        self.assertEqual(len(pieces["segments"]), 2)
        self.assertEqual(bytes.fromhex(find(d, filler, "Test:Data")["data"]), b"fillerdata")
        refs = find(d, b, "Test:Data", "Test:Refs")
        self.assertEqual(refs["references"], [{"key": "00000001", "object": a},
                                              {"key": "00000002", "object": filler}])
        names = {o["id"]: o["name"] for o in d["objects"]}
        self.assertIn("Test:Pieces", names.values())
        # 120 more objects: a table of contents of several 1024-byte buffers (the reader refuses
        # an entry that crosses one); each later buffer starts a value with its generation again.
        toc = data[d["label"]["tocOffset"]:d["label"]["tocOffset"] + d["label"]["tocSize"]]
        self.assertGreater(len(toc), 2048)
        self.assertEqual(len(toc) % 4, 0)
        for start in range(1024, len(toc), 1024):
            pos = start
            while toc[pos] not in (1, 2, 3):
                pos += 1 + cfdump.TOC_ENTRY_SIZES[toc[pos]]
            self.assertEqual(toc[pos + 1 + cfdump.TOC_ENTRY_SIZES[toc[pos]]], 4, start)
        numbered = [o for o in d["objects"]
                    if (v := find(d, o["id"], "Test:Data", "Test:Five")) is not None
                    and bytes.fromhex(v["data"]).startswith(b"n1")]
        self.assertEqual(len(numbered), 120)

    def test_damage_is_reported_with_the_format_errors(self):
        data, _ = self.read("values.ctr")
        cases = [
            ("no label anywhere", data[:-24] + b"\0" * 24, 12),
            ("version 3.0", data[:-12] + struct.pack(">HH", 3, 0) + data[-8:], 13),
            ("version 2.2", data[:-12] + struct.pack(">HH", 2, 2) + data[-8:], 13),
            ("table of contents cut short",
             data[:-8] + struct.pack(">I", len(data)) + data[-4:], 14),
        ]
        for what, damaged, number in cases:
            with self.subTest(what):
                with self.assertRaises(cfdump.FormatError) as e:
                    cfdump.Container(damaged)
                self.assertEqual(e.exception.number, number)
        # A label of version 1.5 is still read.
        old = data[:-12] + struct.pack(">HH", 1, 5) + data[-8:]
        self.assertGreater(len(cfdump.Container(old).objects), 100)

    def test_lzw_of_the_reader(self):
        # One byte: clear, the byte and end in 27 bits.
        self.assertEqual(cfdump.lzw_decode(bytes([0x80, 0x10, 0x60, 0x20]), 1), b"A")
        packed = struct.pack(">I", 1 | 1 << 29) + bytes([0x80, 0x10, 0x60, 0x20])
        self.assertEqual(cfdump.unpack(packed), {"method": 1, "size": 1, "data": b"A"})

    def test_command_line(self):
        path = os.path.join(self.folder.name, "values.ctr")
        tool = os.path.join(HERE, "..", "cfdump")
        text = subprocess.run([sys.executable, tool, path], check=True, capture_output=True,
                              text=True).stdout
        self.assertIn("Test:Pieces", text)
        bad = os.path.join(self.folder.name, "bad.ctr")
        with open(bad, "wb") as f:
            f.write(b"\0" * 100)
        r = subprocess.run([sys.executable, tool, "--json", bad], capture_output=True, text=True)
        self.assertEqual(r.returncode, 1)
        self.assertIn('"error": 12', r.stdout)


if __name__ == "__main__":
    main()
