#pragma once
// A ready comparator for sorted lists of files.
#include <giomm/file.h>
#include <glibmm/refptr.h>

#include <cstdint>

// Orders files by the collation of their local paths (runs of digits by numeric value); files without
// a local path sort after every file that has one, and two such files are equal.
int64_t file_comparator(const Glib::RefPtr<Gio::File>& a, const Glib::RefPtr<Gio::File>& b);
