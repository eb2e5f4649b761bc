// ti_mount.hpp: a file system of its own for a test, mounted in a mount
// namespace of a forked child, so that nothing stays mounted whatever
// becomes of the child.
//
//   pid_t pid = tichild::spawn([&] {
//     if (!timount::ownMountNamespace() ||
//         !timount::mountExt4Image(image, dir, "-I 128", "64M"))
//       _exit(timount::kCannotMount);
//     ... the test on `dir` ...
//   });
//   if (tichild::exitCodeOf(pid) == timount::kCannotMount) GTEST_SKIP();
//
// Mounting needs CAP_SYS_ADMIN; ext4 also mkfs.ext4 and a loop device.
#ifndef TESTS_COMMON_TI_MOUNT_HPP
#define TESTS_COMMON_TI_MOUNT_HPP

#include <fcntl.h>
#include <linux/loop.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace timount {

// The exit code of a child that could not mount its file system.
constexpr int kCannotMount = 77;

// A mount namespace of this process alone: what it mounts goes with it.
inline bool ownMountNamespace() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// An ext4 image of `size` (mkfs.ext4 with `options` beside "-q -F -m 0")
// at `image`, attached to a free loop device that goes when it is
// unmounted (or never mounted), and mounted at `dir`. False when any step
// is not possible here.
inline bool mountExt4Image(std::string const& image, std::string const& dir,
                           std::string const& options,
                           std::string const& size) {
  std::string const make = "mkfs.ext4 -q -F -m 0 " + options + " " + image +
                           " " + size + " >/dev/null 2>&1";
  if (std::system(make.c_str()) != 0) return false;
  int const control = open("/dev/loop-control", O_RDWR | O_CLOEXEC);
  if (control < 0) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int const n = ioctl(control, LOOP_CTL_GET_FREE);
    if (n < 0) break;
    std::string const device = "/dev/loop" + std::to_string(n);
    int const loop = open(device.c_str(), O_RDWR | O_CLOEXEC);
    int const file = open(image.c_str(), O_RDWR | O_CLOEXEC);
    bool attached = loop >= 0 && file >= 0 &&
                    ioctl(loop, LOOP_SET_FD, file) == 0;
    if (attached) {
      loop_info64 info{};
      info.lo_flags = LO_FLAGS_AUTOCLEAR;
      attached = ioctl(loop, LOOP_SET_STATUS64, &info) == 0 &&
                 mount(device.c_str(), dir.c_str(), "ext4", 0, nullptr) == 0;
      if (!attached) ioctl(loop, LOOP_CLR_FD, 0);
    }
    if (file >= 0) close(file);
    if (loop >= 0) close(loop);
    if (attached) {
      close(control);
      return true;
    }
    if (loop < 0) break;  // no device nodes here
  }
  close(control);
  return false;
}

// Hides the "Umask:" line of this process's status file from it, as
// kernels before 4.7 and sandboxes without /proc do: a copy without the
// line bound over /proc/<pid>/status in a mount namespace of its own (call
// it in a forked child). False when that is not possible here.
inline bool hideUmaskLine() {
  if (!ownMountNamespace()) return false;
  std::string const status = "/proc/" + std::to_string(getpid()) + "/status";
  char copy[] = "/tmp/ti_status_XXXXXX";
  int const fd = mkstemp(copy);
  if (fd < 0) return false;
  FILE* in = std::fopen(status.c_str(), "re");
  FILE* out = fdopen(fd, "w");
  bool ok = in != nullptr && out != nullptr;
  char line[512];
  while (ok && std::fgets(line, sizeof line, in) != nullptr)
    if (std::strncmp(line, "Umask:", 6) != 0) ok = std::fputs(line, out) >= 0;
  if (in != nullptr) std::fclose(in);
  ok = (out != nullptr ? std::fclose(out) == 0 : close(fd) == 0) && ok;
  // Bound, the copy needs its name no longer.
  ok = ok && mount(copy, status.c_str(), nullptr, MS_BIND, nullptr) == 0;
  unlink(copy);
  return ok;
}

}  // namespace timount

#endif  // TESTS_COMMON_TI_MOUNT_HPP
