// earlier_reading_expansion.cpp: the expansion probes of the fixtures of the
// earlier readings of characters (erfExpansionAnswer, erfTextExpansionAnswer,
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

namespace {

// The answer (malloc'ed) to the expansion of `cond` over dictionary `name`:
// the order string and each word (`item` for an item of a mixed
// condition) with its weight, or "!<retcode>/<errcode>".
char* expand(char const* dir, char const* name, GTRSEARCH_COND const& cond) {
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
  auto addWord = [&answer](RTRVWORD const& x) {
    char* escaped = erfEscape(reinterpret_cast<char const*>(x.wordp),
                              static_cast<size_t>(x.wordlen));
    answer += " " + std::string(escaped) + ":" + std::to_string(x.weight);
    std::free(escaped);
  };
  if (status.retcode != 0) {
    answer = "!" + std::to_string(status.retcode) + "/" +
             std::to_string(status.errcode);
  } else if (out.cond_type == GTR_COND_MIX) {
    answer = out.mix_order != nullptr ? out.mix_order : "";
    for (int32_t i = 0; i < out.mix_num; ++i) {
      if (out.mix[i].mix_type == GTR_MIX_WORD) addWord(out.mix[i].word);
      else answer += " item";
    }
  } else {
    answer = out.struct_order != nullptr ? out.struct_order : "";
    for (int32_t i = 0; i < out.struct_num; ++i) addWord(out.struct_word[i]);
  }
  CNETSTATUS released;
  vozCNETexpandSearchCond_Release(&handle, &released);
  char* copy = static_cast<char*>(std::malloc(answer.size() + 1));
  if (copy == nullptr) std::abort();
  std::memcpy(copy, answer.c_str(), answer.size() + 1);
  return copy;
}

}  // namespace

extern "C" char* erfExpansionAnswerIn(char const* dir, char const* name,
                                      unsigned char codepage, char const* word,
                                      size_t length) {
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
  cond.codepage = codepage;
  cond.cond_type = GTR_COND_STRUCT;
  cond.struct_num = 1;
  cond.struct_word = &w;
  cond.struct_order = &order[0];
  return expand(dir, name, cond);
}

extern "C" char* erfExpansionAnswer(char const* dir, char const* name,
                                    char const* word, size_t length) {
  return erfExpansionAnswerIn(dir, name, 34, word, length);
}

extern "C" char* erfTextExpansionAnswer(char const* dir, char const* name,
                                        unsigned char codepage, char form,
                                        char const* text, size_t length) {
  // A mixed query holds an item condition before the text.
  std::string query = form == 'M' ? "`T3=red#C` * " : "";
  query.append(text, length);
  GTRSEARCH_COND cond;
  std::memset(&cond, 0, sizeof cond);
  cond.codepage = codepage;
  if (form == 'S') {
    cond.cond_type = GTR_COND_SIMPLE;
    cond.simple_query = &query[0];
    cond.simple_option.Operator.op = 'A';
    cond.simple_option.casesens = 'N';
    cond.simple_option.precision = 100;
  } else {
    cond.cond_type = form == 'M' ? GTR_COND_MIXQUERY : GTR_COND_QUERY;
    cond.query = &query[0];
  }
  return expand(dir, name, cond);
}
