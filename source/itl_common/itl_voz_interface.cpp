// itl_voz_interface.cpp: the table that maps engine return codes onto
// reason codes, and the raise of a failed engine status.
//
// The exception describes the engine's failure in context lines: the
// engine's return and error codes, one line chosen by the return code (the
// failing file's name where there is one), then the processed sub-index,
// errno, the detail value and the retrieval status. It also carries the
// whole status record, which the API hands out on request.
#include "itl_voz_interface.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "build/voz_filecheck.hpp"
#include "files/voz_enginefolder.hpp"
#include "files/voz_status.hpp"
#include "itl_error.hpp"
#include "itl_message_labels.hpp"

namespace {

struct Row {
  int32_t key;
  int32_t value;
};

// Engine return code -> reason. Codes that map to 27 explicitly are left to
// the default, which gives the same answer.
constexpr Row gs_astVoz2ItlRcMap[] = {
    {0, 0},     {1, 1},     {2, 25},    {3, 16},    {4, 17},    {5, 18},
    {6, 19},    {7, 20},    {8, 23},    {9, 22},    {10, 21},   {11, 2},
    {15, 6},    {16, 103},  {17, 7},    {19, 103},  {20, 100},  {21, 6},
    {29, 101},  {35, 101},  {50, 4},    {114, 40},  {119, 40},  {131, 4},
    {135, 4},   {140, 24},  {141, 23},  {151, 50},  {153, 306}, {999, 4},
    {551, 25},  {521, 346}, {544, 104}, {541, 103}, {543, 100}, {542, 345},
    {517, 21},  {510, 16},  {519, 344}, {511, 17},  {515, 23},  {516, 22},
    {513, 19},  {514, 20},  {512, 18},  {531, 15},  {530, 16},  {520, 2},
    {502, 347}, {552, 348}, {158, 103}, {159, 103},
};

// The line added for an engine return code: message number and whether the
// failing file's name follows (for 16, damaged index data, whenever the
// engine named one). Codes not listed add no line.
constexpr int32_t kDamagedData = 16;
struct LineRow {
  int32_t retcode;
  int message;
  bool withFile;
};
constexpr LineRow gs_astVozLines[] = {
    {2, 64, false},   {3, 30, true},    {4, 31, true},    {5, 37, true},
    {6, 35, true},    {7, 36, true},    {8, 32, true},    {10, 29, true},
    {11, 42, false},  {15, 41, false},  {16, 55, false},  {20, 57, false},
    {22, 71, false},  {23, 58, false},  {25, 68, false},  {29, 59, false},
    {30, 76, false},  {31, 77, false},  {35, 70, false},  {101, 61, false},
    {111, 72, false}, {113, 73, false}, {114, 66, false}, {116, 67, false},
    {118, 65, false}, {119, 75, false}, {127, 69, false}, {129, 43, false},
    {140, 38, true},  {141, 39, true},  {150, 40, false}, {152, 44, true},
};

// A NUL-terminated view of a 512-byte name field (the engine terminates it,
// but the record may come from anywhere).
struct Name {
  char text[VOZ_STATUS_NAME_LEN + 1];
  explicit Name(char const* field) {
    for (size_t i = 0; i < VOZ_STATUS_NAME_LEN; ++i) text[i] = field[i];
    text[VOZ_STATUS_NAME_LEN] = '\0';
  }
};

// Whether the engine found a part of the index missing
// (build/voz_filecheck.hpp; position data or an X-index named with ENOENT
// is a file missing, without it one cut short or of other options).
bool isMissingPart(GTRSTATUS const& status) {
  int32_t const code = status.errcode;
  return code == VOZ_FC_KEY_MISSING || code == VOZ_FC_NO_INDEX ||
         code == VOZ_FC_NO_DELETED || code == VOZ_FC_NO_SUPP ||
         ((code == VOZ_FC_XINDEX || code == VOZ_FC_POS_MISSING) &&
          status.system_errno == ENOENT);
}

void addRetcodeLine(ItlClException& e, GTRSTATUS const& status) {
  Name file1(status.errfname1);
  if (status.retcode == 9) {
    Name file2(status.errfname2);
    e.context(ITL_MSG_FILE_RENAME_FAILED) << ": '" << file1.text << "' - '" << file2.text << "'";
    return;
  }
  if (status.retcode == 151) {
    e.context(ITL_MSG_STOPWORD_FILE_LINE, file1.text) << ": " << status.detail;
    return;
  }
  if (status.retcode == kDamagedData && file1.text[0] != '\0' &&
      isMissingPart(status)) {
    e.context(ITL_MSG_INDEX_DATA_INVALID) << ": '" << file1.text << "'";
    e.context(ITL_MSG_CONTEXT) << ": " << kItlMissingPartAdvice;
    return;
  }
  if (status.retcode == VOZ_RC_SLOT_FREED || status.retcode == VOZ_RC_SLOT_LOST) {
    Name lists(status.errfname2);
    e.context(ITL_MSG_INDEX_DATA_INVALID) << ": '" << file1.text << "'";
    e.context(ITL_MSG_CONTEXT) << ": " << itlSlotDamage(status.retcode, lists.text);
    return;
  }
  for (LineRow const& row : gs_astVozLines) {
    if (row.retcode != status.retcode) continue;
    std::ostream& out = e.context(row.message);
    bool named = row.retcode == kDamagedData && file1.text[0] != '\0';
    if (row.withFile || named) out << ": '" << file1.text << "'";
    return;
  }
}

}  // namespace

ItlEnReasonCode ItlClVozInterface::getItlReasonCodeForVozRc(int32_t retcode) {
  for (Row const& row : gs_astVoz2ItlRcMap)
    if (row.key == retcode) return static_cast<ItlEnReasonCode>(row.value);
  return ItlEnReasonCode_Unexpected_voz_rc;
}

ItlEnReasonCode ItlClVozInterface::getItlReasonCodeForVozStatus(
    GTRSTATUS const& status) {
  return getItlReasonCodeForVozRc(status.retcode);
}

ItlEnReturnCode ItlClVozInterface::getItlReturnCodeForVozStatus(
    GTRSTATUS const& status) {
  return status.retcode != 0 ? ItlEnReturnCode_Error : ItlEnReturnCode_Success;
}

ItlEnErrorAction ItlClVozInterface::getItlActionForVozStatus(
    GTRSTATUS const&) {
  return ItlEnErrorAction_Inform;
}

std::string itlFileOfSecondName(char const* path) {
  struct stat st;
  if (path == nullptr || path[0] == '\0' || lstat(path, &st) != 0) return "";
  if (S_ISREG(st.st_mode)) return st.st_nlink > 1 ? path : "";
  if (!S_ISDIR(st.st_mode)) return "";
  std::string found;
  if (DIR* d = opendir(path)) {
    while (struct dirent* e = readdir(d)) {
      std::string const part = std::string(path) + "/" + e->d_name;
      if (lstat(part.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          st.st_nlink > 1) {
        found = part;
        break;
      }
    }
    closedir(d);
  }
  return found;
}

void itlAddSecondNameContext(ItlClException& e, std::string const& file) {
  e.context(ITL_MSG_CONTEXT)
      << ": " << file
      << " has another name (a hard link); the index writes in place only "
         "a file of a name of its own, and the copy that would give it one "
         "failed: nothing was written through the other name";
}

std::string itlSlotDamage(int32_t retcode, char const* lists) {
  std::string const which = lists != nullptr && lists[0] != '\0'
                                ? std::string(" (") + lists + ")"
                                : std::string();
  if (retcode == VOZ_RC_SLOT_FREED)
    return "the file marks free a slot of the block store that a position list "
           "still holds" + which +
           ", as a merge of an earlier release left it; merge the index: the "
           "merge takes the slot back";
  return "two position lists lie in one slot of the block store" + which +
         ", as merges of an earlier release left them: one of them was written "
         "over and cannot be read back, so the index cannot be merged; nothing "
         "was changed: make a new index and index the documents into it again";
}

char const kItlMissingPartAdvice[] =
    "the file is missing: the index lost a part of what its commits wrote "
    "(a partial restore, a removal by hand, a failing disk), and every "
    "count, search and update is refused until it is back; restore the "
    "index's folder whole from a backup, or make the index anew and index "
    "its documents into it again";

void itlRaiseMissingPart(char const* sourceFile, unsigned line,
                         char const* path) {
  ItlClException e(sourceFile, line, ItlEnReasonCode_Index_corrupted);
  e.context(ITL_MSG_INDEX_DATA_INVALID) << ": '" << path << "'";
  e.context(ITL_MSG_CONTEXT) << ": " << kItlMissingPartAdvice;
  e.raise();
}

std::string itlNotTheIndexs(std::string const& entry) {
  return "the folder holds \"" + entry + "\", which is not the index's";
}

bool itlIsNotTheIndexsError(int error) {
  return error == ELOOP || error == EMLINK || error == EEXIST;
}

void itlRaiseNotTheIndexs(char const* sourceFile, unsigned line,
                          char const* path, int error) {
  std::string const whole = path;
  size_t const slash = whole.rfind('/');
  std::string const folder =
      slash == std::string::npos ? "." : whole.substr(0, slash + 1);
  std::string const entry =
      slash == std::string::npos ? whole : whole.substr(slash + 1);
  // What the open found there (it may be gone again by now).
  char const* const kind =
      error == ELOOP    ? "a symbolic link"
      : error == EMLINK ? "a file of more than one name"
                        : "an entry this call did not make, or one reached "
                          "through a link";
  ItlClException e(sourceFile, line, ItlEnReasonCode_Index_invalid_name);
  e.setSystemError(error);
  e.context(ITL_MSG_FILE_NAME) << ": " << path << " (" << error << ")";
  e.context(ITL_MSG_DIRECTORY) << ": " << folder;
  e.context(ITL_MSG_CONTEXT)
      << ": " << itlNotTheIndexs(entry) << " (" << kind
      << ", where the index writes its own file); nothing was written through "
         "it: move it out of the folder, then call again";
  e.raise();
}

void ItlClVozInterface::handleVozError(char const* sourceFile, unsigned line,
                                       GTRSTATUS const& status,
                                       char const* step) {
  if (status.retcode == 0) return;
  if (status.retcode == VOZ_RC_DIR_NOT_REMOVABLE &&
      status.errcode == VOZ_EC_NOT_THE_INDEXS) {
    // The entry in the way, below the engine folder that holds it.
    Name entry(status.errfname1), folder(status.errfname2);
    std::string below = entry.text;
    size_t const length = std::strlen(folder.text);
    if (length > 0 && below.compare(0, length, folder.text) == 0 &&
        below.size() > length && below[length] == '/')
      below.erase(0, length + 1);
    ItlClException e(sourceFile, line, ItlEnReasonCode_Index_invalid_name);
    e.setVozStatus(status);
    e.context(ITL_MSG_DIRECTORY) << ": " << folder.text;
    e.context(ITL_MSG_CONTEXT) << ": " << itlNotTheIndexs(below)
                               << kItlRefusedRemovalAdvice;
    e.raise();
  }
  // An open to write that found at a name of the index's a link, a file
  // of more than one name or an entry it did not make (cosOpenToWrite,
  // cosOpenAnew): refused, nothing written.
  if ((status.retcode == VOZ_RC_OPEN || status.retcode == VOZ_RC_WRITE) &&
      itlIsNotTheIndexsError(status.system_errno)) {
    Name entry(status.errfname1);
    itlRaiseNotTheIndexs(sourceFile, line, entry.text, status.system_errno);
  }
  ItlClException e(sourceFile, line, getItlReasonCodeForVozStatus(status));
  e.setVozStatus(status);
  e.context(ITL_MSG_KERNEL_RETURN_CODE) << ": " << status.retcode;
  e.context(ITL_MSG_KERNEL_ERROR_CODE) << ": " << status.errcode;
  addRetcodeLine(e, status);
  e.context(ITL_MSG_PROCESSED_INDEX_TYPE) << ": " << static_cast<unsigned>(status.processed_index);
  e.context(ITL_MSG_ERRNO) << ": " << status.system_errno;
  e.context(ITL_MSG_KERNEL_ERROR_INFO) << ": " << status.detail;
  e.context(ITL_MSG_CONTEXT) << ": "
               << static_cast<int>(static_cast<int8_t>(status.retrieve_status));
  if (step != nullptr) e.context(ITL_MSG_CONTEXT) << ": " << step;
  // An open to write in place that could not give a file of two names a
  // name of its own (files/voz_file.hpp, voz_ownName) says so.
  if (status.retcode == 3 || status.retcode == 5) {
    Name failed(status.errfname1);
    std::string const file = itlFileOfSecondName(failed.text);
    if (!file.empty()) itlAddSecondNameContext(e, file);
  }
  e.raise();
}
