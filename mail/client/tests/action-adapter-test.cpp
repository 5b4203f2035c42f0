// Drives old-style toolkit actions, so built with deprecation warnings off.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "mail/client/application/action-adapter.h"

namespace {

// Counts activations on both sides, so a test can see a signal that is lost as well as one that
// echoes back.
class Adapter : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_action = gtk_action_new("MirelQuit", "_Quit", nullptr, nullptr);
    // The plus sign turns the lambda into a plain function pointer, which G_CALLBACK can cast; the
    // counter travels as user data.
    g_signal_connect(gtk_action, "activate", G_CALLBACK(+[](GtkAction*, gpointer n) { ++*static_cast<int*>(n); }),
                     &gtk_activations);
  }
  void TearDown() override { g_object_unref(gtk_action); }
  // Not part of SetUp, so a test can change the toolkit action before it is adapted.
  void make() {
    adapter = Mirel::ActionAdapter::create(gtk_action);
    adapter->get_action()->signal_activate().connect([this](const Glib::VariantBase&) { ++activations; });
  }
  GtkAction* gtk_action = nullptr;
  std::shared_ptr<Mirel::ActionAdapter> adapter;
  int gtk_activations = 0;
  int activations = 0;
};

TEST_F(Adapter, TheActionIsNamedLikeTheToolkitActionAndHasNoParameter) {
  make();
  EXPECT_EQ(adapter->get_action()->get_name(), "MirelQuit");
  // A null type means that the action takes no parameter.
  EXPECT_FALSE(adapter->get_action()->get_parameter_type().gobj());
  EXPECT_EQ(adapter->get_gtk_action(), gtk_action);
}

// Forwarding runs both ways, so without a stop one activation would bounce between the two. Exact
// counts catch that.
TEST_F(Adapter, ActivatingEitherSideActivatesTheOtherOnce) {
  make();
  gtk_action_activate(gtk_action);
  EXPECT_EQ(gtk_activations, 1);
  EXPECT_EQ(activations, 1);
  adapter->get_action()->activate();
  EXPECT_EQ(gtk_activations, 2);
  EXPECT_EQ(activations, 2);
}

TEST_F(Adapter, SensitivityAndEnabledFollowEachOther) {
  gtk_action_set_sensitive(gtk_action, FALSE);
  make();
  // Made from an insensitive action, the new one still starts enabled.
  EXPECT_TRUE(adapter->get_action()->get_enabled());
  // Switched on first, because setting FALSE on an action that is already insensitive changes
  // nothing and would notify nobody.
  gtk_action_set_sensitive(gtk_action, TRUE);
  gtk_action_set_sensitive(gtk_action, FALSE);
  EXPECT_FALSE(adapter->get_action()->get_enabled());
  adapter->get_action()->set_enabled(true);
  EXPECT_TRUE(gtk_action_get_sensitive(gtk_action));
  adapter->get_action()->set_enabled(false);
  EXPECT_FALSE(gtk_action_get_sensitive(gtk_action));
}

TEST_F(Adapter, AGoneAdapterNoLongerForwards) {
  make();
  // Drops the fixture's reference; the toolkit action lives on and still counts its own
  // activation.
  adapter.reset();
  gtk_action_activate(gtk_action);
  EXPECT_EQ(gtk_activations, 1);
  EXPECT_EQ(activations, 0);
}

}  // namespace
