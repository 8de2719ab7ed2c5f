#!/usr/bin/env python3
"""The independent container reader against a text that the program writes: the
"Varnholtia:ItemData" values of its blocks, in block order, are its characters.

    cfdump_text_test.py <text_dump_fixture executable>"""

from cfdump_module import WrittenFiles, main


class TextBlocks(WrittenFiles):
    def test_the_block_values_in_block_order_are_the_text(self):
        _, dump = self.read("text.vdoc")
        values = {}
        for o in dump["objects"]:
            for p in o["properties"]:
                if p["name"] != "Varnholtia:ItemData":
                    continue
                for v in p["values"]:
                    if v["typeName"].startswith("Varnholtia:Unicode:LoHi"):
                        packed = v["typeName"].endswith(":Pack")
                        values[o["id"]] = v["unpacked"]["data"] if packed else v["data"]
        blocks = [int(i) for i in self.facts["blocks"].split(",")]
        self.assertEqual(len(blocks), 3)
        self.assertEqual(sorted(values), sorted(blocks))
        text = "".join(values[b] for b in blocks)
        self.assertEqual(text, self.facts["text"])
        self.assertEqual(bytes.fromhex(text).decode("utf-16-le")[-9:], "The end.\uE835")


if __name__ == "__main__":
    main()
