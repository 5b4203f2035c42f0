#pragma once
// The three kinds of image metadata, and how one value is written to a list of tags across them.
#include <string>

enum class MetadataDomain { UNKNOWN = 0, EXIF = 1, XMP = 2, IPTC = 3 };

// "unknown", "exif", "xmp", "iptc".
std::string to_string(MetadataDomain domain);
// "METADATA_DOMAIN_IPTC" and the like, for log lines.
std::string value_name(MetadataDomain domain);

enum class PhotoMetadataSetOption {
  ALL_DOMAINS = 0,              // write every tag of the list
  ONLY_IF_DOMAIN_PRESENT = 1,   // write a tag only when the image already has metadata of its domain
  AT_LEAST_DEFAULT_DOMAIN = 2,  // as above; when that writes nothing, every tag of the first tag's domain
};

// "all-domains", "only-if-domain-present", "at-least-default-domain".
std::string to_string(PhotoMetadataSetOption option);
