#pragma once
// Test support: the message of the IMAP error a call raises, failing the test when it raises none or
// another code.
#include <glibmm/error.h>
#include <gtest/gtest.h>

#include <string>

#include "mail/engine/imap/api/imap-error.h"

namespace Mirel::Imap::Test {

template <class F>
std::string imap_error(Error code, F&& f) {
  try {
    f();
  } catch (const Glib::Error& err) {
    EXPECT_TRUE(is_error(err, code)) << err.what();
    return err.what();
  }
  ADD_FAILURE() << "no error";
  return {};
}

}  // namespace Mirel::Imap::Test
