#pragma once
// The built program reading and writing mail as a user meets it: over an account on Dovecot that
// sends through the SMTP fixture, under a window manager on the case's display, read and driven
// through the accessibility bus and the pointer (viewer-steps.py), and looked at on the screen.
#include <gdk/gdk.h>
#include <gdkmm/pixbuf.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "common/printf.h"
#include "mail/client/folder-list/tests/program-with-folders.h"
#include "tests/support/gtk-input.h"
#include "tests/support/smtp-fixture.h"

namespace MailClientTest {

using namespace std::chrono_literals;

// A place on the screen, as "X Y W H".
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
  static Box parse(const std::string& text) {
    Box b;
    std::istringstream(text) >> b.x >> b.y >> b.width >> b.height;
    return b;
  }
};

// The program with its account sending through the SMTP fixture too, under a window manager.
class ProgramReading : public ProgramWithFolders {
 protected:
  void SetUp() override {
    // Before the accessibility bridge is let on: this process does not answer a reader while it
    // waits for one, and an application that does not answer fails every walk of the desktop.
    Halcyra::Test::init_gtk();
    ProgramWithFolders::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    prepare_account(server, &smtp);
    SecretService::store(SecretMediator::current_key(Mirel::Service::SMTP, kAccountEmail), smtp.password());
    // A window manager places, frames and focuses the windows, as on a desktop.
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = Glib::build_filename(Halcyra::Test::temp_dir(), "openbox.txt");
    window_manager = std::make_unique<Halcyra::Test::ChildProcess>(std::vector<std::string>{"openbox"}, options);
  }
  void TearDown() override {
    // While the program still shows what went wrong.
    if (HasFailure()) save_screen("failed");
    ProgramWithFolders::TearDown();
  }

  // `binary` (the built program, or a copy of it) over the account, its log in `output`.
  void start(const std::string& binary = MAIL_PROGRAM, const std::vector<std::string>& env = {}) {
    Halcyra::Test::ChildProcess::Options options;
    options.output_path = output;
    options.env = env;
    options.under_test = "the mail program";
    program = std::make_unique<Halcyra::Test::ChildProcess>(std::vector<std::string>{binary, "-d"}, options);
    ASSERT_TRUE(windows.wait_for_mapped("Mail", 60s)) << "the main window never came up\n" << printed();
  }
  // Runs the steps (viewer-steps.py) and returns what they printed, one entry a line.
  std::vector<std::string> steps(const std::vector<std::string>& list) {
    std::vector<std::string> argv = {SYSTEM_PYTHON, VIEWER_STEPS_SCRIPT, std::to_string(program->pid())};
    argv.insert(argv.end(), list.begin(), list.end());
    return run_reader(argv);
  }

 public:
  // What the screen shows now, as a user sees it.
  Glib::RefPtr<Gdk::Pixbuf> screen() {
    GdkWindow* root = gdk_get_default_root_window();
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, gdk_window_get_width(root), gdk_window_get_height(root));
    return Glib::wrap(shot);
  }

 protected:
  // Kept beside the test's output when it fails, to look at.
  void save_screen(const std::string& name) {
    g_mkdir_with_parents(ARTIFACT_DIR, 0755);
    const std::string path = Glib::build_filename(
        ARTIFACT_DIR,
        Halcyra::format("%s-%s.png", ::testing::UnitTest::GetInstance()->current_test_info()->name(), name.c_str()));
    try {
      screen()->save(path, "png");
      std::cerr << "screen saved as " << path << "\n";
    } catch (const Glib::Error& e) {
      std::cerr << "no screen saved: " << e.what() << "\n";
    }
  }

  Halcyra::Test::SmtpFixture smtp{[] {
    Halcyra::Test::SmtpFixture::Options plain;
    plain.starttls = false;
    plain.auth_without_tls = true;
    return plain;
  }()};
  std::unique_ptr<Halcyra::Test::ChildProcess> window_manager;
};

}  // namespace MailClientTest
