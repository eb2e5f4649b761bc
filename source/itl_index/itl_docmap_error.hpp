// itl_docmap_error.hpp: raising the failures of the document-number maps.
// Every one is an ItlClException with return code 8 and action Inform;
// the context starts with the file's name where the failure has one.
#ifndef ITL_DOCMAP_ERROR_HPP
#define ITL_DOCMAP_ERROR_HPP

#include <cstdint>

#include "itl_error.hpp"
#include "itl_message_labels.hpp"

// Raises `reason` with `name` (may be null) as the first context line
// and, when messageId is not 0, the line "<message>: <errno>".
[[noreturn]] void itlDocMapRaiseErrno(char const* origin, unsigned line,
                                      ItlEnReasonCode reason,
                                      char const* name, int messageId,
                                      int error);

// The size of the file open as `fd` (named `name`); a failed fstat raises
// 17 (read error) with `name` and the line "File read failed: <errno>",
// never taken for a file too short.
long long itlDocMapFileSizeChecked(char const* origin, unsigned line, int fd,
                                   char const* name);

// Raises 300 (Docmap_corrupted) with the line "File name: <name>" when
// `name` is not null.
[[noreturn]] void itlDocMapRaiseCorrupted(char const* origin, unsigned line,
                                          char const* name);

// Raises `reason` with the line "Document number: <number>".
[[noreturn]] void itlDocMapRaiseNumber(char const* origin, unsigned line,
                                       ItlEnReasonCode reason,
                                       uint64_t number);

#endif  // ITL_DOCMAP_ERROR_HPP
