#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>

#include <atomic>
#include <mutex>

#include "photos/config/config-facade.h"
#include "photos/db/database-table.h"
#include "photos/media/tests/test-media.h"
#include "photos/photo/photo.h"
#include "photos/plugins/publishing/publishing-dialog.h"
#include "photos/plugins/publishing/publishing-panes.h"
#include "plugins-test-support.h"
#include "tests/support/gtk-input.h"
#include "tests/support/loopback.h"
#include "tests/support/main-loop.h"

using PluginsTest::PluginFolders;

namespace {

const char* const LOOPBACK = "org.test.publishing.loopbackGood";

// A library photo over a real JPEG file; its picture is the file's.
class FilePhoto : public MediaTest::Photo {
 public:
  FilePhoto(MediaTest::Store& store, const std::string& path, std::optional<std::string> title)
      : MediaTest::Photo(store, path, ImportID(1), 0, std::move(title)) {}
  PixbufPtr get_pixbuf(const Scaling&) override {
    if (unreadable) throw Glib::Error(G_FILE_ERROR, G_FILE_ERROR_NOENT, "gone");
    GError* error = nullptr;
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(get_file()->get_path().c_str(), &error);
    if (!pixbuf) throw Glib::Error(error);
    return PixbufPtr::adopt(pixbuf);
  }
  bool unreadable = false;
};

// The stand-in publishing service: reads "SIZE <n>\n" and n bytes per connection and answers "OK\n".
class LoopbackService {
 public:
  LoopbackService() {
    service_ = g_threaded_socket_service_new(4);
    GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
    GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
    GSocketAddress* effective = nullptr;
    EXPECT_TRUE(g_socket_listener_add_address(G_SOCKET_LISTENER(service_), address, G_SOCKET_TYPE_STREAM,
                                              G_SOCKET_PROTOCOL_TCP, nullptr, &effective, nullptr));
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(effective));
    g_object_unref(effective);
    g_object_unref(address);
    g_object_unref(loopback);
    g_signal_connect(service_, "run", G_CALLBACK(on_run), this);
    g_socket_service_start(service_);
  }
  ~LoopbackService() {
    g_socket_service_stop(service_);
    g_socket_listener_close(G_SOCKET_LISTENER(service_));
    g_object_unref(service_);
  }

  std::vector<std::string> files() {
    std::lock_guard<std::mutex> lock(mutex_);
    return files_;
  }

  uint16_t port = 0;

 private:
  static gboolean on_run(GThreadedSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
    auto* self = static_cast<LoopbackService*>(data);
    GDataInputStream* in = g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(connection)));
    char* line = g_data_input_stream_read_line(in, nullptr, nullptr, nullptr);
    const size_t size = line && g_str_has_prefix(line, "SIZE ") ? g_ascii_strtoull(line + 5, nullptr, 10) : 0;
    g_free(line);
    std::string bytes(size, '\0');
    gsize read = 0;
    if (size > 0 && size < (64u << 20) &&
        g_input_stream_read_all(G_INPUT_STREAM(in), bytes.data(), size, &read, nullptr, nullptr) && read == size) {
      {
        std::lock_guard<std::mutex> lock(self->mutex_);
        self->files_.push_back(bytes);
      }
      g_output_stream_write_all(g_io_stream_get_output_stream(G_IO_STREAM(connection)), "OK\n", 3, nullptr, nullptr,
                                nullptr);
    }
    g_object_unref(in);
    return TRUE;
  }

  GSocketService* service_;
  std::mutex mutex_;
  std::vector<std::string> files_;
};

class Publishing : public PluginFolders {
 protected:
  void SetUp() override {
    PluginFolders::SetUp();
    Halcyra::Test::init_gtk();
    photos_init();
    DatabaseTable::init(Halcyra::Test::make_temp_subdir("library") + "/photo.db");
    place("good", user_dir, "good.so");
    if (with_photos_only_service) place("photos-only", user_dir, "photos-only.so");
    Plugins::init();
    ::Publishing::init();
    Plugins::set_pluggable_enabled(LOOPBACK, true);
  }
  bool with_photos_only_service = false;
  void TearDown() override {
    // Nothing of ours, and no toolkit call of ours, complained on the way.
    // (The settings engine reports the test pluggables' missing enable-state keys, as it should.)
    for (const auto& line : Halcyra::Test::LogCapture::own_warnings())
      if (line.message.find("GSettingsConfigurationEngine: error") == std::string::npos) ADD_FAILURE() << line.message;
    DatabaseTable::terminate();
    PluginFolders::TearDown();
  }

  std::shared_ptr<FilePhoto> photo(const std::string& name, std::optional<std::string> title = std::nullopt) {
    const std::string path = Halcyra::Test::temp_dir() + "/" + name + ".jpg";
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 64, 48);
    gdk_pixbuf_fill(pixbuf, 0x3366ccff);
    EXPECT_TRUE(gdk_pixbuf_save(pixbuf, path.c_str(), "jpeg", nullptr, nullptr));
    g_object_unref(pixbuf);
    return std::make_shared<FilePhoto>(store, path, std::move(title));
  }

  static std::string pane_type(PublishingUI::PublishingDialog& dialog) {
    VexoPublishingDialogPane* pane = dialog.get_active_pane();
    return pane ? G_OBJECT_TYPE_NAME(pane) : "";
  }

  static std::string message_of(PublishingUI::PublishingDialog& dialog) {
    auto* pane = reinterpret_cast<PublishingUIStaticMessagePane*>(dialog.get_active_pane());
    return pane && pane->msg_label ? gtk_label_get_text(pane->msg_label) : "";
  }

  // Clicks the first button inside the active pane's widget.
  static void click_pane_button(PublishingUI::PublishingDialog& dialog) {
    GtkWidget* widget = vexo_publishing_dialog_pane_get_widget(dialog.get_active_pane());
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next)
      if (GTK_IS_BUTTON(child->data)) {
        gtk_button_clicked(GTK_BUTTON(child->data));
        break;
      }
    g_list_free(children);
    g_object_unref(widget);
  }

  // Logs in through the welcome pane and waits for the service's own pane.
  void log_in(PublishingUI::PublishingDialog& dialog) {
    ASSERT_EQ(pane_type(dialog), "PublishingUILoginWelcomePane");
    auto* welcome = reinterpret_cast<PublishingUILoginWelcomePane*>(dialog.get_active_pane());
    EXPECT_STREQ(gtk_label_get_text(welcome->not_logged_in_label), "Welcome to Loopback.");
    EXPECT_EQ(dialog.get_close_cancel_button().get_label(), "_Close");
    gtk_button_clicked(welcome->login_button);
    EXPECT_EQ(pane_type(dialog), "PublishingUILoginWaitPane");
    EXPECT_EQ(message_of(dialog), "Logging in...");
    ASSERT_TRUE(Halcyra::Test::run_until([&] { return pane_type(dialog) == "TestPaneGood"; }));
    EXPECT_EQ(dialog.get_close_cancel_button().get_label(), "_Cancel");
    // The service's pane asks for the extended size.
    int width = 0, height = 0;
    dialog.get_size_request(width, height);
    EXPECT_EQ(width, 860);
    EXPECT_EQ(height, 688);
  }

  MediaTest::PhotoStore store;
};

}  // namespace

// A service walks through its panes; four items fill the bar to 0.3 while they are prepared and on
// to 1.0 while they are uploaded; the files reach the service; the temporary files go afterwards.
TEST_F(Publishing, ServiceWalksThroughItsPanesAndUploads) {
  LoopbackService service;
  g_setenv("HALCYRA_TEST_PUBLISHING_PORT", std::to_string(service.port).c_str(), TRUE);
  std::vector<std::shared_ptr<MediaSource>> items = {photo("harbour", "Harbour"), photo("dunes"), photo("pier"),
                                                     photo("cliffs")};
  PublishingUI::PublishingDialog dialog(items);
  EXPECT_EQ(dialog.get_title(), "Publish Photos");
  dialog.start_run();
  EXPECT_EQ(ConfigFacade::get_instance()->get_last_used_service(), LOOPBACK);
  log_in(dialog);

  // The upload statuses as the bar shows them between main-loop turns.
  std::vector<std::pair<std::string, double>> statuses;
  GtkProgressBar* bar = nullptr;  // our own reference: the pane lets go of it once replaced
  click_pane_button(dialog);  // "Publish": serializes, then uploads on the main loop
  ASSERT_TRUE(Halcyra::Test::run_until([&] {
    if (VexoPublishingDialogPane* pane = dialog.get_active_pane();
        !bar && pane && PUBLISHING_UI_IS_PROGRESS_PANE(pane))
      bar = GTK_PROGRESS_BAR(g_object_ref(reinterpret_cast<PublishingUIProgressPane*>(pane)->progress_bar));
    if (bar) {
      const char* text = gtk_progress_bar_get_text(bar);
      std::pair<std::string, double> status(text ? text : "", gtk_progress_bar_get_fraction(bar));
      if (statuses.empty() || statuses.back() != status) statuses.push_back(status);
    }
    return pane_type(dialog) == "PublishingUISuccessPane";
  }));
  if (bar) g_object_unref(bar);

  for (const char* fraction : {"0.075000", "0.150000", "0.225000", "0.300000"})
    EXPECT_EQ(count(std::string("serialize_publishables( ): fraction_complete = ") + fraction + "."), 1) << fraction;
  const std::vector<std::pair<std::string, double>> uploads = {
      {"Uploading 1 of 4", 0.475}, {"Uploading 2 of 4", 0.65}, {"Uploading 3 of 4", 0.825}, {"Uploading 4 of 4", 1.0}};
  ASSERT_GE(statuses.size(), uploads.size());
  for (size_t i = 0; i < uploads.size(); ++i) {
    const auto& seen = statuses[statuses.size() - uploads.size() + i];
    EXPECT_EQ(seen.first, uploads[i].first);
    EXPECT_NEAR(seen.second, uploads[i].second, 1e-9);
  }
  EXPECT_EQ(message_of(dialog), "The selected photos were successfully published.");
  EXPECT_EQ(dialog.get_close_cancel_button().get_label(), "_Close");
  EXPECT_TRUE(dialog.get_service_selector().get_sensitive());

  // The first file of the process is publishing-0.jpg: a JPEG that reached the service, and is gone now.
  const std::string first = AppDirs::get_temp_dir()->get_child("publishing-0.jpg")->get_path();
  EXPECT_EQ(count("writing photo '" + items[0]->get_source_id() + "' to temporary file '" + first + "' for publishing."), 1);
  EXPECT_EQ(count("cleaning up temporary publishing file '" + first + "'."), 1);
  EXPECT_FALSE(g_file_test(first.c_str(), G_FILE_TEST_EXISTS));
  const auto files = service.files();
  ASSERT_EQ(files.size(), 4u);
  for (const auto& file : files) EXPECT_EQ(file.substr(0, 2), "\xFF\xD8");
  EXPECT_NE(files[0].find("Harbour"), std::string::npos);  // the title was written into the file
  // The service's pane was told when it was shown and when the progress pane replaced it.
  EXPECT_NE(events().find("pane installed;pane uninstalled;uploaded 4;"), std::string::npos) << events();
  dialog.get_close_cancel_button().clicked();
  EXPECT_FALSE(dialog.get_visible());
}

// A service that cannot reach its server posts the error: the pane explains it, the button closes,
// the selector is free again, the publisher is stopped and the temporary files are gone.
TEST_F(Publishing, ErrorPaneShowsAndTheRunStops) {
  g_setenv("HALCYRA_TEST_PUBLISHING_PORT", std::to_string(Halcyra::Test::free_loopback_ports(1)[0]).c_str(), TRUE);
  std::vector<std::shared_ptr<MediaSource>> items = {photo("harbour"), photo("dunes")};
  PublishingUI::PublishingDialog dialog(items);
  dialog.start_run();
  log_in(dialog);
  click_pane_button(dialog);
  ASSERT_TRUE(Halcyra::Test::run_until([&] { return pane_type(dialog) == "PublishingUIStaticMessagePane"; }));
  const std::string message = message_of(dialog);
  EXPECT_EQ(message.find("Publishing to Loopback Good can't continue because an error occurred:"), 0u) << message;
  EXPECT_NE(message.find("To try publishing to another service, select one from the above menu."), std::string::npos);
  EXPECT_EQ(dialog.get_close_cancel_button().get_label(), "_Close");
  EXPECT_TRUE(dialog.get_service_selector().get_sensitive());
  EXPECT_NE(events().find("publisher stop;"), std::string::npos) << events();
  for (const char* name : {"publishing-0.jpg", "publishing-1.jpg"})
    EXPECT_FALSE(AppDirs::get_temp_dir()->get_child(name)->query_exists()) << name;
}

// A photo that cannot be written ends serialization at that item with the wrapper's message.
TEST_F(Publishing, SerializationFailureIsPostedWithItsMessage) {
  g_setenv("HALCYRA_TEST_PUBLISHING_PORT", "1", TRUE);
  auto broken = photo("broken", "Broken");
  broken->unreadable = true;
  std::vector<std::shared_ptr<MediaSource>> items = {photo("harbour"), broken, photo("pier")};
  PublishingUI::PublishingDialog dialog(items);
  dialog.start_run();
  log_in(dialog);
  click_pane_button(dialog);
  EXPECT_EQ(pane_type(dialog), "PublishingUIStaticMessagePane");
  EXPECT_NE(message_of(dialog).find("unable to serialize photo 'Broken' for publishing."), std::string::npos)
      << message_of(dialog);
  EXPECT_NE(events().find("serialization gave no callback;"), std::string::npos) << events();
  // The failed write used up its number; what was written before it is deleted.
  EXPECT_FALSE(AppDirs::get_temp_dir()->get_child("publishing-0.jpg")->query_exists());
  EXPECT_EQ(count("publishing-2.jpg"), 0);
}

class PublishingTwoServices : public Publishing {
 protected:
  void SetUp() override {
    with_photos_only_service = true;
    Publishing::SetUp();
  }
};

// Services are sorted by name and offered only when they take every kind of media in the selection.
TEST_F(PublishingTwoServices, ServicesAreOfferedForTheSelectionsMedia) {
  Plugins::set_pluggable_enabled("org.test.publishing.loopbackPhotosOnly", true);
  auto names = [](const std::vector<VexoPublishingService*>& services) {
    std::vector<std::string> result;
    for (auto* service : services) result.emplace_back(vexo_pluggable_get_pluggable_name(VEXO_PLUGGABLE(service)));
    return result;
  };
  EXPECT_EQ(names(PublishingUI::PublishingDialog::load_services(true, false)),
            (std::vector<std::string>{"Loopback Good", "Loopback PhotosOnly"}));
  EXPECT_EQ(names(PublishingUI::PublishingDialog::load_services(false, true)), (std::vector<std::string>{"Loopback Good"}));
  EXPECT_EQ(names(PublishingUI::PublishingDialog::load_services(true, true)), (std::vector<std::string>{"Loopback Good"}));
}

TEST(PublishingPanes, SuccessTexts) {
  struct Case {
    unsigned media;
    int items;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{2, 1, "The selected video was successfully published."},
                                         {1, 0, "The selected photo was successfully published."},
                                         {3, 5, "The selected photos/videos were successfully published."},
                                         {2, 2, "The selected videos were successfully published."},
                                         {1, 3, "The selected photos were successfully published."}})
    EXPECT_EQ(PublishingUI::success_message(static_cast<VexoPublishingPublisherMediaType>(c.media), c.items), c.text);
}

// Publishing with no service that takes the selection explains it and opens no dialog; with one,
// the dialog runs through the program's dialog seam.
TEST_F(Publishing, GoRunsTheDialogOrExplainsWhyNot) {
  const std::string record = Halcyra::Test::temp_dir() + "/dialogs";
  g_setenv("HALCYRA_PHOTOS_TEST_DIALOGS", record.c_str(), TRUE);
  g_setenv("HALCYRA_TEST_PUBLISHING_PORT", "1", TRUE);
  std::vector<std::shared_ptr<MediaSource>> items = {photo("harbour")};
  Plugins::set_pluggable_enabled(LOOPBACK, false);
  PublishingUI::PublishingDialog::go(items);
  std::string seen = PluginsTest::read_text(record);
  EXPECT_NE(seen.find(">Unable to publish</span>\nLumbra cannot publish the selected items because you do not have "
                      "a compatible publishing plugin enabled. To correct this, choose <b>Settings ▸ Preferences</b> in "
                      "the header bar and enable one or more of the publishing plugins on the <b>Plugins</b> tab.\n"),
            std::string::npos)
      << seen;
  EXPECT_EQ(events().find("create publisher"), std::string::npos);

  Plugins::set_pluggable_enabled(LOOPBACK, true);
  PublishingUI::PublishingDialog::reset_for_test();
  PublishingUI::PublishingDialog::go(items);
  seen = PluginsTest::read_text(record);
  EXPECT_NE(seen.find("\nPublish Photos\t\n"), std::string::npos) << seen;
  EXPECT_NE(events().find("create publisher;publisher start;"), std::string::npos) << events();
}

// A stored service that the selection's media rule out leaves no row active; running picks the
// first row and makes one run of it.
TEST_F(PublishingTwoServices, RunningWithoutAnActiveRowStartsTheFirstService) {
  g_setenv("HALCYRA_TEST_PUBLISHING_PORT", "1", TRUE);
  ConfigFacade::get_instance()->set_last_used_service("org.example.video-only");
  std::vector<std::shared_ptr<MediaSource>> items = {photo("harbour"), photo("dunes"), photo("pier")};
  PublishingUI::PublishingDialog dialog(items);
  EXPECT_EQ(dialog.get_service_selector().get_active_row_number(), -1);
  dialog.start_run();
  EXPECT_EQ(dialog.get_service_selector().get_active_row_number(), 0);
  EXPECT_EQ(ConfigFacade::get_instance()->get_last_used_service(), LOOPBACK);
  const std::string seen = events();
  EXPECT_EQ(seen.find("create publisher"), seen.rfind("create publisher")) << seen;
  EXPECT_EQ(pane_type(dialog), "PublishingUILoginWelcomePane");
}
