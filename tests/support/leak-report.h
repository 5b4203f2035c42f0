#pragma once
// LeakSanitizer's report in a program's output, read for whose leaks it names.
#include <sys/types.h>

#include <initializer_list>
#include <string_view>

namespace Halcyra::Test {

// Whether the last sanitizer report of process `pid` in `output` is a leak report that names at least
// one leak, each of them allocated by one of `libraries` itself: the first frame of its stack past the sanitizer's
// and GLib's allocation is in a module whose file name begins with one of them. A leak of ours
// beneath such a library's call still has a frame of ours (or of another library) there first. Never
// when the object ledger reported widgets of the process's (common/object-ledger.h).
// What lies between the allocation and the library that asked for it. A library may hand out the
// objects it makes (GVfs its files, in a signal): their instances are made by GObject, and their C++
// wrappers by the bindings, under GIO's and GObject's dispatch of the library's signal. A handler of
// ours there still has its own frame first.
enum class Through { allocation, objects };
bool leaks_are_only_those_of(std::string_view output, pid_t pid,
                             std::initializer_list<std::string_view> libraries,
                             Through through = Through::allocation);

}  // namespace Halcyra::Test
