#pragma once
// What the composer's tests share: the toolkit and the web engine set up once per process, a contact
// store to complete from, and documents read back through the script layer.
#include <gtest/gtest.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <memory>
#include <string>

#include "mail/client/components/stylish-web-view.h"
#include "mail/client/composer/composer-widget.h"
#include "mail/client/dialogs/dialog-run.h"
#include "mail/engine/app/tests/memory-account.h"
#include "mail/engine/api/contact-store.h"
#include "platform/webkit-dom/web-dom.h"
#include "tests/support/gtk-input.h"
#include "tests/support/main-loop.h"

namespace ComposerTest {

using Halcyra::Test::init_gtk;

// A contact store whose marks are not stored anywhere.
class Contacts : public Mirel::ContactStore {
 public:
  Halcyra::Task<void> mark_contacts_async(ContactList, std::shared_ptr<Mirel::ContactFlags>,
                                          std::shared_ptr<Mirel::ContactFlags>) override {
    co_return;
  }
};

#ifdef MAIL_COMPOSER_TEST_SCHEMAS
inline void init_web() {
  static bool done = [] {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", TRUE);
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", TRUE);  // tests run as root
    // The desktop's interface schema beside the program's own, which the launcher points at.
    const char* build = g_getenv("GSETTINGS_SCHEMA_DIR");
    std::string dirs = std::string(MAIL_COMPOSER_TEST_SCHEMAS) + (build ? std::string(":") + build : std::string());
    g_setenv("GSETTINGS_SCHEMA_DIR", dirs.c_str(), TRUE);
    init_gtk();
    return true;
  }();
  (void)done;
}

#endif

// Evaluates `body` in `document`, failing the test on a script error.
inline std::string eval(WebKitDom::Document& document, const std::string& body) {
  try {
    return Halcyra::Test::run_task(document.call(body)).to_string();
  } catch (const Glib::Error& e) {
    ADD_FAILURE() << "script failed: " << e.what() << "\n" << body;
    return {};
  }
}

// Waits until `body` evaluates to `expected`; returns the last value.
inline std::string wait_for(WebKitDom::Document& document, const std::string& body, const std::string& expected) {
  std::string last;
  Halcyra::Test::run_until([&] { return (last = eval(document, body)) == expected; });
  return last;
}

#ifdef MAIL_COMPOSER_TEST_SCHEMAS
using Halcyra::Test::run_task;
using Halcyra::Test::run_until;

class ContactAccount : public Mirel::AppTest::MemoryAccount {
 public:
  std::shared_ptr<Mirel::ContactStore> get_contact_store() const override { return contacts; }
  std::shared_ptr<Contacts> contacts = std::make_shared<Contacts>();
};

// A composer shown in a test window whose title follows the composer's, over an account held in
// memory with one contact.
class ComposerCase : public ::testing::Test {
 protected:
  void SetUp() override {
    ComposerTest::init_web();
    settings_ = Gio::Settings::create("org.halcyra.mail");
    account_ = std::make_shared<ContactAccount>();
    account_->contacts->update_contacts({Mirel::Contact::create("bob@example.org", std::string("Bob Stone"), 80)});
  }
  void TearDown() override {
    Dialogs::set_answerer_for_testing({});
    window_.reset();
  }
  // A composer of `type` shown in a test window whose title follows the composer's.
  ComposerWidget& open(ComposerWidget::ComposeType type = ComposerWidget::ComposeType::NEW_MESSAGE,
                       bool wait_for_editor = true, ComposerReferred referred = {}) {
    return show(Gtk::make_managed<ComposerWidget>(account_, type, settings_, nullptr, std::move(referred)),
                wait_for_editor);
  }
  // Shows `composer` (managed) in a new test window.
  ComposerWidget& show(ComposerWidget* composer, bool wait_for_editor = true) {
    window_ = std::make_unique<Gtk::Window>();
    window_->set_default_size(700, 600);
    composer_ = composer;
    composer_->signal_window_title_changed().connect([this] { window_->set_title(composer_->get_window_title()); });
    window_->set_title(composer_->get_window_title());
    window_->add(*composer_);
    window_->show_all();
    window_->present();
    if (wait_for_editor) {
      EXPECT_TRUE(run_until([&] { return composer_->is_editor_ready(); }));
    }
    return *composer_;
  }
  std::string body() { return eval(composer_->get_document(), "return document.getElementById('message-body').innerHTML;"); }
  void set_body(const std::string& html) {
    composer_->set_message(html);
    ASSERT_TRUE(run_until([&] { return composer_->is_editor_ready(); }));
  }
  // Selects the contents of the first element matching `selector` in the body.
  void select(const std::string& selector) {
    gtk_widget_grab_focus(composer_->get_editor());
    // The engine places its own caret when the focus arrives; the selection is made after that.
    ASSERT_EQ(wait_for(composer_->get_document(),
                       "return String(document.hasFocus() && document.activeElement.id === 'message-body');",
                       "true"),
              "true");
    eval(composer_->get_document(),
         "const b = document.getElementById('message-body'); b.focus(); const r = document.createRange();"
         "r.selectNodeContents(b.querySelector('" + selector + "'));"
         "const s = getSelection(); s.removeAllRanges(); s.addRange(r); return '';");
  }
  void activate(const char* action) {
    // The composer's actions are the toolkit's old-style actions.
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_action_activate(composer_->get_action(action));
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  // Waits for the body to change from `before`.
  std::string changed_from(const std::string& before) {
    std::string now;
    run_until([&] { return (now = body()) != before; });
    return now;
  }

  Glib::RefPtr<Gio::Settings> settings_;
  std::shared_ptr<ContactAccount> account_;
  std::unique_ptr<Gtk::Window> window_;
  ComposerWidget* composer_ = nullptr;
};
#endif

}  // namespace ComposerTest
