/* histories.c: seeded histories of block-mode indexes (transactions of TEXT
 * and HTML documents, merges) run against a release's exported functions,
 * and a reader of the engine's files that finds what a merge of that
 * release left damaged (README.md).
 *
 *   histories damaged <first seed> <last seed> <work folder> <output folder>
 *
 * For each seed a history runs in <work>/<seed>; after every merge that
 * answered 0 the index's files are read back. The first index of the run
 * that shows a shape (the smallest, by the bytes of its files, then the
 * lowest seed) is copied, for each shape, to <output>/<shape>/index, with
 * the history that made it in <output>/<shape>/history.txt:
 *
 *   freed    a key whose slot the slot control marks free;
 *   shared   two keys on one slot (and no key on a slot marked free).
 *
 *   histories sound <work folder> <output folder>
 *
 * For a release that merges soundly: the first history with sentences,
 * three transactions or more and a transaction before its last merge, its
 * index before that merge in <output>/before and after it in
 * <output>/after, the history in <output>/history.txt.
 *
 * Written against itl_api.h only; the engine's files are read by their
 * documented layouts (a key file's basic information and key records, a
 * slot control's unit records and bitmaps), not by the library. Only the
 * slot a key record names is read: the slots below a tree's root are
 * not, and histories this small make no tree whose root is a branch. */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "itl_api.h"

/* ---- a seeded generator, the same on every machine ---------------------- */

static uint32_t g_state;

static uint32_t next(void) {
  g_state ^= g_state << 13;
  g_state ^= g_state >> 17;
  g_state ^= g_state << 5;
  return g_state;
}

static uint32_t below(uint32_t n) { return next() % n; }

/* ---- the history ---------------------------------------------------------- */

enum { kMaxSteps = 12, kMaxDocs = 3, kBody = 512 };

typedef struct {
  char name[16];
  int html;
  char body[kBody];
} Doc;

typedef struct {
  int merge; /* 1: a merge, 0: a transaction of docs */
  int count;
  Doc docs[kMaxDocs];
} Step;

typedef struct {
  const char *blockSize;
  int sentences;
  int count;
  Step steps[kMaxSteps];
} History;

static const char *const kWords[] = {"alpha", "beta",  "gamma", "delta",
                                     "omega", "sigma", "kappa", "zeta",
                                     "eta",   "theta", "iota",  "lambda"};
static const char *const kEnds[] = {".", "!", "?", ""};

/* The size of a history's documents: at most this many words a sentence,
 * sentences a document and documents a transaction (1 to 3 each, drawn
 * once a history: the small ones fill few slots). */
static int g_words, g_sentences, g_docs;

/* One sentence of 1 to 4 words, ended by '.', '!', '?' or nothing (only
 * nothing without `ends`). */
static void sentence(char *out, size_t size, int ends) {
  int words = 1 + (int)below((uint32_t)g_words);
  for (int i = 0; i < words; ++i) {
    if (i > 0) strncat(out, " ", size - strlen(out) - 1);
    strncat(out, kWords[below(12)], size - strlen(out) - 1);
  }
  strncat(out, kEnds[ends ? below(4) : 3], size - strlen(out) - 1);
}

static void makeDoc(Doc *d, int number, int html, int ends) {
  snprintf(d->name, sizeof d->name, "d%d", number);
  d->html = html;
  d->body[0] = '\0';
  int sentences = 1 + (int)below((uint32_t)g_sentences);
  for (int s = 0; s < sentences; ++s) {
    char text[128] = "";
    sentence(text, sizeof text, ends);
    if (html) {
      const char *tag = below(3) == 0 ? "h1" : "p";
      size_t used = strlen(d->body);
      snprintf(d->body + used, kBody - used, "<%s>%s</%s>", tag, text, tag);
    } else {
      size_t used = strlen(d->body);
      snprintf(d->body + used, kBody - used, "%s%s", s > 0 ? " " : "", text);
      if (below(2) == 0) strncat(d->body, "\n", kBody - strlen(d->body) - 1);
    }
  }
}

/* The history of `seed`: two transactions, one of TEXT and one of HTML
 * documents (either first), a merge, then up to three more transactions
 * each followed by a merge or not, and a merge at the end.  The sentences
 * of a transaction end with punctuation or, for a third of them, never. */
static void makeHistory(History *h, uint32_t seed) {
  static const char *const sizes[] = {"SMALL", "MEDIUM", "LARGE"};
  g_state = seed * 2654435761u + 1u;
  memset(h, 0, sizeof *h);
  h->blockSize = sizes[below(3)];
  h->sentences = (int)below(2);
  g_words = 1 + (int)below(3);
  g_sentences = 1 + (int)below(3);
  g_docs = 1 + (int)below(kMaxDocs);
  int firstHtml = (int)below(2), docNo = 0;
  int transactions = 2 + (int)below(4);
  for (int t = 0; t < transactions; ++t) {
    Step *s = &h->steps[h->count++];
    int html = t == 0 ? firstHtml : t == 1 ? !firstHtml : (int)below(2);
    int ends = below(3) != 0;
    s->count = 1 + (int)below((uint32_t)g_docs);
    for (int i = 0; i < s->count; ++i) makeDoc(&s->docs[i], ++docNo, html, ends);
    if (t == 1 || (t > 1 && below(2) == 0)) h->steps[h->count++].merge = 1;
  }
  if (!h->steps[h->count - 1].merge) h->steps[h->count++].merge = 1;
}

/* ---- running it ----------------------------------------------------------- */

typedef struct {
  ItlTyErrorInfoHandle err;
  ItlTyContextHandle ctx;
  ItlTyIndexHandle index;
} Api;

static int reason(Api *a) { return (int)itlErrorInfoGetReasonCode(a->err); }

static int transaction(Api *a, const Step *s) {
  ItlTyIndexUpdateHandle update = NULL;
  ItlTyDocumentIDHandle id = NULL;
  int rc = itlHandleNewIndexUpdate(a->index, &update);
  if (rc < 8) rc = itlHandleNewDocumentID(a->index, &id);
  for (int i = 0; rc < 8 && i < s->count; ++i) {
    const Doc *d = &s->docs[i];
    ItlTyCCSID utf8 = 1208;
    rc = itlDocumentIDSetName(id, d->name, (uint32_t)strlen(d->name));
    if (rc < 8)
      rc = itlIndexUpdateDocument(update, id, d->html ? ItlEnDocumentFormat_Html
                                                      : ItlEnDocumentFormat_Text,
                                  NULL, d->body, (uint32_t)strlen(d->body), &utf8,
                                  "en_US");
  }
  if (rc < 8) rc = itlIndexUpdateProcess(update);
  if (rc < 8) rc = itlIndexUpdateCommit(update);
  if (rc >= 8 && update != NULL) itlIndexUpdateRollback(update);
  if (id != NULL) itlHandleDeleteDocumentID(&id);
  if (update != NULL) itlHandleDeleteIndexUpdate(&update);
  return rc;
}

static int merge(Api *a) {
  ItlTyIndexMergeHandle m = NULL;
  int rc = itlHandleNewIndexMerge(a->index, &m);
  if (rc < 8) rc = itlIndexMergeProcess(m);
  if (rc < 8) rc = itlIndexMergeCommit(m);
  if (rc >= 8 && m != NULL) itlIndexMergeRollback(m);
  if (m != NULL) itlHandleDeleteIndexMerge(&m);
  return rc;
}

/* ---- the engine's files, read by their layouts ------------------------------ */

static uint32_t be32(const unsigned char *p) {
  return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
}

/* The bytes of a file, or of part 0000 of a partitioned one; null when
 * there is none. */
static unsigned char *readAll(const char *path, long *size) {
  char part[4096];
  struct stat sb;
  if (stat(path, &sb) != 0) return NULL;
  snprintf(part, sizeof part, S_ISDIR(sb.st_mode) ? "%s/0000" : "%s", path);
  FILE *f = fopen(part, "rb");
  if (f == NULL) return NULL;
  fseek(f, 0, SEEK_END);
  *size = ftell(f);
  fseek(f, 0, SEEK_SET);
  unsigned char *b = malloc((size_t)*size + 1);
  if (b != NULL && fread(b, 1, (size_t)*size, f) != (size_t)*size) {
    free(b);
    b = NULL;
  }
  fclose(f);
  return b;
}

static const unsigned kSlotLength[31] = {
    8,    16,   32,   40,   52,   64,   78,   104,  130,   168,  210,
    256,  312,  381,  489,  585,  728,  910,  1092, 1365,  1638, 2048,
    2520, 3276, 4096, 4681, 5461, 6553, 8192, 10922, 16384};

/* Whether the control marks slot (unit, offset) free (a unit beyond the
 * control counts as free). */
static int markedFree(const unsigned char *c, long size, uint32_t unit, uint32_t offset) {
  uint32_t blockSize = be32(c + 4), units = be32(c + 8);
  if (unit >= units || 128 + 16 * (long)units > size) return 1;
  const unsigned char *u = c + 128 + 16 * unit;
  int cls = u[14];
  if (cls > 30) return 1;
  uint32_t slot = offset / kSlotLength[cls];
  int limit = blockSize == 32768 ? 18 : 21;
  if (cls >= limit) return (be32(u + 4) & (0x80000000u >> slot)) != 0;
  long at = 128 + 16 * (long)units + be32(u + 4) + slot / 8;
  return at < size && (c[at] & (0x80u >> (slot % 8))) != 0;
}

/* The shape the half `dir` (key file `key`, slot control `ctl`) shows:
 * 'F' a key on a slot marked free, 'S' two keys on one slot, 0 none. */
static int halfShape(const char *dir, const char *key, const char *ctl) {
  char path[4096];
  long ksize = 0, csize = 0;
  snprintf(path, sizeof path, "%s/%s", dir, key);
  unsigned char *k = readAll(path, &ksize);
  snprintf(path, sizeof path, "%s/%s", dir, ctl);
  unsigned char *c = readAll(path, &csize);
  int shape = 0;
  if (k != NULL && c != NULL && ksize >= 1296) {
    uint32_t records = be32(k + 52) + be32(k + 60);
    long count = 41 + (long)records;
    uint64_t *slots = calloc((size_t)count, sizeof *slots);
    long used = 0;
    for (long r = 0; r < count; ++r) {
      long off = r < 41 ? 148 + 28 * r : 1296 + 28 * (r - 41);
      if (off + 28 > ksize) break;
      const unsigned char *p = k + off;
      int level = p[8];
      uint32_t offset = (uint32_t)p[10] << 8 | p[11], unit = be32(p + 12);
      if (p[0] == 'C' || be32(p + 16) == 0 || unit == 0xFFFFFFFFu) continue;
      if (level != 1 && level != 2 && level != 4 && level != 8) continue;
      if (markedFree(c, csize, unit, offset)) shape = 'F';
      uint64_t slot = (uint64_t)unit << 16 | offset;
      for (long i = 0; i < used; ++i)
        if (slots[i] == slot && shape == 0) shape = 'S';
      slots[used++] = slot;
    }
    free(slots);
  }
  free(k);
  free(c);
  return shape;
}

static int indexShape(const char *folder) {
  char dir[4096];
  snprintf(dir, sizeof dir, "%s/ix/Fullmain", folder);
  int shape = halfShape(dir, "voz.KEY", "voz.PSC");
  snprintf(dir, sizeof dir, "%s/ix/Itemmain", folder);
  int item = halfShape(dir, "voz.MEY", "voz.RSC");
  return shape == 'F' || item == 'F' ? 'F' : shape != 0 ? shape : item;
}

/* ---- folders -------------------------------------------------------------- */

static long treeBytes(const char *path) {
  struct stat sb;
  if (lstat(path, &sb) != 0) return 0;
  if (!S_ISDIR(sb.st_mode)) return (long)sb.st_size;
  long total = 0;
  DIR *d = opendir(path);
  struct dirent *e;
  while (d != NULL && (e = readdir(d)) != NULL) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    char sub[4096];
    snprintf(sub, sizeof sub, "%s/%s", path, e->d_name);
    total += treeBytes(sub);
  }
  if (d != NULL) closedir(d);
  return total;
}

static int run(const char *command) {
  int rc = system(command);
  if (rc != 0) fprintf(stderr, "failed (%d): %s\n", rc, command);
  return rc;
}

/* The history as its test reads it back, a line each. */
static void writeHistory(const char *path, const History *h, int steps, uint32_t seed,
                         const int *answers) {
  FILE *f = fopen(path, "w");
  if (f == NULL) return;
  fprintf(f, "seed %u\nblocksize %s\nsentences %s\n", seed, h->blockSize,
          h->sentences ? "ON" : "OFF");
  for (int i = 0; i < steps; ++i) {
    const Step *s = &h->steps[i];
    if (s->merge) {
      fprintf(f, "merge %d\n", answers[i]);
      continue;
    }
    fprintf(f, "transaction %d\n", answers[i]);
    for (int d = 0; d < s->count; ++d) {
      fprintf(f, "doc %s %s ", s->docs[d].name, s->docs[d].html ? "HTML" : "TEXT");
      for (const char *c = s->docs[d].body; *c != '\0'; ++c) {
        if (*c == '\n') fputs("\\n", f);
        else if (*c == '\\') fputs("\\\\", f);
        else fputc(*c, f);
      }
      fputc('\n', f);
    }
  }
  fclose(f);
}

/* A fresh index of the history's template in <folder>/index, handles in
 * *a. 0 or 1 after a message. */
static int begin(Api *a, const History *h, uint32_t seed, const char *folder, char *index,
                 size_t size) {
  char templ[4200], command[4400];
  snprintf(command, sizeof command, "rm -rf '%s' && mkdir -p '%s'", folder, folder);
  if (run(command) != 0) return 1;
  snprintf(templ, sizeof templ, "%s/template.ini", folder);
  FILE *t = fopen(templ, "w");
  if (t == NULL) return 1;
  fprintf(t, "[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n[IndexV4]\n"
             "BlockMode = ON\nBlockSize = %s\nSeparateSentences = %s\n",
          h->blockSize, h->sentences ? "ON" : "OFF");
  fclose(t);
  snprintf(index, size, "%s/index", folder);
  mkdir(index, 0777);
  a->err = NULL;
  a->ctx = NULL;
  a->index = NULL;
  if (itlHandleNewErrorInfo(&a->err) != 0 || itlHandleNewContext(&a->ctx, a->err) >= 8 ||
      itlHandleNewIndex(a->ctx, "ix", index, &a->index) >= 8 ||
      itlIndexCreate(a->index, templ) >= 8) {
    fprintf(stderr, "seed %u: the index cannot be made (reason %d)\n", seed, reason(a));
    return 1;
  }
  return 0;
}

static void end(Api *a) {
  itlHandleDeleteIndex(&a->index);
  itlHandleDeleteContext(&a->ctx);
  itlHandleDeleteErrorInfo(&a->err);
}

/* The step's answer as the history records it. */
static int step(Api *a, const Step *s) {
  int rc = s->merge ? merge(a) : transaction(a, s);
  return rc >= 8 ? rc * 1000 + reason(a) : 0;
}

/* Seeds first..last; the smallest damaged index of each shape. */
static int damaged(uint32_t first, uint32_t last, const char *work, const char *out) {
  const char *const shapes[2] = {"freed", "shared"};
  long best[2] = {-1, -1};
  unsigned runs = 0, found[2] = {0, 0};
  for (uint32_t seed = first; seed <= last; ++seed) {
    History h;
    makeHistory(&h, seed);
    char folder[2048], index[2200], command[9000];
    snprintf(folder, sizeof folder, "%s/%u", work, seed);
    Api a;
    if (begin(&a, &h, seed, folder, index, sizeof index) != 0) return 1;
    ++runs;
    int answers[kMaxSteps] = {0}, seen[2] = {0, 0};
    for (int i = 0; i < h.count; ++i) {
      answers[i] = step(&a, &h.steps[i]);
      if (!h.steps[i].merge || answers[i] != 0) continue;
      int shape = indexShape(index);
      int which = shape == 'F' ? 0 : shape == 'S' ? 1 : -1;
      if (which < 0 || seen[which]) continue;
      seen[which] = 1;
      ++found[which];
      long bytes = treeBytes(index);
      if (best[which] >= 0 && bytes >= best[which]) continue;
      best[which] = bytes;
      snprintf(command, sizeof command,
               "rm -rf '%s/%s' && mkdir -p '%s/%s' && cp -a '%s' '%s/%s/index'", out,
               shapes[which], out, shapes[which], index, out, shapes[which]);
      if (run(command) != 0) return 1;
      snprintf(command, sizeof command, "%s/%s/history.txt", out, shapes[which]);
      writeHistory(command, &h, i + 1, seed, answers);
    }
    end(&a);
    snprintf(command, sizeof command, "rm -rf '%s'", folder);
    run(command);
  }
  printf("%u histories: %u left a key on a slot marked free, %u two keys on one slot\n",
         runs, found[0], found[1]);
  return best[0] < 0 && best[1] < 0 ? 3 : 0;
}

/* The first history from seed 1 on with sentences, three transactions or
 * more and a merge that follows a transaction at its end: its index
 * before that merge in <out>/before, after it in <out>/after. */
static int sound(const char *work, const char *out) {
  for (uint32_t seed = 1; seed < 100000; ++seed) {
    History h;
    makeHistory(&h, seed);
    int transactions = 0;
    for (int i = 0; i < h.count; ++i) transactions += !h.steps[i].merge;
    if (!h.sentences || transactions < 3 || h.steps[h.count - 2].merge) continue;
    char folder[2048], index[2200], command[9000];
    snprintf(folder, sizeof folder, "%s/%u", work, seed);
    Api a;
    if (begin(&a, &h, seed, folder, index, sizeof index) != 0) return 1;
    int answers[kMaxSteps] = {0};
    for (int i = 0; i < h.count; ++i) {
      if (i == h.count - 1) {
        snprintf(command, sizeof command, "mkdir -p '%s' && cp -a '%s' '%s/before'", out,
                 index, out);
        if (run(command) != 0) return 1;
      }
      answers[i] = step(&a, &h.steps[i]);
      if (answers[i] != 0) {
        fprintf(stderr, "seed %u: step %d answered %d\n", seed, i + 1, answers[i]);
        return 1;
      }
    }
    end(&a);
    snprintf(command, sizeof command, "cp -a '%s' '%s/after' && rm -rf '%s'", index, out,
             folder);
    if (run(command) != 0) return 1;
    snprintf(command, sizeof command, "%s/history.txt", out);
    writeHistory(command, &h, h.count, seed, answers);
    printf("seed %u: %d steps\n", seed, h.count);
    return 0;
  }
  return 3;
}

int main(int argc, char **argv) {
  if (argc == 6 && strcmp(argv[1], "damaged") == 0)
    return damaged((uint32_t)strtoul(argv[2], NULL, 10), (uint32_t)strtoul(argv[3], NULL, 10),
                   argv[4], argv[5]);
  if (argc == 4 && strcmp(argv[1], "sound") == 0) return sound(argv[2], argv[3]);
  fprintf(stderr,
          "usage: histories damaged <first seed> <last seed> <work> <output>\n"
          "       histories sound <work> <output>\n");
  return 2;
}
