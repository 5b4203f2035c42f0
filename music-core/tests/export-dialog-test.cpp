// The playlist export dialog as a user drives it: a filter picked, a name typed, Save pressed; what is
// written where, and the name the dialog suggests as the filter changes.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sonque-playlists-utils.h"
#include "test-library.h"
#include "tests/support/test-env.h"

namespace {

using SonqueTest::owned;

enum Filter { M3U = 0, PLS = 1 };

struct Drive {
  // Typed into the name field before the filters are picked, and after.
  std::optional<std::string> typed_before;
  std::vector<Filter> picks;
  std::optional<std::string> typed_after;
  std::string folder{};
  // What the dialog held when Save was pressed.
  std::string name_at_save{};
  bool saved = false;
  int turn = 0;
  int polls = 0;
};

GtkFileChooserDialog* shown_chooser() {
  GList* windows = gtk_window_list_toplevels();
  GtkFileChooserDialog* found = nullptr;
  for (GList* l = windows; l; l = l->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_mapped(GTK_WIDGET(l->data)))
      found = GTK_FILE_CHOOSER_DIALOG(l->data);
  g_list_free(windows);
  return found;
}

// Runs inside the dialog's own loop: does what the user would, then presses Save, again on later turns
// while the dialog is still up (the chooser takes no answer until it has read the folder it shows).
gboolean drive(gpointer data) {
  auto* d = static_cast<Drive*>(data);
  GtkFileChooserDialog* dialog = shown_chooser();
  if (!dialog) {
    if (d->saved) return G_SOURCE_REMOVE;
    // Nothing showed within about 30 s: the case fails on what was (not) written.
    return ++d->polls < 3000 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  }
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (!d->saved) {
    // One step a turn, as a user's come: the chooser reads the folder in between.
    switch (d->turn++) {
      case 0:
        gtk_file_chooser_set_current_folder(chooser, d->folder.c_str());
        return G_SOURCE_CONTINUE;
      case 1:
        if (d->typed_before) gtk_file_chooser_set_current_name(chooser, d->typed_before->c_str());
        return G_SOURCE_CONTINUE;
      case 2: {
        GSList* filters = gtk_file_chooser_list_filters(chooser);
        for (Filter pick : d->picks)
          gtk_file_chooser_set_filter(chooser, GTK_FILE_FILTER(g_slist_nth_data(filters, guint(pick))));
        g_slist_free(filters);
        return G_SOURCE_CONTINUE;
      }
    }
    if (d->typed_after) gtk_file_chooser_set_current_name(chooser, d->typed_after->c_str());
    d->name_at_save = owned(gtk_file_chooser_get_current_name(chooser));
    d->saved = true;
  }
  gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT)));
  return G_SOURCE_CONTINUE;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> entries(const std::string& folder) {
  std::vector<std::string> names;
  GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
  while (const char* name = dir ? g_dir_read_name(dir) : nullptr) names.emplace_back(name);
  if (dir) g_dir_close(dir);
  return names;
}

// The format follows the extension typed in any case (".m3u8" is m3u), else the filter picked; a change
// of filter gives the name typed so far that filter's extension.
TEST(ExportDialog, WritesTheFormatOfTheFilterOrOfTheTypedExtension) {
  gtk_init(nullptr, nullptr);
  const struct {
    const char* what;
    Drive drive;
    const char* name_at_save;
    const char* written;
  } cases[] = {
      {"the suggestion as it is", {std::nullopt, {}, std::nullopt}, "Road Trip.m3u", "Road Trip.m3u"},
      {"a bare name, m3u filter", {std::nullopt, {M3U}, "Party"}, "Party", "Party.m3u"},
      {"a bare name, pls filter", {std::nullopt, {PLS}, "Party"}, "Party", "Party.pls"},
      {"upper-case m3u", {std::nullopt, {PLS, M3U}, "Mix.M3U"}, "Mix.M3U", "Mix.m3u"},
      {"m3u8 under the pls filter", {std::nullopt, {PLS}, "Road.m3u8"}, "Road.m3u8", "Road.m3u"},
      {"upper-case pls", {std::nullopt, {M3U}, "Live.PLS"}, "Live.PLS", "Live.pls"},
      {"dots in a bare name", {std::nullopt, {PLS}, "v1.2 mix"}, "v1.2 mix", "v1.2 mix.pls"},
      {"the suggestion, pls picked", {std::nullopt, {PLS}, std::nullopt}, "Road Trip.pls", "Road Trip.pls"},
      {"typed, then pls picked", {"Mix.M3U", {PLS}, std::nullopt}, "Mix.pls", "Mix.pls"},
      {"typed m3u8, pls and back", {"Road.m3u8", {PLS, M3U}, std::nullopt}, "Road.m3u", "Road.m3u"},
      {"typed bare, then pls picked", {"Party", {PLS}, std::nullopt}, "Party.pls", "Party.pls"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Drive d = c.drive;
    d.folder = Halcyra::Test::make_temp_subdir("export-" + std::to_string(++n));
    SonqueStaticPlaylist* playlist = sonque_static_playlist_new();
    sonque_playlist_set_name(SONQUE_PLAYLIST(playlist), "Road Trip");
    SonqueMedia* track = sonque_media_new("file:///music/one.ogg");
    sonque_media_set_title(track, "One");
    GPtrArray* medias = SonqueTest::array({track});
    sonque_playlist_add_medias(SONQUE_PLAYLIST(playlist), medias);
    g_ptr_array_unref(medias);

    const guint source = g_timeout_add(10, drive, &d);
    sonque_playlists_utils_export_playlist(SONQUE_PLAYLIST(playlist));
    // Gone with the dialog, or at the next turn.
    if (GSource* left = g_main_context_find_source_by_id(nullptr, source)) g_source_destroy(left);

    EXPECT_TRUE(d.saved);
    EXPECT_EQ(d.name_at_save, c.name_at_save);
    ASSERT_EQ(entries(d.folder), std::vector<std::string>{c.written});
    const std::string text = read_file(d.folder + "/" + c.written);
    const bool m3u = g_str_has_suffix(c.written, ".m3u");
    EXPECT_EQ(text.rfind(m3u ? "#EXTM3U\n" : "[playlist]\n", 0), 0u) << text;
    EXPECT_NE(text.find(m3u ? "/music/one.ogg" : "Title1=One"), std::string::npos) << text;
    // The playlist keeps its own name.
    EXPECT_STREQ(sonque_playlist_get_name(SONQUE_PLAYLIST(playlist)), "Road Trip");
    g_object_unref(track);
    g_object_unref(playlist);
  }
}

}  // namespace
