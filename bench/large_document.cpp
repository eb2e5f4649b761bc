// large_document: time and peak memory of one large TEXT document through
// the examples and the exported functions, the document growing.
//
// For each size (MB; 10, 50 and 200 unless --sizes says otherwise) a
// document of lines "line <n> <word> alpha <word> <word>" (about 34 bytes
// a line, so "alpha" hits about every 34 bytes; the words from a fixed
// list, seed fixed) is written alone into a folder, and each step runs in
// a process of its own:
//   simpleindex   <examples>/simpleindex on that folder (a new index)
//   simplesearch  <examples>/simplesearch <that index> alpha
//   update        itlIndexUpdateDocument, process and commit of the
//                 document on a new index (the caller's copy counted)
//   search        the occurrences of "alpha" in that index, into a result
//                 file (itlQueryResultSetSaveToFile)
//   highlight     itlHighlighterProcessDocument at every one of them
//                 (truncation 40, maximum 60, as simplesearch asks), the
//                 document and the occurrences read first
// With --only placed (only when named), the document holds no "alpha":
// "startword" stands on its 6th line, "middleword" on the line at its
// middle and "endword" on its last; with --only placedbeyond each line
// holds "Zürich" too (no line is ASCII alone). The steps are
//   simpleindex   on that document alone
//   start, middle, end
//                 <examples>/simplesearch <that index> startword (and the
//                 others): one hit, shown by its line
// Printed per step: CPU seconds (user + system of the process; for update,
// search and highlight those of the calls alone in brackets), wall
// seconds, the peak resident memory of the process (wait4) in MB and as a
// multiple of the document, and a digest of what the step produced
// (simplesearch's output, the highlight elements) so that fast but wrong
// shows. Processes of their own keep each peak apart; run on a quiet
// machine, or pinned (taskset), for figures worth comparing.
//
//   build/bench/large_document --sizes 10,50,200
//   build/bench/large_document --sizes 10 --only simplesearch,highlight
//   build/bench/large_document --sizes 64,200,500 --only placed
//   build/bench/large_document --sizes 64 --only placedbeyond
//   --examples DIR   where simpleindex and simplesearch are (default: the
//                    build's examples folder)
// The exported functions come from the shared libvqxtext, as the examples
// take them, so that LD_LIBRARY_PATH can put another build's in its place.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "itl_api.h"

extern char** environ;

namespace {

double now(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

uint64_t fnv(uint64_t hash, void const* data, size_t size) {
  unsigned char const* p = static_cast<unsigned char const*>(data);
  for (size_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
  return hash;
}
constexpr uint64_t kFnvStart = 1469598103934665603ull;

// The document of `megabytes` MB, written line by line (never held whole);
// `placed`: without "alpha", with the three placed words.
bool writeDocument(std::string const& path, int megabytes,
                   bool placed = false, bool beyond = false) {
  static char const* const words[] = {"lorem", "ipsum",   "dolor", "sit",
                                      "amet",  "sed",     "magna", "tempor",
                                      "elit",  "labore",  "enim",  "minim",
                                      "quis",  "nostrud", "velit", "culpa"};
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  uint64_t const target = static_cast<uint64_t>(megabytes) << 20;
  uint64_t written = 0;
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 15;
  };
  bool middle = false;
  for (uint64_t line = 0; written < target; ++line) {
    char text[128];
    char const* word = "alpha";
    if (placed) {
      word = line == 5 ? "startword" : "";
      if (!middle && written >= target / 2) {
        word = "middleword";
        middle = true;
      }
    }
    char const* const w[3] = {words[next()], words[next()], words[next()]};
    char const* const z = beyond ? " Z\xC3\xBCrich" : "";
    int n = std::snprintf(text, sizeof text,
                          "line %" PRIu64 "%s %s %s %s %s\n", line, z, w[0],
                          word, w[1], w[2]);
    if (placed && written + static_cast<uint64_t>(n) >= target)
      n = std::snprintf(text, sizeof text,
                        "line %" PRIu64 "%s %s endword %s %s\n", line, z,
                        w[0], w[1], w[2]);
    std::fwrite(text, 1, static_cast<size_t>(n), f);
    written += static_cast<uint64_t>(n);
  }
  if (std::fclose(f) != 0) return false;
  // An hour old: simplesearch takes a file changed during the indexing
  // run for one it cannot mark.
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= 3600;
  times[1] = times[0];
  if (utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) return false;
  // The change time, now, may lie ahead of the coarse clock simpleindex
  // takes its start from; it is past once a tick has gone by.
  usleep(50000);
  return true;
}

std::string readAll(std::string const& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return bytes;
  struct stat info;
  if (fstat(fileno(f), &info) == 0) {
    bytes.resize(static_cast<size_t>(info.st_size));
    if (std::fread(&bytes[0], 1, bytes.size(), f) != bytes.size())
      bytes.clear();
  }
  std::fclose(f);
  return bytes;
}

// What one step reports.
struct Step {
  bool ok = false;
  double cpu = 0;       // process, user + system
  double callCpu = -1;  // the calls alone (in-process steps)
  double wall = 0;
  double peakMb = 0;
  uint64_t digest = 0;
  std::string note;
};

double cpuOf(rusage const& usage) {
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) *
             1e-6;
}

// Runs a program in `dir`, its standard output read into a digest.
Step runProgram(std::string const& dir, std::vector<std::string> const& args) {
  Step step;
  int out[2];
  if (pipe(out) != 0) return step;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<char*> argv;
  for (std::string const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  double start = now(CLOCK_MONOTONIC);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    step.note = std::string("cannot run ") + args[0];
    return step;
  }
  uint64_t digest = kFnvStart;
  std::string first;
  char buffer[65536];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) {
    digest = fnv(digest, buffer, static_cast<size_t>(n));
    if (first.size() < 200) first.append(buffer, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  step.wall = now(CLOCK_MONOTONIC) - start;
  step.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  step.cpu = cpuOf(usage);
  step.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  step.digest = digest;
  size_t line = first.find('\n');
  size_t second = line == std::string::npos ? line : first.find('\n', line + 1);
  step.note = first.substr(0, second);
  for (char& c : step.note)
    if (c == '\n') c = '|';
  return step;
}

// Runs `work` in a child; it returns the CPU of its calls and a digest,
// which come back through a pipe.
template <class Work>
Step runChild(Work work) {
  Step step;
  int out[2];
  if (pipe(out) != 0) return step;
  double start = now(CLOCK_MONOTONIC);
  pid_t pid = fork();
  if (pid == 0) {
    close(out[0]);
    double report[2] = {-1, 0};
    uint64_t digest = 0;
    bool ok = work(report[0], digest);
    std::memcpy(&report[1], &digest, sizeof digest);
    if (write(out[1], report, sizeof report) != sizeof report) _exit(3);
    _exit(ok ? 0 : 1);
  }
  close(out[1]);
  double report[2] = {-1, 0};
  ssize_t got = pid > 0 ? read(out[0], report, sizeof report) : -1;
  close(out[0]);
  int status = 0;
  rusage usage{};
  while (pid > 0 && wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  step.wall = now(CLOCK_MONOTONIC) - start;
  step.ok = pid > 0 && got == sizeof report && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0;
  step.cpu = cpuOf(usage);
  step.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  step.callCpu = report[0];
  std::memcpy(&step.digest, &report[1], sizeof step.digest);
  return step;
}

struct Library {
  ItlTyErrorInfoHandle ei = nullptr;
  ItlTyContextHandle ctx = nullptr;
  ItlTyIndexHandle index = nullptr;
  explicit Library(std::string const& dir) {
    itlHandleNewErrorInfo(&ei);
    itlHandleNewContext(&ctx, ei);
    itlHandleNewIndex(ctx, "ix", dir.c_str(), &index);
    itlIndexSetWorkingDirectory(index, dir.c_str());
  }
  ~Library() {
    if (index != nullptr) itlHandleDeleteIndex(&index);
    itlHandleDeleteContext(&ctx);
    itlHandleDeleteErrorInfo(&ei);
  }
  int reason() const { return static_cast<int>(itlErrorInfoGetReasonCode(ei)); }
};

bool updateStep(std::string const& document, std::string const& dir,
                double& cpu) {
  std::string const text = readAll(document);
  mkdir(dir.c_str(), 0755);
  std::string const ini = dir + "/template.ini";
  FILE* f = std::fopen(ini.c_str(), "w");
  if (f == nullptr) return false;
  std::fputs("[IndexId]\nVersion = 4.6\n[Index]\nRespectCase = ON\n"
             "[IndexV4]\nBlockMode = OFF\n",
             f);
  std::fclose(f);
  Library lib(dir);
  double start = now(CLOCK_PROCESS_CPUTIME_ID);
  ItlTyIndexUpdateHandle update = nullptr;
  ItlTyDocumentIDHandle id = nullptr;
  ItlTyCCSID utf8 = 1208;
  bool ok = itlIndexCreate(lib.index, ini.c_str()) < 8 &&
            itlHandleNewIndexUpdate(lib.index, &update) < 8 &&
            itlHandleNewDocumentID(lib.index, &id) < 8 &&
            itlDocumentIDSetName(id, "big.txt", 7) < 8 &&
            itlIndexUpdateDocument(update, id, ItlEnDocumentFormat_Text,
                                   nullptr, text.data(),
                                   static_cast<uint32_t>(text.size()), &utf8,
                                   "en_US") < 8 &&
            itlIndexUpdateProcess(update) < 8 &&
            itlIndexUpdateCommit(update) < 8;
  if (!ok) std::fprintf(stderr, "update: reason %d\n", lib.reason());
  if (id != nullptr) itlHandleDeleteDocumentID(&id);
  if (update != nullptr) itlHandleDeleteIndexUpdate(&update);
  cpu = now(CLOCK_PROCESS_CPUTIME_ID) - start;
  return ok;
}

bool searchStep(std::string const& dir, std::string const& file, double& cpu,
                uint64_t& count) {
  Library lib(dir);
  double start = now(CLOCK_PROCESS_CPUTIME_ID);
  ItlTyIndexSearchHandle search = nullptr;
  ItlTyQueryHandle query = nullptr;
  ItlTySearchStringHandle string = nullptr;
  ItlTySearchTermHandle term = nullptr;
  ItlTyQueryResultHandle result = nullptr;
  ItlTyListHandle list = nullptr;
  bool ok = itlHandleNewIndexSearch(lib.index, &search) < 8 &&
            itlHandleNewQuery(search, "en_US", 1208, &query) < 8 &&
            itlHandleNewSearchString("alpha", 5, &string, lib.ctx) < 8 &&
            itlHandleNewSearchTerm(string, &term, lib.ctx) < 8 &&
            itlQueryAddSearchTerm(query, term) < 8 &&
            itlHandleNewQueryResult(&result, lib.ctx) < 8 &&
            itlQueryResultSetDataForm(
                result, ItlEnResultDataForm_Occurrences) < 8 &&
            itlQueryResultSetSaveToFile(result, file.c_str()) < 8 &&
            itlQueryProcess(query, result, &list) < 8;
  if (!ok) std::fprintf(stderr, "search: reason %d\n", lib.reason());
  if (list != nullptr) itlHandleDeleteList(&list);
  if (result != nullptr) itlHandleDeleteQueryResult(&result);
  if (term != nullptr) itlHandleDeleteSearchTerm(&term);
  if (string != nullptr) itlHandleDeleteSearchString(&string);
  if (query != nullptr) itlHandleDeleteQuery(&query);
  if (search != nullptr) itlHandleDeleteIndexSearch(&search);
  cpu = now(CLOCK_PROCESS_CPUTIME_ID) - start;
  struct stat info;
  count = stat(file.c_str(), &info) == 0 && info.st_size >= 128
              ? static_cast<uint64_t>(info.st_size - 128) / 16
              : 0;
  return ok;
}

bool highlightStep(std::string const& document, std::string const& dir,
                   std::string const& file, double& cpu, uint64_t& digest) {
  std::string const text = readAll(document);
  std::vector<ItlStOccurrence> occs;
  {
    std::string const records = readAll(file);
    for (size_t at = 128; at + 16 <= records.size(); at += 16) {
      ItlStOccurrence o;
      std::memcpy(&o, records.data() + at, sizeof o);
      o.ucWeight = 0;
      o.ucWordRule = 1;
      occs.push_back(o);
    }
  }
  Library lib(dir);
  double start = now(CLOCK_PROCESS_CPUTIME_ID);
  ItlTyHighlighterHandle h = nullptr;
  ItlTyListHandle list = nullptr;
  bool ok = !occs.empty() &&
            itlHandleNewHighlighter(lib.index, 40, 60, &h) < 8 &&
            itlHighlighterProcessDocument(
                h, text.data(), static_cast<uint32_t>(text.size()),
                ItlEnDocumentFormat_Text, 1208, nullptr, occs.data(),
                static_cast<uint32_t>(occs.size()), &list) < 8;
  if (!ok) std::fprintf(stderr, "highlight: reason %d\n", lib.reason());
  cpu = now(CLOCK_PROCESS_CPUTIME_ID) - start;
  digest = kFnvStart;
  if (list != nullptr) {
    ItlTyIteratorHandle it = nullptr;
    itlHandleNewIterator(list, &it);
    for (bool more = itlListIteratorSetToFirst(it); more;
         more = itlListIteratorSetToNext(it, 1)) {
      uint32_t v[5];
      itlHighlightElementObtainData(it, nullptr, v, v + 1, v + 2, v + 3, v + 4);
      digest = fnv(digest, v, sizeof v);
    }
    itlHandleDeleteIterator(&it);
    itlHandleDeleteList(&list);
  }
  if (h != nullptr) itlHandleDeleteHighlighter(&h);
  return ok;
}

void print(int megabytes, char const* name, Step const& s) {
  char call[32] = "";
  if (s.callCpu >= 0) std::snprintf(call, sizeof call, "(%.2f)", s.callCpu);
  std::printf("%4d MB  %-12s %s %8.2f %-9s %8.2f %9.0f %6.1fx  %016" PRIx64
              "  %s\n",
              megabytes, name, s.ok ? "  " : "!!", s.cpu, call, s.wall,
              s.peakMb, s.peakMb / megabytes, s.digest, s.note.c_str());
  std::fflush(stdout);
}

bool wanted(std::string const& only, char const* name) {
  if (only.empty()) return true;
  std::string list = "," + only + ",";
  return list.find(std::string(",") + name + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes = {10, 50, 200};
  std::string examples = TI_EXAMPLES_DIR;
  std::string only;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--sizes") {
      sizes.clear();
      for (char* p = argv[i + 1]; *p != '\0';) {
        sizes.push_back(static_cast<int>(std::strtol(p, &p, 10)));
        if (*p == ',') ++p;
      }
    } else if (option == "--examples") {
      examples = argv[i + 1];
    } else if (option == "--only") {
      only = argv[i + 1];
    } else {
      std::fprintf(stderr, "usage: large_document [--sizes 10,50,200] "
                           "[--examples DIR] [--only steps]\n");
      return 2;
    }
  }
  char pattern[] = "/tmp/large_document.XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  std::string const base = pattern;
  std::printf("   size  step            cpu s  (calls)   wall s   peak MB  "
              "x doc  digest            output\n");
  for (int megabytes : sizes) {
    std::string const folder = base + "/docs";
    std::string const document = folder + "/big.txt";
    std::string const up = base + "/up";
    std::string const hits = base + "/hits.res";
    mkdir(folder.c_str(), 0755);
    if (only != "placed" && only != "placedbeyond" &&
        !writeDocument(document, megabytes))
      return 1;
    if (wanted(only, "simpleindex") || wanted(only, "simplesearch"))
      print(megabytes, "simpleindex",
            runProgram(base, {examples + "/simpleindex", "ix", "docs"}));
    if (wanted(only, "simplesearch"))
      print(megabytes, "simplesearch",
            runProgram(base, {examples + "/simplesearch", "ix", "alpha"}));
    if (wanted(only, "update") || wanted(only, "search") ||
        wanted(only, "highlight"))
      print(megabytes, "update", runChild([&](double& cpu, uint64_t&) {
              return updateStep(document, up, cpu);
            }));
    if (wanted(only, "search") || wanted(only, "highlight")) {
      uint64_t count = 0;
      Step s = runChild([&](double& cpu, uint64_t& n) {
        return searchStep(up, hits, cpu, n);
      });
      count = s.digest;
      s.note = std::to_string(count) + " occurrences";
      s.digest = 0;
      print(megabytes, "search", s);
    }
    if (wanted(only, "highlight"))
      print(megabytes, "highlight", runChild([&](double& cpu, uint64_t& d) {
              return highlightStep(document, up, hits, cpu, d);
            }));
    bool const beyond = !only.empty() && wanted(only, "placedbeyond");
    if (beyond || (!only.empty() && wanted(only, "placed"))) {
      std::string const placedFolder = base + "/placed";
      mkdir(placedFolder.c_str(), 0755);
      if (!writeDocument(placedFolder + "/big.txt", megabytes, true, beyond))
        return 1;
      print(megabytes, "simpleindex",
            runProgram(base, {examples + "/simpleindex", "pix", "placed"}));
      for (char const* word : {"startword", "middleword", "endword"})
        print(megabytes,
              word[0] == 's' ? "start" : word[0] == 'm' ? "middle" : "end",
              runProgram(base, {examples + "/simplesearch", "pix", word}));
    }
    std::string const clean = "rm -rf '" + base + "'/*";
    if (std::system(clean.c_str()) != 0) return 1;
  }
  rmdir(base.c_str());
  return 0;
}
