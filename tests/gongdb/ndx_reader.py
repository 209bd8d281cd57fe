#!/usr/bin/env python3
"""A dBASE III NDX reader written from the published index layout, as a test
oracle: it shares nothing with the board's own code.

    ndx_reader.py INDEX.ndx...

For each index it walks the tree from its root and checks what readers that
descend the tree rely on, then looks every entry up the way they do:

  - every interior key is the highest key under its child (the key of entry
    i bounds child i from above and is reached in it);
  - every entry (key, record) is found by descending from the root, in each
    interior block to the child of the first key not below the key sought
    (the last child when there is none), and walking on from the first key
    not below it through the equal keys.

It prints one line per index ("FILE: N entries, depth D") and one line per
problem, and exits with status 1 when there is any problem.

The layout (512-byte blocks, little-endian integers): block 0 holds the root
block (uint32 at 0), the block count (uint32 at 4), the key length (uint16
at 12), the keys per block (uint16 at 14), the key type (uint16 at 16: 0
character, 1 numeric, keys then being 8-byte IEEE doubles) and the entry
size (uint16 at 18). Every other block holds a key count n (uint32 at 0) and
entries of `entry size` bytes from byte 4: a child block (uint32, 0 in a
leaf), a record number (uint32) and the key; an interior block holds n keys
and n + 1 children, the last entry holding only its child.
"""
import math
import struct
import sys

BLOCK = 512


class Index:
    def __init__(self, path):
        self.path = path
        with open(path, "rb") as f:
            self.data = f.read()
        h = self.data[:BLOCK]
        self.root, self.blocks = struct.unpack_from("<II", h, 0)
        self.key_len, self.per_block, self.key_type, self.entry_size = struct.unpack_from("<HHHH", h, 12)
        self.numeric = self.key_type == 1

    def node(self, block):
        if block == 0 or block >= self.blocks or (block + 1) * BLOCK > len(self.data):
            raise ValueError("block %d beyond the file" % block)
        b = self.data[block * BLOCK:(block + 1) * BLOCK]
        (n,) = struct.unpack_from("<I", b, 0)
        entries = []
        leaf = struct.unpack_from("<I", b, 4)[0] == 0
        for i in range(n + (0 if leaf else 1)):
            at = 4 + i * self.entry_size
            child, rec = struct.unpack_from("<II", b, at)
            key = b[at + 8:at + 8 + self.key_len] if i < n else None
            entries.append((child, rec, key))
        return leaf, entries

    def value(self, key):
        return struct.unpack("<d", key)[0] if self.numeric else key

    def less(self, a, b):
        va, vb = self.value(a), self.value(b)
        if self.numeric and (math.isnan(va) or math.isnan(vb)):
            return math.isnan(va) and not math.isnan(vb)
        return va < vb

    def walk(self, block, depth, problems, out):
        """Entries under `block` in order; returns the highest key reached."""
        if depth > 40:
            problems.append("%s: tree deeper than 40 levels" % self.path)
            return None
        leaf, entries = self.node(block)
        if leaf:
            for _, rec, key in entries:
                out.append((key, rec))
            return entries[-1][2] if entries else None
        high = None
        for i, (child, _, key) in enumerate(entries):
            high = self.walk(child, depth + 1, problems, out)
            if key is not None and high != key:
                problems.append("%s: block %d: key %d is %r, but the highest key under its child is %r"
                                % (self.path, block, i + 1, key, high))
        return high

    def depth(self):
        d, block = 1, self.root
        while True:
            leaf, entries = self.node(block)
            if leaf:
                return d
            block, d = entries[0][0], d + 1

    def find(self, key, rec):
        """Descends to `key` as a reader that searches does and walks on."""
        path = []
        block = self.root
        while True:
            leaf, entries = self.node(block)
            if leaf:
                break
            slot = len(entries) - 1
            for i, (_, _, k) in enumerate(entries):
                if k is not None and not self.less(k, key):
                    slot = i
                    break
            path.append((entries, slot))
            block = entries[slot][0]
        slot = 0
        while slot < len(entries) and self.less(entries[slot][2], key):
            slot += 1
        # Walk on in key order while the keys are equal to the one sought.
        while True:
            while slot < len(entries):
                k = entries[slot][2]
                if self.less(key, k):
                    return False
                if entries[slot][1] == rec:
                    return True
                slot += 1
            while path and path[-1][1] + 1 >= len(path[-1][0]):
                path.pop()
            if not path:
                return False
            parent, s = path.pop()
            path.append((parent, s + 1))
            block = parent[s + 1][0]
            while True:
                leaf, entries = self.node(block)
                if leaf:
                    break
                path.append((entries, 0))
                block = entries[0][0]
            slot = 0


def main(paths):
    problems = []
    for path in paths:
        try:
            index = Index(path)
            found = []
            index.walk(index.root, 0, problems, found)
            for key, rec in found:
                if not index.find(key, rec):
                    problems.append("%s: record %d (key %r) is not found by descent" % (path, rec, key))
            print("%s: %d entries, depth %d" % (path, len(found), index.depth()))
        except (ValueError, struct.error) as e:
            problems.append("%s: %s" % (path, e))
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
