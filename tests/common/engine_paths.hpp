// Test support: every path the engine gives an entry of an index's engine
// folder D/I, as an oracle for what is the engine's there.
//
//   for (enginepaths::Path const& p : enginepaths::all())
//     ...  // p.relative ("Fullmain/voz.KEY"), p.kind
//
// The names come from the engine's own naming function (voz_IDXgetFname)
// for both sub-indexes, every half kind, set and type and every prefix
// override, and from the declarations of the names the engine's writers
// give a file while they write or replace it (files/voz_names.hpp), each
// applied as its writer applies it: the replacement's ".~new" and ".~old"
// to every file and folder of a file set, the stop-word list's work name to
// voz.STP, the block store's work name to every control file (plain or a
// part) and to the journal it keeps beside each slot control file, the
// commit's mark with its work and pending names, the build owner's file.
// A data file (a key, position, control, block or deleted-document file)
// is made partitioned, as the engine makes it: a folder with its part
// "0000" (and a control file's part with its work name too).
#ifndef TESTS_COMMON_ENGINE_PATHS_HPP
#define TESTS_COMMON_ENGINE_PATHS_HPP

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/voz_names.hpp"
#include "files/voz_status.hpp"

namespace enginepaths {

enum class Kind {
  Folder,   // a folder of its own (a half, a deleted list's)
  Data,     // a data file: made partitioned, with its part "0000"
  Control,  // a control file: made partitioned, its part with its work name
  Plain     // a file never partitioned (a mark, a journal, a work name)
};

struct Path {
  std::string relative;  // below D/I
  Kind kind;
  bool folder() const { return kind == Kind::Folder; }
  bool operator<(Path const& o) const { return relative < o.relative; }
};

// The paths voz_IDXgetFname gives below D/I.
inline std::set<Path> byNamingFunction() {
  std::set<Path> paths;
  const uint16_t types[] = {0, 1, 2, 3, 4, 0x12, 0x13, 0x14, 7, 8, 8 | 0x20, 0x20};
  struct Sub { const char* letters; const char* prefix; };
  for (Sub sub : {Sub{"KPLQ", "Full"}, Sub{"MRNS", "Item"}})
    for (int kind = 0; kind < 6; ++kind)
      for (int set = 0; set < 2; ++set) {
        _FCTLHEAD fs;
        GTRSTATUS st{};
        voz_SetFctlForRead(&fs, "I", "/D", 0, set, sub.letters, sub.prefix, &st);
        fs.fileType = kind;
        for (uint16_t type : types)
          for (uint16_t over : {0, 0x40, 0x80}) {
            char buf[VOZ_FNAME_LEN];
            voz_IDXgetFname(buf, &fs, static_cast<uint16_t>(type | over));
            std::string const path = buf;
            if (path.size() <= 5) continue;  // D/I itself
            Kind const k = (type & VOZ_FT_DIR) != 0       ? Kind::Folder
                           : (type & VOZ_FT_CONTROL) != 0 ? Kind::Control
                                                          : Kind::Data;
            paths.insert({path.substr(5), k});
          }
      }
  return paths;
}

// byNamingFunction with every work name of the engine's writers.
inline std::set<Path> all() {
  std::set<Path> paths;
  for (Path const& p : byNamingFunction()) {
    paths.insert(p);
    if (p.relative == "voz.STP") {
      paths.insert({p.relative + VOZ_STOPWORD_WORK_SUFFIX, Kind::Plain});
      continue;  // renamed over, copied anew: never replaced as a set's file
    }
    for (char const* form : {VOZ_REPLACE_NEW_SUFFIX, VOZ_REPLACE_OLD_SUFFIX})
      paths.insert({p.relative + form, p.kind});
    if (p.kind != Kind::Control) continue;
    paths.insert({p.relative + VOZ_CONTROL_WORK_SUFFIX, Kind::Plain});
    // The journal of a half's control group lies beside its slot control
    // file (voz.?SC).
    if (p.relative.compare(p.relative.size() - 2, 2, "SC") != 0) continue;
    std::string const journal = p.relative + VOZ_CONTROL_JOURNAL_SUFFIX;
    paths.insert({journal, Kind::Plain});
    paths.insert({journal + VOZ_CONTROL_WORK_SUFFIX, Kind::Plain});
  }
  for (char const* file :
       {VOZ_JNL_MARK_NAME, VOZ_JNL_MARK_WORK_NAME, VOZ_JNL_PENDING_NAME,
        VOZ_BUILD_OWNER_NAME, VOZ_BUILD_OWNER_WORK_NAME})
    paths.insert({file, Kind::Plain});
  return paths;
}

// Makes `p` below `root`: a folder, or a partitioned data file with its
// first part (and a control file's part under its work name too), or a
// plain file. False when something could not be made.
inline bool make(std::string const& root, Path const& p) {
  namespace fs = std::filesystem;
  std::string const path = root + "/" + p.relative;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (p.folder()) return fs::create_directories(path, ec) || fs::is_directory(path);
  if (p.kind == Kind::Plain) return static_cast<bool>(std::ofstream(path) << "j");
  fs::create_directories(path, ec);
  bool made = static_cast<bool>(std::ofstream(path + "/0000") << "p");
  if (p.kind == Kind::Control)
    made = made && static_cast<bool>(std::ofstream(path + "/0000" + VOZ_CONTROL_WORK_SUFFIX) << "t");
  return made;
}

}  // namespace enginepaths

#endif  // TESTS_COMMON_ENGINE_PATHS_HPP
