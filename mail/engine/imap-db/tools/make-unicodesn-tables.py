#!/usr/bin/python3
"""Writes the character tables of the "unicodesn" tokenizer (unicodesn-tables.cpp) from what the SQLite
on this machine does with its built-in unicode61 tokenizer, which carries the same Unicode generation.

Every code point is put between two letters and split by unicode61, with and without diacritic
removal; the token characters, the case folding and the diacritic removal are read from the tokens.
The folding of separators is read the same way, from a tokenizer that takes them all as token
characters. The tables come out in the tokenizer's compact forms.

    make-unicodesn-tables.py > ../unicodesn-tables.cpp
"""
import sqlite3
import sys

MAX = 0x10FFFF
DIACRITICS = {0x300 + n for n in range(32) if 0x8029FDF >> n & 1} | {0x320 + n for n in range(18) if 0x361F8 >> n & 1}


def unreadable(c):
    # SQLite reads these as U+FFFD, so nothing can be learnt about them.
    return 0xD800 <= c <= 0xDFFF or c in (0xFFFE, 0xFFFF)


def tokenizer(db, name, *args):
    quoted = ", ".join('"' + a.replace('"', '""') + '"' for a in args)
    db.execute(f"CREATE VIRTUAL TABLE {name} USING fts3tokenize(unicode61{', ' + quoted if quoted else ''})")
    return lambda text: [row[0] for row in db.execute(f"SELECT token FROM {name} WHERE input = ?", (text,))]


def inner(tokens):
    # The folded middle of "a" c "a" when it stays one token, else None.
    if len(tokens) == 1:
        return tokens[0][1:-1]
    assert tokens == ["a", "a"], tokens
    return None


def main():
    db = sqlite3.connect(":memory:")
    t0 = tokenizer(db, "t0", "remove_diacritics=0")
    t1 = tokenizer(db, "t1", "remove_diacritics=1")

    joined = {}  # code point -> (fold without, fold with diacritic removal)
    separators = []
    for c in range(MAX + 1):
        if unreadable(c):
            continue
        a = inner(t0("a" + chr(c) + "a"))
        if a is None:
            separators.append(c)
            continue
        b = inner(t1("a" + chr(c) + "a"))
        joined[c] = (a, b)

    alnum = [c for c in joined if c not in DIACRITICS]
    for d in DIACRITICS:
        assert d in joined and t0(chr(d)) == [], hex(d)
    for c in range(128):
        want = chr(c).isascii() and chr(c).isalnum()
        assert (c in joined) == want, hex(c)

    # Separators taken as token characters show their folding too.
    wide_separators = [c for c in separators if c >= 128]
    x0 = tokenizer(db, "x0", "remove_diacritics=0", "tokenchars=" + "".join(map(chr, wide_separators)))
    x1 = tokenizer(db, "x1", "remove_diacritics=1", "tokenchars=" + "".join(map(chr, wide_separators)))
    folds = dict(joined)
    for c in wide_separators:
        folds[c] = (inner(x0("a" + chr(c) + "a")), inner(x1("a" + chr(c) + "a")))

    def value(text):
        assert len(text) <= 1, text
        return ord(text) if text else 0

    fold0 = {c: value(a) for c, (a, b) in folds.items()}
    fold1 = {c: value(b) for c, (a, b) in folds.items()}

    # Above the Basic Multilingual Plane only the Deseret capitals fold.
    for c, f in fold0.items():
        if c > 0xFFFF:
            assert f == (c + 40 if 0x10400 <= c <= 0x10427 else c), hex(c)
            assert fold1[c] == f, hex(c)
        if c < 128:
            assert f == (c + 32 if 0x41 <= c <= 0x5A else c), hex(c)
            assert fold1[c] == f, hex(c)

    # Separator runs from 128 on; the ends of the surrogate range count as separators.
    # The combining diacritics stay inside words but start none: they are separators.
    seps = sorted(set(wide_separators) | DIACRITICS | {0xD800, 0xDFFF})
    runs = []
    for c in seps:
        if runs and runs[-1][0] + runs[-1][1] == c and runs[-1][1] < 1023:
            runs[-1][1] += 1
        else:
            runs.append([c, 1])

    # Case folding of the Basic Multilingual Plane as runs of one offset, over every code point or
    # every other one.
    def offset(c):
        return (fold0.get(c, c) - c) % 65536

    fold_runs = []
    offsets = []
    c = 128
    while c <= 0xFFFF:
        d = offset(c)
        if d == 0:
            c += 1
            continue
        every = 1
        while every < 255 and c + every <= 0xFFFF and offset(c + every) == d:
            every += 1
        other = 1
        while (other + 2 <= 255 and c + other + 1 <= 0xFFFF and offset(c + other) == 0
               and offset(c + other + 1) == d):
            other += 2
        if d not in offsets:
            offsets.append(d)
        index = offsets.index(d)
        if other > every:
            fold_runs.append((c, index << 1 | 1, other))
            c += other
        else:
            fold_runs.append((c, index << 1, every))
            c += every
    assert len(offsets) < 128

    # Diacritic removal applies to folded characters: what each reachable one becomes.
    removal = {}
    for c, f in fold0.items():
        if c < 128 or c > 0xFFFF:
            continue
        r = fold1[c]
        assert removal.get(f, r) == r, (hex(c), hex(f))
        removal[f] = r
    changed = sorted(p for p, r in removal.items() if r != p)
    dia_runs = []
    i = 0
    while i < len(changed):
        first = changed[i]
        r = removal[first]
        last = first
        # Extend over characters that become the same or that folding never produces.
        j = i + 1
        probe = first + 1
        while probe - first <= 7:
            if probe in removal and removal[probe] != r:
                break
            if probe in removal:
                last = probe
                j = changed.index(probe) + 1 if probe in changed else j
            probe += 1
        dia_runs.append((first, last - first, r))
        i = j if j > i else i + 1
        while i < len(changed) and changed[i] <= last:
            i += 1

    out = sys.stdout
    out.write("// Generated by tools/make-unicodesn-tables.py from the unicode61 tokenizer of SQLite 3.40;\n")
    out.write("// regenerate it there rather than editing it.\n")
    out.write('#include "mail/engine/imap-db/detail/unicodesn-tables.h"\n\n')
    out.write("// clang-format off\n")
    out.write("namespace Mirel::ImapDB::Unicodesn {\n\n")
    masks = [0, 0, 0, 0]
    for c in range(128):
        if c not in joined:
            masks[c >> 5] |= 1 << (c & 31)
    out.write("const uint32_t ASCII_SEPARATORS[4] = {%s};\n\n" % ", ".join("0x%08X" % m for m in masks))

    def array(decl, items, fmt, per_line):
        out.write(decl + " = {\n")
        for k in range(0, len(items), per_line):
            out.write("    " + ", ".join(fmt % x for x in items[k:k + per_line]) + ",\n")
        out.write("};\n\n")

    out.write("const size_t SEPARATOR_RUN_COUNT = %d;\n" % len(runs))
    array("const uint32_t SEPARATOR_RUNS[%d]" % len(runs), [f << 10 | n for f, n in runs], "0x%08X", 6)
    out.write("const size_t FOLD_RUN_COUNT = %d;\n" % len(fold_runs))
    array("const FoldRun FOLD_RUNS[%d]" % len(fold_runs), fold_runs, "{0x%04X, %d, %d}", 4)
    out.write("const size_t FOLD_OFFSET_COUNT = %d;\n" % len(offsets))
    array("const uint16_t FOLD_OFFSETS[%d]" % len(offsets), offsets, "%d", 10)
    out.write("const size_t DIACRITIC_RUN_COUNT = %d;\n" % len(dia_runs))
    array("const uint16_t DIACRITIC_RUNS[%d]" % len(dia_runs), [f << 3 | n for f, n, r in dia_runs], "0x%04X", 8)
    array("const uint16_t DIACRITIC_BASES[%d]" % len(dia_runs), [r for f, n, r in dia_runs], "0x%04X", 8)
    out.write("}  // namespace Mirel::ImapDB::Unicodesn\n")
    print("separator runs %d, fold runs %d, offsets %d, diacritic runs %d" %
          (len(runs), len(fold_runs), len(offsets), len(dia_runs)), file=sys.stderr)


main()
