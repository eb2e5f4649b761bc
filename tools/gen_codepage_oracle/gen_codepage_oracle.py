#!/usr/bin/env python3
"""Writes tests/cos/data/conv/browsers.txt: how a browser reads every
character of the multi-byte code pages web pages declare, as the
difference from an ICU converter that the tests have at hand.

The tests cannot carry 130,000 characters of tables, nor run Python; they
have ICU. So for each page this file names an ICU converter (the "base")
and lists only the byte sequences a browser reads otherwise than that
converter does, and a count and hash of the whole reading, so that a test
that enumerates the same sequences through the same ICU converter and
applies the list holds the browser's reading of every character, or
fails. Sequences enumerated (the tests do the same):
  every single byte;
  for every first byte that the base does not read alone, every second
  byte (the first 0x30-0x39 left out for gb18030);
  for EUC-JP's 0x8F, every two bytes 0xA1-0xFE after it;
  for gb18030, every four-byte sequence 81-FE 30-39 81-FE 30-39 whose
  pointer is below 39420 (below U+10000; the rest runs on from U+10000).
A sequence is read when the base converts it whole, without error, into
one or two code points; a browser reads a sequence when its decoder gives
no U+FFFD.

Sources of the browser's reading (Debian packages; nothing is fetched):
the decoder readings of the Rust crate encoding_rs, a browser's decoder
(librust-encoding-rs-dev: test_data/*_in.txt and *_in_ref.txt, the
four-byte ranges of gb18030 in data.rs), compared with Python's codecs
(the counts of agreement are printed). The ICU converters are those of
the machine's libicu (72 on Debian 12), through ctypes.

The earlier reading: where a browser reads no character and the code
page's own table, through which the library read these pages before,
read one (tools/gen_browser_tables/gen_earlier_tables.py), the library
reads that character. For each page the converter of that table is named
with the count and hash of the sequences it reads and a browser does not,
enumerated as above through it (with fallbacks on, as the library opened
it), so that a test enumerating them through the same converter holds
every one, or fails.

Invalid sequences: short texts of bytes that break the pages' rules
(a lead byte before ASCII, a lead byte before a byte no trail, an
unmapped pair, a four-byte sequence broken off, a text cut inside its
last character, ...) and random texts from each page's byte classes,
read whole by the same crate's decoder (decode.rs, built with rustc
against the crate's sources; a sequence the end cuts off is one U+FFFD,
as a browser reads the end of a page), and the same texts read with the
earlier reading where the browser gives U+FFFD: a model of the library's
decoders (`model`), which must read each text as the crate does when the
earlier reading is left out.

Lines:
  page <ccsid> <label> <base> <sequences> <fnv1a64>
  <ccsid> <hex bytes> <hex code points, comma-separated, or - for none>
  earlier <ccsid> <converter> <sequences> <fnv1a64>
  case <ccsid> <hex bytes> <hex code points of the reading>

Run from the project's root, after apt-get install librust-encoding-rs-dev
(and with rustc on the PATH):
  /usr/bin/python3 tools/gen_codepage_oracle/gen_codepage_oracle.py
"""

import ctypes
import glob
import os
import random
import re
import subprocess
import sys
import tempfile

OUT = 'tests/cos/data/conv/browsers.txt'

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'gen_browser_tables'))
import gen_earlier_tables as earlier_tables  # noqa: E402  (the earlier reading)

# ccsid, label, ICU base converter, browser decoder (readings file, byte
# prefix of the sequence kinds it covers), Python codec for the tally.
PAGES = [
    (943, 'shift_jis', 'ibm-943_P15A-2003', ['shift_jis'], 'cp932'),
    (954, 'euc-jp', 'euc-jp-2007', ['jis0208', 'jis0212'], 'euc_jp'),
    (1363, 'euc-kr', 'windows-949-2000', ['euc_kr'], 'cp949'),
    (1375, 'big5', 'ibm-1375_P100-2008', ['big5'], 'big5hkscs'),
    (1386, 'gbk', 'gb18030', ['gb18030'], 'gb18030'),
    (1392, 'gb18030', 'gb18030', ['gb18030'], 'gb18030'),
]


class Icu:
    def __init__(self):
        path = sorted(glob.glob('/usr/lib/x86_64-linux-gnu/libicuuc.so.[0-9][0-9]'))[-1]
        self.lib = ctypes.CDLL(path)
        self.v = path.rsplit('.', 1)[-1]

    def fn(self, name):
        return getattr(self.lib, '%s_%s' % (name, self.v))

    def open(self, name, fallback=False):
        err = ctypes.c_int(0)
        f = self.fn('ucnv_open')
        f.restype = ctypes.c_void_p
        cnv = f(name.encode(), ctypes.byref(err))
        assert err.value <= 0 and cnv, name
        if fallback:
            self.fn('ucnv_setFallback')(ctypes.c_void_p(cnv), ctypes.c_byte(1))
        stop = ctypes.cast(self.fn('UCNV_TO_U_CALLBACK_STOP'), ctypes.c_void_p)
        setcb = self.fn('ucnv_setToUCallBack')
        setcb.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p,
                          ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
        setcb(cnv, stop, None, None, None, ctypes.byref(err))
        assert err.value <= 0
        conv = self.fn('ucnv_toUChars')
        conv.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p,
                         ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        buf = (ctypes.c_uint16 * 16)()

        def read(seq):
            e = ctypes.c_int(0)
            n = conv(cnv, buf, 16, seq, len(seq), ctypes.byref(e))
            if e.value > 0 or n == 0:
                return None
            units = bytes(bytearray(ctypes.string_at(buf, 2 * n)))
            text = units.decode('utf-16-le', 'surrogatepass')
            cps = tuple(ord(c) for c in text)
            return cps if len(cps) <= 2 and all(c < 0xD800 or c > 0xDFFF for c in cps) else None
        return read


def sequences(ccsid, read):
    """The base's reading of every enumerated sequence, in order."""
    out = []
    for a in range(256):
        one = bytes([a])
        r = read(one)
        r = r if r is not None and len(r) == 1 else None
        out.append((one, r))
        if r is not None:
            continue
        if ccsid in (1386, 1392) and 0x81 <= a <= 0xFE:
            seconds = [b for b in range(256) if not 0x30 <= b <= 0x39]
        else:
            seconds = range(256)
        for b in seconds:
            two = bytes([a, b])
            out.append((two, read(two)))
        if ccsid == 954 and a == 0x8F:
            for b in range(0xA1, 0xFF):
                for c in range(0xA1, 0xFF):
                    three = bytes([a, b, c])
                    out.append((three, read(three)))
    if ccsid in (1386, 1392):
        for p in range(39420):
            seq = bytes([0x81 + p // 12600, 0x30 + p // 1260 % 10, 0x81 + p // 10 % 126, 0x30 + p % 10])
            out.append((seq, read(seq)))
    return out


def crate_dir():
    dirs = sorted(glob.glob('/usr/share/cargo/registry/encoding_rs-*/src'))
    if not dirs:
        sys.exit('apt-get install librust-encoding-rs-dev first')
    return dirs[-1]


def browser(src, ccsid, names):
    """bytes -> code points of every sequence the browser reads."""
    m = {}
    for name in names:
        raw = open(os.path.join(src, 'test_data', name + '_in.txt'), 'rb').read().split(b'\n')
        ref = open(os.path.join(src, 'test_data', name + '_in_ref.txt'), 'rb').read().decode('utf-8').split('\n')
        for seq, text in zip(raw[5:], ref[5:]):
            if seq and not text.startswith('\ufffd'):
                m[seq] = tuple(ord(c) for c in text)
    for b in range(0x80):
        m[bytes([b])] = (b,)
    if ccsid == 943:
        m[b'\x80'] = (0x80,)
        for b in range(0xA1, 0xE0):
            m[bytes([b])] = (0xFF61 - 0xA1 + b,)
    if ccsid == 954:
        for b in range(0xA1, 0xE0):
            m[bytes([0x8E, b])] = (0xFF61 - 0xA1 + b,)
    if ccsid in (1386, 1392):
        m[b'\x80'] = (0x20AC,)
        data = open(os.path.join(src, 'data.rs')).read()

        def array(n):
            g = re.search(r'pub static %s: \[u16; (\d+)\] = \[(.*?)\];' % n, data, re.S)
            return [int(x, 16) for x in re.findall(r'0x[0-9A-Fa-f]+', g.group(2))]
        ranges = list(zip(array('GB18030_RANGE_POINTERS'), array('GB18030_RANGE_OFFSETS')))
        for p in range(39420):
            if p == 7457:
                cp = 0xE7C7
            else:
                start, offset = [r for r in ranges if r[0] <= p][-1]
                cp = offset + p - start
            seq = bytes([0x81 + p // 12600, 0x30 + p // 1260 % 10, 0x81 + p // 10 % 126, 0x30 + p % 10])
            m[seq] = (cp,)
    return m


# Bytes of each page's classes, for the random texts: ASCII (blank,
# letter, digit, DEL), lead and trail bytes, bytes no sequence may hold.
CLASSES = {
    943: [0x20, 0x41, 0x39, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xEF, 0xF0,
          0xFC, 0xFD, 0xFF, 0x40, 0x7E],
    954: [0x20, 0x41, 0x7F, 0x80, 0x8E, 0x8F, 0xA1, 0xA2, 0xAD, 0xB0, 0xDF, 0xE0, 0xF4,
          0xFE, 0xFF],
    1363: [0x20, 0x41, 0x5C, 0x7F, 0x80, 0x81, 0xA1, 0xB0, 0xC8, 0xC9, 0xFE, 0xFF, 0x52],
    1375: [0x20, 0x40, 0x7E, 0x7F, 0x80, 0x81, 0x87, 0x88, 0x62, 0xA1, 0xA4, 0xC6, 0xF9,
           0xFE, 0xFF],
    1386: [0x20, 0x30, 0x39, 0x41, 0x7F, 0x80, 0x81, 0x84, 0x90, 0xA1, 0xE3, 0xFE, 0xFF,
           0x31, 0xA3],
}
CLASSES[1392] = CLASSES[1386]

FIXED = {
    943: ['8120', '817F', '81FD', 'A0', 'FD', '8540', 'F040', '80', '81', 'EF40', 'FC4C',
          '7A8120', '81A0'],
    954: ['A120', '8E20', '8EE0', '8FA120', '8FA2AF', '8F20', '8FA1A1', '80', 'FF', 'ADA1',
          'A1FF', '8F8E', '8FA2', '8F', 'A1', '8FF3A1', '8EE0',
          # the earlier reading's sequences, their ends and neighbours
          '8EE4', '8EE5', '8D8E', '9F', 'A0', '8FF4F8', '8FF4F9', '8FF4FE', '8FF5A1', '8FFEFE',
          'F5A1', 'F8FE', 'FCEF', 'FCF0', 'FDA1', 'FEFE', 'F5', 'F520', '8FF3', '8FF320'],
    1363: ['8120', 'C9A1', '80', 'FF', '8140', 'FE41', 'A1', '5C',
           'C9FE', 'FEA1', 'FEFE', 'C9A0', 'C9FF', 'C9', 'C920', 'C941'],
    1375: ['8140', 'A1FF', '80', 'FF', '8862', '8864', '88A3', '88A5', 'A1', '8E69', '87A4',
           '81', '8120', '817E', '81A1', '86FE', '8740', 'A0FE', 'C8FE', 'FEFE', 'FEA1'],
    1386: ['81308120', '813020', '8431A530', 'FE39FE39', '80', 'FF', '817F', '81', '8130',
           '813081', 'A3A0', '8135F437'],
}
FIXED[1392] = FIXED[1386]


def oracle_cases(src, rng):
    """[(ccsid, hex, reading)] of the fixed and random texts."""
    registry = os.path.dirname(os.path.dirname(src))
    cfg_if = sorted(glob.glob(os.path.join(registry, 'cfg-if-*')))[-1]
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        def rustc(*args):
            subprocess.run(['rustc', '--edition', '2018', '-O', '--cap-lints', 'allow'] + list(args),
                           check=True, cwd=tmp)
        rustc('--crate-type', 'rlib', '--crate-name', 'cfg_if', cfg_if + '/src/lib.rs')
        rustc('--crate-type', 'rlib', '--crate-name', 'encoding_rs', '--cfg', 'feature="alloc"',
              '--extern', 'cfg_if=libcfg_if.rlib', src + '/lib.rs')
        rustc('--extern', 'encoding_rs=libencoding_rs.rlib', '-L', '.', os.path.join(here, 'decode.rs'),
              '-o', 'decode')
        texts = []
        for ccsid, label, _, _, _ in PAGES:
            for h in FIXED[ccsid]:
                texts.append((ccsid, label, h))
            for _ in range(120):
                n = rng.randint(1, 9)
                texts.append((ccsid, label, bytes(rng.choice(CLASSES[ccsid]) for _ in range(n)).hex().upper()))
        out = subprocess.run([os.path.join(tmp, 'decode')], input='\n'.join('%s %s' % (l, h) for _, l, h in texts) + '\n',
                             capture_output=True, text=True, check=True).stdout.split('\n')
    return [(c, h, r) for (c, _, h), r in zip(texts, out)]


def gb_pointer(seq):
    return (seq[0] - 0x81) * 12600 + (seq[1] - 0x30) * 1260 + (seq[2] - 0x81) * 10 + seq[3] - 0x30


def step(ccsid, text, p, m):
    """The library's decoder at `p`, the earlier reading left out: (code
    points, bytes used), or None where the end cuts a sequence off."""
    n = len(text)
    b = text[p]
    one = text[p:p + 1]
    if one in m:
        return m[one], 1

    def pair(length):
        seq = text[p:p + length]
        if seq in m:
            return m[seq], length
        last = text[p + length - 1]
        return (0xFFFD,), length - 1 if last < 0x80 else length
    if ccsid == 943:
        if not (0x81 <= b <= 0x9F or 0xE0 <= b <= 0xFC):
            return (0xFFFD,), 1
        return None if p + 1 == n else pair(2)
    if ccsid == 954:
        if b != 0x8E and b != 0x8F and not 0xA1 <= b <= 0xFE:
            return (0xFFFD,), 1
        if p + 1 == n:
            return None
        if b == 0x8F:
            if not 0xA1 <= text[p + 1] <= 0xFE:
                return (0xFFFD,), 1 if text[p + 1] < 0x80 else 2
            return None if p + 2 == n else pair(3)
        return pair(2)
    if ccsid in (1363, 1375):
        if not 0x81 <= b <= 0xFE:
            return (0xFFFD,), 1
        return None if p + 1 == n else pair(2)
    # gb18030
    if not 0x81 <= b <= 0xFE:
        return (0xFFFD,), 1
    if p + 1 == n:
        return None
    if 0x30 <= text[p + 1] <= 0x39:
        if p + 2 == n:
            return None
        if not 0x81 <= text[p + 2] <= 0xFE:
            return (0xFFFD,), 1
        if p + 3 == n:
            return None
        if not 0x30 <= text[p + 3] <= 0x39:
            return (0xFFFD,), 1
        seq = text[p:p + 4]
        q = gb_pointer(seq)
        if seq in m:
            return m[seq], 4
        return ((0x10000 + q - 189000,) if 189000 <= q <= 1237575 else (0xFFFD,)), 4
    return pair(2)


def model(ccsid, text, m, earlier):
    """A text read whole as the library's decoders read it: the browser's
    reading, and where it gives U+FFFD a sequence of `earlier` (bytes ->
    code points) at that place read as it reads it."""
    out, p = [], 0
    while p < len(text):
        got = step(ccsid, text, p, m)
        if got is None:
            out.append(0xFFFD)  # the end of a page cuts a sequence off
            break
        cps, used = got
        if cps == (0xFFFD,):
            for k in (1, 2, 3):
                if p + k <= len(text) and text[p:p + k] in earlier:
                    cps, used = earlier[text[p:p + k]], k
        out.extend(cps)
        p += used
    return out


def fnv(lines):
    h = 0xCBF29CE484222325
    for line in lines:
        for c in line.encode() + b'\n':
            h = ((h ^ c) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def show(cps):
    return ','.join('%04X' % c for c in cps) if cps else '-'


def main():
    icu = Icu()
    src = crate_dir()
    browsers, earlier_lines, earliers = {}, [], {}
    out = ['# How a browser reads the multi-byte code pages web pages declare, as the',
           '# difference from an ICU converter: tools/gen_codepage_oracle/gen_codepage_oracle.py',
           '# wrote this file (its opening comment says how to read it).']
    for ccsid, label, base, names, codec in PAGES:
        read = icu.open(base)
        seqs = sequences(ccsid, read)
        want = browser(src, ccsid, names)
        enumerated = set(s for s, _ in seqs)
        missing = [s for s in want if s not in enumerated]
        assert not missing, (ccsid, [s.hex() for s in missing[:5]])
        lines, patch = [], []
        agree = other = none = 0
        for seq, got in seqs:
            w = want.get(seq)
            if w is not None:
                lines.append('%s %s' % (seq.hex().upper(), show(w)))
                try:
                    py = seq.decode(codec)
                    if tuple(ord(c) for c in py) == w:
                        agree += 1
                    else:
                        other += 1
                except UnicodeDecodeError:
                    none += 1
            if w != got:
                patch.append('%d %s %s' % (ccsid, seq.hex().upper(), show(w)))
        out.append('page %d %s %s %d %016x' % (ccsid, label, base, len(lines), fnv(lines)))
        out.extend(patch)
        print('%5d %-9s %6d characters, %4d differ from %s; Python %s: %d the same, %d other, %d none'
              % (ccsid, label, len(lines), len(patch), base, codec, agree, other, none))
        # The earlier reading, enumerated through its converter as the
        # tests enumerate it: the same sequences the full walk finds.
        name, only = earlier_tables.earlier_only(ccsid)
        seen = [(s, r) for s, r in sequences(ccsid, icu.open(name, True))
                if r is not None and len(r) == 1 and s not in want]
        assert dict(seen) == only, ccsid
        lines = ['%s %s' % (s.hex().upper(), show(r)) for s, r in seen]
        earlier_lines.append('earlier %d %s %d %016x' % (ccsid, name, len(lines), fnv(lines)))
        browsers[ccsid], earliers[ccsid] = want, only
    out.extend(earlier_lines)
    for ccsid, h, reading in oracle_cases(src, random.Random(118)):
        text = bytes.fromhex(h)
        mine = model(ccsid, text, browsers[ccsid], {})
        assert show(mine) == (reading or '-'), (ccsid, h, reading, show(mine))
        out.append('case %d %s %s' % (ccsid, h, show(model(ccsid, text, browsers[ccsid], earliers[ccsid]))))
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
