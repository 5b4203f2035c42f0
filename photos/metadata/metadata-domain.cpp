/*
 * Gives the metadata enumerations their text forms, one plain set for general use and one in
 * constant style for log lines. The switches have no default case, so a compiler can point out an
 * enumerator that was added without a name.
 */
#include "metadata-domain.h"

std::string to_string(MetadataDomain domain) {
  switch (domain) {
    case MetadataDomain::EXIF:
      return "exif";
    case MetadataDomain::XMP:
      return "xmp";
    case MetadataDomain::IPTC:
      return "iptc";
    case MetadataDomain::UNKNOWN:
      break;
  }
  return "unknown";
}

std::string value_name(MetadataDomain domain) {
  switch (domain) {
    case MetadataDomain::EXIF:
      return "METADATA_DOMAIN_EXIF";
    case MetadataDomain::XMP:
      return "METADATA_DOMAIN_XMP";
    case MetadataDomain::IPTC:
      return "METADATA_DOMAIN_IPTC";
    case MetadataDomain::UNKNOWN:
      break;
  }
  return "METADATA_DOMAIN_UNKNOWN";
}

std::string to_string(PhotoMetadataSetOption option) {
  switch (option) {
    case PhotoMetadataSetOption::ONLY_IF_DOMAIN_PRESENT:
      return "only-if-domain-present";
    case PhotoMetadataSetOption::AT_LEAST_DEFAULT_DOMAIN:
      return "at-least-default-domain";
    case PhotoMetadataSetOption::ALL_DOMAINS:
      break;
  }
  // ALL_DOMAINS breaks out to here, and so would a value outside the enumeration.
  return "all-domains";
}
