/*
 * Builds a throwaway desktop session in its constructor: a private directory tree, then a D-Bus
 * session bus, then a keyring daemon on that bus. command() turns an argv into one that runs
 * inside this session, and the two daemons, run() and activate_action() go through it. It reads
 * uid_, gid_, root_, runtime_ and bus_address_, so these must be set before the first daemon
 * starts.
 */
#include "mail/client/tests/user-session.h"

#include <glibmm/miscutils.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/test-env.h"

namespace MailClientTest {

UserSession::UserSession(Options options) : uid_(geteuid()), gid_(getegid()) {
  if (uid_ == 0) {
    const passwd* pw = getpwnam("nobody");
    if (!pw) throw std::runtime_error("no user nobody to run the session as");
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  root_ = Halcyra::Test::make_temp_subdir("user-session");
  for (const char* dir : {"home", "config", "data", "cache", "state", "runtime"})
    g_mkdir_with_parents(Glib::build_filename(root_, dir).c_str(), 0700);
  runtime_ = Glib::build_filename(root_, "runtime");
  // Root made the folders with mode 0700, so without the change of owner the daemons, running
  // under uid_, could not enter them. It must come after the last folder is made and before the
  // bus puts its socket in runtime.
  if (geteuid() == 0)
    Halcyra::Test::run_checked({"chown", "-R", std::to_string(uid_) + ":" + std::to_string(gid_), root_});

  const std::string socket = Glib::build_filename(runtime_, "bus");
  bus_address_ = "unix:path=" + socket;
  Halcyra::Test::ChildProcess::Options bus_options;
  // The pipe carries the one line that --print-address=1 writes to descriptor 1; read_line() below
  // waits on it, so no client is started before the socket exists.
  bus_options.stdout_pipe = true;
  bus_options.output_path = Glib::build_filename(root_, "bus.log");
  bus_ = std::make_unique<Halcyra::Test::ChildProcess>(
      command({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--address=" + bus_address_,
               "--print-address=1"}),
      bus_options);
  // The address is printed once the bus listens.
  if (!bus_->read_line(std::chrono::seconds(60))) throw std::runtime_error("the session bus did not start");

  Halcyra::Test::ChildProcess::Options keyring_options;
  keyring_options.output_path = Glib::build_filename(root_, "keyring.log");
  // The unlock password comes on standard input; the daemon makes the login collection with it.
  keyring_ = std::make_unique<Halcyra::Test::ChildProcess>(
      command({"sh", "-c",
               std::string("printf unlock | exec gnome-keyring-daemon --foreground --unlock --components=") +
                   (options.trust_store ? "secrets,pkcs11" : "secrets")}),
      keyring_options);
  // Starting the process does not mean its service is there yet. This blocks until the name has an
  // owner on the bus, or fails after 60 seconds.
  auto waited = run({"gdbus", "wait", "--session", "--timeout", "60", "org.freedesktop.secrets"});
  if (waited.exit_status != 0) throw std::runtime_error("the keyring did not come up: " + waited.err);
}

UserSession::~UserSession() {
  // The keyring is a client of the bus, so it stops first. If the constructor throws, this body
  // does not run, but the members are still destroyed in reverse order of declaration, keyring_
  // before bus_.
  if (keyring_) keyring_->stop();
  if (bus_) bus_->stop();
}

std::string UserSession::data_dir() const { return Glib::build_filename(root_, "data"); }

std::vector<std::string> UserSession::command(const std::vector<std::string>& argv) const {
  std::vector<std::string> full;
  // Tests the process's own uid, not uid_, which the constructor has already replaced with that of
  // nobody. Run as an ordinary user, the result starts directly with env.
  if (geteuid() == 0)
    // Changing the uid clears the parent-death signal; setpriv sets it again afterwards.
    full = {"setpriv",
            "--reuid=" + std::to_string(uid_),
            "--regid=" + std::to_string(gid_),
            "--clear-groups",
            "--pdeathsig",
            "KILL"};
  // Variables not named here, such as DISPLAY, pass through from the test's environment.
  const std::vector<std::string> environment = {"env",
                                                "-u",
                                                "NO_AT_BRIDGE",
                                                "-u",
                                                "GTK_A11Y",
                                                "HOME=" + Glib::build_filename(root_, "home"),
                                                "XDG_CONFIG_HOME=" + Glib::build_filename(root_, "config"),
                                                "XDG_DATA_HOME=" + Glib::build_filename(root_, "data"),
                                                "XDG_CACHE_HOME=" + Glib::build_filename(root_, "cache"),
                                                "XDG_STATE_HOME=" + Glib::build_filename(root_, "state"),
                                                "XDG_RUNTIME_DIR=" + runtime_,
                                                "DBUS_SESSION_BUS_ADDRESS=" + bus_address_};
  full.insert(full.end(), environment.begin(), environment.end());
  // argv goes last: env takes the first word that is neither an option nor an assignment as the
  // program, so argv[0] must not contain an equals sign.
  full.insert(full.end(), argv.begin(), argv.end());
  return full;
}

Halcyra::Test::CommandResult UserSession::run(const std::vector<std::string>& argv,
                                              const std::string& input) const {
  return Halcyra::Test::run_command(command(argv), input);
}

Halcyra::Test::CommandResult UserSession::activate_action(const std::string& name) const {
  // Typed: untyped, gdbus reads the arguments' types from the program's interface first, and sends them as
  // strings, which the program refuses, when that answer is late.
  return run({"gdbus", "call", "--session", "--dest", "org.halcyra.mail", "--object-path", "/org/halcyra/mail",
       "--method", "org.gtk.Actions.Activate", name, "@av []", "@a{sv} {}"});
}

}  // namespace MailClientTest
