# large_text.awk: the large TEXT file of the examples' test of hits deep
# in a file (examples_test.sh), and a small file around each hit.
#
#   LC_ALL=C awk -v seed=N -v dir=D -f large_text.awk
#
# writes D/far.txt: about 1,200 random lines and one of about 70 KB
# (about 125 KB: two or three of simplesearch's pieces) of every kind a
# position count must take: words and punctuation apart by blanks, tabs
# and carriage returns; every ASCII character but NUL and the newline;
# characters beyond ASCII among them letters, punctuation, no-break and
# ideographic spaces, a soft hyphen inside a word (the index counts one at
# the start of a line after a line that ends in punctuation otherwise than
# the highlighter does), a combining accent, a ligature, half-width kana
# with a voiced mark, emoji; empty and blank lines. HITS (4) lines hold the
# word qzxmark<k> twice (hit k), hit 1 inside the long line; hit 0 is a
# phrase across a line end, "qzxphrase qzxnext". D/near<k>.txt holds the 12
# lines before hit k's line, that line and the 12 after it (hit k's
# neighbourhood: a line's context reaches 60 characters at most), short
# enough (but near1.txt) for simplesearch to hand the highlighter whole;
# so the line it shows of far.txt must be the one it shows of near<k>.txt.
# Every line is valid UTF-8. The same seed gives the same files (with the
# same awk).
function pick(n) { return int(rand() * n) }

function blanks(   n) {
  n = pick(8)
  return n < 4 ? " " : n == 4 ? "  " : n == 5 ? "\t" : n == 6 ? " \t " : "\r "
}

function word(   w, n, i) {
  n = 1 + pick(9)
  w = ""
  for (i = 0; i < n; ++i)
    w = w substr("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_",
                 1 + pick(63), 1)
  return w
}

function token(mixed,   k) {
  k = pick(10)
  if (k < 5) return word()
  if (k < 8) return punctuation[1 + pick(npunct)]
  if (mixed) return beyond[1 + pick(nbeyond)] (pick(2) ? word() : "")
  return word() punctuation[1 + pick(npunct)] word()
}

# A random line: words, ASCII characters, or text beyond ASCII.
function randomLine(   kind, n, i, s, c) {
  kind = pick(10)
  if (kind == 0) return pick(2) ? "" : blanks()
  if (kind < 3) {
    n = 20 + pick(60)
    s = ""
    for (i = 0; i < n; ++i) {
      c = 1 + pick(127)
      if (c == 10) c = 32
      s = s sprintf("%c", c)
    }
    return s
  }
  n = 3 + pick(12)
  s = pick(4) == 0 ? blanks() : ""
  for (i = 0; i < n; ++i)
    s = s token(kind >= 7) (i + 1 < n ? blanks() : "")
  return s
}

BEGIN {
  srand(seed)
  npunct = split(". , ; : ! ? - -- ... ( ) [ ] { } \" ' / \\ | @ # $ % & * + = < > ~ ^ `", punctuation, " ")
  nbeyond = split("\303\251 \303\237 \342\200\224 \302\253 \302\273 \342\200\246 \342\200\234 \342\200\235 \342\202\254 \302\260 \302\240 co\302\255op \346\235\261 \344\272\254 \360\237\230\200 \314\201 \357\254\201 \342\200\213 \343\200\200 \357\274\241 \357\275\266\357\276\236 \320\226 \330\250", beyond, " ")
  lines = 1200
  long = 1 + pick(lines)
  for (i = 1; i <= lines; ++i) line[i] = randomLine()
  s = ""
  while (length(s) < 70000) s = s randomLine() blanks()
  line[long] = s
  HITS = 4
  # Hit k on a line of its own, apart from the others by 30 lines or more;
  # hit 1 in the long line.
  at[1] = long
  for (k = 0; k < HITS; ++k) {
    if (k == 1) continue
    do {
      at[k] = 14 + pick(lines - 28)
      ok = 1
      for (j in at)
        if (j != k && at[k] - at[j] < 30 && at[j] - at[k] < 30) ok = 0
    } while (!ok)
  }
  line[at[0]] = randomLine() blanks() "qzxphrase"
  line[at[0] + 1] = "qzxnext" blanks() randomLine()
  for (k = 1; k < HITS; ++k) {
    s = line[at[k]]
    cut = 1 + pick(length(s) + 1)
    # Cut between characters: never before a byte inside one.
    while (cut <= length(s) && substr(s, cut, 1) >= "\200" && substr(s, cut, 1) < "\300") ++cut
    line[at[k]] = substr(s, 1, cut - 1) " qzxmark" k blanks() randomLine() " qzxmark" k " " substr(s, cut)
  }
  far = dir "/far.txt"
  for (i = 1; i <= lines; ++i) print line[i] > far
  close(far)
  for (k = 0; k < HITS; ++k) {
    near = dir "/near" k ".txt"
    for (i = at[k] - 12; i <= at[k] + 12; ++i)
      if (i >= 1 && i <= lines && (i == at[k] || i != long)) print line[i] > near
    close(near)
  }
}
