/* use_vqxtext.c: a caller of the installed index library, built with
 * `cc $(pkg-config --cflags --libs vqxtext)`. It reads the library
 * information, makes an error info, a context and an index handle on an
 * index that does not exist, recognises a date and a number with the
 * default attribute callbacks, cuts Thai text into words, and checks the
 * answers. Argument: a folder for the index. Exits 0 when every answer is
 * the documented one. */
#include <stdio.h>
#include <string.h>

#include "itl_api.h"
#include "itl_attribute_callbacks.h"
#include "itl_thai_break.h"

static int failures = 0;

static void check(int ok, char const* what) {
  if (!ok) {
    printf("FAILED: %s\n", what);
    ++failures;
  }
}

/* The plain functions: the default callbacks, registered in a context as a
 * caller's own would be, and the Thai word breaking. */
static void usePlainFunctions(ItlTyContextHandle context) {
  static unsigned short const date[] = {'2', '0', '1', '0', '-', '0', '5', '-', '0', '4'};
  static unsigned short const number[] = {'E', 'U', 'R', ' ', '1', ' ', '0', '0', '0', '.', '5'};
  /* Two Thai words, "khwam" "rak", without a blank between them. */
  static unsigned short const thai[] = {0x0E04, 0x0E27, 0x0E32, 0x0E21, 0x0E23, 0x0E31, 0x0E01};
  unsigned short day = 0, month = 0, year = 0, out[16];
  unsigned int consumed = 0, length = 7, written;
  double value = 0;
  bool valid = false;
  void* iterator;

  check(itlAttributeDateDefaultCallback(date, 10, "en", "US", NULL, &day, &month, &year,
                                        &valid, &consumed) &&
            valid && year == 2010 && month == 5 && day == 4 && consumed == 10,
        "date callback reads 2010-05-04");
  check(itlAttributeNumberDefaultCallback(number, 11, NULL, NULL, NULL, &value, &valid,
                                          &consumed) &&
            valid && value == 1000.5 && consumed == 11,
        "number callback reads EUR 1 000.5");
  check(itlContextRegisterDateCallback(context, itlAttributeDateDefaultCallback, NULL) ==
            ItlEnReturnCode_Success,
        "default date callback registered");
  iterator = itlThaiCreateBreakIterator();
  check(iterator != NULL, "Thai iterator");
  written = itlThaiProcessing(out, 16, thai, &length, iterator);
  /* Each word followed by one blank: 4 + 1 + 3 + 1 units, nothing left. */
  check(written == 9 && length == 0 && out[4] == ' ' && out[8] == ' ',
        "Thai text cut into two words");
  itlThaiDestroyBreakIterator(iterator);
}

int main(int argc, char** argv) {
  ItlTyErrorInfoHandle errorInfo = NULL;
  ItlTyContextHandle context = NULL;
  ItlTyIndexHandle index = NULL;
  char const* name;
  char const* engine;
  uint64_t count = 0;

  if (argc != 2) {
    fprintf(stderr, "usage: use_vqxtext <folder>\n");
    return 2;
  }
  name = itlGetInfo(ItlEnInfoType_LibraryName);
  engine = itlGetInfo(ItlEnInfoType_EngineType);
  printf("library %s, engine %s\n", name ? name : "(null)", engine ? engine : "(null)");
  check(name != NULL && name[0] != '\0', "library name");
  check(engine != NULL && strcmp(engine, "ITL_ENGINE_VOZ_ONLY") == 0, "engine type");

  check(itlHandleNewErrorInfo(&errorInfo) == ItlEnReturnCode_Success, "new error info");
  check(itlHandleNewContext(&context, errorInfo) == ItlEnReturnCode_Success, "new context");
  usePlainFunctions(context);
  check(itlHandleNewIndex(context, "missing", argv[1], &index) == ItlEnReturnCode_Success &&
            index != NULL,
        "new index handle");
  check(strcmp(itlIndexGetName(index), "missing") == 0, "index name");
  check(!itlIndexIsExistent(index), "index does not exist");
  /* A missing index has no document count: reason 100. */
  check(itlIndexObtainNumberOfDocuments(index, &count) != ItlEnReturnCode_Success,
        "no count of a missing index");
  printf("count of a missing index: %s %s\n", itlErrorInfoGetReturnCodeAsCString(errorInfo),
         itlErrorInfoGetReasonCodeAsCString(errorInfo));
  check(itlErrorInfoGetReasonCode(errorInfo) == 100, "reason 100");
  /* A bad name is refused with reason 101 and leaves the handle null. */
  {
    ItlTyIndexHandle bad = NULL;
    check(itlHandleNewIndex(context, "a/b", argv[1], &bad) != ItlEnReturnCode_Success &&
              bad == NULL,
          "bad index name refused");
    check(itlErrorInfoGetReasonCode(errorInfo) == 101, "reason 101");
  }
  check(itlHandleDeleteIndex(&index) == ItlEnReturnCode_Success && index == NULL,
        "delete index handle");
  check(itlHandleDeleteContext(&context) == ItlEnReturnCode_Success && context == NULL,
        "delete context");
  check(itlHandleDeleteErrorInfo(&errorInfo) == ItlEnReturnCode_Success && errorInfo == NULL,
        "delete error info");
  return failures == 0 ? 0 : 1;
}
