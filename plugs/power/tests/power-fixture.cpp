#include "power-fixture.h"

#include <glib/gstdio.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <glibmm/variant.h>
#include <gtest/gtest.h>
#include <gtkmm/main.h>

#include <stdexcept>

#include "permission.h"
#include "tests/support/main-loop.h"
#include "tests/support/test-env.h"

namespace PowerTest {

namespace {

// The tests' own schemas (with the outside ones the plug edits), set before main so the settings
// of every case and every child host see them.
const bool schemas_set = g_setenv("GSETTINGS_SCHEMA_DIR", POWER_TEST_SCHEMAS, TRUE);

void write_file(const std::string& path, const std::string& text, bool executable = false) {
  Glib::file_set_contents(path, text);
  if (executable) g_chmod(path.c_str(), 0755);
}

using PlugTest::start_mock;
using PlugTest::wait_for_name;

Glib::VariantContainerBase call(const Glib::RefPtr<Gio::DBus::Connection>& bus, const char* name,
                                const char* path, const char* interface, const char* method,
                                const Glib::VariantContainerBase& args) {
  return bus->call_sync(path, interface, method, args, name);
}

template <class T>
Glib::VariantBase v(T value) {
  return Glib::Variant<T>::create(value);
}
}  // namespace

Services::Services(const Options& o) {
  try {
    start(o);
  } catch (const Glib::Error& e) {
    // Glib::Error is no std::exception: gtest would say only "unknown exception".
    throw std::runtime_error("the mocked services did not start: " + std::string(e.what()));
  }
}

void Services::start(const Options& o) {
  shims_ = Halcyra::Test::make_temp_subdir("shims");
  write_file(shims_ + "/show-answer", o.show_answer);
  write_file(shims_ + "/store-answer", o.store_answer);
  if (o.hold_helper) write_file(shims_ + "/hold", "");
  write_file(shims_ + "/systemd",
             "#!/bin/sh\n"
             "d=$(dirname \"$0\")\n"
             "if [ -e \"$d/hold\" ]; then while [ ! -e \"$d/release\" ]; do sleep 0.02; done; fi\n"
             "case \"$1\" in\n"
             "  show) cat \"$d/show-answer\" ;;\n"
             "  *) cat \"$d/store-answer\" ;;\n"
             "esac\n",
             true);
  write_file(shims_ + "/pkexec", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/pkexec.log\"\nexec \"$@\"\n",
             true);
  g_setenv("SETTARA_POWER_HELPER_DIR", shims_.c_str(), TRUE);
  g_setenv("PATH", (shims_ + ":" + Glib::getenv("PATH")).c_str(), TRUE);

  // A private system bus: every system-bus user in this process and its children finds it.
  daemon_ = std::make_unique<PlugTest::PrivateSystemBus>();
  system_bus = daemon_->connection;
  session_bus = Gio::DBus::Connection::get_sync(Gio::DBus::BUS_TYPE_SESSION);

  polkit_ = start_mock({"--system", "--template", "polkitd"}, "polkitd.log");
  wait_for_name(system_bus, "org.freedesktop.PolicyKit1");
  if (o.polkit_allowed) {
    std::vector<Glib::ustring> allowed{"org.halcyra.settara.power.administration"};
    call(
        system_bus, "org.freedesktop.PolicyKit1", "/org/freedesktop/PolicyKit1/Authority",
        "org.freedesktop.DBus.Mock", "SetAllowed",
        Glib::VariantContainerBase::create_tuple(Glib::Variant<std::vector<Glib::ustring>>::create(allowed)));
  }

  if (o.upower) {
    upower_ =
        start_mock({"--system", "--template", "upower", "-p", o.on_battery ? "{\"OnBattery\": true}" : "{}"},
                   "upower.log");
    wait_for_name(system_bus, "org.freedesktop.UPower");
    const char* up = "org.freedesktop.UPower";
    const char* root = "/org/freedesktop/UPower";
    if (o.ac) {
      auto reply = call(system_bus, up, root, "org.freedesktop.DBus.Mock", "AddAC",
                        Glib::VariantContainerBase::create_tuple(
                            {v(Glib::ustring("line_power_AC")), v(Glib::ustring("AC"))}));
      Glib::Variant<Glib::ustring> path;
      reply.get_child(path, 0);
      // The mock's line-power device has no type: UPower's is 1.
      call(system_bus, up, path.get().c_str(), "org.freedesktop.DBus.Mock", "AddProperty",
           Glib::VariantContainerBase::create_tuple(
               {v(Glib::ustring("org.freedesktop.UPower.Device")), v(Glib::ustring("Type")),
                Glib::Variant<Glib::VariantBase>::create(v(guint32(1)))}));
    }
    if (!o.battery.empty())
      call(system_bus, up, root, "org.freedesktop.DBus.Mock", "AddDischargingBattery",
           Glib::VariantContainerBase::create_tuple(
               {v(Glib::ustring(o.battery)), v(Glib::ustring("Battery")), v(50.0), v(gint64(3600))}));
  }

  screen_ = start_mock({"org.gnome.SettingsDaemon", "/org/gnome/SettingsDaemon/Power",
                        "org.gnome.SettingsDaemon.Power.Screen"},
                       "screen.log");
  wait_for_name(session_bus, "org.gnome.SettingsDaemon");
  call(session_bus, "org.gnome.SettingsDaemon", "/org/gnome/SettingsDaemon/Power",
       "org.freedesktop.DBus.Mock", "AddProperty",
       Glib::VariantContainerBase::create_tuple({v(Glib::ustring("org.gnome.SettingsDaemon.Power.Screen")),
                                                 v(Glib::ustring("Brightness")),
                                                 Glib::Variant<Glib::VariantBase>::create(v(o.brightness))}));
}

Services::~Services() {
  // The module keeps its permission for good, and with it the polkit authority on this case's bus: a
  // request the case's page made is let end while the authority still answers, then forgotten.
  auto settled = std::make_shared<bool>(false);
  Power::request_permission([settled](const Glib::RefPtr<Gio::Permission>&) { *settled = true; });
  Halcyra::Test::run_until([&] { return *settled; }, 10000);
  Power::reset_permission_for_tests();
  screen_.reset();
  upower_.reset();
  polkit_.reset();
  system_bus.reset();
  daemon_.reset();
}

std::string Services::pkexec_log() const {
  std::string path = shims_ + "/pkexec.log";
  return Glib::file_test(path, Glib::FILE_TEST_EXISTS) ? std::string(Glib::file_get_contents(path))
                                                       : std::string();
}

void Services::release_helper() { write_file(shims_ + "/release", ""); }

void Services::set_store_answer(const std::string& answer) { write_file(shims_ + "/store-answer", answer); }

gint32 Services::mock_brightness() {
  auto reply =
      call(session_bus, "org.gnome.SettingsDaemon", "/org/gnome/SettingsDaemon/Power",
           "org.freedesktop.DBus.Properties", "Get",
           Glib::VariantContainerBase::create_tuple(
               {v(Glib::ustring("org.gnome.SettingsDaemon.Power.Screen")), v(Glib::ustring("Brightness"))}));
  Glib::Variant<Glib::VariantBase> boxed;
  reply.get_child(boxed, 0);
  return Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(boxed.get()).get();
}

void Services::set_mock_brightness(gint32 value) {
  call(session_bus, "org.gnome.SettingsDaemon", "/org/gnome/SettingsDaemon/Power",
       "org.freedesktop.DBus.Properties", "Set",
       Glib::VariantContainerBase::create_tuple({v(Glib::ustring("org.gnome.SettingsDaemon.Power.Screen")),
                                                 v(Glib::ustring("Brightness")),
                                                 Glib::Variant<Glib::VariantBase>::create(v(value))}));
}

std::vector<std::string> Services::env() const {
  return {"DBUS_SYSTEM_BUS_ADDRESS=" + Glib::getenv("DBUS_SYSTEM_BUS_ADDRESS"),
          "PATH=" + Glib::getenv("PATH"), "SETTARA_POWER_HELPER_DIR=" + shims_};
}

void init_gtk() {
  static bool done = [] {
    gtk_init(nullptr, nullptr);
    Gtk::Main::init_gtkmm_internals();
    return true;
  }();
  (void)done;
}

GtkLabel* find_label(GtkWidget* root, const std::string& text) {
  if (!gtk_widget_get_mapped(root)) return nullptr;
  if (GTK_IS_LABEL(root) && text == gtk_label_get_text(GTK_LABEL(root))) return GTK_LABEL(root);
  if (!GTK_IS_CONTAINER(root)) return nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(root));
  GtkLabel* found = nullptr;
  for (GList* l = children; l && !found; l = l->next) found = find_label(GTK_WIDGET(l->data), text);
  g_list_free(children);
  return found;
}

GtkWidget* beside(GtkLabel* label, int columns) {
  GtkWidget* grid = gtk_widget_get_parent(GTK_WIDGET(label));
  if (!GTK_IS_GRID(grid)) return nullptr;
  int left = 0, top = 0;
  gtk_container_child_get(GTK_CONTAINER(grid), GTK_WIDGET(label), "left-attach", &left, "top-attach", &top,
                          nullptr);
  return gtk_grid_get_child_at(GTK_GRID(grid), left + columns, top);
}

std::string active_text(GtkWidget* combo) {
  gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

void choose(GtkWidget* combo, const std::string& text) {
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(combo));
  int n = gtk_tree_model_iter_n_children(model, nullptr);
  for (int i = 0; i < n; ++i) {
    GtkTreeIter iter;
    gtk_tree_model_iter_nth_child(model, &iter, nullptr, i);
    gchar* entry = nullptr;
    gtk_tree_model_get(model, &iter, 0, &entry, -1);
    bool match = entry && text == entry;
    g_free(entry);
    if (match) {
      gtk_combo_box_set_active(GTK_COMBO_BOX(combo), i);
      return;
    }
  }
  throw std::runtime_error("no entry " + text);
}

Halcyra::Test::CommandResult run_host(const std::vector<std::string>& args,
                                      const std::vector<std::string>& env) {
  std::vector<std::string> argv{"env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(SETTARA_TEST_HOST);
  argv.insert(argv.end(), args.begin(), args.end());
  argv.push_back(POWER_PLUG_MODULE);
  return Halcyra::Test::run_command(argv);
}

}  // namespace PowerTest
