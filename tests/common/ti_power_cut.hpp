// ti_power_cut.hpp: the states a power cut may leave of what one
// operation wrote, for the power-cut tests (tests/itl_api/api_power_cut_test.cpp,
// tests/itl_cnet/power_cut_test.cpp).
//
// A forked child runs the operation while ti_power_cut_recorder.hpp records
// every file operation it makes. The parent replays the record on a model
// of the file system: files are inodes holding bytes, folders are inodes
// mapping names to inodes; a new file is an inode that no folder names
// until its entry is durable, so a write to it may land where nothing
// reaches it. An inode's data is durable as of its last fsync, a folder's
// entries as of that folder's last fsync; a rename across folders is
// durable once both folders were synced after it, its new name and the
// old one's removal together (the sync of the target alone does not
// promise it: the source's folder may still name the file). What is not
// durable yet (the
// pending operations) reaches the disk as one of the disk models allows:
//   strict     any prefix of the pending operations in call order;
//   zero-fill  (kZeroFill) besides, each such prefix with every file's
//              bytes past what is durable of it (its durable size, or less
//              after a truncation) zero: an unsynced append reached the
//              disk as its new size without its data (ext4 data=writeback,
//              XFS);
//   reorder    (kReorder) besides, the pending entries as any subset of
//              them (a rename across folders whole or not at all), with
//              the pending data there (zero-filled, with kZeroFill too):
//              all subsets of up to kReorderAll entries; of more, each
//              prefix in call order with any one later entry added, and
//              all of them but any one. (Data that did not reach the disk
//              is the zero-fill model's part.)
// So at each fsync that makes something durable, and at the return, the
// states are those of the model. Equal states are kept once; a state is
// kept as the recipe that builds it (State::tree), not as a tree. Before
// that, the record replayed whole must equal the files the child left: a
// recorder that missed an operation fails there.
// The program that includes this header includes the recorder too, and so
// defines the recorded functions: include it in one source file only.
#ifndef TESTS_COMMON_TI_POWER_CUT_HPP
#define TESTS_COMMON_TI_POWER_CUT_HPP

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ti_power_cut_recorder.hpp"
#include "ti_test_util.hpp"

namespace pcut {

namespace fs = std::filesystem;

// ---- the model -------------------------------------------------------------------

struct Node {
  bool dir = false;
  uint32_t mode = 0;
  std::shared_ptr<std::string> data = std::make_shared<std::string>();
  std::map<std::string, int> entries;  // folders: name -> node
  // The hash of `data`, kept while the bytes stay (copies share both).
  mutable size_t hash = 0;
  mutable bool hashed = false;
  size_t dataHash() const {
    if (!hashed) hash = std::hash<std::string>()(*data);
    hashed = true;
    return hash;
  }
  // `data` alone, to be changed.
  std::string& own() {
    if (data.use_count() > 1) data = std::make_shared<std::string>(*data);
    hashed = false;
    return *data;
  }
};

// Node 0 is the root folder; nodes nothing names are unreachable.
using Tree = std::vector<Node>;

struct Pending {
  enum Type { Write, Truncate, Set, Remove, Rename, Exchange };
  Pending(Type t, int n) : kind(t), node(n) {}
  Type kind;
  int node;  // the file (Write, Truncate) or the folder (the others)
  uint64_t offset = 0;
  std::shared_ptr<std::string const> data;
  std::string name, name2;
  int target = -1;  // Set: the node named
  int pair = -1;    // the two halves of a rename across folders share it
  bool synced = false;  // a half: its folder was synced since the rename
};

inline bool isEntryOp(Pending const& p) {
  return p.kind != Pending::Write && p.kind != Pending::Truncate;
}

inline void applyOp(Tree& t, Pending const& p) {
  Node& n = t[static_cast<size_t>(p.node)];
  switch (p.kind) {
    case Pending::Write: {
      std::string& bytes = n.own();
      size_t end = static_cast<size_t>(p.offset) + p.data->size();
      if (bytes.size() < end) bytes.resize(end, '\0');
      bytes.replace(static_cast<size_t>(p.offset), p.data->size(), *p.data);
      break;
    }
    case Pending::Truncate:
      n.own().resize(static_cast<size_t>(p.offset), '\0');
      break;
    case Pending::Set:
      n.entries[p.name] = p.target;
      break;
    case Pending::Remove:
      n.entries.erase(p.name);
      break;
    case Pending::Rename: {
      auto it = n.entries.find(p.name);
      if (it == n.entries.end()) break;
      int moved = it->second;
      n.entries.erase(it);
      n.entries[p.name2] = moved;
      break;
    }
    case Pending::Exchange: {
      auto a = n.entries.find(p.name), b = n.entries.find(p.name2);
      if (a != n.entries.end() && b != n.entries.end()) std::swap(a->second, b->second);
      break;
    }
  }
}

// Walks what the root reaches, folders' entries in name order, each folder
// once on a path (a folder that two names reach after a half-made rename
// is walked under both).
inline void walk(Tree const& t, int node, std::string const& path,
                 std::function<void(std::string const&, int)> const& visit,
                 std::vector<int>& onPath) {
  visit(path, node);
  Node const& n = t[static_cast<size_t>(node)];
  if (!n.dir || std::find(onPath.begin(), onPath.end(), node) != onPath.end()) return;
  onPath.push_back(node);
  for (auto const& [name, child] : n.entries) walk(t, child, path + "/" + name, visit, onPath);
  onPath.pop_back();
}

inline void walk(Tree const& t, std::function<void(std::string const&, int)> const& visit) {
  std::vector<int> onPath;
  walk(t, 0, "", visit, onPath);
}

// One line a path: kind, size and a hash of the bytes (modes are not
// recorded after a file's creation, and no check depends on them).
inline std::string listing(Tree const& t) {
  std::string out;
  walk(t, [&](std::string const& path, int node) {
    Node const& n = t[static_cast<size_t>(node)];
    char line[96];
    if (n.dir)
      std::snprintf(line, sizeof line, " d\n");
    else
      std::snprintf(line, sizeof line, " f %zu %016zx\n", n.data->size(), n.dataHash());
    out += (path.empty() ? "/" : path) + line;
  });
  return out;
}

// What tells two trees apart (equal listings, equal fingerprints): the
// listing's content hashed as the tree is walked, without writing it.
inline void fingerprint(Tree const& t, int node, std::string& path, std::vector<int>& onPath,
                        uint64_t& h) {
  auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ULL; };
  Node const& n = t[static_cast<size_t>(node)];
  mix(std::hash<std::string>()(path));
  mix(n.dir ? 1 : 2);
  if (!n.dir) {
    mix(n.data->size());
    mix(n.dataHash());
    return;
  }
  if (std::find(onPath.begin(), onPath.end(), node) != onPath.end()) return;
  onPath.push_back(node);
  for (auto const& [name, child] : n.entries) {
    size_t const at = path.size();
    path += "/" + name;
    fingerprint(t, child, path, onPath, h);
    path.resize(at);
  }
  onPath.pop_back();
}

inline uint64_t fingerprint(Tree const& t) {
  std::string path;
  std::vector<int> onPath;
  uint64_t h = 0xcbf29ce484222325ULL;
  fingerprint(t, 0, path, onPath, h);
  return h;
}

// The files and folders below `root` (which is node 0); `inodes` receives
// each one's device and inode number.
inline Tree snapshot(std::string const& root,
                     std::map<std::pair<uint64_t, uint64_t>, int>* inodes) {
  Tree t;
  std::map<std::pair<uint64_t, uint64_t>, int> seen;
  std::function<int(std::string const&)> take = [&](std::string const& path) -> int {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    auto key = std::make_pair(static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino));
    if (auto it = seen.find(key); it != seen.end()) return it->second;
    int id = static_cast<int>(t.size());
    seen[key] = id;
    t.emplace_back();
    t.back().dir = S_ISDIR(st.st_mode);
    t.back().mode = st.st_mode & 07777;
    if (S_ISDIR(st.st_mode)) {
      std::vector<std::string> names;
      if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d))
          if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
        closedir(d);
      }
      for (std::string const& n : names) {
        int child = take(path + "/" + n);
        if (child >= 0) t[static_cast<size_t>(id)].entries[n] = child;
      }
    } else {
      *t[static_cast<size_t>(id)].data = readFile(path);
    }
    return id;
  };
  take(root);
  if (inodes != nullptr) *inodes = seen;
  return t;
}

// Writes the tree at `root` (made anew); an inode two names reach is
// linked, as on the disk.
inline bool materialize(Tree const& t, std::string const& root) {
  std::error_code ec;
  fs::remove_all(root, ec);
  std::map<int, std::string> written;
  bool ok = true;
  walk(t, [&](std::string const& rel, int node) {
    if (!ok) return;
    Node const& n = t[static_cast<size_t>(node)];
    std::string path = root + rel;
    if (n.dir) {
      ok = mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
      return;
    }
    if (auto it = written.find(node); it != written.end()) {
      ok = link(it->second.c_str(), path.c_str()) == 0;
      return;
    }
    written[node] = path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ok = fd >= 0 && ::write(fd, n.data->data(), n.data->size()) ==
                        static_cast<ssize_t>(n.data->size());
    if (fd >= 0) close(fd);
  });
  // Modes last: a folder made read-only first would refuse its entries.
  walk(t, [&](std::string const& rel, int node) {
    chmod((root + rel).c_str(), t[static_cast<size_t>(node)].mode);
  });
  return ok;
}

// ---- the states ------------------------------------------------------------------

// The disk models beside the strict one (bits; 0 is the strict model).
enum Model : unsigned { kStrict = 0, kZeroFill = 1, kReorder = 2 };

inline std::string modelName(unsigned model) {
  if (model == kStrict) return "strict";
  std::string name;
  if ((model & kZeroFill) != 0) name = "zero-fill";
  if ((model & kReorder) != 0) name += std::string(name.empty() ? "" : "+") + "reorder";
  return name;
}

// Pending entries up to this many reach the disk as every subset of them.
constexpr size_t kReorderAll = 6;

// What was durable and what was pending at one moment.
struct Cut {
  Tree durable;
  std::vector<Pending> pending;
  std::vector<int> unitOf;  // entries: the unit they reach the disk in; data: -1
  size_t units = 0;
};

// One state of a cut. Without `entries`: the first `prefix` pending
// operations in call order (their data zero-filled with Zero). With
// `entries` (one flag a unit): those entries, and the pending data, as
// written (All) or zero-filled (Zero).
struct Recipe {
  enum Data : uint8_t { All, Zero };
  size_t prefix = 0;
  std::vector<char> entries;
  Data data = All;
};

// Bytes past `from` zero, for each file of `low` (its durable size, or
// less after a pending truncation).
inline void zeroTails(Tree& t, std::map<int, size_t> const& low) {
  for (auto const& [node, from] : low) {
    Node& n = t[static_cast<size_t>(node)];
    if (n.data->size() <= from) continue;
    std::string& bytes = n.own();
    std::fill(bytes.begin() + static_cast<long>(from), bytes.end(), '\0');
  }
}

// Notes in `low` where the durable bytes of the file `p` writes end.
inline void noteLow(Tree const& t, Pending const& p, std::map<int, size_t>& low) {
  if (isEntryOp(p)) return;
  auto it = low.emplace(p.node, t[static_cast<size_t>(p.node)].data->size()).first;
  if (p.kind == Pending::Truncate) it->second = std::min(it->second, static_cast<size_t>(p.offset));
}

inline Tree build(Cut const& c, Recipe const& r) {
  Tree t = c.durable;
  std::map<int, size_t> low;
  bool const reordered = !r.entries.empty();
  for (size_t i = 0; i < c.pending.size(); ++i) {
    Pending const& p = c.pending[i];
    if (reordered ? isEntryOp(p) && r.entries[static_cast<size_t>(c.unitOf[i])] == 0
                  : i >= r.prefix)
      continue;
    noteLow(t, p, low);
    applyOp(t, p);
  }
  if (r.data == Recipe::Zero) zeroTails(t, low);
  return t;
}

// The subsets of `n` units a reordering cut takes (see the top).
inline std::vector<std::vector<char>> entrySubsets(size_t n) {
  std::vector<std::vector<char>> out;
  if (n <= kReorderAll) {
    for (size_t mask = 0; mask < (size_t{1} << n); ++mask) {
      std::vector<char> s(n);
      for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((mask >> i) & 1);
      out.push_back(std::move(s));
    }
    return out;
  }
  std::set<std::vector<char>> seen;
  auto add = [&](std::vector<char> s) {
    if (seen.insert(s).second) out.push_back(std::move(s));
  };
  for (size_t j = 0; j <= n; ++j) {
    std::vector<char> prefix(n);
    std::fill(prefix.begin(), prefix.begin() + static_cast<long>(j), 1);
    add(prefix);
    for (size_t k = j + 1; k < n; ++k) {
      std::vector<char> s = prefix;
      s[k] = 1;
      add(std::move(s));
    }
  }
  for (size_t i = 0; i < n; ++i) {
    std::vector<char> s(n, 1);
    s[i] = 0;
    add(std::move(s));
  }
  return out;
}

inline std::string subsetText(std::vector<char> const& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (s[i] != 0) out += (out.empty() ? "" : ",") + std::to_string(i + 1);
  return "{" + out + "}";
}

struct State {
  std::shared_ptr<Cut const> cut;
  Recipe recipe;
  bool atReturn = false;
  bool strict = false;  // the strict model leaves it too
  std::string where;    // the first moment that leaves it
  Tree tree() const { return build(*cut, recipe); }
  // Whether the cut's pending operation `i` reached the disk here.
  bool reached(size_t i) const {
    if (recipe.entries.empty()) return i < recipe.prefix;
    Pending const& p = cut->pending[i];
    return !isEntryOp(p) || recipe.entries[static_cast<size_t>(cut->unitOf[i])] != 0;
  }
};

struct Replay {
  unsigned model = kStrict;
  bool enumerate = true;                // false: replay only
  Tree durable;
  std::vector<Pending> pending;
  std::map<std::pair<uint64_t, uint64_t>, int> inodes;
  std::vector<State> states;            // each once
  std::map<uint64_t, size_t> byHash;    // fingerprint -> states index
  int enumerated = 0;                   // before equal ones were merged
  int syncs = 0;                        // fsyncs that made something durable
  int folderSyncs = 0, fileSyncs = 0;   // every fsync of a folder, of a file
  int pairs = 0;
  std::string fault;

  int idOf(pcrec::Ref const& r) const {
    auto it = inodes.find({r.dev, r.ino});
    return it == inodes.end() ? -1 : it->second;
  }

  int newNode(pcrec::Ref const& r, bool dir, uint32_t mode) {
    int id = static_cast<int>(durable.size());
    durable.emplace_back();
    durable.back().dir = dir;
    durable.back().mode = mode;
    inodes[{r.dev, r.ino}] = id;
    return id;
  }

  void keep(Tree const& t, std::shared_ptr<Cut const> const& c, Recipe recipe, bool atReturn,
            bool strict, std::string where) {
    ++enumerated;
    uint64_t const h = fingerprint(t);
    auto it = byHash.find(h);
    if (it != byHash.end()) {
      State& s = states[it->second];
      s.atReturn = s.atReturn || atReturn;
      s.strict = s.strict || strict;
      return;
    }
    byHash[h] = states.size();
    states.push_back({c, std::move(recipe), atReturn, strict, std::move(where)});
  }

  // Every state of this moment the model allows.
  void cut(bool atReturn, std::string const& where) {
    if (!enumerate) return;
    auto c = std::make_shared<Cut>();
    c->durable = durable;
    c->pending = pending;
    std::map<int, int> unitOfPair;
    for (Pending const& p : pending) {
      if (!isEntryOp(p)) {
        c->unitOf.push_back(-1);
        continue;
      }
      if (p.pair >= 0) {
        auto [it, fresh] = unitOfPair.emplace(p.pair, static_cast<int>(c->units));
        c->unitOf.push_back(it->second);
        if (fresh) ++c->units;
        continue;
      }
      c->unitOf.push_back(static_cast<int>(c->units++));
    }
    size_t const n = pending.size();
    std::string const of = " of " + std::to_string(n) + " pending";
    Tree t = durable;
    std::map<int, size_t> low;
    for (size_t j = 0;; ++j) {
      Recipe r;
      r.prefix = j;
      keep(t, c, r, atReturn, true, where + ", " + std::to_string(j) + of);
      if ((model & kZeroFill) != 0 && !low.empty()) {
        Tree z = t;
        zeroTails(z, low);
        r.data = Recipe::Zero;
        keep(z, c, r, atReturn, false,
             where + ", " + std::to_string(j) + of + ", unsynced bytes zero");
      }
      if (j == n) break;
      noteLow(t, pending[j], low);
      applyOp(t, pending[j]);
    }
    if ((model & kReorder) == 0 || c->units == 0) return;
    Recipe::Data const data = (model & kZeroFill) != 0 ? Recipe::Zero : Recipe::All;
    // The data is the same in every subset (build() applies the same
    // operations: data and entries touch different nodes): written once.
    Recipe none;
    none.entries.assign(c->units, 0);
    none.data = data;
    Tree const withData = build(*c, none);
    fingerprint(withData);  // its files' hashes, which the copies keep
    for (std::vector<char> const& s : entrySubsets(c->units)) {
      Tree t = withData;
      for (size_t i = 0; i < n; ++i)
        if (isEntryOp(pending[i]) && s[static_cast<size_t>(c->unitOf[i])] != 0)
          applyOp(t, pending[i]);
      Recipe r;
      r.entries = s;
      r.data = data;
      keep(t, c, r, atReturn, false,
           where + ", entries " + subsetText(s) + " of " + std::to_string(c->units) +
               " pending" + (data == Recipe::Zero ? ", unsynced bytes zero" : ""));
    }
  }

  void sync(int node, size_t event) {
    Node const& n = durable[static_cast<size_t>(node)];
    bool const dir = n.dir;
    auto const mine = [&](Pending const& p) {
      return p.node == node && isEntryOp(p) == dir;
    };
    // A rename across folders is durable once both folders were synced
    // after it: the sync of one of them marks its half, and the two halves
    // reach the durable state together when the second one is synced.
    std::set<int> whole;
    for (Pending& p : pending) {
      if (!mine(p) || p.pair < 0) continue;
      p.synced = true;
      for (Pending const& other : pending)
        if (other.pair == p.pair && &other != &p && other.synced) whole.insert(p.pair);
    }
    auto const durableNow = [&](Pending const& p) {
      return p.pair >= 0 ? whole.count(p.pair) != 0 : mine(p);
    };
    if (std::none_of(pending.begin(), pending.end(), durableNow)) return;
    ++syncs;
    cut(false, "before operation " + std::to_string(event + 1));
    std::vector<Pending> rest;
    for (Pending const& p : pending) {
      if (durableNow(p))
        applyOp(durable, p);
      else
        rest.push_back(p);
    }
    pending.swap(rest);
  }

  void entry(Pending::Type kind, int dir, std::string const& name, int target = -1,
             std::string const& name2 = "", int pair = -1) {
    Pending p(kind, dir);
    p.name = name;
    p.name2 = name2;
    p.target = target;
    p.pair = pair;
    pending.push_back(std::move(p));
  }

  void event(pcrec::Event const& e, size_t index) {
    using pcrec::Op;
    int const obj = idOf(e.obj), dir = idOf(e.dir), dir2 = idOf(e.dir2);
    switch (e.op) {
      case Op::Create:
        if (dir < 0) {
          inodes.erase({e.obj.dev, e.obj.ino});  // not ours
          return;
        }
        entry(Pending::Set, dir, e.name, newNode(e.obj, e.isDir, e.mode));
        return;
      case Op::Write:
      case Op::Truncate: {
        if (obj < 0) return;
        Pending p(e.op == Op::Write ? Pending::Write : Pending::Truncate, obj);
        p.offset = e.offset;
        p.data = std::make_shared<std::string const>(e.data);
        pending.push_back(std::move(p));
        return;
      }
      case Op::Sync:
        if (obj < 0) return;
        ++(durable[static_cast<size_t>(obj)].dir ? folderSyncs : fileSyncs);
        sync(obj, index);
        return;
      case Op::Link:
        if (dir < 0) return;
        if (obj < 0) {
          fault = "a file from outside was linked in as " + e.name;
          return;
        }
        entry(Pending::Set, dir, e.name, obj);
        return;
      case Op::Unlink:
        if (dir >= 0) entry(Pending::Remove, dir, e.name);
        return;
      case Op::Rename:
      case Op::Exchange: {
        if (dir2 >= 0 && obj < 0) {
          fault = "a file from outside was renamed in as " + e.name2;
          return;
        }
        if (dir >= 0 && dir == dir2) {
          entry(e.op == Op::Rename ? Pending::Rename : Pending::Exchange, dir, e.name, -1,
                e.name2);
          return;
        }
        if (e.op == Op::Exchange && dir >= 0 && dir2 >= 0) {
          fault = "an exchange across folders";
          return;
        }
        // Across folders: the new name first, then the old one goes; the
        // two reach the disk together when reordered.
        int const pair = dir >= 0 && dir2 >= 0 ? pairs++ : -1;
        if (dir2 >= 0) entry(Pending::Set, dir2, e.name2, obj, "", pair);
        if (dir >= 0) entry(Pending::Remove, dir, e.name, -1, "", pair);
        return;
      }
    }
  }
};

// ---- the record -----------------------------------------------------------------

inline void put(std::string& out, uint64_t v) { out.append(reinterpret_cast<char const*>(&v), 8); }
inline void put(std::string& out, std::string const& s) {
  put(out, static_cast<uint64_t>(s.size()));
  out += s;
}

inline std::string encode(std::vector<pcrec::Event> const& events) {
  std::string out;
  for (pcrec::Event const& e : events) {
    put(out, static_cast<uint64_t>(e.op));
    for (pcrec::Ref const* r : {&e.obj, &e.dir, &e.dir2}) {
      put(out, r->dev);
      put(out, r->ino);
    }
    put(out, e.name);
    put(out, e.name2);
    put(out, e.offset);
    put(out, e.data);
    put(out, static_cast<uint64_t>(e.isDir));
    put(out, static_cast<uint64_t>(e.mode));
  }
  return out;
}

inline std::vector<pcrec::Event> decode(std::string const& in) {
  std::vector<pcrec::Event> events;
  size_t at = 0;
  auto num = [&] {
    uint64_t v = 0;
    if (at + 8 <= in.size()) std::memcpy(&v, in.data() + at, 8);
    at += 8;
    return v;
  };
  auto text = [&] {
    size_t n = static_cast<size_t>(num());
    std::string s = at + n <= in.size() ? in.substr(at, n) : std::string();
    at += n;
    return s;
  };
  while (at < in.size()) {
    pcrec::Event e;
    e.op = static_cast<pcrec::Op>(num());
    for (pcrec::Ref* r : {&e.obj, &e.dir, &e.dir2}) {
      r->dev = num();
      r->ino = num();
    }
    e.name = text();
    e.name2 = text();
    e.offset = num();
    e.data = text();
    e.isDir = num() != 0;
    e.mode = static_cast<uint32_t>(num());
    events.push_back(std::move(e));
  }
  return events;
}

// The record, one operation a line (POWER_CUT_TRACE=1 prints it).
inline std::string describe(std::vector<pcrec::Event> const& events) {
  static char const* const kOps[] = {"create", "write", "truncate", "sync",
                                     "link",   "unlink", "rename",  "exchange"};
  std::string out;
  for (size_t i = 0; i < events.size(); ++i) {
    pcrec::Event const& e = events[i];
    char line[160];
    std::snprintf(line, sizeof line, "%4zu %-8s ino %llu dir %llu ", i + 1,
                  kOps[static_cast<int>(e.op)], static_cast<unsigned long long>(e.obj.ino),
                  static_cast<unsigned long long>(e.dir.ino));
    out += line + e.name;
    if (e.op == pcrec::Op::Rename || e.op == pcrec::Op::Exchange)
      out += " -> dir " + std::to_string(e.dir2.ino) + " " + e.name2;
    if (e.op == pcrec::Op::Write || e.op == pcrec::Op::Truncate)
      out += " at " + std::to_string(e.offset) + " size " + std::to_string(e.data.size());
    out += "\n";
  }
  return out;
}

// ---- a run ----------------------------------------------------------------------

inline bool recorderWorks() {
#if defined(__SANITIZE_ADDRESS__)
  return false;  // the sanitizer's own interceptors stand where ours forward
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

// What one operation did: the tree before it and its file operations.
struct Recording {
  Tree start;
  std::map<std::pair<uint64_t, uint64_t>, int> inodes;
  std::vector<pcrec::Event> events;
};

// Replays `rec` and builds the states `model` allows into `r` (none when
// r.enumerate is false). "" or the fault.
inline std::string replay(Recording const& rec, unsigned model, Replay& r) {
  r.model = model;
  r.durable = rec.start;
  r.inodes = rec.inodes;
  for (size_t i = 0; i < rec.events.size() && r.fault.empty(); ++i) r.event(rec.events[i], i);
  if (!r.fault.empty()) return r.fault;
  r.cut(true, "at the return");
  return "";
}

// Every folder the record fsyncs, by its path (below the root) when it was
// synced, in the order of their first fsync, with the number of fsyncs:
// what POWER_CUT_TRACE=1 prints after the record.
inline std::string folderSyncs(Recording const& rec) {
  Replay r;
  r.enumerate = false;
  r.durable = rec.start;
  r.inodes = rec.inodes;
  std::vector<std::pair<std::string, int>> counts;
  for (size_t i = 0; i < rec.events.size() && r.fault.empty(); ++i) {
    pcrec::Event const& e = rec.events[i];
    int const obj = e.op == pcrec::Op::Sync ? r.idOf(e.obj) : -1;
    if (obj >= 0 && r.durable[static_cast<size_t>(obj)].dir) {
      Tree live = r.durable;
      for (Pending const& p : r.pending) applyOp(live, p);
      std::string at = "(no name)";
      walk(live, [&](std::string const& path, int node) {
        if (node == obj && at == "(no name)") at = path.empty() ? "/" : path;
      });
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](auto const& c) { return c.first == at; });
      if (it == counts.end()) counts.emplace_back(at, 1);
      else ++it->second;
    }
    r.event(e, i);
  }
  std::string out = "folder fsyncs:\n";
  for (auto const& [path, n] : counts) out += "  " + std::to_string(n) + " " + path + "\n";
  return out;
}

// Records `operation` (true: it succeeded) run by a forked child on the
// tree at `root` into `rec`, and checks that the record replayed whole is
// what the child left; `log` is a scratch file outside `root`. "" or the
// fault.
inline std::string record(std::string const& root, std::string const& log,
                          std::function<bool()> const& operation, Recording& rec) {
  rec.start = snapshot(root, &rec.inodes);
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    pcrec::arm();
    bool const done = operation();
    std::string bytes = encode(pcrec::disarm());
    bool written = writeFile(log, bytes);
    _exit(!done ? 1 : written ? 0 : 2);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return "the recorded operation failed (status " + std::to_string(status) + ")";
  rec.events = decode(readFile(log));
  // POWER_CUT_TRACE=1: the record, and each failing state.
  if (std::getenv("POWER_CUT_TRACE") != nullptr) {
    std::fputs(describe(rec.events).c_str(), stdout);
    std::fputs(folderSyncs(rec).c_str(), stdout);
  }
  Replay whole;
  whole.enumerate = false;
  if (std::string fault = replay(rec, kStrict, whole); !fault.empty()) return fault;
  // The model replayed whole is what the child left on the disk.
  Tree live = whole.durable;
  for (Pending const& p : whole.pending) applyOp(live, p);
  std::string const want = listing(snapshot(root, nullptr)), got = listing(live);
  if (want != got) return "the record misses operations:\n  disk\n" + want + "  model\n" + got;
  return "";
}

// Runs `check` in a forked child (a fresh process for what it opens) and
// gives what it returned ("" when all is well).
inline std::string inChild(std::function<std::string()> const& check) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    std::string text = "=" + check();
    size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty())
    return "the checking process died (status " + std::to_string(status) + ")";
  return text.substr(1);
}

// The states to check among `candidates` (indices of `states`): all of
// them when `limit` is 0 or not less than their number, else `limit` of
// them: the first and the last state of the return (for the strict model
// the durable state then, and the one with all that is pending), and a
// random choice of the others.
inline std::vector<size_t> choose(std::vector<State> const& states,
                                  std::vector<size_t> const& candidates, size_t limit,
                                  std::mt19937& rng) {
  if (limit == 0 || limit >= candidates.size()) return candidates;
  std::vector<size_t> chosen, others, returns;
  for (size_t i : candidates) (states[i].atReturn ? returns : others).push_back(i);
  if (!returns.empty()) chosen.push_back(returns.front());
  if (returns.size() > 1) chosen.push_back(returns.back());
  for (size_t i = 1; i + 1 < returns.size(); ++i) others.push_back(returns[i]);
  std::shuffle(others.begin(), others.end(), rng);
  for (size_t i = 0; i < others.size() && chosen.size() < limit; ++i) chosen.push_back(others[i]);
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// POWER_CUT_STATES, else `otherwise`: how many states of a kind to check
// under one model (0: all of them).
inline size_t statesToCheck(size_t otherwise) {
  char const* text = std::getenv("POWER_CUT_STATES");
  return text != nullptr ? static_cast<size_t>(std::strtoul(text, nullptr, 10)) : otherwise;
}

// POWER_CUT_MODELS (a comma-separated list of "strict", "zero-fill",
// "reorder" and "zero-fill+reorder"), else the first three.
inline std::vector<unsigned> modelsToRun() {
  char const* text = std::getenv("POWER_CUT_MODELS");
  std::string list = text != nullptr ? text : "strict,zero-fill,reorder";
  std::vector<unsigned> out;
  static unsigned const kModels[] = {kStrict, kZeroFill, kReorder, kZeroFill | kReorder};
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = std::min(list.find(',', at), list.size());
    std::string const name = list.substr(at, comma - at);
    for (unsigned m : kModels)
      if (modelName(m) == name) out.push_back(m);
    at = comma + 1;
  }
  return out;
}

struct Outcome {
  unsigned model = kStrict;
  int operations = 0;  // file operations recorded
  int folderSyncs = 0, fileSyncs = 0;  // of them, fsyncs of folders and files
  int syncs = 0;       // fsyncs that made something durable
  int enumerated = 0;  // states before equal ones were merged
  int states = 0;      // distinct states
  int beyond = 0;      // of them, states the strict model does not leave
  int checked = 0;
  int failed = 0;
  std::string firstFault;
  std::string folders;  // the folders the record fsyncs (folderSyncs)

  // One line: what was recorded, found and checked.
  std::string summary(std::string const& kind) const {
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s, %s model: %d file operations (fsyncs of %d folders, %d files), %d "
                  "fsyncs that made something durable, %d states (%d distinct, %d beyond the "
                  "strict model), %d checked, %d failed\n",
                  kind.c_str(), modelName(model).c_str(), operations, folderSyncs, fileSyncs,
                  syncs, enumerated, states, beyond, checked, failed);
    return line;
  }
};

// Checks the chosen states of `r`: `check` writes none of them, it is
// given each after `materialize` wrote it at `root`, in a fresh process.
// Under a model other than the strict one only the states the strict
// model does not leave are chosen from; with `only`, only those it takes.
inline void checkStates(Replay const& r, std::string const& root, size_t limit,
                        std::mt19937& rng,
                        std::function<std::string(State const&)> const& check,
                        Outcome& o,
                        std::function<bool(State const&)> const& only = nullptr) {
  o.model = r.model;
  o.syncs = r.syncs;
  o.folderSyncs = r.folderSyncs;
  o.fileSyncs = r.fileSyncs;
  o.enumerated = r.enumerated;
  o.states = static_cast<int>(r.states.size());
  std::vector<size_t> candidates;
  for (size_t i = 0; i < r.states.size(); ++i) {
    if (!r.states[i].strict) ++o.beyond;
    if ((r.model == kStrict || !r.states[i].strict) && (!only || only(r.states[i])))
      candidates.push_back(i);
  }
  for (size_t i : choose(r.states, candidates, limit, rng)) {
    ++o.checked;
    State const& s = r.states[i];
    std::string why = materialize(s.tree(), root) ? inChild([&] { return check(s); })
                                                  : "the state could not be written";
    if (why.empty()) continue;
    ++o.failed;
    if (std::getenv("POWER_CUT_TRACE") != nullptr)
      std::printf("failed (%s): %s%s: %s\n", modelName(r.model).c_str(), s.where.c_str(),
                  s.atReturn ? " (return)" : "", why.substr(0, why.find('\n')).c_str());
    if (o.firstFault.empty())
      o.firstFault = "power cut (" + modelName(r.model) + " model) " + s.where +
                     (s.atReturn ? " (a state of the return)" : "") + ": " + why;
  }
}

}  // namespace pcut

#endif  // TESTS_COMMON_TI_POWER_CUT_HPP
