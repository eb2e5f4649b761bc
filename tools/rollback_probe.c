/* rollback_probe.c: one call sequence of a user's program on the index
 * "index" of a folder, and the answer it meets, a line on standard output:
 *
 *   <op>: 0 [what it found]
 *   <op>: <call> rc=<return code> reason=<reason> kernel=<engine return
 *         code>/<engine error code> <context>
 *
 *   rollback_probe <folder> create <template>
 *   rollback_probe <folder> update <document name> <text> [<title>]
 *   rollback_probe <folder> fill <count> <name prefix>
 *   rollback_probe <folder> delete <document name>
 *   rollback_probe <folder> merge
 *   rollback_probe <folder> search <word>
 *
 * update indexes one TEXT document in UTF-8 with a STRING attribute
 * "title" (the title given, else its name), a NUMBER attribute "size" and
 * a DATE attribute "modified" (set first, as a program that gives every
 * document a title does); fill
 * indexes <count> such documents, "<prefix>0" on, in one transaction
 * (each with its own words and title); delete removes a document by its
 * name; search counts the documents a word finds. Written against the
 * exported C functions only, so that it builds against any release
 * (tools/measure_rollback.sh builds it against each). Exit code: 0 the
 * call sequence answered 0, 1 a call failed, 2 usage. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "itl_api.h"

static ItlTyErrorInfoHandle err;
static char const* op;

/* Prints the failure of `call` and gives 1; 0 when `rc` is below 8. */
static int failed(char const* call, ItlEnReturnCode rc) {
  int32_t const* kernel;
  char const* context;
  if (rc < 8) return 0;
  /* The engine's status begins with its return code and error code. */
  kernel = (int32_t const*)itlErrorInfoGetVOZStatus(err);
  context = itlErrorInfoGetContext(err);
  printf("%s: %s rc=%d reason=%d kernel=%d/%d ", op, call, (int)rc,
         (int)itlErrorInfoGetReasonCode(err), kernel ? (int)kernel[0] : 0,
         kernel ? (int)kernel[1] : 0);
  /* The context on the same line, its lines parted by " | ". */
  for (; context != NULL && *context != '\0'; ++context)
    if (*context == '\n')
      fputs(context[1] != '\0' ? " | " : "", stdout);
    else
      putchar(*context);
  putchar('\n');
  return 1;
}
#define TRY(call)                     \
  do {                                \
    if (failed(#call, (call))) return 1; \
  } while (0)

/* Adds document `name` with its three attributes (the STRING one `title`)
 * and `text` to the open transaction of `up`. */
static int addDocument(ItlTyIndexHandle index, ItlTyIndexUpdateHandle up,
                       char const* name, char const* title, char const* text) {
  ItlTyDocumentIDHandle id = NULL;
  ItlTyCCSID utf8 = 1208;
  TRY(itlHandleNewDocumentID(index, &id));
  TRY(itlDocumentIDSetName(id, name, (uint32_t)strlen(name)));
  TRY(itlIndexUpdateSetStringAttribute(up, id, "title", title,
                                       (uint32_t)strlen(title), 1208));
  TRY(itlIndexUpdateSetNumberAttribute(up, id, "size",
                                       (double)strlen(text)));
  TRY(itlIndexUpdateSetDateAttribute(up, id, "modified", 16, 12, 2026));
  TRY(itlIndexUpdateDocument(up, id, ItlEnDocumentFormat_Text, NULL, text,
                             (uint32_t)strlen(text), &utf8, "en_US"));
  itlHandleDeleteDocumentID(&id);
  return 0;
}

/* Processes and commits the transaction of *up and frees the handle. */
static int commit(ItlTyIndexUpdateHandle* up) {
  TRY(itlIndexUpdateProcess(*up));
  TRY(itlIndexUpdateCommit(*up));
  TRY(itlHandleDeleteIndexUpdate(up));
  printf("%s: 0\n", op);
  return 0;
}

static int update(ItlTyIndexHandle index, char const* name,
                  char const* title, char const* text) {
  ItlTyIndexUpdateHandle up = NULL;
  TRY(itlHandleNewIndexUpdate(index, &up));
  if (addDocument(index, up, name, title, text) != 0) return 1;
  return commit(&up);
}

static int fill(ItlTyIndexHandle index, long count, char const* prefix) {
  ItlTyIndexUpdateHandle up = NULL;
  char name[256], text[512];
  long i;
  TRY(itlHandleNewIndexUpdate(index, &up));
  for (i = 0; i < count; ++i) {
    snprintf(name, sizeof name, "%s%ld", prefix, i);
    snprintf(text, sizeof text,
             "alpha %s title%ld\nbeta 2326\n10.0.0.7 gamma\n", name, i);
    if (addDocument(index, up, name, name, text) != 0) return 1;
  }
  return commit(&up);
}

static int removal(ItlTyIndexHandle index, char const* name) {
  ItlTyIndexUpdateHandle up = NULL;
  ItlTyDocumentIDHandle id = NULL;
  TRY(itlHandleNewIndexUpdate(index, &up));
  TRY(itlHandleNewDocumentID(index, &id));
  TRY(itlDocumentIDSetName(id, name, (uint32_t)strlen(name)));
  TRY(itlIndexUpdateRemoveDocument(up, id));
  itlHandleDeleteDocumentID(&id);
  return commit(&up);
}

static int merge(ItlTyIndexHandle index) {
  ItlTyIndexMergeHandle m = NULL;
  TRY(itlHandleNewIndexMerge(index, &m));
  TRY(itlIndexMergeProcess(m));
  TRY(itlIndexMergeCommit(m));
  TRY(itlHandleDeleteIndexMerge(&m));
  printf("%s: 0\n", op);
  return 0;
}

static int search(ItlTyIndexHandle index, ItlTyContextHandle ctx,
                  char const* text) {
  ItlTyIndexSearchHandle s = NULL;
  ItlTyQueryHandle q = NULL;
  ItlTySearchStringHandle word = NULL;
  ItlTySearchTermHandle term = NULL;
  ItlTyQueryResultHandle result = NULL;
  ItlTyListHandle list = NULL;
  uint32_t count = 0;
  TRY(itlHandleNewIndexSearch(index, &s));
  TRY(itlHandleNewQuery(s, "en_US", 1208, &q));
  TRY(itlHandleNewSearchString(text, (uint32_t)strlen(text), &word, ctx));
  TRY(itlHandleNewSearchTerm(word, &term, ctx));
  TRY(itlQueryAddSearchTerm(q, term));
  TRY(itlHandleNewQueryResult(&result, ctx));
  TRY(itlQueryProcess(q, result, &list));
  TRY(itlListObtainNumberOfElements(list, &count));
  printf("%s: 0 found %u\n", op, (unsigned)count);
  itlHandleDeleteList(&list);
  itlHandleDeleteQueryResult(&result);
  itlHandleDeleteSearchTerm(&term);
  itlHandleDeleteSearchString(&word);
  itlHandleDeleteQuery(&q);
  itlHandleDeleteIndexSearch(&s);
  return 0;
}

int main(int argc, char** argv) {
  ItlTyContextHandle ctx = NULL;
  ItlTyIndexHandle index = NULL;
  int rc;
  if (argc < 3 || itlHandleNewErrorInfo(&err) != 0) return 2;
  op = argv[2];
  if (failed("itlHandleNewContext", itlHandleNewContext(&ctx, err)) ||
      failed("itlHandleNewIndex",
             itlHandleNewIndex(ctx, "index", argv[1], &index)) ||
      failed("itlIndexSetWorkingDirectory",
             itlIndexSetWorkingDirectory(index, argv[1])))
    return 1;
  if (strcmp(op, "create") == 0 && argc == 4) {
    rc = failed("itlIndexCreate", itlIndexCreate(index, argv[3]));
    if (rc == 0) printf("%s: 0\n", op);
  } else if (strcmp(op, "update") == 0 && (argc == 5 || argc == 6))
    rc = update(index, argv[3], argc == 6 ? argv[5] : argv[3], argv[4]);
  else if (strcmp(op, "fill") == 0 && argc == 5)
    rc = fill(index, strtol(argv[3], NULL, 10), argv[4]);
  else if (strcmp(op, "delete") == 0 && argc == 4)
    rc = removal(index, argv[3]);
  else if (strcmp(op, "merge") == 0 && argc == 3)
    rc = merge(index);
  else if (strcmp(op, "search") == 0 && argc == 4)
    rc = search(index, ctx, argv[3]);
  else
    return 2;
  itlHandleDeleteIndex(&index);
  itlHandleDeleteContext(&ctx);
  itlHandleDeleteErrorInfo(&err);
  return rc;
}
