#pragma once
// A library opened the way start-up opens it, on a fresh database, thumbnail cache and library folder
// of the caller's choice: for the import's tests and benchmark.
#include <string>

namespace ImportTest {

// The database and thumbnail cache below `dir`, imports into `library`; every collection empty.
void open_library(const std::string& dir, const std::string& library);
// Forgets the collections and closes the database.
void close_library();

}  // namespace ImportTest
