// itl_voz_interface.hpp: engine failures as index-library errors.
//
// ItlClVozInterface maps the engine's status record (GTRSTATUS) onto the
// index library's return code, reason code and action, and raises an
// ItlClException that describes the engine's failure in context lines and
// carries a copy of the whole status. Index-library code that receives an
// engine status hands it to handleVozError, which returns exactly when the
// status shows no failure. Stateless; all static.
#ifndef ITL_VOZ_INTERFACE_HPP
#define ITL_VOZ_INTERFACE_HPP

#include <cstdint>
#include <string>

#include "itl_codes.hpp"

struct GTRSTATUS;

class ItlClVozInterface {
 public:
  // Table lookup; an engine return code the table does not map gives 27
  // Unexpected_voz_rc.
  static ItlEnReasonCode getItlReasonCodeForVozRc(int32_t retcode);
  static ItlEnReasonCode getItlReasonCodeForVozStatus(GTRSTATUS const& status);
  // 8 when the status's return code is not 0, else 0.
  static ItlEnReturnCode getItlReturnCodeForVozStatus(GTRSTATUS const& status);
  // Always Inform.
  static ItlEnErrorAction getItlActionForVozStatus(GTRSTATUS const& status);

  // Nothing when the status's return code is 0; otherwise throws an
  // ItlClException (8, mapped reason, Inform, the status copied) with the
  // lines "Kernel return code", "Kernel error code", one line chosen by the
  // engine return code (none for most codes; for the slot damage of a block
  // store, 158 and 159, reason 103, two: "Index data are invalid" naming
  // the slot control file and "Context: " itlSlotDamage; for a part found
  // missing, two: "Index data are invalid" naming it and "Context: "
  // kItlMissingPartAdvice), then "Processed index type",
  // "ERRNO variable", "Kernel error info" and "Context"; with `step` (not
  // null) a last "Context" line says in words what the call was doing, so
  // that a failure named by an engine work file says what failed. A removal the
  // engine refused because the index's folder holds what is not the
  // index's (141 with errcode VOZ_EC_NOT_THE_INDEXS) is reason 101 with
  // the lines "Directory: <the engine folder>" and "Context: " followed by
  // itlNotTheIndexs(<the entry below it>) and kItlRefusedRemovalAdvice,
  // as the library's own refusals (itl_index_name_folder.hpp) say it. An
  // open to write (3 or 5) whose errno says that what stood at the name is
  // not the index's (itlIsNotTheIndexsError) is reason 101 as
  // itlRaiseNotTheIndexs says it.
  static void handleVozError(char const* sourceFile, unsigned line,
                             GTRSTATUS const& status,
                             char const* step = nullptr);
};

// The file at `path`, or the first part in it when it is a folder of
// parts, that has more than one name (a hard link, a snapshot made with
// "cp -al"), or "" when none has: what a write in place that failed could
// not give a name of its own. A look that fails finds none.
std::string itlFileOfSecondName(char const* path);

// The context line of a write in place refused because the file `file`
// (itlFileOfSecondName) has another name that could not be split off:
// "Context: <file> has another name (a hard link); the index writes in
// place only a file of a name of its own, and the copy that would give it
// one failed: nothing was written through the other name".
class ItlClException;
void itlAddSecondNameContext(ItlClException& e, std::string const& file);

// What the engine's slot audit of a block-store index found
// (VOZ_RC_SLOT_FREED or VOZ_RC_SLOT_LOST, `lists` the lists on the slot as
// the engine names them), and what the caller can do: the text of the
// "Context" line that follows "Index data are invalid: '<slot control
// file>'" in an exception of handleVozError for these codes (reason 103).
std::string itlSlotDamage(int32_t retcode, char const* lists);

// What a caller can do about a part that an index's commits left and that
// is gone (a partial restore, a removal by hand, a failing disk): the text
// of the "Context" line that follows "Index data are invalid: '<the
// part>'" (reason 103), for the engine's parts found missing (16 with
// errcode VOZ_FC_KEY_MISSING, VOZ_FC_NO_INDEX, VOZ_FC_NO_DELETED or
// VOZ_FC_NO_SUPP; VOZ_FC_XINDEX or VOZ_FC_POS_MISSING with errno ENOENT;
// in handleVozError) and for the library's own files
// (itlRaiseMissingPart).
extern char const kItlMissingPartAdvice[];

// Raises reason 103 (8, Inform) with the lines "Index data are invalid:
// '<path>'" and "Context: " kItlMissingPartAdvice: the file `path` of a
// committed index is missing.
[[noreturn]] void itlRaiseMissingPart(char const* sourceFile, unsigned line,
                                      char const* path);

// "the folder holds "<entry>", which is not the index's": what a folder
// of an index's name (its engine folder) holds that the index does not,
// `entry` its path below the folder.
std::string itlNotTheIndexs(std::string const& entry);

// Whether `error`, of a failed open to write one of an index's files
// (cosOpenToWrite, cos_file_maker.hpp), says that what stands at the name
// is not the index's: a symbolic link (ELOOP), a file of more than one
// name (EMLINK), or, written for another user, a file of this process's
// user that this call did not make (EEXIST). (A folder, a FIFO, a device
// or a socket fails the open as it always did: EISDIR, EINVAL.)
bool itlIsNotTheIndexsError(int error);

// Raises reason 101 (8, Inform) for such an `error` at `path`, with the
// lines "File name: <path> (<error>)", "Directory: " its folder and
// "Context: " itlNotTheIndexs(<its name>), what stands there and that
// nothing was written through it.
[[noreturn]] void itlRaiseNotTheIndexs(char const* sourceFile, unsigned line,
                                       char const* path, int error);

// What a caller can do when an operation that removes or moves the
// index's folder meets an entry that is not the index's; and when one
// that takes a name finds it there.
constexpr char kItlRefusedRemovalAdvice[] =
    "; nothing was changed: move it out of the folder, then call again";
constexpr char kItlRefusedNameAdvice[] =
    "; nothing was changed: move it out of the folder, or give the index "
    "another name or directory";

#endif  // ITL_VOZ_INTERFACE_HPP
