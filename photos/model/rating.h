#pragma once
// A photo's or video's rating from rejected to five stars, and the number it is stored as (the
// library tables, saved searches and image metadata all go through these two).
#include <string>

enum class Rating { REJECTED = -1, UNRATED = 0, ONE = 1, TWO = 2, THREE = 3, FOUR = 4, FIVE = 5 };

// -1 to 5; any value outside the enumeration gives 0.
int rating_serialize(Rating rating);
// Values above 5 give FIVE, below -1 REJECTED.
Rating rating_unserialize(int value);

// The nicks "rejected", "unrated", "one" ... "five"; the empty text outside the enumeration.
std::string to_string(Rating rating);
