// Prices and numbers of other scripts in an index of reading 8 and in one
// of reading 7, the reading of the release before: reading 8 finds the
// number beside a currency sign and a script's digits between letters;
// an index of reading 7 answers as it was made, its queries read in its
// own reading too (the price as written finds its one word there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gtrquery_fixture.hpp"

namespace {

using gqfix::Docs;

TEST(GtrSignsReading, ReadingEightFindsTheNumberReadingSevenAnswersAsMade) {
    const std::vector<std::string> docs = {
        "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2 \xE0\xB8\xBF" "100 ok",  // ราคา ฿100
        "\xE1\x9E\x8F\xE1\x9E\x98\xE1\x9F\x92\xE1\x9E\x9B\xE1\x9F\x83 1000\xE1\x9F\x9B ok",  // តម្លៃ 1000៛
        "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\x84\xE0\xB8\xB2\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93"
        "\xE0\xB8\x9A\xE0\xB8\xB2\xE0\xB8\x97",  // ราคา๑๒๓บาท
        "$100 ok",
    };
    const std::string baht100 = "\xE0\xB8\xBF" "100";
    const std::string thai123 = "\xE0\xB9\x91\xE0\xB9\x92\xE0\xB9\x93";
    // Under the word rule 0 a number is a word of its own whatever stands
    // beside it (and "100" finds "1000" there, as it finds "$1000").
    struct Row {
        std::string query;
        Docs seven[2], eight[2];  // by word rule: 0 numbers apart, 1 with letters
    };
    const Row rows[] = {
        {"100", {{1, 2, 4}, {4}}, {{1, 2, 4}, {1, 4}}},
        {"1000", {{2}, {}}, {{2}, {2}}},
        {baht100, {{1}, {1}}, {{1}, {1}}},
        {thai123, {{}, {}}, {{3}, {}}},
    };
    for (const uint8_t reading : {VOZ_READING_SCRIPTS, VOZ_READING_SIGNS_DIGITS})
        for (const uint8_t rule : {0, 1}) {
            SCOPED_TRACE("reading " + std::to_string(reading) + ", word rule " +
                         std::to_string(rule));
            gtrfix::Env env;
            GTRHCREATEPARM parm = gtrfix::HParm(1, 34);
            parm.word_rule = rule;
            parm.reading = reading;
            gqfix::build(env, docs, parm);
            for (const Row& r : rows)
                EXPECT_EQ(gqfix::searchDocs(env.out.c_str(), r.query),
                          reading == VOZ_READING_SCRIPTS ? r.seven[rule] : r.eight[rule])
                    << r.query;
        }
}

}  // namespace
