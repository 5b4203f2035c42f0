#include "platform/files-core/tests/private-mounts.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "tests/support/process.h"
#include "tests/support/test-env.h"

namespace FilesCoreTest {
namespace {

int thread_count() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

}  // namespace

const char* const kNeedsRoot = "mounting needs root";

void note_case_not_run(const std::string& what, const std::string& why) {
  // A later case of a program run whole shares its process with the threads of the cases before it:
  // a namespace of its own needs a process of its own.
  if (why == kNeedsRoot || !Halcyra::Test::first_case_of_process())
    std::printf("%s did not run: %s\n", what.c_str(), why.c_str());
  else
    ADD_FAILURE() << what << " did not run: " << why;
}

std::string enter_private_mounts() {
  if (geteuid() != 0) return kNeedsRoot;
  // A namespace entered by one thread of several holds that thread alone.
  if (int n = thread_count(); n != 1) return "the process has " + std::to_string(n) + " threads already";
  if (unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + strerror(errno);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("making the mounts private: ") + strerror(errno);
  return {};
}

std::string mount_tmpfs(const std::string& dir, const std::string& size) {
  std::string options = "size=" + size + ",mode=0755";
  if (mount("halcyra-test", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
    return std::string("mounting a tmpfs: ") + strerror(errno);
  return {};
}

std::string mount_ext4(const std::string& dir, int megabytes) {
  std::string image = Halcyra::Test::make_temp_subdir("volume") + "/ext4.img";
  int fd = open(image.c_str(), O_CREAT | O_WRONLY, 0600);
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(megabytes) << 20) != 0) return "cannot make " + image;
  close(fd);
  auto mkfs = Halcyra::Test::run_command({"mkfs.ext4", "-q", "-F", image});
  if (mkfs.exit_status != 0) return "mkfs.ext4: " + mkfs.err;
  // mount(8) frees the loop device again when the file system goes away with the namespace.
  auto mounted = Halcyra::Test::run_command({"mount", "-o", "loop", image, dir});
  if (mounted.exit_status != 0) return "mount -o loop: " + mounted.err;
  return {};
}

std::string obey_file_permissions() {
  if (geteuid() != 0) return {};
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return std::string("capget: ") + strerror(errno);
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) data[cap / 32].effective &= ~(1u << (cap % 32));
  if (thread_count() != 1) return "the process has threads already";
  if (syscall(SYS_capset, &header, data) != 0) return std::string("capset: ") + strerror(errno);
  return {};
}

}  // namespace FilesCoreTest
