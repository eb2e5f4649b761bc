// The hit calls on an index of reading 6, whose line ends read unlike the
// reading the calls use without a record, under both word rules: given
// the index's record (from GTRgetIndexInfo) every mark falls on the
// searched word's own bytes; given none, GTRgetHitinfo, GTRgetHitOffset
// (the document whole and line by line) and GTRgetHitinfoExt read the
// text alike, as the record of reading 5 does.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "gtrquery_fixture.hpp"
#include "calls/voz_gtrhit.hpp"
#include "calls/voz_gtrresult.hpp"

namespace {

using Marks = std::vector<std::pair<int32_t, int32_t>>;

Marks marksOf(const std::vector<HITOFFSET>& h) {
    Marks m;
    for (const HITOFFSET& x : h) m.emplace_back(x.start, x.end);
    return m;
}

const uint8_t* bytes(const std::string& t) {
    return reinterpret_cast<const uint8_t*>(t.data());
}
int32_t size(const std::string& t) { return static_cast<int32_t>(t.size()); }
int32_t count(const std::vector<OCC>& o) { return static_cast<int32_t>(o.size()); }

Marks ext(const std::string& t, const std::vector<OCC>& o,
          const GTRHCREATEPARM* record) {
    std::vector<HITOFFSET> h(o.size());
    GTRSTATUS st{};
    GTRgetHitinfoExt(bytes(t), size(t), count(o), o.data(), 0, h.data(), record,
                     &st);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    return marksOf(h);
}

Marks hitinfo(const std::string& t, const std::vector<OCC>& o, uint8_t cp) {
    std::vector<HITOFFSET> h(o.size());
    GTRSTATUS st{};
    GTRgetHitinfo(bytes(t), size(t), count(o), o.data(), 0, h.data(), cp, &st);
    EXPECT_EQ(st.retcode, 0) << st.errcode;
    return marksOf(h);
}

// GTRgetHitOffset over the text given in pieces that end behind each line
// end (one piece: the whole text); the marks as offsets into the text.
Marks offsets(const std::string& t, const std::vector<OCC>& o, uint8_t cp,
              bool byLine) {
    Marks m(o.size(), {-1, -1});
    int32_t startpos = 0;
    for (size_t base = 0; base < t.size();) {
        size_t end = byLine ? t.find('\n', base) : std::string::npos;
        end = end == std::string::npos ? t.size() : end + 1;
        std::vector<HITOFFSET> h(o.size());
        int32_t sx = -1, ex = -1;
        GTRSTATUS st{};
        GTRgetHitOffset(bytes(t) + base, static_cast<int32_t>(end - base),
                        count(o), o.data(), cp, &startpos, h.data(), &sx, &ex,
                        &st);
        EXPECT_EQ(st.retcode, 0) << st.errcode;
        // A hit begun in an earlier piece gets start 0 here, and the end
        // of one going on behind the piece is its length: the first start
        // found counts, and the ends of the hits before *endhx, but in the
        // last piece every end (one going on behind the text ends with it).
        const int32_t b = static_cast<int32_t>(base);
        for (int32_t i = 0; i < count(o); ++i) {
            if (h[i].start >= 0 && m[i].first < 0) m[i].first = b + h[i].start;
            if (h[i].end >= 0 && m[i].second < 0 &&
                ((i >= sx && i < ex) || end == t.size())) m[i].second = b + h[i].end;
        }
        base = end;
    }
    return m;
}

// Every document's occurrences of `word` in the index of `dir`, the
// index's word rule in byte 11.
std::map<int32_t, std::vector<OCC>> occurrences(const char* dir,
                                                const std::string& word,
                                                uint8_t rule) {
    std::map<int32_t, std::vector<OCC>> byDoc;
    gqfix::QueryCond q(word);
    GTRSEARCH_RES r = gqfix::result(GTR_RES_HANDLE);
    GTRSTATUS st{};
    GTRsearchIndex(nullptr, "idx", dir, nullptr, q.c, nullptr, nullptr,
                   nullptr, &r, &st);
    EXPECT_EQ(st.retcode, 0) << word << " " << st.errcode;
    if (r.res_handle == nullptr) return byDoc;
    GTRsearchIndex_OpenResult(r.res_handle, nullptr, &st);
    for (int guard = 0; st.retcode == 0 && guard < 1000; ++guard) {
        OCC* e = nullptr;
        int32_t n = 0;
        float score = 0;
        GTRsearchIndex_LookResult_Doc(r.res_handle, -1, &e, &n, &score,
                                      nullptr, &st);
        for (int32_t i = 0; st.retcode == 0 && i < n; ++i) {
            OCC o = e[i];
            o.match = rule;
            byDoc[o.docno].push_back(o);
        }
    }
    GTRsearchIndex_CloseResult(r.res_handle, nullptr, &st);
    GTRsearchIndex_ReleaseResult(r.res_handle, &st);
    return byDoc;
}

TEST(GtrHitRecord, ReadingSixMarkedOnItsBytesWithTheRecordAndAlikeWithout) {
    // Words that begin or end a line beside another word, each found in
    // the document of its row (1-based).
    const std::vector<std::string> docs = {
        "alpha 2326\n10.0.0.7 gamma\n",
        "price 9.50\n10 euro\nend\n",
        "\xEC\x84\x9C\xEC\x9A\xB8\n\xEC\x9D\xB8\xEA\xB5\xAC "
        "\xEB\xA7\x8E\xEB\x8B\xA4\n",  // 서울 / 인구 많다
        "2326 ok\r\n10.0.0.7\r\n",
    };
    // `late`: what the calls without a record mark of the word in the
    // row's document under word rule 0, where a line end between two
    // numbers before it took a position in reading 6 that reading 5 does
    // not count (null: the word's own bytes, as under word rule 1).
    struct Row {
        const char* word;
        int32_t doc;
        const char* late;
    };
    const Row rows[] = {{"2326", 1, nullptr},
                        {"10.0.0.7", 1, "0.0.0.7 g"},
                        {"gamma", 1, "amma\n"},
                        {"9.50", 2, nullptr},
                        {"10", 2, "0 e"},
                        {"euro", 2, "uro\ne"},
                        {"\xEC\x9D\xB8\xEA\xB5\xAC", 3, nullptr},
                        {"\xEC\x84\x9C\xEC\x9A\xB8", 3, nullptr},
                        {"10.0.0.7", 4, nullptr}};
    for (const uint8_t rule : {0, 1}) {
        SCOPED_TRACE("word rule " + std::to_string(rule));
        gtrfix::Env env;
        GTRHCREATEPARM made = gtrfix::HParm(1, 34);
        made.word_rule = rule;
        made.reading = VOZ_READING_LINE_WORDS;
        gqfix::build(env, docs, made);
        GTRHCREATEPARM record{};
        GTRSTATUS st{};
        GTRgetIndexInfo("idx", env.out.c_str(), &record, nullptr, nullptr, &st);
        ASSERT_EQ(st.retcode, 0) << st.errcode;
        ASSERT_EQ(record.reading, VOZ_READING_LINE_WORDS);
        GTRHCREATEPARM readingFive = record;
        readingFive.reading = VOZ_HIT_READING_WITHOUT_RECORD;

        for (const Row& row : rows) {
            SCOPED_TRACE(row.word);
            const auto byDoc = occurrences(env.out.c_str(), row.word, rule);
            ASSERT_EQ(byDoc.count(row.doc), 1u) << "the word is found";
            for (const auto& [doc, o] : byDoc) {
                const std::string& t = docs[static_cast<size_t>(doc - 1)];
                const Marks own = ext(t, o, &record);
                for (const auto& [s, e] : own) {
                    ASSERT_GE(s, 0) << "doc " << doc;
                    EXPECT_EQ(t.substr(s, e - s), row.word) << "doc " << doc;
                }
                // Without a record: one reading in every call.
                const Marks none = hitinfo(t, o, 34);
                EXPECT_EQ(none, ext(t, o, &readingFive)) << "doc " << doc;
                EXPECT_EQ(offsets(t, o, 34, false), none) << "doc " << doc;
                EXPECT_EQ(offsets(t, o, 34, true), none) << "doc " << doc;
                EXPECT_EQ(ext(t, o, nullptr), hitinfo(t, o, 1)) << "doc " << doc;
                EXPECT_EQ(offsets(t, o, 1, true), hitinfo(t, o, 1))
                    << "doc " << doc;
                if (doc != row.doc) continue;
                const std::string late = rule == 0 && row.late ? row.late : row.word;
                for (const auto& [s, e] : none)
                    EXPECT_EQ(t.substr(s, e - s), late) << "without a record";
            }
        }
    }
}

}  // namespace
