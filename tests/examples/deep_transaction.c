/* deep_transaction.c <empty folder> <index template>: one transaction of a
 * good document, an XML document nested 513 levels deep, another good
 * document, process and commit, as a caller who read the guide writes it.
 * Prints one line per call: its name, the return code and, for a failure,
 * the reason, the action's name and the context (its lines joined by
 * " | "); last the number of documents the index holds after a rollback.
 * examples_test.sh compares the lines with what itl_api.h, point 19, says.
 * Built only against the public headers, as the examples are. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "itl_api.h"

static ItlTyErrorInfoHandle err = NULL;

static void report(char const* call, int rc) {
  char const* context = itlErrorInfoGetContext(err);
  char const* action = itlErrorInfoGetActionAsCString(err);
  size_t n = context != NULL ? strlen(context) : 0, i;
  printf("%s: %d", call, rc);
  if (rc >= 8) {
    printf(" %d %s ", (int)itlErrorInfoGetReasonCode(err),
           action != NULL ? action : "?");
    while (n > 0 && context[n - 1] == '\n') --n;
    for (i = 0; i < n; ++i)
      if (context[i] == '\n')
        fputs(" | ", stdout);
      else
        putchar(context[i]);
  }
  putchar('\n');
}

static int add(ItlTyIndexUpdateHandle update, ItlTyDocumentIDHandle id,
               char const* name, ItlEnDocumentFormat format,
               char const* text) {
  ItlTyCCSID ccsid = 1208;
  itlDocumentIDSetName(id, name, (uint32_t)strlen(name));
  return itlIndexUpdateDocument(update, id, format, NULL, text,
                                (uint32_t)strlen(text), &ccsid, "en_US");
}

int main(int argc, char** argv) {
  ItlTyContextHandle ctx = NULL;
  ItlTyIndexHandle index = NULL;
  ItlTyIndexUpdateHandle update = NULL;
  ItlTyDocumentIDHandle id = NULL;
  uint64_t count = 0;
  char* deep = (char*)malloc(513 * 7 + 2);
  size_t at = 0;
  int i;
  if (argc != 3 || deep == NULL || itlHandleNewErrorInfo(&err) != 0 ||
      itlHandleNewContext(&ctx, err) != 0 ||
      itlHandleNewIndex(ctx, "deep", argv[1], &index) != 0 ||
      itlIndexCreate(index, argv[2]) >= 8 ||
      itlHandleNewIndexUpdate(index, &update) != 0 ||
      itlHandleNewDocumentID(index, &id) != 0)
    return 2;
  for (i = 0; i < 513; ++i) at += (size_t)sprintf(deep + at, "<e>");
  deep[at++] = 'x';
  for (i = 0; i < 513; ++i) at += (size_t)sprintf(deep + at, "</e>");
  deep[at] = '\0';
  report("good1", add(update, id, "good1", ItlEnDocumentFormat_Text, "alpha"));
  report("deep", add(update, id, "deep", ItlEnDocumentFormat_Xml, deep));
  report("good2", add(update, id, "good2", ItlEnDocumentFormat_Text, "beta"));
  report("process", itlIndexUpdateProcess(update));
  report("commit", itlIndexUpdateCommit(update));
  report("rollback", itlIndexUpdateRollback(update));
  itlIndexObtainNumberOfDocuments(index, &count);
  printf("documents: %llu\n", (unsigned long long)count);
  free(deep);
  itlHandleDeleteDocumentID(&id);
  itlHandleDeleteIndexUpdate(&update);
  itlHandleDeleteIndex(&index);
  itlHandleDeleteContext(&ctx);
  itlHandleDeleteErrorInfo(&err);
  return 0;
}
