// Test support: every path the engine gives an entry of an index's engine
// folder D/I, as an oracle for what is the engine's there.
//
//   for (enginepaths::Path const& p : enginepaths::all())
//     ...  // p.relative ("Fullmain/voz.KEY"), p.folder
//
// The names come from the engine's own naming function (voz_IDXgetFname)
// for both sub-indexes, every half kind, set and type and every prefix
// override, plus the names the engine's writers give a file or folder
// while they replace it (".~new", ".~old", a journal's ".tmp", ".pnd").
// A data file (a key, position, control, block or deleted-document file)
// is made partitioned, as the engine makes it: a folder with its part
// "0000".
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

struct Path {
  std::string relative;  // below D/I
  bool folder;           // a folder of its own (a half, a deleted list's)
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
            paths.insert({path.substr(5), (type & 0x20) != 0});
          }
      }
  return paths;
}

// byNamingFunction with the names of a replacement in progress (".~new",
// ".~old" of every file and folder the engine replaces whole) and of the
// journals: the commit's voz.JNL with its temporary and pending names, the
// build owner's, and each half's control-group journal with its
// temporary name.
inline std::set<Path> all() {
  std::set<Path> paths;
  for (Path const& p : byNamingFunction()) {
    paths.insert(p);
    if (p.relative == "voz.STP") continue;  // written in place, copied anew
    for (char const* form : {".~new", ".~old"})
      paths.insert({p.relative + form, p.folder});
  }
  for (char const* journal :
       {"voz.JNL", "voz.JNL.tmp", "voz.JNL.pnd", "voz.OWN", "voz.OWN.tmp"})
    paths.insert({journal, false});
  for (char const* half : {"Fullmain", "Itemsupp", "#ullsupp"})
    for (char const* control : {"voz.PSC", "voz.RSC", "voz.QSC"}) {
      if ((half[1] == 't') != (control[4] == 'R')) continue;
      paths.insert({std::string(half) + "/" + control + ".jnl", false});
      paths.insert({std::string(half) + "/" + control + ".jnl.tmp", false});
    }
  return paths;
}

// Makes `p` below `root`: a folder, or a partitioned data file with its
// first part (and a part's temporary replacement in a control file), or
// a plain file for a journal. False when something could not be made.
inline bool make(std::string const& root, Path const& p) {
  namespace fs = std::filesystem;
  std::string const path = root + "/" + p.relative;
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (p.folder) return fs::create_directories(path, ec) || fs::is_directory(path);
  std::string const name = fs::path(path).filename().string();
  bool const plain = name.find(".jnl") != std::string::npos ||
                     name.rfind("voz.JNL", 0) == 0 ||
                     name.rfind("voz.OWN", 0) == 0;
  if (plain) return static_cast<bool>(std::ofstream(path) << "j");
  fs::create_directories(path, ec);
  bool made = static_cast<bool>(std::ofstream(path + "/0000") << "p");
  bool const control = name.size() >= 7 && name[6] == 'C';  // voz.?SC ?NC ?LC
  if (control) made = made && static_cast<bool>(std::ofstream(path + "/0000.tmp") << "t");
  return made;
}

}  // namespace enginepaths

#endif  // TESTS_COMMON_ENGINE_PATHS_HPP
