#include "common/leak-check.h"

#if defined(__SANITIZE_ADDRESS__)
#include <gio/gio.h>
#include <glib.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The sanitizer's allocator, whose header GCC does not ship.
extern "C" int __sanitizer_get_ownership(const volatile void* p);
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);
#endif

namespace Halcyra {

#if defined(__SANITIZE_ADDRESS__)
namespace {

// GLib makes the first block of its quark table in its constructor and leaves each block behind by
// design when the table grows (a reader may still hold it), so every program that makes more than a
// block's 2,048 quarks ends with that first block unreachable. A suppression could name no function
// of GLib's for it (they have no symbols), only the loader's call of the constructors, under which
// our own libraries' constructors run too. So that block alone is left out of the check: at start,
// before the table has grown, the one pointer to it is in GLib's own data, and it is told by what it
// holds, the first quarks.
bool is_first_quark_block(const void* block) {
  if (!block || !__sanitizer_get_ownership(block) || __sanitizer_get_allocated_size(block) < 8 * sizeof(char*))
    return false;
  auto* entries = static_cast<const char* const*>(block);
  if (entries[0] || !entries[1]) return false;
  for (GQuark quark = 1; quark < 8; ++quark)
    if (entries[quark] != g_quark_to_string(quark)) return false;
  return true;
}

// GIO's MIME lookup builds its tables at its first question, and leaves some of their small blocks
// unreachable when it reloads them (seen under the first icon a window loads, every frame of them
// GIO's or GdkPixbuf's). Made at start, with the check disabled, they are never reported; no
// suppression could name a function of GIO's for them without hiding a content type that our code
// asks for and forgets.
void settle_mime_lookup() {
  __lsan_disable();
  static const char svg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
  gboolean uncertain = FALSE;
  g_free(g_content_type_guess(nullptr, reinterpret_cast<const guchar*>(svg), sizeof svg - 1, &uncertain));
  __lsan_enable();
}

int* volatile probe_block;

__attribute__((noinline)) void block_leaked_by_the_program_under_test() {
  probe_block = new int[16];
  probe_block = nullptr;
}

void leave_out_glib_first_quark_block() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) -> int {
        if (!info->dlpi_name || !std::strstr(info->dlpi_name, "libglib-2.0.so")) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const auto& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W)) continue;
          const std::uintptr_t start = (info->dlpi_addr + segment.p_vaddr + alignof(void*) - 1) & ~(alignof(void*) - 1);
          const std::uintptr_t end = info->dlpi_addr + segment.p_vaddr + segment.p_memsz;
          for (std::uintptr_t at = start; at + sizeof(void*) <= end; at += sizeof(void*)) {
            const void* block = *reinterpret_cast<const void* const*>(at);
            if (!is_first_quark_block(block)) continue;
            __lsan_ignore_object(block);
            return 1;
          }
        }
        return 1;
      },
      nullptr);
}

}  // namespace

void prepare_leak_check() {
  leave_out_glib_first_quark_block();
  settle_mime_lookup();
}

void run_leak_probe() {
  const char* wanted = std::getenv("HALCYRA_LEAK_PROBE");
  if (wanted && std::strcmp(wanted, "1") == 0) block_leaked_by_the_program_under_test();
}
#else
void prepare_leak_check() {}
void run_leak_probe() {}
#endif

}  // namespace Halcyra
