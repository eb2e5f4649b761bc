// cos_shell_word.cpp: a text as one literal word of the shell.
#include "cos_shell_word.hpp"

#include <cctype>
#include <cstring>

std::string cosShellWord(std::string const& text) {
    bool plain = !text.empty();
    for (char const c : text)
        plain = plain && (std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                          std::strchr("._-/+", c) != nullptr);
    if (plain) return text;
    std::string quoted = "'";
    for (char const c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}
