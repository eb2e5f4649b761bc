#!/usr/bin/env python3
"""Writes tests/itl_api/data/html_charsets.txt: how browsers read the
encodings web pages declare, for the tests of the HTML parser's declared
charset and of the code-page converters behind it.

Sources (both Debian packages; nothing is fetched):
  - the label list and the single-byte tables browsers use, from the
    sources of the Rust crate encoding_rs (librust-encoding-rs-dev,
    /usr/share/cargo/registry/encoding_rs-*/src: LABELS_SORTED with
    ENCODINGS_IN_LABEL_SORT in lib.rs, SINGLE_BYTE_DATA in data.rs);
  - a word of each encoding's letters, encoded by Python's codecs (the
    codec that reads that encoding as browsers do for these letters).
    Python has no ISO-2022-CN codec: its words are GB 2312 bytes with the
    escape and shift sequences of RFC 1922 around them.

Lines of the output:
  label <label> <encoding>          every label, sorted; <encoding> is the
                                    crate's name of the encoding it names
  table <encoding> <128 x 4 hex>    the code point of bytes 0x80-0xFF of a
                                    single-byte encoding, 0000 = no character
  word <label> <hex bytes> <hex UTF-8>
                                    a word as a page declaring <label>
                                    holds it, and the same word in UTF-8

Run from the project's root:
  /usr/bin/python3 tools/gen_charset_oracle/gen_charset_oracle.py
"""

import glob
import os
import re
import sys

# Python's codec and a word for every encoding; for "replacement" the
# label's own encoding (browsers refuse to show these pages; the library
# reads them).
WORDS = {
    'UTF-8': ('utf-8', 'Größe'),
    'IBM866': ('cp866', 'привет'),
    'ISO-8859-2': ('iso8859_2', 'łódź'),
    'ISO-8859-3': ('iso8859_3', 'ĉiuĵaŭde'),
    'ISO-8859-4': ('iso8859_4', 'ģimeņu'),
    'ISO-8859-5': ('iso8859_5', 'привет'),
    'ISO-8859-6': ('iso8859_6', 'سلام'),
    'ISO-8859-7': ('iso8859_7', 'καλημέρα'),
    'ISO-8859-8': ('iso8859_8', 'שלום'),
    'ISO-8859-8-I': ('iso8859_8', 'שלום'),
    'ISO-8859-10': ('iso8859_10', 'ŋuolla'),
    'ISO-8859-13': ('iso8859_13', 'ąžuolas'),
    'ISO-8859-14': ('iso8859_14', 'ŵyn'),
    'ISO-8859-15': ('iso8859_15', 'œuvre'),
    'ISO-8859-16': ('iso8859_16', 'știință'),
    'KOI8-R': ('koi8_r', 'привет'),
    'KOI8-U': ('koi8_u', 'їжак'),
    'macintosh': ('mac_roman', 'crème'),
    'windows-874': ('cp874', 'ไทย'),
    'windows-1250': ('cp1250', 'łódź'),
    'windows-1251': ('cp1251', 'привет'),
    'windows-1252': ('cp1252', 'Größe'),
    'windows-1253': ('cp1253', 'καλημέρα'),
    'windows-1254': ('cp1254', 'ağaç'),
    'windows-1255': ('cp1255', 'שלום'),
    'windows-1256': ('cp1256', 'کتاب'),
    'windows-1257': ('cp1257', 'ąžuolas'),
    'windows-1258': ('cp1258', 'đưa'),
    'x-mac-cyrillic': ('mac_cyrillic', 'привет'),
    'GBK': ('gbk', '中文'),
    'gb18030': ('gb18030', '中文'),
    'Big5': ('big5hkscs', '佢嘅'),
    'EUC-JP': ('euc_jp', '日本語'),
    'ISO-2022-JP': ('iso2022_jp', '日本語'),
    'Shift_JIS': ('cp932', '日本語'),
    'EUC-KR': ('cp949', '한국어'),
    # A META tag naming UTF-16 means UTF-8; x-user-defined windows-1252.
    'UTF-16BE': ('utf-8', 'Größe'),
    'UTF-16LE': ('utf-8', 'Größe'),
    'x-user-defined': ('cp1252', 'Größe'),
}
REPLACEMENT = {
    'csiso2022kr': ('iso2022_kr', '한국어'),
    'iso-2022-kr': ('iso2022_kr', '한국어'),
    'hz-gb-2312': ('hz', '中文'),
    'iso-2022-cn': ('iso-2022-cn', '中文'),
    'iso-2022-cn-ext': ('iso-2022-cn', '中文'),
    'replacement': ('latin-1', 'Größe'),  # names none: the guess, 819
}


def encode(codec, word):
    if codec == 'iso-2022-cn':
        gb = word.encode('gb2312')
        return b'\x1b$)A\x0e' + bytes(b & 0x7F for b in gb) + b'\x0f'
    data = word.encode(codec)
    assert data.decode(codec) == word, (codec, word)
    return data


def main():
    roots = sorted(glob.glob('/usr/share/cargo/registry/encoding_rs-*/src'))
    if not roots:
        sys.exit('librust-encoding-rs-dev is not installed')
    src = roots[-1]
    lib = open(os.path.join(src, 'lib.rs'), encoding='utf-8').read()
    data = open(os.path.join(src, 'data.rs'), encoding='utf-8').read()
    labels = re.findall(r'"([^"]+)"', re.search(
        r'static LABELS_SORTED: \[&\'static str; \d+\] = \[(.*?)\];',
        lib, re.S).group(1))
    inits = re.findall(r'&(\w+)_INIT', re.search(
        r'static ENCODINGS_IN_LABEL_SORT: \[&\'static Encoding; \d+\] = '
        r'\[(.*?)\];', lib, re.S).group(1))
    names = dict(re.findall(
        r'pub static (\w+)_INIT: Encoding = Encoding \{\s*name: "([^"]+)"',
        lib))
    assert len(labels) == len(inits)
    pairs = sorted((label, names[init]) for label, init in zip(labels, inits))

    body = data[data.index('pub static SINGLE_BYTE_DATA'):]
    tables = {}
    for m in re.finditer(r'(\w+): \[\s*([0-9A-Fx,\s]+?)\]', body):
        values = [int(v, 16) for v in re.findall(r'0x[0-9A-F]+', m.group(2))]
        if len(values) == 128:
            tables[m.group(1)] = values
    field = {name: init.lower() for init, name in names.items()}

    out = ['# How browsers read the encodings web pages declare: '
           'tools/gen_charset_oracle/gen_charset_oracle.py wrote this file.']
    for label, encoding in pairs:
        out.append('label %s %s' % (label, encoding))
    for encoding in sorted({e for _, e in pairs}):
        values = tables.get(field[encoding])
        if values is not None:
            out.append('table %s %s' % (
                encoding, ' '.join('%04X' % v for v in values)))
    for label, encoding in pairs:
        codec, word = (REPLACEMENT[label] if encoding == 'replacement'
                       else WORDS[encoding])
        out.append('word %s %s %s' % (label, encode(codec, word).hex(),
                                      word.encode('utf-8').hex()))
    target = os.path.join('tests', 'itl_api', 'data', 'html_charsets.txt')
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target, 'w', encoding='ascii') as f:
        f.write('\n'.join(out) + '\n')
    print('%s: %d labels, %d tables' % (target, len(pairs), len(tables)))


if __name__ == '__main__':
    main()
