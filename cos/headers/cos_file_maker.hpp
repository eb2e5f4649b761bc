// cos_file_maker.hpp: the umask the files and folders of this process take.
//
// cosProcessUmask learns the process's umask without setting it in this
// process (a set and reset races with every other thread's files): from
// the "Umask:" line of /proc/self/status, and where that line is missing
// (kernels before 4.7, no /proc, a file put over it) from a forked child,
// which sets its own umask and reports the old one. It never guesses: -1
// with errno when neither tells it, and the caller refuses what needs it.
#ifndef COS_FILE_MAKER_HPP
#define COS_FILE_MAKER_HPP

#include <sys/types.h>

// The umask of this process (0 to 0777), or -1 with errno set when neither
// the kernel's status file nor a child process could tell it.
int cosProcessUmask();

#endif  // COS_FILE_MAKER_HPP
