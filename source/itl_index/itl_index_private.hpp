// itl_index_private.hpp: helpers shared by the index object's units.
#ifndef ITL_INDEX_PRIVATE_HPP
#define ITL_INDEX_PRIVATE_HPP

#include <string>

#include "itl_index_files.h"

// The working directory's last component is this prefix and the index name.
constexpr char kItlIndexWorkDirPrefix[] = ITL_INDEX_WORK_FOLDER_PREFIX;

// A create, copy, destroy or rename mark of `name` is pending in
// `directory` (a location text ending in '/'), or a move mark whose copy
// became the index: the index does not exist there.
bool itlIndexAdminHidesIndex(char const* directory, char const* name);
// A clear mark of `name` stands in `directory`: a clear whose doer was
// killed (a running clear removes its mark before it gives back the
// exclusive commit lock, so a reader under the shared lock never sees it).
bool itlIndexAdminClearPending(char const* directory, char const* name);
// Creates `path` with its missing parents; an existing directory is fine.
bool itlIndexMakeDirectories(std::string const& path);

#endif  // ITL_INDEX_PRIVATE_HPP
