#pragma once
// The IMAP layer's start-up: makes the shared values that every later user, worker threads included,
// only reads. Counts its calls; only the first does the work. There is no shutdown.
namespace Mirel::Imap {

void init();
// How often init() was called.
unsigned init_count();

}  // namespace Mirel::Imap
