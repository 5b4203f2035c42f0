#pragma once
// A whole database copied from one connection into another while the source stays in use, as SQLite's
// online backup does it: every page of the source's main database in one pass, replacing what the
// target held.
namespace Halcyra::Sqlite {

class Connection;

// SQLite's result: OK once the copy is complete. A source locked by another connection waits for the
// source's busy time-out. The reason for a failure is the target's error_message(), and
// target.check("backup", result) raises it in the target's domain.
int backup(Connection& source, Connection& target);

}  // namespace Halcyra::Sqlite
