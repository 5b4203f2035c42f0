#pragma once
// MD5 checksums in lower-case hexadecimal: duplicate detection at import and metadata fingerprints.
#include <giomm/file.h>

#include <cstdint>
#include <span>
#include <string>

// The buffer must not be empty (a caller's mistake: logged as critical, and the result is empty).
std::string md5_binary(std::span<const uint8_t> buffer);

// Reads the whole file in 64 KiB blocks. Opening and reading errors reach the caller as Glib::Error;
// a failure to close only logs, since the checksum is complete by then.
std::string md5_file(const Glib::RefPtr<Gio::File>& file);
