#!/usr/bin/env python3
"""An independent model of the HTML parser and the text document, for the
tests' real-document fixture.

Written from the parser's rules (tag table actions, META statements, entity
references, and the mended behaviour: references as a browser's tokenizer
reads them with the browsers' table, html.entities.html5 (the longest
name, without ";" for the names browsers allow so; numeric ones up to
their first non-digit; a "&" that starts none is text), numeric references (decimal and
hexadecimal) as code points with 128-159 as Windows-1252 and 0, surrogates
and values past U+10FFFF as U+FFFD, tag names end at blank/tab/LF/CR,
surrogates joined only in pairs; a "<" starts a tag only before a letter,
"/", "!" or "?", a tag ends at the first ">" outside a quoted attribute
value (a quote that never closes: the first ">"), a comment at "-->" or
"--!>", "<!" and "<?" at the first ">", a "<" without a ">" after it is
text; the content of script (with its escapes), style, xmp, textarea and
title is text up to its end tag, references read in textarea and title,
of plaintext up to the end; the content of iframe, noembed, noframes and
noscript ends at the first end tag of its name and is read as markup of
its own, where these four are plain tags and a tag or comment that does
not end by its own rule (no ">" outside quoted values, no "-->" or "--!>",
"<!" or "<?" without ">") runs to the end of the content; tags of block, line, list and
table structure, of those elements and META statements part words: one
delimiter before the next text when a unit other than a blank stands on
both sides; a META statement whose first attribute is charset gives
nothing, both values of another are read as attribute values) and the text document's rules (delimiters are one blank, excluded fields keep their
text out, a field records [start, end) in UTF-8 bytes when it closes around
text, unless it is excluded or nested in an open, not excluded field of the
same name; an empty name records nothing).

Documents are parsed as CCSID 1208 without a model. For each, one line of
tests/itl_dl/data/html_real.txt:
    <path> <input bytes> <fnv64 input> <text bytes> <fnv64 text>
    <fields> <fnv64 fields> <segments> <fnv64 segments>
where the fields text is "name start end\\n" per recorded boundary in the
order they close, and the segments text "position\\n" per paragraph end.

Usage (from the project root):
    python3 tools/gen_html_oracle/html_oracle.py > tests/itl_dl/data/html_real.txt
"""
import html.entities
import os
import sys

FIELD, PARA, SPACE, DELETE, REMOVE = 1, 3, 2, 4, 0
TAGS = {}
for n in "a address au author h1 h2 h3 h4 h5 h6 title".split():
    TAGS[n] = FIELD
for n in ("area cite code credit dfn dir dl fn frame note ol p q samp table "
          "xmp").split():
    TAGS[n] = PARA
TAGS["spacer"] = SPACE
TAGS["del"] = DELETE
for n in ("!-- abbrev acronym applet b banner base basefont bgsound big blink "
          "blockquote body bq br caption center col colgroup dd div dt em "
          "embed fig font form frameset head hr html i iframe img input ins "
          "isindex kbd lang lh li link listing map marquee math menue "
          "multicol nobr noframes overlay param person plaintext pre range "
          "script select small spot strike strong sub sup tab tbody td "
          "textarea textflow tfoot th thead tr tt u ul var wbr").split():
    TAGS[n] = REMOVE
assert len(TAGS) == 107
# Structure names that part words beyond the rows that are not "remove".
PARTING = set(("banner blockquote body bq br caption center col colgroup dd "
               "div dt fig form frameset head hr html isindex lh li listing "
               "menue multicol noframes plaintext pre tab tbody td tfoot th "
               "thead tr ul article aside details dialog fieldset figcaption "
               "figure footer header hgroup legend main menu nav optgroup "
               "option search section summary "
               "iframe noembed noscript script style textarea").split())
assert len(PARTING) == 60
# The browsers' table: "name;" for every name, "name" for those that may
# stand without ";".
TABLE = html.entities.html5
# Elements whose content is read apart up to their end tag: "refs" text
# with its references read, "raw" text as it stands, "plain" text to the
# end, "markup" markup of its own.
TEXT_ELEMENTS = {"script": "raw", "style": "raw", "xmp": "raw",
                 "textarea": "refs", "title": "refs", "plaintext": "plain",
                 "iframe": "markup", "noembed": "markup",
                 "noframes": "markup", "noscript": "markup"}
# The characters of Windows-1252 at 0x80..0x9F (0 where it has none).
CP1252 = [0 if b in (0x81, 0x8D, 0x8F, 0x90, 0x9D)
          else ord(bytes([b]).decode("cp1252")) for b in range(0x80, 0xA0)]
BLANKS = " \t\r\n"
ALNUM = set("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")
END_TAG_END = " \t\n\r\f/>"


def fnv(data):
    h = 1469598103934665603
    for b in data:
        h = ((h ^ b) * 1099511628211) & 0xFFFFFFFFFFFFFFFF
    return h


class TextDocument:
    """The text document's visible effects: text, boundaries, segments."""

    def __init__(self):
        self.pending = False  # a parting tag since the last text
        self.in_word = False  # the last unit indexed is no blank
        self.out = bytearray()
        self.stack = []  # [name, start, exclude, noBoundary]
        self.exclusion = False
        self.fields = []
        self.segments = []

    def text(self, units):
        if self.exclusion or not units:
            return
        if self.pending:
            self.pending = False
            if self.in_word and not is_space(units[0]):
                self.delimiter()
        self.in_word = not is_space(units[-1])
        s = "".join(units).encode("utf-16-le", "surrogatepass")
        self.out += s.decode("utf-16-le", "surrogatepass").encode(
            "utf-8", "surrogatepass")

    def delimiter(self):
        self.out += b" "
        self.pending = self.in_word = False

    def part(self):
        self.pending = True

    def segment(self):
        self.segments.append(len(self.out))

    def start_field(self, name, exclude):
        no = exclude or name == "" or any(
            e[0] == name and not e[2] for e in self.stack)
        self.stack.append([name, len(self.out), exclude, no])
        self.exclusion = exclude

    def end_field(self):
        if self.stack:
            name, start, _, no = self.stack.pop()
            if not no and len(self.out) != start:
                self.fields.append((name, start, len(self.out)))
        self.exclusion = bool(self.stack) and self.stack[-1][2]

    def end(self):
        while self.stack:
            self.end_field()


def is_space(u):
    return ord(u) <= 0x20 or ord(u) == 0xA0


def parts_words(name):
    if len(name) > 1 and name.endswith("/"):
        name = name[:-1]
    action = TAGS.get(name)
    return (action is not None and action != REMOVE) or name in PARTING


def units_of(text):
    b = text.encode("utf-16-le", "surrogatepass")
    return [chr(b[i] | (b[i + 1] << 8)) for i in range(0, len(b), 2)]


def is_high(u):
    return 0xD800 <= ord(u) <= 0xDBFF


def is_low(u):
    return 0xDC00 <= ord(u) <= 0xDFFF


def parse(data):
    doc = TextDocument()
    text = data.decode("utf-8")
    if text.startswith("\ufeff"):
        text = text[1:]
    u = units_of(text)
    field_open = False

    def close():
        nonlocal field_open
        if field_open:
            doc.end_field()
            field_open = False

    def on_tag(tag):
        """Acts on a tag; returns the name of a start tag whose element's
        content is text, else None."""
        nonlocal field_open
        if len(tag) < 3:
            doc.text(tag)
            return None
        body = tag[1:-1]
        end = bool(body) and body[0] == "/"
        if end:
            body = body[1:]
        i = 0
        while i < len(body) and body[i] in BLANKS:
            i += 1
        j = i
        while j < len(body) and body[j] not in BLANKS:
            j += 1
        name = "".join(body[i:j])
        name = "".join(c.lower() if "A" <= c <= "Z" else c for c in name)
        action = TAGS.get(name)
        element = None if end else name.split("/")[0]
        if element not in TEXT_ELEMENTS:
            element = None
        if parts_words(name):
            doc.part()
        if action is None:
            return element
        if action in (FIELD, PARA) and not end:
            close()
        if action == SPACE:
            doc.delimiter()
        elif action == PARA:
            doc.segment()
        elif action == FIELD:
            doc.delimiter()
            close()
            if not end:
                doc.start_field(name, False)
                field_open = True
        elif action == DELETE:
            doc.delimiter()
            if end:
                close()
            else:
                doc.start_field("", True)
                field_open = True
        return element

    def code_point(v):
        if v == 0 or v > 0x10FFFF or 0xD800 <= v <= 0xDFFF:
            return ["\ufffd"]
        if 0x80 <= v <= 0x9F and CP1252[v - 0x80]:
            return [chr(CP1252[v - 0x80])]
        return units_of(chr(v))

    def reference(v, p, limit, attribute):
        """The units the "&" at v[p] stands for and where the text goes
        on, as a browser's tokenizer reads references in text (in an
        attribute value when `attribute`)."""
        q = p + 1
        if q < limit and v[q] == "#":
            q += 1
            hexa = q < limit and v[q] in "xX"
            if hexa:
                q += 1
            allowed = "0123456789abcdefABCDEF" if hexa else "0123456789"
            first = q
            while q < limit and v[q] in allowed:
                q += 1
            if q == first:
                return v[p:q], q
            n = int("".join(v[first:q]), 16 if hexa else 10)
            if q < limit and v[q] == ";":
                q += 1
            return code_point(n), q
        first = q
        while q < limit and v[q] in ALNUM:
            q += 1
        name = "".join(v[first:q])
        if q < limit and v[q] == ";" and name + ";" in TABLE:
            return units_of(TABLE[name + ";"]), q + 1
        for k in range(len(name), 0, -1):
            if name[:k] in TABLE:  # a name that may stand without ";"
                after = first + k
                if attribute and after < limit and (
                        v[after] == "=" or v[after] in ALNUM):
                    return v[p:after], after
                return units_of(TABLE[name[:k]]), after
        return ["&"], first

    def read_text(v, p, limit, attribute=False):
        """Passes on v[p:limit] with its references read."""
        while p < limit:
            if v[p] == "&":
                units, p = reference(v, p, limit, attribute)
                doc.text(units)
            else:
                q = p
                while q < limit and v[q] != "&":
                    q += 1
                doc.text(v[p:q])
                p = q

    def end_tag_at(p, name):
        """True when "</" and `name` in any case and an end of a tag name
        stand at u[p]."""
        n = len(name)
        return (whole[p:p + 2] == "</" and
                whole[p + 2:p + 2 + n].lower() == name and
                p + 2 + n < len(u) and u[p + 2 + n] in END_TAG_END)

    def script_end(p):
        """Where the script content from u[p] on ends: the states of a
        browser's script data, one unit at a time."""
        n = len(u)
        state = "data"
        buf = ""
        while p < n:
            c = u[p]
            if state == "data":
                if c == "<":
                    if end_tag_at(p, "script"):
                        return p
                    if whole[p:p + 4] == "<!--":
                        state = "escaped_dash_dash"
                        p += 4
                        continue
            elif state in ("escaped", "escaped_dash", "escaped_dash_dash"):
                if c == "<":
                    if end_tag_at(p, "script"):
                        return p
                    if p + 1 < n and u[p + 1] in ALNUM and not (
                            "0" <= u[p + 1] <= "9"):
                        state, buf = "double_start", ""
                    else:
                        state = "escaped"
                elif c == "-":
                    state = {"escaped": "escaped_dash",
                             "escaped_dash": "escaped_dash_dash",
                             "escaped_dash_dash": "escaped_dash_dash"}[state]
                elif c == ">" and state == "escaped_dash_dash":
                    state = "data"
                else:
                    state = "escaped"
            elif state == "double_start":  # u[p] follows the "<"
                if c in END_TAG_END:
                    state = "double" if buf == "script" else "escaped"
                elif c.isascii() and c.isalpha():
                    buf += c.lower()
                else:
                    state = "escaped"
                    continue  # read again in the escape
            elif state in ("double", "double_dash", "double_dash_dash"):
                if c == "<":
                    if p + 1 < n and u[p + 1] == "/":
                        state, buf = "double_end", ""
                        p += 2
                        continue
                    state = "double"
                elif c == "-":
                    state = {"double": "double_dash",
                             "double_dash": "double_dash_dash",
                             "double_dash_dash": "double_dash_dash"}[state]
                elif c == ">" and state == "double_dash_dash":
                    state = "data"
                else:
                    state = "double"
            elif state == "double_end":
                if c in END_TAG_END:
                    state = "escaped" if buf == "script" else "double"
                elif c.isascii() and c.isalpha():
                    buf += c.lower()
                else:
                    state = "double"
                    continue
            p += 1
        return n

    def text_end(p, name):
        if name == "script":
            return script_end(p)
        while p < len(u):
            if u[p] == "<" and end_tag_at(p, name):
                return p
            p += 1
        return len(u)

    def on_meta(m):
        if "\0" in m:
            doc.text(m[:m.index("\0")])
            return
        first = "".join(m).lstrip(BLANKS)
        if first[:7].lower() == "charset" and (len(first) == 7 or
                                                first[7] in "=" + BLANKS):
            return
        values = []
        i = 0
        n = len(m)
        for k in range(2):
            while i < n and m[i] != "=":
                i += 1
            if i == n:
                break
            i += 1
            while i < n and m[i] in BLANKS:
                i += 1
            if i == n:
                break
            if m[i] in "\"'":
                i += 1
                s = i
                while i < n and m[i] not in "\"'":
                    i += 1
                if i == n:
                    break
                values.append(m[s:i])
                i += 1
            else:
                s = i
                while i < n and m[i] not in BLANKS:
                    i += 1
                if i == n and k == 0:
                    break
                values.append(m[s:i])
        if len(values) < 2:
            return
        doc.part()
        read_text(values[0], 0, len(values[0]), True)
        doc.delimiter()
        read_text(values[1], 0, len(values[1]), True)
        doc.delimiter()

    def tag_end(p, bounded):
        """The index of the ">" that ends the tag at u[p] == "<", or None;
        `bounded` (u is an element's content read as markup of its own):
        len(u) when the tag or comment does not end by its own rule."""
        n = len(u)
        if p + 1 >= n:
            return None
        c = u[p + 1]
        letter = ("a" <= c <= "z") or ("A" <= c <= "Z")
        if not letter and c not in "/!?":
            return None
        text = whole
        unended = n if bounded else None
        if c in "!?":
            if text.startswith("<!--", p):
                q = text.find(">", p + 4)
                while q != -1 and text[q - 2:q] != "--" and not (
                        q - 3 >= p + 4 and text[q - 3:q] == "--!"):
                    q = text.find(">", q + 1)
                if q != -1:
                    return q
                if bounded:
                    return n
            q = text.find(">", p + 1)
            return q if q != -1 else unended
        # Start and end tags, read as a browser reads their attributes.
        i = p + (2 if c == "/" else 1)
        state = "name"
        while i < len(text):
            ch = text[i]
            if state == "quoted":
                if ch == quote:
                    state = "after_quoted"
                i += 1
                continue
            if ch == ">":
                return i
            blank = ch in " \t\n\r\f"
            if state == "name":
                if blank or ch == "/":
                    state = "before_name"
            elif state == "before_name":
                if not blank and ch != "/":
                    state = "attr_name"
            elif state in ("attr_name", "after_name"):
                if ch == "=":
                    state = "before_value"
                elif ch == "/":
                    state = "before_name"
                elif blank:
                    state = "after_name"
                else:
                    state = "attr_name"
            elif state == "before_value":
                if ch in "\"'":
                    quote = ch
                    if text.find(ch, i + 1) == -1:
                        if bounded:
                            return n
                        q = text.find(">", p + 1)
                        return q if q != -1 else None
                    state = "quoted"
                elif not blank:
                    state = "unquoted"
            elif state == "unquoted":
                if blank:
                    state = "before_name"
            else:  # after_quoted
                state = "before_name" if blank or ch == "/" else "attr_name"
            i += 1
        return unended

    def read_markup(inner):
        """Reads the markup of u; `inner` within the content of an element
        whose content is markup of its own."""
        nonlocal u, whole
        whole = "".join(u)
        p = 0
        while p < len(u):
            c = u[p]
            if c == "<":
                end_at = tag_end(p, inner)
                if end_at is None:
                    doc.text(["<"])
                    p += 1
                    continue
                if end_at == len(u):  # runs past the content's end tag
                    break
                tag = u[p:end_at + 1]
                element = None
                if end_at - p > 5 and tag[5] == " " and "".join(
                        tag[1:5]) in ("meta", "META"):
                    on_meta(tag[6:-1])
                else:
                    element = on_tag(tag)
                p = end_at + 1
                if element is None or (
                        inner and TEXT_ELEMENTS[element] == "markup"):
                    continue
                kind = TEXT_ELEMENTS[element]
                q = len(u) if kind == "plain" else text_end(p, element)
                if kind == "refs":
                    read_text(u, p, q)
                elif kind == "markup":
                    saved = u
                    u = u[p:q]
                    read_markup(True)
                    u = saved
                    whole = "".join(u)
                else:
                    doc.text(u[p:q])
                p = q
            elif c == "&":
                units, p = reference(u, p, len(u), False)
                doc.text(units)
            else:
                q = p
                while q < len(u) and u[q] not in "<&":
                    q += 1
                doc.text(u[p:q])
                p = q

    whole = ""
    read_markup(False)
    doc.end()
    return doc


def sample():
    # bc's manual holds its CSS in a comment inside <style>, search.html a
    # script with "<" in it.
    files = ["/usr/share/doc/base-passwd/users-and-groups.html",
             "/usr/share/doc/bc/bc.html",
             "/usr/share/doc/python3.11/html/search.html"]
    root = "/usr/share/doc/python3.11/html"
    pages = []
    for d, _, names in os.walk(root):
        for n in names:
            if n.endswith(".html"):
                pages.append(os.path.join(d, n))
    pages.sort()
    step = max(1, len(pages) // 40)
    files += pages[::step][:40]
    return files


def main():
    for path in sample():
        data = open(path, "rb").read()
        doc = parse(data)
        fields = "".join("%s %d %d\n" % f for f in doc.fields).encode()
        segs = "".join("%d\n" % s for s in doc.segments).encode()
        print(path, len(data), "%016x" % fnv(data), len(doc.out),
              "%016x" % fnv(doc.out), len(doc.fields), "%016x" % fnv(fields),
              len(doc.segments), "%016x" % fnv(segs))


if __name__ == "__main__":
    main()
