/*
 * Builds a FetchedData from a FETCH line, merges two that describe the same message, and looks up
 * or prints their contents. decode reads the list by one of two paths: from tokens when the token
 * reader accepts all of it, otherwise parameter by parameter. Body sections come through the
 * second path, as the token reader knows no such names. Both paths share one error handler, so an
 * unreadable item is dropped alone.
 */
#include "mail/engine/imap/response/fetched-data.h"

#include <array>

#include "common/log.h"
#include "common/printf.h"
#include "mail/engine/common/logging.h"
#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/message/sequence-number.h"
#include "mail/engine/imap/parameter/list-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/string-parameter.h"
#include "mail/engine/imap/response/detail/fetch-token-reader.h"
#include "mail/engine/imap/response/fetch-data-decoder.h"
#include "mail/engine/imap/response/server-data.h"
#include "mail/engine/memory/empty-buffer.h"

namespace Mirel::Imap {

namespace {

// Decoders hold no state: one of each serves every answer.
FetchDataDecoder* decoder_for(FetchDataSpecifier item) {
  // Built on the first call, with the enum value as the index. FULL must therefore stay the last
  // enumerator, or a later one would index past the array.
  static const auto decoders = [] {
    std::array<std::unique_ptr<FetchDataDecoder>, static_cast<size_t>(FetchDataSpecifier::FULL) + 1> all;
    for (size_t i = 0; i < all.size(); ++i)
      all[i] = fetch_data_specifier_get_decoder(static_cast<FetchDataSpecifier>(i));
    return all;
  }();
  // The array keeps ownership. The pointer is null for an item that has no decoder.
  return decoders[static_cast<size_t>(item)].get();
}

}  // namespace

FetchedData::FetchedData(std::shared_ptr<SequenceNumber> seq_num) : seq_num_(std::move(seq_num)) {}

std::shared_ptr<FetchedData> FetchedData::decode(const ServerData& server_data) {
  // In `* 12 FETCH (UID 5)` the parameters are 0 the star, 1 the number, 2 the word and 3 the
  // list. Errors from these reads lie outside the per-item try blocks, so they fail the whole
  // line.
  if (!server_data.get_as_string(2)->equals_ci("fetch"))
    throw_error(Error::PARSE_ERROR, Halcyra::format("Not FETCH data: %s", server_data.to_string().c_str()));
  auto seq_num = SequenceNumber::create_checked(server_data.get_as_string(1)->as_int64());
  auto fetched = create(std::move(seq_num));
  auto list = server_data.get_as_list(3);
  // False for an error that is not the engine's, which the caller rethrows.
  auto skip = [&](int index, const Glib::Error& err) {
    if (!is_error(err)) return false;
    // One line per skipped item of a large fetch would flood the default log.
    MIREL_LOG_DEBUG(LoggingFlag::DESERIALIZER, "Skipping item %d of FETCH %s: %s", index / 2,
                    fetched->seq_num_->to_string().c_str(), err.what().c_str());
    return true;
  };

  // A listing's items in their usual shapes are read from the reader's tokens, building no parameters.
  uint32_t at = 0;
  // The entire list is checked before anything is stored, so the parameter path below always
  // starts from an empty object.
  if (const auto* line = list->get_tokens(at); line && Detail::fetch_tokens_decodable(*line, at)) {
    // Counts in parameters like the loop below, so that both log the same item number: the name at
    // 4 is item 2.
    int index = 0;
    for (uint32_t name = Detail::TokenLine::first_child(at); name < line->tokens[at].end;
         name = line->tokens[line->tokens[name].end].end, index += 2) {
      try {
        Detail::decode_fetch_token_item(*line, name, *fetched);
      } catch (const Glib::Error& err) {
        if (!skip(index, err)) throw;
      }
    }
    return fetched;
  }

  const int size = list->get_size();
  for (int index = 0; index < size; index += 2) {
    try {
      auto name = list->get_as_string(index);
      if (FetchBodyDataSpecifier::is_fetch_body_data_specifier(*name)) {
        auto specifier = FetchBodyDataSpecifier::deserialize_response(*name);
        // In a list of odd size the last name has no value: with size 3, index 2 is not below 2. A
        // section then gets an empty buffer, and a simple item further down gets NIL.
        std::shared_ptr<const Memory::Buffer> bytes =
            index < size - 1 ? list->get_as_empty_buffer(index + 1) : Memory::EmptyBuffer::get_instance();
        fetched->body_data_map_[std::move(specifier)] = std::move(bytes);
        continue;
      }
      const FetchDataSpecifier item = fetch_data_specifier_from_parameter(*name);
      auto* decoder = decoder_for(item);
      if (!decoder) {
        HLOG_DEBUG("Unable to decode fetch response for \"%s\": No decoder available",
                   name->to_string().c_str());
        continue;
      }
      std::shared_ptr<Parameter> value = index < size - 1
                                             ? list->get_required(index + 1)
                                             : std::shared_ptr<Parameter>(NilParameter::get_instance());
      // The right side of an assignment is evaluated first since C++17, so a decoder that throws
      // leaves no null entry under `item`.
      fetched->data_map_[item] = decoder->decode(value);
    } catch (const Glib::Error& err) {
      if (!skip(index, err)) throw;
    }
  }
  return fetched;
}

std::shared_ptr<FetchedData> FetchedData::combine(const FetchedData& other) const {
  if (!seq_num_->equal_to(*other.seq_num_)) return nullptr;
  auto combined = create(seq_num_);
  // This object's entries go in first so that those of `other` overwrite them. The values are
  // shared between the objects, not copied.
  for (const auto& [key, value] : data_map_) combined->data_map_[key] = value;
  for (const auto& [key, value] : other.data_map_) combined->data_map_[key] = value;
  for (const auto& [key, value] : body_data_map_) combined->body_data_map_[key] = value;
  for (const auto& [key, value] : other.body_data_map_) combined->body_data_map_[key] = value;
  return combined;
}

std::shared_ptr<const Memory::Buffer> FetchedData::get_body_data(
    const FetchBodyDataSpecifier& specifier) const {
  // A linear scan, because the map's keys are shared pointers and the caller has just a reference
  // to compare with. Null means the section is absent; one that came without a value has an empty
  // buffer.
  for (const auto& [key, value] : body_data_map_)
    if (key->equal_to(specifier)) return value;
  return nullptr;
}

// Body sections show their size in bytes, not their content. Entries follow the order of the
// unordered maps, which need not be that of the line.
std::string FetchedData::to_string() const {
  std::string text = Halcyra::format("[%s] ", seq_num_->to_string().c_str());
  for (const auto& [item, value] : data_map_)
    text += Halcyra::format("%s=%s ", fetch_data_specifier_to_string(item), value->to_string().c_str());
  for (const auto& [specifier, buffer] : body_data_map_)
    text += Halcyra::format("%s=%lu ", specifier->to_string().c_str(),
                            static_cast<unsigned long>(buffer->get_size()));
  return text;
}

}  // namespace Mirel::Imap
