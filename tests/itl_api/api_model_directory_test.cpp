// A model directory with a bad entry, through the exported functions: the
// index loads with a warning (return code 4, reason 213) and every handle
// maker that loads it hands out a usable handle, or returns 8 with a null
// handle; the directory is never rewritten from the part that was read, so
// the models after the bad entry come back once it is repaired, and the
// models before it stay usable meanwhile (also with an entry past the end
// of the model file before it). A name read through character references
// is written back so that it reads the same.
#include <gtest/gtest.h>

#include <string>

#include "itl_api.h"
#include "update_fixture.hpp"

namespace {

std::string htmlModel(char const* field) {
  return std::string("<HTMLModel><HTMLFieldDefinition name='") + field +
         "' tag='title'/></HTMLModel>";
}

// An index "ix" with the HTML models m1, m2 and m3 (m1 the default when
// asked) whose directory entry of m2 has its type spoiled.
struct SpoiledIndex {
  upfix::ApiIndex ix;
  std::string sound;    // the directory before it was spoiled
  std::string spoiled;  // the directory as spoiled

  explicit SpoiledIndex(bool m1IsDefault) {
    for (char const* name : {"m1", "m2", "m3"}) {
      std::string text = htmlModel(name);
      EXPECT_EQ(itlIndexAddDocumentModel(ix.index, name, text.data(),
                                         static_cast<uint32_t>(text.size())),
                0);
    }
    if (m1IsDefault) {
      EXPECT_EQ(itlIndexSetDefaultDocumentModel(
                    ix.index, ItlEnDocumentFormat_Html, "m1"),
                0);
    }
    ix.close();
    sound = readFile(mdx());
    std::string entry = "name=\"m2\" type=\"HTML\"";
    size_t at = sound.find(entry);
    EXPECT_NE(at, std::string::npos) << sound;
    spoiled = sound;
    if (at != std::string::npos)
      spoiled.replace(at, entry.size(), "name=\"m2\" type=\"Q\"");
    EXPECT_TRUE(writeFile(mdx(), spoiled));
    ix.open();
  }
  std::string mdx() const { return ix.dir / "ix.mdx"; }
  std::string mox() const { return ix.dir / "ix.mox"; }
};

// One HTML document under `model`, in one update transaction.
std::string addWithModel(ItlTyIndexHandle index, char const* name,
                         char const* model) {
  return upfix::addDocuments(
      index, {upfix::Document(name, ItlEnDocumentFormat_Html,
                              "<html><title>topic</title></html>", 1208,
                              model)});
}

// A handle maker that loads the index: its return code and reason, and
// whether it handed out a handle (deleted again at once).
struct Made {
  int rc = 0;
  int reason = 0;
  bool handle = false;
};

template <class H, class New, class Delete>
Made make(ItlTyIndexHandle index, New&& makeIt, Delete&& deleteIt) {
  H handle = nullptr;
  Made m;
  m.rc = makeIt(index, &handle);
  m.reason = itlErrorInfoGetReasonCode(upfix::errorInfoOf(index));
  m.handle = handle != nullptr;
  if (m.handle) deleteIt(&handle);
  return m;
}

struct Maker {
  char const* name;
  Made (*make)(ItlTyIndexHandle);
};

Maker const kMakers[] = {
    {"update",
     [](ItlTyIndexHandle index) {
       return make<ItlTyIndexUpdateHandle>(index, itlHandleNewIndexUpdate,
                                           itlHandleDeleteIndexUpdate);
     }},
    {"merge",
     [](ItlTyIndexHandle index) {
       return make<ItlTyIndexMergeHandle>(index, itlHandleNewIndexMerge,
                                          itlHandleDeleteIndexMerge);
     }},
    {"search",
     [](ItlTyIndexHandle index) {
       return make<ItlTyIndexSearchHandle>(index, itlHandleNewIndexSearch,
                                           itlHandleDeleteIndexSearch);
     }},
    {"document id",
     [](ItlTyIndexHandle index) {
       return make<ItlTyDocumentIDHandle>(index, itlHandleNewDocumentID,
                                          itlHandleDeleteDocumentID);
     }},
    {"highlighter",
     [](ItlTyIndexHandle index) {
       return make<ItlTyHighlighterHandle>(
           index,
           [](ItlTyIndexHandle i, ItlTyHighlighterHandle* h) {
             return itlHandleNewHighlighter(i, 0, 0, h);
           },
           itlHandleDeleteHighlighter);
     }},
};

TEST(ApiModelDirectory, EveryHandleMakerWarnsAndHandsOutItsHandleOrNone) {
  SpoiledIndex s(false);
  upfix::ApiIndex& ix = s.ix;
  // The index holds a document, so that a search handle warns of nothing
  // else (the update that adds it is the first call to load the index).
  ItlTyIndexUpdateHandle update = nullptr;
  ASSERT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 4);
  EXPECT_EQ(ix.reason(), 213);
  EXPECT_NE(ix.context().find("ix.mdx"), std::string::npos) << ix.context();
  ASSERT_NE(update, nullptr);
  itlHandleDeleteIndexUpdate(&update);
  ASSERT_EQ(addWithModel(ix.index, "d1", "m1"), "");

  for (Maker const& m : kMakers) {
    SCOPED_TRACE(m.name);
    // A fresh index handle loads the index again.
    ix.reopen();
    Made made = m.make(ix.index);
    EXPECT_EQ(made.rc, 4);
    EXPECT_EQ(made.reason, 213);
    EXPECT_TRUE(made.handle);
    // The warning reaches a threshold of 1: the call fails, no handle.
    ix.reopen();
    ASSERT_EQ(itlErrorInfoSetWarningThreshold(ix.ei, 1), 0);
    made = m.make(ix.index);
    EXPECT_EQ(made.rc, 8);
    EXPECT_EQ(made.reason, 38);
    EXPECT_FALSE(made.handle);
    ASSERT_EQ(itlErrorInfoSetWarningThreshold(ix.ei, 0), 0);
  }
}

TEST(ApiModelDirectory, ASearchHandleWhoseSecondWarningFailsItIsNull) {
  // No documents: the directory's warning and the empty index's make two.
  SpoiledIndex s(false);
  ASSERT_EQ(itlErrorInfoSetWarningThreshold(s.ix.ei, 2), 0);
  ItlTyIndexSearchHandle search = nullptr;
  EXPECT_EQ(itlHandleNewIndexSearch(s.ix.index, &search), 8);
  EXPECT_EQ(s.ix.reason(), 38);
  EXPECT_EQ(search, nullptr);
  if (search != nullptr) itlHandleDeleteIndexSearch(&search);
}

TEST(ApiModelDirectory, NoModelAfterTheBadEntryIsLost) {
  for (bool m1IsDefault : {false, true}) {
    SCOPED_TRACE(m1IsDefault ? "m1 the default" : "no default");
    SpoiledIndex s(m1IsDefault);
    upfix::ApiIndex& ix = s.ix;
    std::string const mox = readFile(s.mox());
    // The model before the bad entry is usable: its definition ends where
    // the unread entry's begins.
    EXPECT_EQ(addWithModel(ix.index, "d1", "m1"), "");
    EXPECT_EQ(ix.count(), 1u);
    // The models from the bad entry on are unknown for now.
    EXPECT_NE(addWithModel(ix.index, "d3", "m3").find("reason=202"),
              std::string::npos);

    // Nothing rewrites the directory from the part that was read.
    std::string m4 = htmlModel("m4");
    EXPECT_EQ(itlIndexAddDocumentModel(ix.index, "m4", m4.data(),
                                       static_cast<uint32_t>(m4.size())),
              8);
    EXPECT_EQ(ix.reason(), 213);
    EXPECT_NE(ix.context().find("ix.mdx"), std::string::npos) << ix.context();
    EXPECT_EQ(itlIndexSetDefaultDocumentModel(ix.index,
                                              ItlEnDocumentFormat_Html, "m1"),
              8);
    EXPECT_EQ(ix.reason(), 213);
    EXPECT_EQ(readFile(s.mdx()), s.spoiled);
    EXPECT_EQ(readFile(s.mox()), mox);

    // Repaired, the directory lists all three again and takes additions.
    ASSERT_TRUE(writeFile(s.mdx(), s.sound));
    ix.reopen();
    EXPECT_EQ(addWithModel(ix.index, "d3", "m3"), "");
    EXPECT_EQ(itlIndexAddDocumentModel(ix.index, "m4", m4.data(),
                                       static_cast<uint32_t>(m4.size())),
              0);
    EXPECT_EQ(addWithModel(ix.index, "d4", "m4"), "");
    EXPECT_EQ(addWithModel(ix.index, "d2", "m2"), "");
    EXPECT_EQ(ix.count(), 4u);
  }
}

// The directory entry of model "x" renamed to `entry` (a name attribute's
// value as it stands in the file).
void renameEntry(std::string const& mdx, std::string const& entry) {
  std::string text = readFile(mdx);
  size_t at = text.find("name=\"x\"");
  ASSERT_NE(at, std::string::npos) << text;
  text.replace(at, 8, "name=\"" + entry + "\"");
  ASSERT_TRUE(writeFile(mdx, text));
}

TEST(ApiModelDirectory, ANameWithBlanksOtherThanSpacesReadsTheSameAfterARewrite) {
  // Tab, line feed and carriage return reach a name only through character
  // references (an add refuses them); written back as they stand, a reader
  // turns them into spaces and the model is lost.
  upfix::ApiIndex ix;
  for (char const* name : {"m1", "x"}) {
    std::string text = htmlModel(name);
    ASSERT_EQ(itlIndexAddDocumentModel(ix.index, name, text.data(),
                                       static_cast<uint32_t>(text.size())),
              0);
  }
  ix.close();
  std::string const mdx = ix.dir / "ix.mdx";
  std::string const entry = "t&#9;a&#10;b&#13;c&#13;&#10;d";
  renameEntry(mdx, entry);
  ix.open();
  std::string const name = "t\ta\nb\rc\r\nd";
  EXPECT_EQ(addWithModel(ix.index, "d1", name.c_str()), "");

  // Setting another model as the default rewrites the directory.
  ASSERT_EQ(itlIndexSetDefaultDocumentModel(ix.index, ItlEnDocumentFormat_Html,
                                            "m1"),
            0);
  EXPECT_NE(readFile(mdx).find("name=\"" + entry + "\" type=\"HTML\""),
            std::string::npos)
      << readFile(mdx);
  ix.reopen();
  EXPECT_EQ(addWithModel(ix.index, "d2", name.c_str()), "");
  EXPECT_EQ(addWithModel(ix.index, "d3", ""), "");
  EXPECT_EQ(ix.count(), 3u);
}

TEST(ApiModelDirectory, AnEntryPastTheModelFileBeforeABadOneLeavesTheLastWhole) {
  // m1 at 0, an entry past the end of the model file, then a bad entry at
  // m2's offset: the load drops the entry past the end, and m1 ends where
  // the bad entry's definition begins, as it does without that entry.
  for (bool m1IsDefault : {false, true}) {
    SCOPED_TRACE(m1IsDefault ? "m1 the default" : "no default");
    upfix::ApiIndex ix;
    std::string const m1 = htmlModel("m1");
    std::string const m2 = htmlModel("m2");
    ASSERT_EQ(itlIndexAddDocumentModel(ix.index, "m1", m1.data(),
                                       static_cast<uint32_t>(m1.size())),
              0);
    ASSERT_EQ(itlIndexAddDocumentModel(ix.index, "m2", m2.data(),
                                       static_cast<uint32_t>(m2.size())),
              0);
    ix.close();
    std::string const late = std::to_string(m1.size() + m2.size() + 100);
    ASSERT_TRUE(writeFile(
        ix.dir / "ix.mdx",
        std::string("<?xml version=\"1.0\"?> <ModelDirectory>\n"
                    "<ModelEntry name=\"m1\" type=\"HTML\" offset=\"0\"") +
            (m1IsDefault ? " isdefault=\"1\"" : "") +
            "/>\n<ModelEntry name=\"late\" type=\"HTML\" offset=\"" + late +
            "\"/>\n<ModelEntry name=\"m2\" type=\"Q\" offset=\"" +
            std::to_string(m1.size()) + "\"/>\n</ModelDirectory>\n"));
    ix.open();

    ItlTyIndexUpdateHandle update = nullptr;
    EXPECT_EQ(itlHandleNewIndexUpdate(ix.index, &update), 4);
    EXPECT_EQ(ix.reason(), 213);
    EXPECT_NE(ix.context().find("ix.mdx"), std::string::npos) << ix.context();
    if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
    EXPECT_EQ(addWithModel(ix.index, "d1", "m1"), "");
    EXPECT_EQ(addWithModel(ix.index, "d2", m1IsDefault ? "" : "m1"), "");
    EXPECT_EQ(ix.count(), 2u);
  }
}

}  // namespace
