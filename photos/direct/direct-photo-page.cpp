#include "photos/direct/direct-photo-page.h"

#include <glib/gi18n-lib.h>
#include <glib/gstdio.h>
#include <glibmm/convert.h>
#include <glibmm/fileutils.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/menu.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <exception>
#include <optional>
#include <thread>
#include <utility>

#include "common/log.h"
#include "common/printf.h"
#include "photos/commands/command-manager.h"
#include "photos/direct/direct-photo-source-collection.h"
#include "photos/direct/direct-photo.h"
#include "photos/direct/direct-view-collection.h"
#include "photos/direct/direct-view.h"
#include "photos/direct/save-temporaries.h"
#include "photos/export-dialog/export-dialog.h"
#include "photos/export/exporter.h"
#include "photos/formats/jpeg-stream.h"
#include "photos/formats/photo-file-format-driver.h"
#include "photos/formats/photo-file-sniffer.h"
#include "photos/main/app-window-seam.h"
#include "photos/pages/collection/photo-actions.h"
#include "photos/pages/injection-group.h"
#include "photos/printing/print-manager.h"
#include "photos/util/file-utilities.h"
#include "photos/windows/app-window.h"
#include "photos/windows/fullscreen-window.h"

extern "C" GResource* photos_direct_ui_get_resource(void);

namespace {

bool is_regular_file(const Glib::RefPtr<Gio::File>& file) {
  return file->query_file_type(Gio::FILE_QUERY_INFO_NONE) == Gio::FILE_TYPE_REGULAR;
}

// Whether the file's content is a picture of a supported format, as its name says. A picture that
// cannot be read at all (it declares more pixels than can be held) sets `failure` to say so.
bool is_picture(const Glib::RefPtr<Gio::File>& file, std::string& failure) {
  if (file->query_info(G_FILE_ATTRIBUTE_STANDARD_SIZE)->get_size() == 0) return false;
  PhotoFileInterrogator interrogator(file, PhotoFileSnifferOptions::NO_MD5);
  try {
    interrogator.interrogate();
  } catch (const Glib::Error& error) {
    failure = Halcyra::format(_("%s cannot be read:\n%s"), file->get_path().c_str(), error.what().c_str());
    return false;
  }
  auto detected = interrogator.get_detected_photo_information();
  return detected && detected->file_format != PhotoFileFormat::UNKNOWN;
}

// The written file's bytes on disk before its name replaces the photo's: a crash just after the
// rename must not leave the photo empty.
void sync_file(const std::string& path) {
  const int fd = g_open(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  const int failure = fd < 0 ? errno : fsync(fd) != 0 ? errno : 0;
  if (fd >= 0) close(fd);
  if (failure) throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(failure)), g_strerror(failure));
}

// What a save really replaces: the file a symbolic link points to, so the link stays a link.
std::string resolved_path(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// File names as they are shown: a name that is not UTF-8 in the file system's own bytes would reach
// the toolkit's text as it is.
std::string shown_name(const Glib::RefPtr<Gio::File>& file) { return Glib::filename_display_basename(file->get_path()); }
std::string shown_text(const std::string& text) {
  gchar* valid = g_utf8_make_valid(text.c_str(), gssize(text.size()));
  std::string shown = valid;
  g_free(valid);
  return shown;
}

// A file the user may not write, or that has no write permission at all whoever the program runs as.
bool is_read_only(const std::string& path) {
  struct stat info {};
  if (g_stat(path.c_str(), &info) == 0 && (info.st_mode & 0222) == 0) return true;
  return g_access(path.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
}

// Why a save over the photo's own file would not keep it, said as the question that offers a copy
// instead; none when it can be saved over.
std::optional<std::string> save_over_refused(const Photo& photo) {
  const PhotoFileFormat format = photo.get_file_format();
  const std::string name = shown_name(photo.get_file());
  if (!photo_file_format_can_write(format)) {
    auto properties = photo_file_format_get_properties(format);
    const std::string format_name = properties ? properties->get_user_visible_name() : std::string();
    return Halcyra::format(_("Photos cannot write %s files: the changes to %s can be kept in a copy."),
                           format_name.c_str(), name.c_str());
  }
  const std::string path = resolved_path(photo.get_file()->get_path());
  if (is_read_only(path))
    return Halcyra::format(_("%s is read-only: the changes to it can be kept in a copy."), name.c_str());
  const auto writer = photo_file_format_create_writer(format, path);
  if (const std::optional<int> bits = writer->depth_lost(path))
    return Halcyra::format(_("Saving would reduce %s from %d to 8 bits per sample: the changes can be kept in a copy."),
                           name.c_str(), *bits);
  if (const std::optional<std::string> colours = writer->colours_lost(path))
    return Halcyra::format(_("Saving would change %s from %s to RGB colour: the changes can be kept in a copy."),
                           name.c_str(), colours->c_str());
  return std::nullopt;
}

}  // namespace

struct DirectPhotoPage::SaveJob {
  std::shared_ptr<Photo> photo;
  Glib::RefPtr<Gio::File> dest;
  Scaling scaling;
  JpegQuality quality;
  PhotoFileFormat format;
  bool copy_unmodified, save_metadata;
  bool copy;  // a copy under another name, which takes the edits along
  // What came of it: the file written, or the user's message of why not, or our own fault.
  Glib::RefPtr<Gio::File> saved;
  // The photo's own file read again once written over, done here instead of on the main loop.
  std::shared_ptr<PhotoReimportMasterState> reread;
  std::string failure;
  std::exception_ptr fault;
  std::thread thread;
};

std::string DirectPhotoPage::why_unopenable(const Glib::RefPtr<Gio::File>& file) {
  const std::string path = file->get_path();
  std::string failure;
  if (!file->query_exists())
    failure = Halcyra::format(_("%s does not exist."), path.c_str());
  else if (!is_regular_file(file))
    failure = Halcyra::format(_("%s is not a file."), path.c_str());
  else if ((!photo_file_format_is_file_supported(file) || !is_picture(file, failure)) && failure.empty())
    failure = Halcyra::format(_("%s does not support the file format of\n%s."), _("Photos"), path.c_str());
  return failure;
}

DirectPhotoPage::DirectPhotoPage(const Glib::RefPtr<Gio::File>& file)
    : EditingHostPage(DirectPhoto::global(), shown_name(file)) {
  // The page's UI files are in a bundle of their own, linked only when named.
  (void)photos_direct_ui_get_resource();
  initial_file_ = file;
  save_done_.connect([this] { on_save_done(); });
  view_controller_ = DirectViewCollection::create();
  current_save_dir_ = file->get_parent();
  if (const auto& photos = DirectPhoto::global())
    connections_ += photos->signal_items_altered().connect([this](const AlterationMap& map) { on_photos_altered(map); });
  connections_ += get_view()->signal_selection_group_altered().connect([this] {
    // Every other photo shown starts a fresh history.
    if (auto manager = get_command_manager()) manager->reset();
  });
  // Direct-edit mode has no sidebar.
  if (show_sidebar_button && get_toolbar()) {
    get_toolbar()->remove(*show_sidebar_button);
    show_sidebar_button = nullptr;
  }
}

DirectPhotoPage::~DirectPhotoPage() {
  connections_.clear();
  // A save in flight still writes its file.
  if (saving_ && saving_->thread.joinable()) saving_->thread.join();
}

Glib::RefPtr<Gio::File> DirectPhotoPage::get_current_file() const {
  auto photo = get_photo();
  return photo ? photo->get_file() : initial_file_;
}

bool DirectPhotoPage::check_quit(std::function<void()> retry) {
  auto photo = get_photo();
  if (!saving_ && (!photo || check_ok_to_close_photo(photo))) return true;
  // A save runs, or the question started one: the quit comes once it has written its file.
  if (saving_) after_save_ = std::move(retry);
  return false;
}

void DirectPhotoPage::on_realize() {
  EditingHostPage::on_realize();
  if (!initial_file_) return;
  const auto& photos = DirectPhoto::global();
  auto photo = photos ? photos->get_file_source(initial_file_) : nullptr;
  initial_file_.reset();
  if (photo) display_mirror_of(view_controller_, photo);
}

// ---- UI ----

void DirectPhotoPage::init_collect_ui_filenames(std::vector<std::string>& files) {
  EditingHostPage::init_collect_ui_filenames(files);
  files.push_back("direct_context.ui");
  files.push_back("direct.ui");
}

void DirectPhotoPage::init_collect_action_entries(std::vector<ActionEntry>& entries) {
  EditingHostPage::init_collect_action_entries(entries);
  auto add = [&](const char* name, const char* icon, const std::string& label, const char* accel,
                 const std::string& tooltip, std::function<void()> handler) {
    entries.push_back({name, icon, label, accel, tooltip, std::move(handler)});
  };
  add("FileMenu", "", _("_File"), "", "", nullptr);
  add("Save", "document-save", _("_Save"), "<Ctrl>S", _("Save photo"), [this] { on_save(); });
  add("SaveAs", "document-save-as", _("Save _As..."), "<Ctrl><Shift>S", _("Save photo with a different name"),
      [this] { on_save_as(); });
  add("Print", "gtk-print", _("_Print..."), "<Ctrl>P", _("Print the photo to a printer connected to your computer"),
      [this] { on_print(); });
  add("EditMenu", "", _("_Edit"), "", "", nullptr);
  add("PhotoMenu", "", _("_Photo"), "", "", nullptr);
  add("Tools", "", _("T_ools"), "", "", nullptr);
  add("PrevPhoto", "gtk-go-back", _("_Previous Photo"), "", _("Previous Photo"), [this] { on_previous_photo(); });
  add("NextPhoto", "gtk-go-forward", _("_Next Photo"), "", _("Next Photo"), [this] { on_next_photo(); });
  using PhotoActions::entry;
  entries.push_back(entry("RotateClockwise", [this] { on_rotate_clockwise(); }));
  entries.push_back(entry("RotateCounterclockwise", [this] { on_rotate_counterclockwise(); }));
  add("FlipHorizontally", "object-flip-horizontal", _("Flip Hori_zontally"), "", "", [this] { on_flip_horizontally(); });
  add("FlipVertically", "object-flip-vertical", _("Flip Verti_cally"), "", "", [this] { on_flip_vertically(); });
  entries.push_back(entry("Enhance", [this] { on_enhance(); }));
  add("Crop", "image-crop", _("_Crop"), "<Ctrl>O", _("Crop the photo's size"), [this] { toggle_crop(); });
  add("Straighten", "gtk-refresh", _("_Straighten"), "<Ctrl>A", _("Straighten the photo"),
      [this] { toggle_straighten(); });
  add("RedEye", "image-red-eye", _("_Red-eye"), "<Ctrl>Y", _("Reduce or eliminate any red-eye effects in the photo"),
      [this] { toggle_redeye(); });
  add("Adjust", "image-adjust", _("_Adjust"), "<Ctrl>D", _("Adjust the photo's color and tone"),
      [this] { toggle_adjust(); });
  entries.push_back(entry("Revert", [this] { on_revert(); }));
  entries.push_back(entry("AdjustDateTime", [this] { on_adjust_date_time(); }));
  add("ViewMenu", "", _("_View"), "", "", nullptr);
  add("HelpMenu", "", _("_Help"), "", "", nullptr);
  add("IncreaseSize", "gtk-zoom-in", _("Zoom _In"), "<Ctrl>plus", _("Increase the magnification of the photo"),
      [this] { on_increase_size(); });
  add("DecreaseSize", "gtk-zoom-out", _("Zoom _Out"), "<Ctrl>minus", _("Decrease the magnification of the photo"),
      [this] { on_decrease_size(); });
  add("ZoomFit", "gtk-zoom-fit", _("Fit to _Page"), "<Ctrl>0", _("Zoom the photo to fit on the screen"),
      [this] { snap_zoom_to_min(); });
  add("Zoom100", "gtk-zoom-100", _("Zoom _100%"), "<Ctrl>1", _("Zoom the photo to 100% magnification"),
      [this] { snap_zoom_to_isomorphic(); });
  add("Zoom200", "", _("Zoom _200%"), "<Ctrl>2", _("Zoom the photo to 200% magnification"),
      [this] { snap_zoom_to_max(); });
}

void DirectPhotoPage::init_collect_injection_groups(InjectionGroups& groups) {
  EditingHostPage::init_collect_injection_groups(groups);
  auto print = std::make_shared<InjectionGroup>("/DirectContextMenu/PrintPlaceholder");
  print->add_menu_item("Print", "Print");
  groups.push_back(print);
}

// ---- Showing photos ----

void DirectPhotoPage::photo_changing(const std::shared_ptr<Photo>& new_photo) {
  if (auto direct = std::dynamic_pointer_cast<DirectPhoto>(new_photo)) direct->demand_load();
  EditingHostPage::photo_changing(new_photo);
}

std::shared_ptr<DataView> DirectPhotoPage::create_photo_view(const std::shared_ptr<DataSource>& source) {
  if (auto photo = std::dynamic_pointer_cast<DirectPhoto>(source)) return std::make_shared<DirectView>(photo);
  return EditingHostPage::create_photo_view(source);
}

bool DirectPhotoPage::confirm_replace_photo(const std::shared_ptr<Photo>& old_photo,
                                            const std::shared_ptr<Photo>& new_photo) {
  if (!old_photo || check_ok_to_close_photo(old_photo)) return true;
  // "Save" in the question started a save: the step the user asked for comes once the file is
  // written (a failed save keeps the edits and the photo shown).
  if (saving_ && !after_save_)
    after_save_ = [this, wanted = std::weak_ptr<Photo>(new_photo)] {
      auto photo = wanted.lock();
      if (photo && get_view()->get_view_for_source(*photo)) replace_photo(photo);
    };
  return false;
}

// ---- Sensitivity ----

void DirectPhotoPage::on_photos_altered(const AlterationMap& map) {
  auto photo = get_photo();
  bool shown = false;
  if (photo && !get_photo_missing())
    for (const auto& [object, alteration] : map)
      if (object.get() == photo.get()) shown = true;
  // An edit of a format that cannot be written still reaches Save, which says why and offers a copy.
  set_action_sensitive("Save", shown);
  set_action_sensitive("Revert", shown);
  if (saving_) hold_edits();
  // A colour change is saved by a transform of the JPEG, whose reading can start now.
  if (shown && photo->has_color_adjustments() && photo->get_file_format() == PhotoFileFormat::JFIF)
    if (auto source = photo->get_source_reader()) jpeg_read_ahead_for_transform(source->get_filepath());
}

void DirectPhotoPage::update_ui(bool missing) {
  for (const char* name : {"Save", "SaveAs", "Print", "IncreaseSize", "DecreaseSize", "ZoomFit", "Zoom100", "Zoom200",
                           "RotateClockwise", "RotateCounterclockwise", "FlipHorizontally", "FlipVertically",
                           "Enhance", "Crop", "Straighten", "RedEye", "Adjust", "Revert", "AdjustDateTime"})
    set_action_sensitive(name, !missing);
  for (const char* name : {"CommonJumpToFile", "CommonUndo", "CommonRedo"}) set_common_action_sensitive(name, !missing);
  EditingHostPage::update_ui(missing);
  if (saving_) hold_edits();
}

void DirectPhotoPage::update_actions(int selected_count, int count) {
  auto photo = get_photo();
  const bool several = get_view()->get_count() > 1;
  set_action_sensitive("PrevPhoto", several);
  set_action_sensitive("NextPhoto", several);
  const bool rotate = photo && is_rotate_available(*photo);
  for (const char* name : {"RotateClockwise", "RotateCounterclockwise", "FlipHorizontally", "FlipVertically"})
    set_action_sensitive(name, rotate);
  set_action_sensitive("Revert", photo && photo->has_transformations() && !get_photo_missing());
  set_action_sensitive("Enhance", photo && is_enhance_available(*photo));
  // "Crop" and "RedEye" follow the tools' own rules, which the editing page applies.
  set_action_sensitive("AdjustDateTime", photo && photo->get_master_file_format() != PhotoFileFormat::RAW);
  EditingHostPage::update_actions(selected_count, count);
  enable_rotate(rotate && !saving_);
  if (saving_) hold_edits();
}

// ---- Input ----

bool DirectPhotoPage::on_app_key_pressed(GdkEventKey* event) {
  const char* raw = gdk_keyval_name(event->keyval);
  const std::string name = raw ? raw : "";
  if (name == "bracketright") {
    activate_action("RotateClockwise");
    return true;
  }
  if (name == "bracketleft") {
    activate_action("RotateCounterclockwise");
    return true;
  }
  return EditingHostPage::on_app_key_pressed(event);
}

bool DirectPhotoPage::on_context_buttonpress(GdkEventButton* event) {
  auto* menu = dynamic_cast<Gtk::Menu*>(get_page_ui_widget("/DirectContextMenu"));
  if (!menu) return true;
  page_populate_brokkar_menu(*this, *menu, "/DirectContextMenu/BrokkarPlaceholder");
  popup_context_menu(menu, event);
  return true;
}

bool DirectPhotoPage::on_double_click(GdkEventButton*) {
  AppWindow* window = AppWindow::get_instance();
  if (!window) return true;
  if (window->get_fullscreen())
    window->end_fullscreen();
  else
    window->go_fullscreen(std::make_unique<DirectFullscreenPhotoPage>(get_current_file()));
  return true;
}

// ---- Saving ----


bool DirectPhotoPage::save(const Glib::RefPtr<Gio::File>& dest, int scale, ScaleConstraint constraint,
                           JpegQuality quality, PhotoFileFormat format, bool copy_unmodified, bool save_metadata,
                           bool copy) {
  auto photo = get_photo();
  if (!photo || saving_) return false;
  saving_ = std::make_unique<SaveJob>(SaveJob{photo,
                                              dest,
                                              Scaling::for_constraint(constraint, scale, false),
                                              quality,
                                              format,
                                              copy_unmodified,
                                              save_metadata,
                                              copy,
                                              {},
                                              {},
                                              {},
                                              {},
                                              {}});
  hold_edits();
  // Stepping waits for the save: the neighbours' reads would only take the processors from it.
  hold_neighbour_reads();
  saving_->thread = std::thread([this, job = saving_.get()] {
    write_photo(*job);
    save_done_.emit();
  });
  return true;
}

void DirectPhotoPage::write_photo(SaveJob& job) {
  const std::string target = resolved_path(job.dest->get_path());
  std::string temp, written;
  std::optional<SaveTemporaries::Save> running;
  try {
    running.emplace(target);
    temp = running->path();
    written = job.photo
                  ->export_to(Gio::File::create_for_path(temp), job.scaling, job.quality, job.format,
                              job.copy_unmodified, job.save_metadata)
                  ->get_path();
    // The export may fit the name's extension to the format; the target's name follows it.
    std::string final_path = target;
    if (written != temp) {
      auto properties = photo_file_format_get_properties(job.format);
      auto fitted = properties ? properties->convert_file_extension(Gio::File::create_for_path(target))
                               : Gio::File::create_for_path(target);
      if (fitted->get_path() != target && fitted->query_exists()) {
        bool collision = false;
        fitted = generate_unique_file(fitted->get_parent(), fitted->get_basename(), collision);
        if (!fitted) throw Gio::Error(Gio::Error::EXISTS, "No free name for " + target);
      }
      final_path = fitted->get_path();
    }
    // A file saved over keeps its owner, permissions and extended attributes.
    struct stat old {};
    if (g_stat(final_path.c_str(), &old) == 0) {
      if (const int failure = copy_owner_and_mode(final_path, written))
        throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(failure)),
                              Halcyra::format("Unable to keep the owner and permissions of %s: %s", final_path.c_str(),
                                              g_strerror(failure)));
      if (const int failure = copy_extended_attributes(final_path, written))
        throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(failure)),
                              Halcyra::format("Unable to keep the extended attributes of %s: %s", final_path.c_str(),
                                              g_strerror(failure)));
    }
    sync_file(written);
    if (g_rename(written.c_str(), final_path.c_str()) != 0) {
      const int saved_errno = errno;
      throw Glib::FileError(Glib::FileError::Code(g_file_error_from_errno(saved_errno)), g_strerror(saved_errno));
    }
    // A picture written under a name fitted to its format leaves the file made for it empty.
    if (written != temp) g_unlink(temp.c_str());
    // Saved under the name the user gave: a photo opened through a symbolic link is known by the
    // link's path, and a file found by its target would be another photo.
    job.saved = final_path == target ? job.dest : Gio::File::create_for_path(final_path);
    if (!job.copy && resolved_path(job.photo->get_master_file()->get_path()) == final_path) {
      try {
        job.reread = job.photo->prepare_for_reimport_master();
      } catch (const Glib::Error&) {
        // The read on the main loop meets it again and says so.
      }
    }
  } catch (const Glib::Error& error) {
    for (const std::string& leftover : {temp, written})
      if (!leftover.empty()) g_unlink(leftover.c_str());
    // The hidden files of the save are the program's business: the message names the user's file.
    std::string reason = error.what();
    for (const std::string& hidden : {written, temp})
      for (size_t at; !hidden.empty() && (at = reason.find(hidden)) != std::string::npos;)
        reason.replace(at, hidden.size(), job.dest->get_path());
    job.failure = shown_text(Halcyra::format(_("Error while saving to %s: %s"), job.dest->get_path().c_str(), reason.c_str()));
  } catch (...) {
    job.fault = std::current_exception();
  }
}

void DirectPhotoPage::hold_edits() {
  for (const char* name : {"Save", "SaveAs", "Print", "RotateClockwise", "RotateCounterclockwise", "FlipHorizontally",
                           "FlipVertically", "Enhance", "Crop", "Straighten", "RedEye", "Adjust", "Revert",
                           "AdjustDateTime", "PrevPhoto", "NextPhoto"})
    set_action_sensitive(name, false);
  for (const char* name : {"CommonUndo", "CommonRedo"}) set_common_action_sensitive(name, false);
  for (Gtk::Widget* button : std::initializer_list<Gtk::Widget*>{
           &get_flip_button(), &rotate_button, &enhance_button, &get_prev_button(), &get_next_button(),
           &get_tool_button(Tool::CROP), &get_tool_button(Tool::STRAIGHTEN), &get_tool_button(Tool::REDEYE),
           &get_tool_button(Tool::ADJUST)})
    button->set_sensitive(false);
}

void DirectPhotoPage::on_save_done() {
  if (!saving_) return;
  saving_->thread.join();
  const std::unique_ptr<SaveJob> job = std::move(saving_);
  // After the photo is read again from what was written, whatever the save's end.
  struct Release {
    DirectPhotoPage& page;
    ~Release() { page.release_neighbour_reads(); }
  } release{*this};
  const std::function<void()> then = std::exchange(after_save_, nullptr);
  update_ui(get_photo_missing());
  update_actions(get_view()->get_selected_count(), get_view()->get_count());
  if (job->fault) std::rethrow_exception(job->fault);
  if (!job->saved) {
    AppWindow::error_message(job->failure);
    return;
  }

  const auto& photos = DirectPhoto::global();
  std::shared_ptr<DirectPhoto> shown;
  // Read once: below for a photo the folder has, or here as a new one.
  (void)photos->fetch(job->saved, shown, false);
  if (shown) {
    // One view per photo: a second one of the same photo would show it twice when stepping.
    if (!view_controller_->has_view_for_source(*shown)) view_controller_->add(std::make_shared<DirectView>(shown));
    // A photo of the folder is read once more from what was written; a copy elsewhere was just read.
    if (photos->has_file(job->saved))
      photos->reimport_photo(shown, shown == job->photo ? job->reread : nullptr);
    // The copy shown takes the edits along: the photo they were made on lets them go.
    drop_if_dirty_ = job->copy;
    display_mirror_of(view_controller_, shown);
    drop_if_dirty_ = false;
  }
  if (then) then();
}

bool DirectPhotoPage::on_save() {
  auto photo = get_photo();
  if (!photo || !photo->has_alterations() || get_photo_missing()) return false;
  // Asked before anything is written: the file stays as it is unless the user names it in Save As.
  if (const std::optional<std::string> refusal = save_over_refused(*photo)) {
    const int response = AppWindow::affirm_cancel_question(*refusal, _("_Save a Copy"));
    return response == Gtk::RESPONSE_YES && on_save_as();
  }
  return save(photo->get_file(), 0, ScaleConstraint::ORIGINAL, JpegQuality::HIGH, photo->get_file_format(), false,
              true, false);
}

bool DirectPhotoPage::on_save_as() {
  auto photo = get_photo();
  if (!photo) return false;
  ExportFormatParameters parameters = ExportFormatParameters::last();
  int scale = 0;
  ScaleConstraint constraint = ScaleConstraint::ORIGINAL;
  {
    ExportDialog dialog(_("Save As"));
    if (!dialog.execute(scale, constraint, parameters)) return false;
  }
  const std::string name = photo_get_export_basename_for_parameters(*photo, parameters);
  const PhotoFileFormat format = photo_get_export_format_for_parameters(*photo, parameters);

  auto filter = Gtk::FileFilter::create();
  if (auto properties = photo_file_format_get_properties(format)) {
    filter->set_name(properties->get_user_visible_name());
    for (const std::string& extension : properties->get_known_extensions()) {
      std::string upper = extension;
      for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
      filter->add_pattern("*." + extension);
      filter->add_pattern("*." + upper);
    }
  }

  Gtk::FileChooserDialog chooser(_("Save As"), Gtk::FILE_CHOOSER_ACTION_SAVE);
  if (auto* parent = AppWindow::get_instance()) chooser.set_transient_for(*parent);
  chooser.add_button(_("Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(_("Save"), Gtk::RESPONSE_OK);
  chooser.set_default_response(Gtk::RESPONSE_OK);
  chooser.set_select_multiple(false);
  chooser.set_current_name(name);
  if (current_save_dir_) chooser.set_current_folder_file(current_save_dir_);
  chooser.add_filter(filter);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_local_only(false);

  bool started = false;
  if (AppWindowSeam::run_dialog(chooser) == Gtk::RESPONSE_OK) {
    auto file = Gio::File::create_for_uri(chooser.get_uri());
    chooser.hide();
    started = save(file, scale, constraint, parameters.quality, format,
                   parameters.mode == ExportFormatMode::UNMODIFIED, parameters.export_metadata, true);
    if (auto folder = chooser.get_current_folder_file()) current_save_dir_ = folder;
  }
  return started;
}

bool DirectPhotoPage::check_ok_to_close_photo(const std::shared_ptr<Photo>& photo) {
  if (!photo->has_alterations()) return true;
  if (drop_if_dirty_) {
    photo->remove_all_transformations();
    return true;
  }
  auto shown = get_photo();
  const bool writable = shown && !save_over_refused(*shown);
  const int response = AppWindow::affirm_cancel_negate_question(
      Halcyra::format(_("Lose changes to %s?"), shown_name(photo->get_file()).c_str()), _("Close _without Saving"),
      writable ? _("_Save") : _("_Save a Copy"));
  switch (response) {
    case Gtk::RESPONSE_YES:
      photo->remove_all_transformations();
      return true;
    case Gtk::RESPONSE_NO:
      // Only a save that wrote its file lets the photo go: a failed or cancelled one keeps the edits,
      // and one that runs keeps the photo until it is done.
      if (writable)
        on_save();
      else
        on_save_as();
      return false;
    case Gtk::RESPONSE_CANCEL:
    case Gtk::RESPONSE_DELETE_EVENT:
    case Gtk::RESPONSE_CLOSE:
      return false;
    default:
      return true;
  }
}

void DirectPhotoPage::on_print() {
  if (get_view()->get_selected_count() == 0) return;
  if (auto photos = get_view()->get_selected_sources_of_type<Photo>()) PrintManager::get_instance()->spool_photo(*photos);
}
