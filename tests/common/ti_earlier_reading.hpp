// Test support: the answers an earlier release gave, kept beside its
// fixtures (tests/<dir>/data/earlier_reading, made by
// tools/make_earlier_reading_fixture.sh): a line each, the query C-escaped,
// a tab, the answer as tools/earlier_reading_fixture.h writes it. The
// probes of that header, which the test program compiles in, give the
// answers of the library under test in the same form.
#ifndef TESTS_COMMON_TI_EARLIER_READING_HPP
#define TESTS_COMMON_TI_EARLIER_READING_HPP

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "earlier_reading_fixture.h"

namespace erfix {

// The fixture folder of the test program's folder.
inline std::string fixtureDir() {
  return std::string(TI_TEST_DATA) + "/earlier_reading";
}

// A query, as typed, and the earlier release's answer.
struct Recorded {
  std::string query;
  std::string answer;
};

// The lines of the answer file at `path`: a C-escaped query, a tab, the
// answer.
inline std::vector<Recorded> recordedAt(std::string const& path) {
  std::vector<Recorded> out;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t const tab = line.find('\t');
    if (tab == std::string::npos) continue;
    size_t length = 0;
    char* query = erfUnescape(line.substr(0, tab).c_str(), &length);
    out.push_back({std::string(query, length), line.substr(tab + 1)});
    std::free(query);
  }
  return out;
}

// The lines of the fixture's answer file `file`.
inline std::vector<Recorded> recorded(std::string const& file) {
  return recordedAt(fixtureDir() + "/" + file);
}

// `bytes` C-escaped, as the answer files write a query.
inline std::string escaped(std::string const& bytes) {
  char* e = erfEscape(bytes.data(), bytes.size());
  std::string out = e;
  std::free(e);
  return out;
}

// A probe's answer (malloc'ed) as a string.
inline std::string taken(char* answer) {
  std::string out = answer != nullptr ? answer : "<none>";
  std::free(answer);
  return out;
}

}  // namespace erfix

#endif  // TESTS_COMMON_TI_EARLIER_READING_HPP
