// corpus_files.hpp -- the texts of every regular file below a folder, in
// path order, empty files left out: the corpus of bench/index_corpus and
// bench/index_size.
#ifndef BENCH_CORPUS_FILES_HPP
#define BENCH_CORPUS_FILES_HPP

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> readCorpus(const std::string& dir) {
    std::vector<std::string> paths;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        if (e.is_regular_file()) paths.push_back(e.path().string());
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> docs;
    for (const std::string& p : paths) {
        // One read a file where its size is known (a character at a time
        // through the stream costs time and a read per 8 KB).
        std::ifstream in(p, std::ios::binary | std::ios::ate);
        std::string t;
        const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
        if (size > 0) {
            t.resize(static_cast<size_t>(size));
            in.seekg(0);
            in.read(&t[0], size);
            t.resize(static_cast<size_t>(in.gcount()));
        }
        if (!t.empty()) docs.push_back(std::move(t));
    }
    return docs;
}

#endif  // BENCH_CORPUS_FILES_HPP
