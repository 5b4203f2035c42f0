/*
 * Checks the counted uses that handles hold on an object, apart from its shared_ptr ownership, and
 * the text form of socket addresses. A handle claims one use when made and gives it back once,
 * either when the object asks for release or when the handle is dropped; the counters in the two
 * helper types show a second call as a 2.
 */
#include <giomm/inetaddress.h>
#include <giomm/init.h>
#include <gtest/gtest.h>

#include "mail/engine/common/inet-address.h"
#include "mail/engine/common/reference-semantics.h"
#include "mail/engine/common/smart-reference.h"

namespace {

struct Folder : Mirel::ReferenceSemantics {
  int freed = 0;
  void on_freed() override { ++freed; }
};

struct Handle : Mirel::SmartReference {
  explicit Handle(std::shared_ptr<Folder> f) : SmartReference(std::move(f)) {}
  int broken_hook = 0;
  void reference_broken() override { ++broken_hook; }
};

}  // namespace

TEST(SmartReference, ReleaseNowBreaksEveryHolderAndFreesOnce) {
  auto folder = std::make_shared<Folder>();
  int freed_signals = 0;
  folder->signal_freed().connect([&] { ++freed_signals; });
  auto a = std::make_unique<Handle>(folder);
  auto b = std::make_unique<Handle>(folder);
  EXPECT_EQ(folder->get_manual_ref_count(), 2);
  int broken = 0;
  a->signal_reference_broken().connect([&] { ++broken; });
  b->signal_reference_broken().connect([&] { ++broken; });
  // Each handle gives back its use inside this emit, before its own listeners run: the count goes
  // 2, 1, 0, and the last step frees the folder.
  folder->signal_release_now().emit();
  EXPECT_EQ(broken, 2);
  EXPECT_EQ(a->broken_hook + b->broken_hook, 2);
  EXPECT_EQ(a->get_reference(), nullptr);
  EXPECT_EQ(b->get_reference(), nullptr);
  EXPECT_TRUE(folder->is_freed());
  EXPECT_EQ(freed_signals, 1);
  EXPECT_EQ(folder->freed, 1);
  // The handle gave up its pointer when it broke, so its destructor returns early; a second
  // release would take the count below zero.
  a.reset();  // a broken handle lets go of nothing more
  EXPECT_EQ(folder->get_manual_ref_count(), 0);
}

TEST(SmartReference, DroppingAnAttachedHandleReleasesQuietly) {
  auto folder = std::make_shared<Folder>();
  auto handle = std::make_unique<Handle>(folder);
  int broken = 0;
  handle->signal_reference_broken().connect([&] { ++broken; });
  EXPECT_EQ(handle->get_reference(), folder);
  handle.reset();
  EXPECT_EQ(broken, 0);
  EXPECT_EQ(folder->freed, 1);
}

TEST(SmartReference, ReleaseNowMayDropTheLastOwner) {
  std::weak_ptr<Folder> watch;
  std::unique_ptr<Handle> handle;
  {
    auto folder = std::make_shared<Folder>();
    watch = folder;
    handle = std::make_unique<Handle>(folder);
  }
  // The temporary from lock() owns the folder until this statement ends. That it has expired on
  // the next line shows that the handle, still alive, let go of its pointer.
  watch.lock()->signal_release_now().emit();
  EXPECT_TRUE(watch.expired());
}

TEST(ReferenceSemanticsDeathTest, OverReleaseEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Folder folder;
  EXPECT_DEATH(folder.release(), "manual_ref_count > 0");
}

TEST(InetAddress, TextForm) {
  Gio::init();
  EXPECT_EQ(Mirel::inet_address_to_string(
                Gio::InetSocketAddress::create(Gio::InetAddress::create("127.0.0.1"), 993)),
            "127.0.0.1:993");
  // An IPv6 address gets no brackets, so the port is what follows the last colon.
  EXPECT_EQ(
      Mirel::inet_address_to_string(Gio::InetSocketAddress::create(Gio::InetAddress::create("::1"), 143)),
      "::1:143");
}
