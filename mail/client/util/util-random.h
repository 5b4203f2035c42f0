#pragma once
#include <cstddef>
#include <string>

// `length` letters drawn uniformly from a to z.
std::string random_string(std::size_t length);
