#pragma once
// The save qualities offered for JPEG files, in percent.
#include <optional>
#include <string>
#include <vector>

enum class JpegQuality { LOW = 50, MEDIUM = 75, HIGH = 90, MAXIMUM = 100 };

int jpeg_quality_get_pct(JpegQuality quality);
// "90" for HIGH.
std::string jpeg_quality_get_pct_text(JpegQuality quality);
std::vector<JpegQuality> jpeg_quality_get_all();
// "High (90%)", translated; none for a value outside the four.
std::optional<std::string> jpeg_quality_to_string(JpegQuality quality);
