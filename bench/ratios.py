#!/usr/bin/env python3
"""Prints each benchmark's time over its peer's (the benchmark of the same name with "Peer"
after the function name and the same arguments, or the peer named in PEERS) from Google
Benchmark JSON output; with repetitions, the medians are compared.

    build/run/bench/list_bench --benchmark_repetitions=3 --benchmark_format=json > l.json
    bench/ratios.py l.json

With --cpu the processor times are compared instead of the real ones (on a loaded machine,
where a benchmark waits for its core).
"""
import json
import sys

# Benchmarks whose peer has a name of its own: the peer's function name, same arguments.
PEERS = {
    "BM_ContainerReopenAndReadInBulk": "BM_ContainerReopenAndReadPeer",
    "BM_ContainerReopenForWritingAfterAnEdit": "BM_ContainerReopenAndReadPeer",
    "BM_ContainerReopenForWritingAfterManyEdits": "BM_ContainerReopenAndReadPeer",
    "BM_DocumentReopen": "BM_PlainReopenPeer",
    "BM_DocumentOpenUnread": "BM_PlainReopenPeer",
    "BM_DocumentClose": "BM_PlainReopenPeer",
    "BM_DocumentSave": "BM_PlainSavePeer",
    "BM_FlattenClusterAmongSmall": "BM_FlattenClusterPeer",
    "BM_DocumentResave": "BM_PlainResavePeer",
    "BM_TypingBurstsIntoAParagraph": "BM_StringInsertBursts",
    "BM_TypingBurstsAtALongWordsStart": "BM_StringInsertBursts",
    # A text window's bar over the notes below the text: the same line bottoms summed.
    "BM_NotesMeasuredAfterAChange": "BM_PlainNoteBottoms",
    "BM_NotesAlreadyMeasured": "BM_PlainNoteBottoms",
    "BM_NotesAfterTypingInTheBody": "BM_PlainNoteBottoms",
    "BM_NotesAfterTypingInTheNote": "BM_PlainNoteBottoms",
    # The lists' other ways to the same elements.
    "BM_ReaderAt": "BM_AtPeer",
    "BM_ObjectListReaderAt": "BM_ObjectListAtPeer",
    "BM_IterateWalk": "BM_IteratePeer",
    "BM_ReaderIterate": "BM_IteratePeer",
    # A stream's runs, blocks and bulk forms of the same words.
    "BM_MemoryStreamWriteUInt32Run": "BM_MemoryStreamWriteUInt32Peer",
    "BM_MemoryStreamWriteUInt32Block": "BM_MemoryStreamWriteUInt32Peer",
    "BM_MemoryStreamWriteUInt32Array": "BM_MemoryStreamWriteUInt32Peer",
    "BM_MemoryStreamReadUInt32Run": "BM_MemoryStreamReadUInt32Peer",
    "BM_MemoryStreamReadUInt32Block": "BM_MemoryStreamReadUInt32Peer",
    "BM_MemoryStreamReadUInt32Array": "BM_MemoryStreamReadUInt32Peer",
}


def times(path, field):
    with open(path) as f:
        data = json.load(f)
    medians, plain = {}, {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("aggregate_name") == "median":
            medians[name] = b[field]
        elif b.get("run_type", "iteration") == "iteration":
            plain.setdefault(name, b[field])
    return medians or plain


def main():
    args = sys.argv[1:]
    unknown = [a for a in args if a.startswith("-") and a != "--cpu"]
    if unknown:
        sys.exit(f"ratios.py: unknown option {unknown[0]} (the one option is --cpu)")
    field = "cpu_time" if "--cpu" in args else "real_time"
    for path in (a for a in args if a != "--cpu"):
        t = times(path, field)
        for name, ours in t.items():
            fn, _, rest = name.partition("/")
            if fn.endswith("Peer"):
                continue
            peerFn = PEERS.get(fn, fn + "Peer")
            # A peer timed in real time (a sync's) carries the suffix in its name.
            peerName = peerFn + ("/" + rest if rest else "")
            peer = t.get(peerName) or t.get(peerName + "/real_time")
            if peer:
                print(f"{name:50s} {ours / peer:8.2f}")


if __name__ == "__main__":
    main()
