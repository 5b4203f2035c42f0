#pragma once
// The cursor over the rows of one execution of a statement, with typed reads by column index or name.
// Strings are borrowed from SQLite: valid until the next step, reset or destruction of the statement.
// A reset or a clearing of the statement's bindings finishes every result still open on it.
#include <giomm/cancellable.h>

#include <cstdint>
#include <memory>
#include <string>

#include "mail/engine/db/context.h"

namespace Mirel::Memory {
class Buffer;
}

namespace Mirel::Db {

class Statement;

class Result : public Context {
 public:
  // Steps once, so the first row, if any, is current.
  static std::shared_ptr<Result> create(std::shared_ptr<Statement> statement,
                                        const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  ~Result() override;

  Result* get_result() const override { return const_cast<Result*>(this); }
  Statement* get_statement() const override { return statement_.get(); }

  // True when a row is now current.
  bool next(const Glib::RefPtr<Gio::Cancellable>& cancellable = {});
  bool get_finished() const;

  bool is_null_at(int column) const;
  double double_at(int column) const;
  int int_at(int column) const;
  int64_t int64_at(int column) const;
  uint32_t uint_at(int column) const;
  int64_t long_at(int column) const { return int64_at(column); }
  int64_t rowid_at(int column) const { return int64_at(column); }
  bool bool_at(int column) const { return int_at(column) != 0; }
  // Null for SQL NULL.
  const char* string_at(int column) const;
  const char* nonnull_string_at(int column) const;
  // A new growable buffer with the bytes of nonnull_string_at().
  std::shared_ptr<Memory::Buffer> string_buffer_at(int column) const;

  bool is_null_for(const std::string& name) const { return is_null_at(column_for(name)); }
  double double_for(const std::string& name) const { return double_at(column_for(name)); }
  int int_for(const std::string& name) const { return int_at(column_for(name)); }
  uint32_t uint_for(const std::string& name) const { return uint_at(column_for(name)); }
  int64_t long_for(const std::string& name) const { return long_at(column_for(name)); }
  int64_t int64_for(const std::string& name) const { return int64_at(column_for(name)); }
  bool bool_for(const std::string& name) const { return bool_at(column_for(name)); }
  int64_t rowid_for(const std::string& name) const { return rowid_at(column_for(name)); }
  const char* string_for(const std::string& name) const { return string_at(column_for(name)); }
  const char* nonnull_string_for(const std::string& name) const {
    return nonnull_string_at(column_for(name));
  }
  std::shared_ptr<Memory::Buffer> string_buffer_for(const std::string& name) const {
    return string_buffer_at(column_for(name));
  }

 private:
  explicit Result(std::shared_ptr<Statement> statement);
  void check_column(int column) const;
  int column_for(const std::string& name) const;

  std::shared_ptr<Statement> statement_;
  // The statement's resets when this result began: one more finishes it.
  uint64_t resets_at_;
  mutable bool finished_ = false;
};

}  // namespace Mirel::Db
