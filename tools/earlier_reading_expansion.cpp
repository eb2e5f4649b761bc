// earlier_reading_expansion.cpp: the expansion probe of the fixtures of the
// earlier reading of characters (erfExpansionAnswer,
// earlier_reading_fixture.h). C++, for the engine's search condition that
// the expansion takes (the installed call headers); compiled with
// earlier_reading_fixture.c into the fixture's maker and into the tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calls/voz_gtrsearch.hpp"
#include "earlier_reading_fixture.h"
#include "voz_cnet.h"

extern "C" char* erfExpansionAnswer(char const* dir, char const* name,
                                    char const* word, size_t length) {
  std::string text(word, length);
  std::string order = "1";
  RTRVWORD w;
  std::memset(&w, 0, sizeof w);
  w.type = 'W';
  w.casesens = 'N';
  w.wordp = reinterpret_cast<uint8_t*>(&text[0]);
  w.wordlen = static_cast<int16_t>(text.size());
  w.precision = 100;
  w.weight = 30;
  GTRSEARCH_COND cond;
  std::memset(&cond, 0, sizeof cond);
  cond.codepage = 34;  // UTF-8
  cond.cond_type = GTR_COND_STRUCT;
  cond.struct_num = 1;
  cond.struct_word = &w;
  cond.struct_order = &order[0];
  CNETPATH path;
  std::memset(&path, 0, sizeof path);
  path.types = CNET_TYPE_SYNONYM | CNET_TYPE_RELATED | CNET_TYPE_HIGHER |
               CNET_TYPE_LOWER;
  path.termLimit = 10;
  path.depthLimit = 1;
  CNETEXPAND options;
  std::memset(&options, 0, sizeof options);
  options.version = 1;
  GTRSEARCH_COND out;
  std::memset(&out, 0, sizeof out);
  CNETSTATUS status;
  void* handle = nullptr;
  vozCNETexpandSearchCond(&handle, dir, name, &cond, &path, &options, nullptr,
                          &out, &status);
  std::string answer;
  if (status.retcode != 0) {
    answer = "!" + std::to_string(status.retcode) + "/" +
             std::to_string(status.errcode);
  } else {
    answer = out.struct_order != nullptr ? out.struct_order : "";
    for (int32_t i = 0; i < out.struct_num; ++i) {
      RTRVWORD const& x = out.struct_word[i];
      char* escaped = erfEscape(reinterpret_cast<char const*>(x.wordp),
                                static_cast<size_t>(x.wordlen));
      answer += " " + std::string(escaped) + ":" + std::to_string(x.weight);
      std::free(escaped);
    }
  }
  CNETSTATUS released;
  vozCNETexpandSearchCond_Release(&handle, &released);
  char* copy = static_cast<char*>(std::malloc(answer.size() + 1));
  if (copy == nullptr) std::abort();
  std::memcpy(copy, answer.c_str(), answer.size() + 1);
  return copy;
}
