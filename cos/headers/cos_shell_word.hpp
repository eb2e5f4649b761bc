// cos_shell_word.hpp: a text as one word the shell takes literally, for
// the commands a refusal prints for a user or an administrator to run.
#ifndef COS_SHELL_WORD_HPP
#define COS_SHELL_WORD_HPP

#include <string>

// `text` as it stands where it holds only letters, digits and "._-/+"
// (and is not empty); else in single quotes, each quote within written
// '\'' so that a blank, a quote, "$(...)" or a newline stays literal.
std::string cosShellWord(std::string const& text);

#endif  // COS_SHELL_WORD_HPP
