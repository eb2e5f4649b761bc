// ti_interpose.hpp: what a test program needs to define a function of the
// C library again (an interposer: the program's definition takes the
// library's place for the program and every shared library it loads).
#ifndef TESTS_COMMON_TI_INTERPOSE_HPP
#define TESTS_COMMON_TI_INTERPOSE_HPP

#include <dlfcn.h>

// The definition that the interposer hides (the C library's), for the
// calls it passes on.
template <class Fn>
Fn tiNextDefinition(char const* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

#endif  // TESTS_COMMON_TI_INTERPOSE_HPP
