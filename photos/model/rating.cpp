/*
 * Converts ratings to and from their stored integers; the nick table starts at REJECTED, so a
 * value of -1 reads slot 0 and 5 reads slot 6.
 */
#include "rating.h"

int rating_serialize(Rating rating) {
  int value = static_cast<int>(rating);
  return value >= -1 && value <= 5 ? value : 0;
}

Rating rating_unserialize(int value) {
  if (value > 5) return Rating::FIVE;
  if (value < -1) return Rating::REJECTED;
  return static_cast<Rating>(value);
}

std::string to_string(Rating rating) {
  static const char* const nicks[] = {"rejected", "unrated", "one", "two", "three", "four", "five"};
  int value = static_cast<int>(rating);
  return value >= -1 && value <= 5 ? nicks[value + 1] : "";
}
