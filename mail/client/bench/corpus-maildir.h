#pragma once
// The Maildir++ tree the mail program's benchmarks read at `dir`: a copy of the corpus (the shared one
// when tools/bench hands it over), or else `messages` built-in messages in one folder.
#include <filesystem>
#include <string>

#include "mail/engine/imap/transport/bench/bench-corpus.h"

namespace MailClientBench {

inline void make_corpus_maildir(const std::string& dir, int messages) {
  const std::string corpus = Mirel::Imap::Bench::corpus_dir("");
  if (corpus.empty()) {
    Mirel::Imap::Bench::write_maildir(dir, messages);
    return;
  }
  std::filesystem::create_directories(dir);
  std::filesystem::copy(corpus, dir, std::filesystem::copy_options::recursive);
}

}  // namespace MailClientBench
