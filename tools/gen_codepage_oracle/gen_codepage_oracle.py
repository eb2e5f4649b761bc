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

Invalid sequences: short texts of bytes that break the pages' rules
(a lead byte before ASCII, a lead byte before a byte no trail, an
unmapped pair, a four-byte sequence broken off, a text cut inside its
last character, ...) and random texts from each page's byte classes,
read whole by the same crate's decoder (decode.rs, built with rustc
against the crate's sources; a sequence the end cuts off is one U+FFFD,
as a browser reads the end of a page).

Lines:
  page <ccsid> <label> <base> <sequences> <fnv1a64>
  <ccsid> <hex bytes> <hex code points, comma-separated, or - for none>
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

    def open(self, name):
        err = ctypes.c_int(0)
        f = self.fn('ucnv_open')
        f.restype = ctypes.c_void_p
        cnv = f(name.encode(), ctypes.byref(err))
        assert err.value <= 0 and cnv, name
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
          'A1FF', '8F8E', '8FA2', '8F', 'A1', '8FF3A1', '8EE0'],
    1363: ['8120', 'C9A1', '80', 'FF', '8140', 'FE41', 'A1', '5C'],
    1375: ['8140', 'A1FF', '80', 'FF', '8862', '8864', '88A3', '88A5', 'A1', '8E69', '87A4'],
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
    for ccsid, h, reading in oracle_cases(src, random.Random(118)):
        out.append('case %d %s %s' % (ccsid, h, reading or '-'))
    with open(OUT, 'w') as f:
        f.write('\n'.join(out) + '\n')


if __name__ == '__main__':
    main()
