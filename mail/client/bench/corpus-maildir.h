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
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  // A message file's time is when the server received it: the corpus's (its Date), not the copy's, which
  // ties thousands of messages within a second and so orders the lists differently at every run.
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    const fs::path to = fs::path(dir) / fs::relative(entry.path(), corpus);
    if (entry.is_directory()) {
      fs::create_directories(to);
    } else if (entry.is_regular_file()) {
      fs::copy_file(entry.path(), to, fs::copy_options::overwrite_existing);
      fs::last_write_time(to, entry.last_write_time());
    }
  }
}

}  // namespace MailClientBench
