#pragma once
// File systems of a test case's own (a size-limited tmpfs, a loop-mounted ext4 volume), mounted in a
// mount namespace that only the test process sees and that goes away with it. Needs root; each
// function returns why it could not do its part, or an empty string.
#include <string>

namespace FilesCoreTest {

// Moves the process into a mount namespace of its own. Call it first in the case, while the process
// has one thread, so the worker threads it starts later share the namespace.
std::string enter_private_mounts();
// The reason given when the process is not root.
extern const char* const kNeedsRoot;
// A tmpfs of `size` ("1M") at `dir`.
std::string mount_tmpfs(const std::string& dir, const std::string& size);
// A fresh ext4 volume of `megabytes` at `dir`, on a loop device over an image in the temp folder.
std::string mount_ext4(const std::string& dir, int megabytes);

// Says that a part of a case could not run: a failure, unless only root could have run it.
void note_case_not_run(const std::string& what, const std::string& why);

// Lets root be refused what file permissions refuse, for the rest of the process (threads started
// later included): drops the capabilities that override them.
std::string obey_file_permissions();

}  // namespace FilesCoreTest
