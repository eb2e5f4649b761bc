// Tests of the mapping of cos and engine failures onto index-library errors:
// every row and default of the three tables, and the exceptions raised for
// failed cos records and engine statuses.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/voz_status.hpp"
#include "itl_cos_interface.hpp"
#include "itl_error.hpp"
#include "itl_voz_interface.hpp"

namespace {

// Starts every engine status from all-zero bytes, name fields and padding included, so each test
// sets only the fields it checks; the expected context texts below rely on the untouched fields
// printing as 0.
GTRSTATUS zeroStatus() {
  GTRSTATUS s;
  std::memset(&s, 0, sizeof s);
  return s;
}

// Checks every row of the three lookup tables along with keys that no row names. The cos ids 0,
// 1001003, 1000201 and 999 all expect 28, the actions 7, 9 and 11 expect 100004, and the engine
// codes at the end of the last table, plus -1, expect 27.
TEST(ErrorMapping, EveryRowAndDefaultOfTheThreeTables) {
  // The key is unsigned so that it can hold the seven-digit cos ids; the action and engine keys
  // are cast to their own types at the call, and a negative engine code cannot be written here, so
  // -1 is checked on its own further down.
  struct Pair {
    uint32_t key;
    int32_t value;
  };
  std::vector<Pair> const cos = {
      {1000001, 110}, {1000002, 111}, {1000003, 112}, {1000101, 28},
      {1000102, 15},  {1000103, 15},  {1000104, 15},  {1000105, 28},
      {1000401, 18},  {1000402, 23},  {1000403, 28},  {1000404, 22},
      {1000601, 28},  {1000602, 28},  {1000801, 2},   {1000802, 2},
      {1000901, 4},   {1000902, 500}, {1000903, 501}, {1000904, 502},
      {1000905, 503}, {1000906, 2},   {1001001, 2},   {1001002, 2},
      {0, 28},        {1001003, 28},  {1000201, 28},  {999, 28},
  };
  // The streamed id names the failing row, because one loop covers every row and a bare mismatch
  // would not show which key broke.
  for (Pair const& p : cos)
    EXPECT_EQ(ItlClCosInterface::getItlReasonCodeForCosErrorId(p.key), p.value)
        << "cos id " << p.key;

  std::vector<Pair> const actions = {
      {0, 100000}, {1, 100001}, {2, 100001}, {3, 100001}, {4, 100001},
      {5, 100001}, {6, 100004}, {8, 100005}, {10, 100005}, {7, 100004},
      {9, 100004}, {11, 100004},
  };
  // The integer key is cast to the action enum, so values such as 11 that are only probed for the
  // fallback still reach the lookup.
  for (Pair const& p : actions)
    EXPECT_EQ(ItlClCosInterface::getItlActionForCosErrorAction(
                  static_cast<CosEnErrorAction>(p.key)),
              p.value)
        << "cos action " << p.key;

  std::vector<Pair> const voz = {
      {0, 0},     {1, 1},     {2, 25},    {3, 16},    {4, 17},    {5, 18},
      {6, 19},    {7, 20},    {8, 23},    {9, 22},    {10, 21},   {11, 2},
      {15, 6},    {16, 103},  {17, 7},    {19, 103},  {20, 100},  {21, 6},
      {29, 101},  {35, 101},  {50, 4},    {114, 40},  {119, 40},  {131, 4},
      {135, 4},   {140, 24},  {141, 23},  {151, 50},  {153, 306}, {999, 4},
      {551, 25},  {521, 346}, {544, 104}, {541, 103}, {543, 100}, {542, 345},
      {517, 21},  {510, 16},  {519, 344}, {511, 17},  {515, 23},  {516, 22},
      {513, 19},  {514, 20},  {512, 18},  {531, 15},  {520, 2},   {502, 347},
      {552, 348}, {158, 103}, {159, 103},
      // Mapped to 27 explicitly, and a few that no row names.
      {18, 27},   {22, 27},   {28, 27},   {30, 27},   {31, 27},   {101, 27},
      {113, 27},  {150, 27},  {152, 27},  {567, 27},  {12, 27},   {154, 27},
      {100000, 27},
  };
  // Casting the unsigned key to int32_t keeps 100000 as it is; it is far from every listed row and
  // should fall to the default of 27.
  for (Pair const& p : voz) {
    EXPECT_EQ(ItlClVozInterface::getItlReasonCodeForVozRc(
                  static_cast<int32_t>(p.key)),
              p.value)
        << "engine rc " << p.key;
  }
  // Checks that a negative return code takes the same default as an unknown positive one.
  EXPECT_EQ(ItlClVozInterface::getItlReasonCodeForVozRc(-1), 27);

  // A record with a real id gives return code 8 and action 100001; a default-constructed record
  // counts as no failure and gives 0.
  _CosStError failed(CosEnErrorId::FILE_COULD_NOT_COPY,
                     CosEnErrorClass::IO_PROBLEM);
  EXPECT_EQ(ItlClCosInterface::getItlReturnCodeForCosError(failed), 8);
  EXPECT_EQ(ItlClCosInterface::getItlReturnCodeForCosError(_CosStError()), 0);
  EXPECT_EQ(ItlClCosInterface::getItlActionForCosError(failed), 100001);
  GTRSTATUS s = zeroStatus();
  EXPECT_EQ(ItlClVozInterface::getItlReturnCodeForVozStatus(s), 0);
  // Any nonzero engine retcode, 3 here, turns the return code from 0 to 8.
  s.retcode = 3;
  EXPECT_EQ(ItlClVozInterface::getItlReturnCodeForVozStatus(s), 8);
  EXPECT_EQ(ItlClVozInterface::getItlActionForVozStatus(s), 100001);
}

// handleCosError must throw for a failed record. FILE_COULD_NOT_RENAME shows up as id 1000404 in
// the context, which the table maps to 22 and the test expects to be the rename reason. The source
// text and line are passed through unchanged, and the cause stays empty.
TEST(ErrorMapping, HandleCosErrorRaisesMappedReasonWithCosLines) {
  _CosStError error(CosEnErrorId::FILE_COULD_NOT_RENAME,
                    CosEnErrorClass::IO_ALREADY_IN_USE);
  try {
    ItlClCosInterface::handleCosError("source/itl_dl/x:9", 9, error);
    FAIL() << "no exception";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_rename_error);
    EXPECT_EQ(e.getReturnCode(), ItlEnReturnCode_Error);
    EXPECT_EQ(e.getAction(), ItlEnErrorAction_Inform);
    EXPECT_STREQ(e.getContext(), "COS Error Id: 1000404\nCOS Error class: 505");
    EXPECT_STREQ(e.getSourceFile(), "source/itl_dl/x:9");
    EXPECT_EQ(e.getLine(), 9u);
    EXPECT_STREQ(e.getCause(), "");
  }
  // A default record is no failure, so nothing is thrown.
  EXPECT_NO_THROW(ItlClCosInterface::handleCosError("f", 1, _CosStError()));
}

// With retcode 9 the handler adds a rename line that names both files, and the exception keeps a
// copy of the whole status, which is compared byte for byte below.
TEST(ErrorMapping, HandleVozErrorDescribesTheFailureAndCarriesTheStatus) {
  GTRSTATUS s = zeroStatus();
  s.retcode = 9;
  s.errcode = 77;
  // Both name fields are set because the rename line quotes errfname1 and then errfname2.
  std::strcpy(s.errfname1, "/a");
  std::strcpy(s.errfname2, "/b");
  try {
    ItlClVozInterface::handleVozError("source/itl_index/k:3", 3, s);
    FAIL() << "no exception";
  } catch (ItlClException const& e) {
    EXPECT_EQ(e.getReasonCode(), ItlEnReasonCode_Io_rename_error);
    EXPECT_EQ(e.getReturnCode(), ItlEnReturnCode_Error);
    EXPECT_EQ(e.getAction(), ItlEnErrorAction_Inform);
    EXPECT_STREQ(e.getContext(),
                 "Kernel return code: 9\nKernel error code: 77\n"
                 "File rename failed: '/a' - '/b'\nProcessed index type: 0\n"
                 "ERRNO variable: 0\nKernel error info: 0\nContext: 0");
    ASSERT_NE(e.peekVozStatus(), nullptr);
    // The bytes match exactly, so the exception holds an exact image of the status and not a
    // partial rebuild of it.
    EXPECT_EQ(std::memcmp(e.peekVozStatus(), &s, sizeof s), 0);
  }
}

// Each retcode chooses the reason and the one line placed between the fixed header and trailer; a
// null line means the context has only the fixed lines.
TEST(ErrorMapping, HandleVozErrorLinesByReturnCode) {
  struct Case {
    int32_t retcode;
    ItlEnReasonCode reason;
    char const* line;  // null: no line of its own
  } const cases[] = {
      {12, ItlEnReasonCode_Unexpected_voz_rc, nullptr},
      {3, ItlEnReasonCode_Io_open_error, "File open failed: '/a'"},
      {5, ItlEnReasonCode_Io_write_error, "File write failed: '/a'"},
      {11, ItlEnReasonCode_Out_of_memory, "The system ran out of storage"},
      {140, ItlEnReasonCode_Io_mkdir_error, "Directory creation failed: '/a'"},
      {151, ItlEnReasonCode_Stopwordfile_contains_invalid_data,
       "Stopword file '/a' contains invalid character(s) or multiple entries "
       "at line: -5"},
      {152, ItlEnReasonCode_Unexpected_voz_rc,
       "Error in unified buffer management: '/a'"},
      {158, ItlEnReasonCode_Index_corrupted,
       "Index data are invalid: '/a'\nContext: the file marks free a slot of the "
       "block store that a position list still holds (/b), as a merge of an "
       "earlier release left it; merge the index: the merge takes the slot back"},
      {159, ItlEnReasonCode_Index_corrupted,
       "Index data are invalid: '/a'\nContext: two position lists lie in one slot "
       "of the block store (/b), as merges of an earlier release left them: one of "
       "them was written over and cannot be read back, so the index cannot be "
       "merged; nothing was changed: make a new index and index the documents into "
       "it again"},
  };
  // Every shared field is set to a distinctive nonzero value so that its line in the context is
  // visibly filled in. The test expects retrieve_status 0xFF to print as -1 and detail -5 to
  // appear both as the error info and as the stopword line number.
  for (Case const& c : cases) {
    GTRSTATUS s = zeroStatus();
    s.retcode = c.retcode;
    s.errcode = -2;
    s.processed_index = 200;
    s.retrieve_status = 0xFF;
    s.system_errno = 13;
    s.detail = -5;
    std::strcpy(s.errfname1, "/a");
    std::strcpy(s.errfname2, "/b");
    // When a case has no line of its own there is no extra newline either, so the header runs
    // straight into "Processed index type".
    std::string middle = c.line ? std::string(c.line) + "\n" : "";
    std::string expected = "Kernel return code: " + std::to_string(c.retcode) +
                           "\nKernel error code: -2\n" + middle +
                           "Processed index type: 200\nERRNO variable: 13\n"
                           "Kernel error info: -5\nContext: -1";
    try {
      ItlClVozInterface::handleVozError("f:1", 1, s);
      ADD_FAILURE() << "no exception for " << c.retcode;
    } catch (ItlClException const& e) {
      EXPECT_EQ(e.getReasonCode(), c.reason) << c.retcode;
      EXPECT_EQ(std::string(e.getContext()), expected);
    }
  }
  // A zero status is success, so nothing is thrown.
  GTRSTATUS ok = zeroStatus();
  EXPECT_NO_THROW(ItlClVozInterface::handleVozError("f", 1, ok));
}

// errfname1 is filled with no terminator. The context must stay inside the field and is capped at
// 512 characters, the last three being "...".
TEST(ErrorMapping, UnterminatedEngineNameStaysInsideTheField) {
  GTRSTATUS s = zeroStatus();
  s.retcode = 3;
  // Filling the whole field leaves no NUL, so a reader that relied on one would run past the
  // field.
  std::memset(s.errfname1, 'n', sizeof s.errfname1);  // no terminator
  try {
    ItlClVozInterface::handleVozError("f", 1, s);
  } catch (ItlClException const& e) {
    std::string text = e.getContext();
    EXPECT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(509), "...");
  }
}

}  // namespace
