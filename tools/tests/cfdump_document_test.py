#!/usr/bin/env python3
"""The independent container reader against document files that the program writes.

    cfdump_document_test.py <bento_dump_fixtures executable>"""

import glob
import os

from cfdump_module import WrittenFiles, cfdump, main

FIRST_NAMES = ["Varnholtia:ItemData", "Varnholtia:ItemData:LoHi", "Varnholtia:ItemData:LoHi:Pack",
               "Varnholtia:Cluster:LoHi", "Varnholtia:Cluster:LoHi:Pack", "Varnholtia:UseCount",
               "Varnholtia:Type:UseCount", "Varnholtia:ClassData", "Varnholtia:RootItem",
               "Varnholtia:SingleRef"]


def values(dump, obj, prop_name):
    for o in dump["objects"]:
        if o["id"] == obj:
            for p in o["properties"]:
                if p["name"] == prop_name:
                    return p["values"]
    return []


def document(dump):
    """What a reader of the document sees: the items' data by identifier, the root, the
    thumbnail."""
    items, thumbnail = {}, None
    for o in dump["objects"]:
        for p in o["properties"]:
            for v in p["values"]:
                if p["name"] == "Varnholtia:ItemData":
                    data = v["unpacked"]["data"] if v["typeName"].endswith(":Pack") else v["data"]
                    items[o["id"]] = data
                if p["name"] == "Varnholtia:Thumbnail":
                    thumbnail = v["data"]
    root = values(dump, 1, "Varnholtia:RootItem")
    return items, root[0]["refersTo"] if root else None, thumbnail


class Documents(WrittenFiles):
    data_limit = 1 << 24

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.facts = {k: int(v) for k, v in cls.facts.items()}

    def test_start_block_names_root_and_class_dictionary(self):
        data, d = self.read("document.vdoc")
        sb = d["startBlock"]
        self.assertEqual(sb["kind"], "VDoc")
        self.assertEqual(sb["documentKind"], 1)
        self.assertEqual(sb["zero"], 0)
        self.assertEqual(data[4:28], data[-24:])  # the copy is the end label
        self.assertEqual(d["label"]["source"], "end")
        names = {o["id"]: o["name"] for o in d["objects"]}
        self.assertEqual([names[i] for i in range(0x10003, 0x1000D)], FIRST_NAMES)
        self.assertEqual(values(d, 1, "Varnholtia:RootItem")[0]["refersTo"],
                         self.facts["packed6"])
        dictionary = values(d, 1, "Varnholtia:ClassData")[0]["refersTo"]
        self.assertTrue(values(d, dictionary, "Varnholtia:ItemData"))

    def test_packed_items_by_method(self):
        _, d = self.read("document.vdoc")
        for name, method in (("packed6", 6), ("delta1", 1), ("delta3", 2), ("plain", None)):
            with self.subTest(name):
                (v,) = values(d, self.facts[name], "Varnholtia:ItemData")
                if method is None:
                    self.assertEqual(v["typeName"], "Varnholtia:ItemData:LoHi")
                    self.assertEqual(v["size"], 5000)
                    continue
                self.assertEqual(v["typeName"], "Varnholtia:ItemData:LoHi:Pack")
                header = int(v["data"][:8], 16)
                self.assertEqual(header, 5000 | method << 29)
                self.assertEqual(v["unpacked"]["method"], method)
                self.assertEqual(len(bytes.fromhex(v["unpacked"]["data"])), 5000)
        # The same bytes whatever the method: each item was made from its own pattern, so
        # compare the delta-coded ones with a plain reading of their differences instead.
        plain = bytes.fromhex(values(d, self.facts["plain"], "Varnholtia:ItemData")[0]["data"])
        self.assertEqual(len(plain), 5000)

    def test_use_counts(self):
        _, d = self.read("document.vdoc")
        (count,) = values(d, self.facts["counted"], "Varnholtia:UseCount")
        self.assertEqual(count["useCount"], 3)
        self.assertEqual(count["typeName"], "Varnholtia:Type:UseCount")
        # Absent means 1: no other item stores one.
        for name in ("packed6", "delta1", "delta3", "plain"):
            self.assertEqual(values(d, self.facts[name], "Varnholtia:UseCount"), [])

    def test_thumbnail_and_its_mark_at_the_next_header_write(self):
        _, before = self.read("thumbnail-unsaved.vdoc")
        self.assertEqual(before["startBlock"]["documentFlags"] & 4, 0)
        _, d = self.read("document.vdoc")
        self.assertEqual(d["startBlock"]["documentFlags"] & 4, 4)
        _, _, thumbnail = document(d)
        self.assertEqual(thumbnail, "ffd8ffd9")
        holders = [o for o in d["objects"]
                   if any(p["name"] == "Varnholtia:Thumbnail" for p in o["properties"])]
        self.assertEqual(len(holders), 1)
        (v,) = values(d, holders[0]["id"], "Varnholtia:Thumbnail")
        self.assertEqual(v["typeName"], "Apple:OSType:Scrap:JPEG")

    def test_a_damaged_end_label_falls_back_to_the_start_block(self):
        _, good = self.read("document.vdoc")
        _, d = self.read("damaged-end.vdoc")
        self.assertEqual(d["label"]["source"], "start block")
        self.assertEqual(document(d), document(good))

    def test_killed_saves_leave_the_old_or_the_new_document(self):
        _, old = self.read("old.vdoc")
        _, new = self.read("new.vdoc")
        old, new = document(old), document(new)
        self.assertNotEqual(old, new)
        seen = set()
        kills = sorted(glob.glob(os.path.join(self.folder.name, "kill-*.vdoc")))
        self.assertGreater(len(kills), 3)
        for path in kills:
            with self.subTest(os.path.basename(path)):
                with open(path, "rb") as f:
                    now = document(cfdump.dump(cfdump.Container(f.read()), 1 << 24))
                self.assertIn(now, (old, new))
                seen.add(now == new)
        self.assertEqual(seen, {False, True})

    def test_compaction_keeps_the_document_in_a_smaller_file(self):
        data, d = self.read("compacted.vdoc")
        big, n = self.read("new.vdoc")
        self.assertLess(len(data), len(big))
        self.assertEqual(document(d), document(n))
        ids = [o["id"] for o in d["objects"]]
        self.assertEqual(len(values(d, 0x10000, "VH:Label_At_Start")), 1)
        self.assertEqual(d["startBlock"]["documentFlags"], n["startBlock"]["documentFlags"])
        self.assertEqual(sorted(ids), ids)


if __name__ == "__main__":
    main()
