// ti_map_commit.hpp: a name map's ended transaction committed as the
// index's commit does it (the map prepared beside its file, the prepared
// file renamed over the map file, the map told), for tests that make and
// change name maps without an index.
#ifndef TESTS_COMMON_TI_MAP_COMMIT_HPP
#define TESTS_COMMON_TI_MAP_COMMIT_HPP

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "cos_filename.hpp"
#include "itl_map_abase.hpp"

// REQUIRES: the map's transaction ended (its shadow written).
inline void tiCommitMap(ItlClMapABase& map) {
  std::vector<ItlStIndexFileStep> steps;
  map.onIndexFilePrepareCommit(false, steps);
  ASSERT_EQ(steps.size(), 1u);
  ASSERT_EQ(std::rename(map.getPreparedFileName(), map.getMapFileName()), 0);
  map.onIndexFileCommitTransaction();
}

#endif  // TESTS_COMMON_TI_MAP_COMMIT_HPP
