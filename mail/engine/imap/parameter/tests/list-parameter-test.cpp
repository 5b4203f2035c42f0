// Lists: the parent links, the typed accessors with their NIL and absence rules, the wire forms.
#include <gtest/gtest.h>

#include "mail/engine/imap/api/imap-error.h"
#include "mail/engine/imap/parameter/atom-parameter.h"
#include "mail/engine/imap/parameter/literal-parameter.h"
#include "mail/engine/imap/parameter/nil-parameter.h"
#include "mail/engine/imap/parameter/number-parameter.h"
#include "mail/engine/imap/parameter/quoted-string-parameter.h"
#include "mail/engine/imap/parameter/root-parameters.h"
#include "mail/engine/imap/parameter/tests/wire.h"
#include "mail/engine/imap/parameter/unquoted-string-parameter.h"
#include "mail/engine/imap/response/response-code.h"
#include "mail/engine/memory/string-buffer.h"

namespace Mirel::Imap::Test {
namespace {

// Turns the outcome of a call into text, so one EXPECT_EQ checks both the error code and the
// message. A Glib error with another code comes back with a prefix and a call that raises nothing
// as "no error", so neither can match an expected message.
std::string type_error(const std::function<void()>& f) {
  try {
    f();
  } catch (const Glib::Error& e) {
    if (!is_error(e, Error::TYPE_ERROR)) return "wrong error: " + e.what();
    return e.what();
  }
  return "no error";
}

// (NIL "NIL" 42 4x (a) {4096 bytes} {4097 bytes} literal-ish)
std::shared_ptr<ListParameter> sample() {
  // The tests address these children by index, 0 to 7, so a new child belongs at the end, and
  // adding one moves the first absent index, which is 8 here.
  auto list = ListParameter::create();
  list->add(UnquotedStringParameter::create("NIL"));
  list->add(QuotedStringParameter::create("NIL"));
  list->add(NumberParameter::create_from_ascii("42"));
  list->add(UnquotedStringParameter::create("4x"));
  auto inner = ListParameter::create();
  inner->add(AtomParameter::create("a"));
  list->add(inner);
  // The two sizes sit on either side of the longest literal get_as_string accepts: 4096 bytes pass
  // and 4097 raise a type error.
  list->add(LiteralParameter::create(Memory::StringBuffer::create(std::string(4096, 'x'))));
  list->add(LiteralParameter::create(Memory::StringBuffer::create(std::string(4097, 'y'))));
  // The real NIL object, as opposed to the NIL texts at 0 and 1.
  list->add(NilParameter::get_instance());
  return list;
}

TEST(ListParameter, AccessorsHandleNilAndAbsence) {
  auto list = sample();
  // Plain get answers null for an index on either side of the range; get_required raises instead.
  EXPECT_EQ(list->get(-1), nullptr);
  EXPECT_EQ(list->get(99), nullptr);
  EXPECT_EQ(type_error([&] { list->get_required(8); }), "No parameter at index 8");

  // The plain accessor hands back the letters NIL as ordinary text. The nullable one reads them as
  // null and the empty one as "", and quoting makes no difference to either.
  EXPECT_EQ(list->get_as_string(0)->get_ascii(), "NIL");
  EXPECT_EQ(list->get_as_nullable_string(0), nullptr);
  EXPECT_EQ(list->get_as_nullable_string(1), nullptr);
  EXPECT_EQ(list->get_as_empty_string(1)->get_ascii(), "");
  EXPECT_EQ(list->get_as_string(5)->get_ascii().size(), 4096u);
  EXPECT_EQ(type_error([&] { list->get_as_string(6); }),
            "Parameter 6 not of type string or literal (is MirelImapLiteralParameter)");
  EXPECT_EQ(type_error([&] { list->get_as_string(4); }),
            "Parameter 4 not of type string or literal (is MirelImapListParameter)");

  EXPECT_EQ(list->get_as_number(2)->get_ascii(), "42");
  // A leading digit is not enough: "4x" is refused as a whole, and so is the text NIL below.
  EXPECT_EQ(type_error([&] { list->get_as_number(3); }),
            "Parameter 3 not of type number or string (is MirelImapUnquotedStringParameter)");
  EXPECT_EQ(type_error([&] { list->get_as_number(0); }),
            "Parameter 0 not of type number or string (is MirelImapUnquotedStringParameter)");

  EXPECT_EQ(list->get_as_list(4)->get_size(), 1);
  EXPECT_EQ(list->get_as_nullable_list(0), nullptr);
  EXPECT_EQ(list->get_as_empty_list(0)->get_size(), 0);
  EXPECT_EQ(list->get_as_nullable_list(7), nullptr);
  // NIL and absence differ: index 7 holds NIL and gives null, while index 8 holds nothing and
  // raises even from the nullable accessor.
  EXPECT_EQ(type_error([&] { list->get_as_nullable_list(8); }), "No parameter at index 8");
  EXPECT_EQ(type_error([&] { list->get_as_list(3); }),
            "Parameter 3 is not of type MirelImapListParameter (is MirelImapUnquotedStringParameter)");

  EXPECT_EQ(list->get_as_nullable_literal(0), nullptr);
  EXPECT_EQ(list->get_as_empty_literal(0)->get_size(), 0u);
  EXPECT_EQ(type_error([&] { list->get_as_literal(0); }),
            "Parameter 0 is not of type MirelImapLiteralParameter (is MirelImapUnquotedStringParameter)");

  // The get_if family never raises in these cases: a child of another kind gives null, and the
  // text NIL still counts as a string.
  EXPECT_EQ(list->get_if_number(0), nullptr);
  EXPECT_EQ(list->get_if_string(0)->get_ascii(), "NIL");
  EXPECT_EQ(list->get_if_list(0), nullptr);
  EXPECT_TRUE(list->get_if_literal(5));

  // Buffers keep the text NIL as its three bytes. A list or a missing child gives an empty buffer
  // here and, for the list, null from the nullable form below.
  EXPECT_EQ(list->get_as_empty_buffer(0)->to_string(), "NIL");
  EXPECT_EQ(list->get_as_empty_buffer(4)->get_size(), 0u);
  EXPECT_EQ(list->get_as_empty_buffer(99)->get_size(), 0u);
  EXPECT_EQ(list->get_as_nullable_buffer(4), nullptr);
  EXPECT_EQ(list->get_as_nullable_buffer(7), nullptr);
  // The 4096-byte limit holds for strings only; as a buffer the longer literal comes back whole.
  EXPECT_EQ(list->get_as_nullable_buffer(6)->get_size(), 4097u);
}

TEST(ListParameter, ParentLinksFollowTheHolder) {
  auto a = ListParameter::create();
  auto b = ListParameter::create();
  auto child = ListParameter::create();
  a->add(child);
  EXPECT_EQ(child->get_parent(), a.get());
  // Adding a child that already has a parent moves it: it leaves `a`, so no list is left holding a
  // child whose link points elsewhere.
  b->add(child);
  EXPECT_EQ(child->get_parent(), b.get());
  EXPECT_EQ(a->get_size(), 0);
  EXPECT_EQ(b->get_size(), 1);

  b->add(AtomParameter::create("x"));
  // The replaced child is returned with its parent link cleared, which lets it be added to `a`
  // again further down.
  auto replaced = b->replace(0, AtomParameter::create("y"));
  EXPECT_EQ(replaced, child);
  EXPECT_EQ(child->get_parent(), nullptr);
  // The list holds two children by now, so 2 is the first index past the end.
  EXPECT_EQ(type_error([&] { b->replace(2, AtomParameter::create("z")); }), "No parameter at index 2");
  EXPECT_EQ(type_error([&] { b->replace(-1, AtomParameter::create("z")); }), "No parameter at index -1");
  EXPECT_EQ(b->stringize_list(), "y x");

  a->add(child);
  auto root = RootParameters::create();
  // Append takes the children over rather than sharing them, so the source ends up empty and the
  // links point to the new holder.
  root->append(*a);
  EXPECT_EQ(a->get_size(), 0);
  EXPECT_EQ(child->get_parent(), root.get());
  auto migrated = RootParameters::create_migrate(*root);
  EXPECT_EQ(root->get_size(), 0);
  EXPECT_EQ(child->get_parent(), migrated.get());
  // The test still owns `child`, which outlives its list. The link is a raw pointer, so the dying
  // list must clear it or it would dangle.
  migrated.reset();
  EXPECT_EQ(child->get_parent(), nullptr);
}

TEST(ListParameter, WireAndTextForms) {
  auto root = RootParameters::create();
  root->add(AtomParameter::create("*"));
  root->add(NumberParameter::create_int32(1));
  root->add(AtomParameter::create("FETCH"));
  auto items = ListParameter::create();
  items->add(AtomParameter::create("UID"));
  items->add(NumberParameter::create_int32(5));
  root->add(items);
  // The root shows no parentheses of its own while the nested list does, and the line end belongs
  // to the wire form alone.
  EXPECT_EQ(root->to_string(), "* 1 FETCH (UID 5)");
  EXPECT_EQ(wire_of(*root), "* 1 FETCH (UID 5)\r\n");
  EXPECT_EQ(wire_of(*ListParameter::create()), "()");
  EXPECT_EQ(wire_of(*RootParameters::create()), "\r\n");
  auto code = ResponseCode::create();
  code->add(AtomParameter::create("UIDVALIDITY"));
  code->add(NumberParameter::create_int32(5));
  EXPECT_EQ(code->to_string(), "[UIDVALIDITY 5]");
  EXPECT_EQ(wire_of(*code), "[UIDVALIDITY 5]");
  // The text form of a literal gives its size, 3 bytes for "abc", and not its content.
  EXPECT_EQ(LiteralParameter(Memory::StringBuffer::create("abc")).to_string(), "{literal/3b}");
}

}  // namespace
}  // namespace Mirel::Imap::Test
