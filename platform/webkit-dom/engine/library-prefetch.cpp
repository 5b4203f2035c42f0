#include "platform/webkit-dom/engine/library-prefetch.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>

namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

bool read_at(int fd, void* buffer, size_t size, off_t offset) {
  size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, static_cast<char*>(buffer) + done, size - done, offset + off_t(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += size_t(got);
  }
  return true;
}

// The libraries an ELF file of this machine names as needed, or none when it is not one we can read:
// whatever the file holds, only its own bounds are read.
std::vector<std::string> needed_names(int fd, off_t file_size) {
  Elf64_Ehdr header;
  if (!read_at(fd, &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 ||
      header.e_phnum > 256)
    return {};
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!read_at(fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), off_t(header.e_phoff))) return {};
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& segment : segments)
    if (segment.p_type == PT_DYNAMIC) dynamic = &segment;
  if (!dynamic || dynamic->p_filesz > (1u << 20) || dynamic->p_filesz < sizeof(Elf64_Dyn)) return {};
  std::vector<Elf64_Dyn> entries(dynamic->p_filesz / sizeof(Elf64_Dyn));
  if (!read_at(fd, entries.data(), entries.size() * sizeof(Elf64_Dyn), off_t(dynamic->p_offset))) return {};
  uint64_t strings_address = 0, strings_size = 0;
  std::vector<uint64_t> needed;
  for (const Elf64_Dyn& entry : entries) {
    if (entry.d_tag == DT_NULL) break;
    if (entry.d_tag == DT_NEEDED) needed.push_back(entry.d_un.d_val);
    if (entry.d_tag == DT_STRTAB) strings_address = entry.d_un.d_ptr;
    if (entry.d_tag == DT_STRSZ) strings_size = entry.d_un.d_val;
  }
  // The string table is named by its address once loaded: find the file's bytes for it.
  uint64_t strings_at = 0;
  bool found = false;
  for (const Elf64_Phdr& segment : segments)
    if (segment.p_type == PT_LOAD && strings_address >= segment.p_vaddr &&
        strings_address - segment.p_vaddr < segment.p_filesz) {
      strings_at = segment.p_offset + (strings_address - segment.p_vaddr);
      found = true;
    }
  if (!found || strings_size == 0 || strings_size > (1u << 24) || strings_at > uint64_t(file_size) ||
      strings_size > uint64_t(file_size) - strings_at)
    return {};
  std::string strings(strings_size, '\0');
  if (!read_at(fd, strings.data(), strings.size(), off_t(strings_at))) return {};
  std::vector<std::string> names;
  for (uint64_t offset : needed)
    if (offset < strings_size) names.emplace_back(strings.c_str() + offset);
  return names;
}

// Where the loader will look: the run's own library path first, then the folders of the libraries
// already in the process, which are the system's.
struct Places {
  std::vector<std::string> folders;
  std::set<std::string> loaded;  // file names

  Places() {
    if (const char* path = std::getenv("LD_LIBRARY_PATH")) {
      std::string list = path;
      for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) add_folder(list.substr(start, end - start));
        start = end + 1;
      }
    }
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
          auto* places = static_cast<Places*>(data);
          const std::string name = info->dlpi_name ? info->dlpi_name : "";
          const size_t slash = name.rfind('/');
          if (slash == std::string::npos) return 0;
          places->loaded.insert(name.substr(slash + 1));
          places->add_folder(name.substr(0, slash));
          return 0;
        },
        this);
  }

  void add_folder(const std::string& folder) {
    for (const std::string& known : folders)
      if (known == folder) return;
    folders.push_back(folder);
  }

  std::string find(const std::string& name) const {
    if (name.find('/') != std::string::npos) return name;
    for (const std::string& folder : folders) {
      std::string path = folder + "/" + name;
      if (access(path.c_str(), R_OK) == 0) return path;
    }
    return {};
  }
};

// Whether every page of the file is in the page cache already: then there is nothing to read. Mapping
// it reads nothing; only the page tables are looked at.
bool resident(int fd, off_t size) {
  if (size <= 0) return true;
  void* mapped = mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return false;
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<unsigned char> pages(size_t((size + page - 1) / page));
  bool all = mincore(mapped, size_t(size), pages.data()) == 0;
  for (size_t i = 0; all && i < pages.size(); ++i) all = pages[i] & 1;
  munmap(mapped, size_t(size));
  return all;
}

// Reads the whole file (its pages then stay cached), then those it needs, so that each is read once.
void prefetch(const std::string& name, Places& places, std::set<std::string>& seen,
              std::vector<std::string>& read, unsigned depth) {
  const size_t slash = name.rfind('/');
  const std::string file_name = slash == std::string::npos ? name : name.substr(slash + 1);
  if (depth > 16 || places.loaded.count(file_name) || !seen.insert(file_name).second) return;
  const std::string path = places.find(name);
  if (path.empty()) return;
  const Descriptor file{open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat status;
  if (file.fd < 0 || fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return;
  for (const std::string& needed : needed_names(file.fd, status.st_size))
    prefetch(needed, places, seen, read, depth + 1);
  read.push_back(path);
  if (resident(file.fd, status.st_size)) return;
  posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // A plain read: a mapping faulted in would hold the process's address space while the disk answers.
  constexpr size_t kChunk = 256 * 1024;
  const std::unique_ptr<char[]> buffer(new char[kChunk]);
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer.get(), kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
  }
}

}  // namespace

namespace WebKitDom {

std::vector<std::string> prefetch_library(const std::string& name) {
  Places places;
  std::set<std::string> seen;
  std::vector<std::string> read;
  prefetch(name, places, seen, read, 0);
  return read;
}

}  // namespace WebKitDom
