#!/usr/bin/env python3
"""Writes cos/tables/cos_cptables_browser_earlier.cpp: the characters the
code pages' own tables read where a browser's decoder reads none, for the
converters of cos_converter_browser.cpp.

The library read Shift_JIS (943), EUC-JP (954), EUC-KR (1363), Big5
(1375), GBK (1386) and gb18030 (1392) through ICU's converters of these
code pages before it read them as a browser does. Where a browser's index
has no character and that converter had one (EUC-JP's 8E E0-E4 and IBM
rows 8F F3-F4, the user-defined rows of EUC-JP, EUC-KR and Big5 as
private use, EUC-JP's C1 controls), the converter's character is still
read, so that no character an earlier reading found is lost.

Both readings are compared over every byte sequence: the ICU converter's
by walking every sequence it reads (a prefix it reports as cut short is
extended byte by byte, up to four bytes; gb18030's four-byte sequences
from the lead byte 0x85 on, U+10000 on by rule in both readings, are left
out), the browser's as tools/gen_codepage_oracle reads it from the
decoder of a browser (encoding_rs, librust-encoding-rs-dev). The ICU
converters are those of the machine's libicu (72 on Debian 12), opened
as the library opened them (by CCSID, 943 and 1392 by name), with
fallbacks on, through ctypes.

Output: per page, runs of sequences of one length whose bytes, read as a
big-endian number, and code points both go up by one: (first, last,
first code point).

Run from the project's root, after apt-get install librust-encoding-rs-dev:
  /usr/bin/python3 tools/gen_browser_tables/gen_earlier_tables.py
"""

import ctypes
import glob
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'gen_codepage_oracle'))
import gen_codepage_oracle as oracle  # noqa: E402  (the browser's reading)

OUT = 'cos/tables/cos_cptables_browser_earlier.cpp'

# ccsid, the converter the library opened for it before (a name, or a
# CCSID for ucnv_openCCSID; EUC-JP was read as 33722), the browser's
# readings files (gen_codepage_oracle), the C name of the page's runs.
PAGES = [
    (943, 'cp943c', ['shift_jis'], None),
    (954, 33722, ['jis0208', 'jis0212'], 'EucJp'),
    (1363, 1363, ['euc_kr'], 'EucKr'),
    (1375, 1375, ['big5'], 'Big5'),
    (1386, 1386, ['gb18030'], None),
    (1392, 'gb18030', ['gb18030'], None),
]


class Earlier:
    """One ICU converter as the library opened it; read(seq) gives the
    code points of a sequence read whole as one character, 'cut' for a
    prefix of one, or None."""

    def __init__(self, spec):
        path = sorted(glob.glob('/usr/lib/x86_64-linux-gnu/libicuuc.so.[0-9][0-9]'))[-1]
        lib = ctypes.CDLL(path)
        v = path.rsplit('.', 1)[-1]
        fn = lambda n: getattr(lib, '%s_%s' % (n, v))  # noqa: E731
        err = ctypes.c_int(0)
        if isinstance(spec, str):
            f = fn('ucnv_open')
            f.restype = ctypes.c_void_p
            cnv = f(spec.encode(), ctypes.byref(err))
        else:
            f = fn('ucnv_openCCSID')
            f.restype = ctypes.c_void_p
            cnv = f(spec, 0, ctypes.byref(err))
        assert err.value <= 0 and cnv, spec
        self.cnv = ctypes.c_void_p(cnv)
        fn('ucnv_setFallback')(self.cnv, ctypes.c_byte(1))
        stop = ctypes.cast(fn('UCNV_TO_U_CALLBACK_STOP'), ctypes.c_void_p)
        setcb = fn('ucnv_setToUCallBack')
        setcb.argtypes = [ctypes.c_void_p] * 5 + [ctypes.POINTER(ctypes.c_int)]
        setcb(self.cnv, stop, None, None, None, ctypes.byref(err))
        name = fn('ucnv_getName')
        name.restype = ctypes.c_char_p
        self.name = name(self.cnv, ctypes.byref(err)).decode()
        self.conv = fn('ucnv_toUChars')
        self.conv.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int, ctypes.c_char_p,
                              ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        self.buf = (ctypes.c_uint16 * 16)()

    def read(self, seq):
        e = ctypes.c_int(0)
        n = self.conv(self.cnv, self.buf, 16, seq, len(seq), ctypes.byref(e))
        if e.value == 11:  # U_TRUNCATED_CHAR_FOUND
            return 'cut'
        if e.value > 0 or n == 0:
            return None
        text = bytes(bytearray(ctypes.string_at(self.buf, 2 * n))).decode('utf-16-le', 'surrogatepass')
        cps = tuple(ord(c) for c in text)
        return cps if len(cps) == 1 else None


def walk(earlier, ccsid):
    """bytes -> code points of every sequence the converter reads."""
    out = {}
    todo = [b'']
    while todo:
        prefix = todo.pop()
        for b in range(256):
            s = prefix + bytes([b])
            if ccsid in (1386, 1392) and len(s) == 2 and 0x30 <= b <= 0x39 and s[0] > 0x84:
                continue  # four bytes from U+10000 on: by rule
            r = earlier.read(s)
            if r == 'cut':
                if len(s) < 4:
                    todo.append(s)
            elif r is not None:
                out[s] = r
    return out


def earlier_only(ccsid):
    """(ICU name, {bytes: code points}) of every sequence the earlier
    converter reads and a browser does not."""
    spec, names = [(s, n) for c, s, n, _ in PAGES if c == ccsid][0]
    earlier = Earlier(spec)
    read = walk(earlier, ccsid)
    browser = oracle.browser(oracle.crate_dir(), ccsid, names)
    only = {s: c for s, c in read.items() if s not in browser}
    # The two readings cut a text alike around these: none is a prefix of
    # a sequence a browser reads, nor has one as its prefix.
    for s in only:
        assert not any(s[:k] in browser for k in range(1, len(s))), s.hex()
    prefixes = set(s[:k] for s in browser for k in range(1, len(s)))
    assert not any(s in prefixes for s in only), ccsid
    return earlier.name, only


def runs(only):
    """[(first, last, code point)] over the sequences as numbers."""
    out = []
    for s in sorted(only, key=lambda s: int.from_bytes(s, 'big')):
        k, c = int.from_bytes(s, 'big'), only[s][0]
        if out and out[-1][1] + 1 == k and out[-1][2] + k - out[-1][0] == c and \
                len('%x' % k) == len('%x' % out[-1][0]):
            out[-1][1] = k
        else:
            out.append([k, k, c])
    return out


HEADER = """// Generated by tools/gen_browser_tables/gen_earlier_tables.py (rerun:
// /usr/bin/python3 tools/gen_browser_tables/gen_earlier_tables.py).
// Input: ICU %s's converters of the code pages the library read these
// pages with before it read them as a browser does, compared with a
// browser's decoder (encoding_rs %s, Debian's librust-encoding-rs-dev).
// Do not edit.
//
// The characters those converters read where the browser's index has
// none: runs of sequences (the bytes as a big-endian number) whose code
// points go up with them: {first, last, first code point}, ascending.

#include "cos_converter_tables.hpp"

"""


def main():
    src = oracle.crate_dir()
    version = os.path.basename(os.path.dirname(src)).split('-')[-1]
    icu = sorted(glob.glob('/usr/lib/x86_64-linux-gnu/libicuuc.so.[0-9][0-9]'))[-1].rsplit('.', 1)[-1]
    body = []
    for ccsid, _, _, cname in PAGES:
        name, only = earlier_only(ccsid)
        pua = sum(1 for c in only.values() if 0xE000 <= c[0] <= 0xF8FF)
        print('%5d %-22s %5d sequences a browser does not read, %d of them private use'
              % (ccsid, name, len(only), pua))
        if cname is None:
            assert not only, ccsid
            continue
        r = runs(only)
        body.append('// %d (%s): %d sequences, %d private use.\n' % (ccsid, name, len(only), pua))
        body.append('extern const CosStEarlierRun gs_astBrowserEarlier%s[%d] = {\n' % (cname, len(r)))
        for i in range(0, len(r), 4):
            body.append('    ' + ' '.join('{0x%X, 0x%X, 0x%04X},' % tuple(x) for x in r[i:i + 4]) + '\n')
        body.append('};\n\n')
        print('      %d runs' % len(r))
    with open(OUT, 'w') as f:
        f.write(HEADER % (icu, version) + ''.join(body).rstrip('\n') + '\n')


if __name__ == '__main__':
    main()
