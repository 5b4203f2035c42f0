/*
 * Tells the user how an import went, as a short summary in a dialog and as a detailed text report
 * that can be saved to a file. Both texts are built from the result lists of an ImportManifest:
 * create_summary walks the SECTIONS table, while create_result_report_from_manifest appends one
 * section for each list it covers. report_manifest ties them together: it shows the summary,
 * builds the report only when the user asks for the details, and passes on the answer to an
 * optional question.
 */
#include "photos/dialogs/import-ui.h"

#include <glib/gi18n-lib.h>
#include <glibmm/miscutils.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/messagedialog.h>

#include "common/log.h"
#include "common/printf.h"
#include "photos/formats/photo-file-format.h"
#include "photos/import/duplicated-file.h"
#include "photos/main/app-window-seam.h"
#include "photos/main/photos-build.h"
#include "photos/video/video-reader.h"

namespace ImportUI {

namespace {

// GTK's predefined responses are negative, so a positive number cannot clash with them.
constexpr int SAVE_DETAILS = 1024;

using Results = ImportManifest::Results;

// Singular and plural of one count sentence.
struct Forms {
  // The table marks these strings with N_, which only makes them known to the translation tools;
  // the lookup happens in counted.
  const char* one;
  const char* many;
};

// Ties one result list of the manifest to its sentences. The member pointer lets create_summary
// treat the lists alike, so a further list needs just another row in the table.
struct Section {
  const Results ImportManifest::*list;
  // Which wording applies depends on the files in the list: photos only, videos only, a mix, or
  // nothing recognised as either.
  Forms photos, videos, both, neither;
  // When true, the names of the first files follow the sentence. The sentences of such rows end in
  // a colon, the others in a full stop.
  bool failure_list;
};

// In the order the summary takes them.
const Section SECTIONS[] = {
    {&ImportManifest::already_imported,
     {N_("1 duplicate photo was not imported:\n"), N_("%d duplicate photos were not imported:\n")},
     {N_("1 duplicate video was not imported:\n"), N_("%d duplicate videos were not imported:\n")},
     {N_("1 duplicate photo/video was not imported:\n"), N_("%d duplicate photos/videos were not imported:\n")},
     {N_("1 duplicate photo/video was not imported:\n"), N_("%d duplicate photos/videos were not imported:\n")},
     true},
    {&ImportManifest::failed,
     {N_("1 photo failed to import due to a file or hardware error:\n"),
      N_("%d photos failed to import due to a file or hardware error:\n")},
     {N_("1 video failed to import due to a file or hardware error:\n"),
      N_("%d videos failed to import due to a file or hardware error:\n")},
     {N_("1 photo/video failed to import due to a file or hardware error:\n"),
      N_("%d photos/videos failed to import due to a file or hardware error:\n")},
     {N_("1 file failed to import due to a file or hardware error:\n"),
      N_("%d files failed to import due to a file or hardware error:\n")},
     true},
    {&ImportManifest::write_failed,
     {N_("1 photo failed to import because the photo library folder was not writable:\n"),
      N_("%d photos failed to import because the photo library folder was not writable:\n")},
     {N_("1 video failed to import because the photo library folder was not writable:\n"),
      N_("%d videos failed to import because the photo library folder was not writable:\n")},
     {N_("1 photo/video failed to import because the photo library folder was not writable:\n"),
      N_("%d photos/videos failed to import because the photo library folder was not writable:\n")},
     {N_("1 file failed to import because the photo library folder was not writable:\n"),
      N_("%d files failed to import because the photo library folder was not writable:\n")},
     true},
    {&ImportManifest::camera_failed,
     {N_("1 photo failed to import due to a camera error:\n"), N_("%d photos failed to import due to a camera error:\n")},
     {N_("1 video failed to import due to a camera error:\n"), N_("%d videos failed to import due to a camera error:\n")},
     {N_("1 photo/video failed to import due to a camera error:\n"),
      N_("%d photos/videos failed to import due to a camera error:\n")},
     {N_("1 file failed to import due to a camera error:\n"), N_("%d files failed to import due to a camera error:\n")},
     true},
    {&ImportManifest::corrupt_files,
     {N_("1 photo failed to import because it was corrupt:\n"),
      N_("%d photos failed to import because they were corrupt:\n")},
     {N_("1 video failed to import because it was corrupt:\n"),
      N_("%d videos failed to import because they were corrupt:\n")},
     {N_("1 photo/video failed to import because it was corrupt:\n"),
      N_("%d photos/videos failed to import because they were corrupt:\n")},
     {N_("1 file failed to import because it was corrupt:\n"), N_("%d files failed to import because it was corrupt:\n")},
     true},
    {&ImportManifest::skipped_photos,
     {N_("1 unsupported photo skipped:\n"), N_("%d unsupported photos skipped:\n")},
     {N_("1 unsupported photo skipped:\n"), N_("%d unsupported photos skipped:\n")},
     {N_("1 unsupported photo skipped:\n"), N_("%d unsupported photos skipped:\n")},
     {N_("1 unsupported photo skipped:\n"), N_("%d unsupported photos skipped:\n")},
     true},
    {&ImportManifest::skipped_files,
     {N_("1 non-image file skipped.\n"), N_("%d non-image files skipped.\n")},
     {N_("1 non-image file skipped.\n"), N_("%d non-image files skipped.\n")},
     {N_("1 non-image file skipped.\n"), N_("%d non-image files skipped.\n")},
     {N_("1 non-image file skipped.\n"), N_("%d non-image files skipped.\n")},
     false},
    {&ImportManifest::aborted,
     {N_("1 photo skipped due to user cancel:\n"), N_("%d photos skipped due to user cancel:\n")},
     {N_("1 video skipped due to user cancel:\n"), N_("%d videos skipped due to user cancel:\n")},
     {N_("1 photo/video skipped due to user cancel:\n"), N_("%d photos/videos skipped due to user cancel:\n")},
     {N_("1 file skipped due to user cancel:\n"), N_("%d file skipped due to user cancel:\n")},
     true},
    {&ImportManifest::success,
     {N_("1 photo successfully imported.\n"), N_("%d photos successfully imported.\n")},
     {N_("1 video successfully imported.\n"), N_("%d videos successfully imported.\n")},
     {N_("1 photo/video successfully imported.\n"), N_("%d photos/videos successfully imported.\n")},
     {"", ""},
     false},
};

// The count sentence of the form, filled with n (the singular forms carry no number).
std::string counted(const Forms& forms, int n) {
  // gettext answers an empty string with the header of its catalogue, so an empty form must return
  // before the lookup.
  if (!*forms.one) return "";
  const char* text = ngettext(forms.one, forms.many, n);
  std::string out;
  for (const char* p = text; *p; ++p) {
    // Only %d is replaced and other characters are copied as they are: with n = 3, "%d duplicate
    // photos" becomes "3 duplicate photos". The extra step skips the d; looking at p[1] stays
    // within the text, since at worst it is the terminating null.
    if (p[0] == '%' && p[1] == 'd') {
      out += std::to_string(n);
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::string error_entry(const BatchImportResult& result) {
  // A result without an error message still gets its line, with nothing after the label.
  return result.src_identifier + "\n\t" + _("error message:") + " " + result.errmsg.value_or("");
}

void append_section(std::string& report, const Results& results, const char* heading,
                    const std::function<std::string(const BatchImportResult&)>& entry) {
  // An empty list adds nothing, not even its heading, so the report shows only the kinds of
  // outcome that occurred.
  if (results.empty()) return;
  report += heading;
  report += "\n\n";
  // Two line breaks after each entry separate it from the next one and from the heading of the
  // next section.
  for (const auto& result : results) report += entry(*result) + "\n\n";
}

std::string now_iso8601() {
  GDateTime* now = g_date_time_new_now_utc();
  gchar* text = g_date_time_format_iso8601(now);
  // The formatter can return null, from which a std::string must not be built. Both the text and
  // the GDateTime are owned here and are released below.
  std::string out = text ? text : "";
  g_free(text);
  g_date_time_unref(now);
  return out;
}

}  // namespace

// Every file these lists name was refused, so none has a place in the library: each is named where
// the user has it.
std::optional<std::string> generate_import_failure_list(const Results& results) {
  if (results.empty()) return std::nullopt;
  std::string list;
  // At most four names are listed. Six results give four names and "(and 2 more)", while exactly
  // four give no closing line.
  for (size_t i = 0; i < results.size() && i < 4; ++i) list += results[i]->src_identifier + "\n";
  if (results.size() >= 5) list += Halcyra::format(_("(and %d more)\n"), int(results.size() - 4));
  return list;
}

// One match settles the answer, so the loop stops there. Results without a file are passed over,
// which means a list made up of them counts as neither photos nor videos.
bool import_has_photos(const Results& results) {
  for (const auto& result : results)
    if (result->file && photo_file_format_get_by_file_extension(result->file) != PhotoFileFormat::UNKNOWN) return true;
  return false;
}

bool import_has_videos(const Results& results) {
  for (const auto& result : results)
    if (result->file && VideoReader::is_supported_video_file(result->file)) return true;
  return false;
}

std::string get_media_specific_string(const Results& results, const std::string& photos_msg,
                                      const std::string& videos_msg, const std::string& both_msg,
                                      const std::string& neither_msg) {
  // The two tests are independent, so the mix has to be checked before either kind alone. The
  // caller has already built all four texts, and this only picks one.
  const bool photos = import_has_photos(results), videos = import_has_videos(results);
  if (photos && videos) return both_msg;
  if (photos) return photos_msg;
  if (videos) return videos_msg;
  return neither_msg;
}

std::string create_summary(const ImportManifest& manifest) {
  std::string text;
  // Stays true only while the lists seen so far are empty. It separates sections with an empty
  // line and, if still true after the loop, brings up the sentence that nothing was imported.
  bool first = true;
  for (const Section& section : SECTIONS) {
    const Results& results = manifest.*section.list;
    if (results.empty()) continue;
    if (!first && !text.empty()) text += "\n";
    first = false;
    const int n = int(results.size());
    // n is at least 1 here, because empty lists were skipped. Three duplicate photos give "3
    // duplicate photos were not imported:" and then the three names.
    text += get_media_specific_string(results, counted(section.photos, n), counted(section.videos, n),
                                      counted(section.both, n), counted(section.neither, n));
    if (section.failure_list)
      if (auto list = generate_import_failure_list(results)) text += *list;
  }
  if (first) text += _("No photos or videos imported.\n");
  return text;
}

std::string create_result_report_from_manifest(const ImportManifest& manifest) {
  std::string report = _("Import Results Report");
  report += std::string(" (Lumbra ") + PhotosBuild::VERSION + " @ " + now_iso8601() + ")\n\n";
  const int all = int(manifest.all.size()), success = int(manifest.success.size());
  // Each sentence picks its plural form by its own number: 5 files attempted with 1 success reads
  // "5 files" and then "1 file was".
  report += Halcyra::format(ngettext("Attempted to import %d file.", "Attempted to import %d files.", all), all);
  report += " ";
  report += Halcyra::format(ngettext("Of these, %d file was successfully imported.",
                                     "Of these, %d files were successfully imported.", success),
                            success);
  report += "\n\n";

  append_section(report, manifest.already_imported, _("Duplicate Photos/Videos Not Imported:"),
                 [](const BatchImportResult& r) {
                   // The existing item may be absent, and so may its file; the entry then ends
                   // with an empty path.
                   Glib::RefPtr<Gio::File> file = r.duplicate_of ? r.duplicate_of->get_file() : Glib::RefPtr<Gio::File>();
                   return r.src_identifier + " " + _("duplicates existing media item") + "\n\t" +
                          (file ? file->get_path() : std::string());
                 });
  append_section(report, manifest.camera_failed, _("Photos/Videos Not Imported Due to Camera Errors:"), error_entry);
  append_section(report, manifest.skipped_files,
                 _("Files Not Imported Because They Weren't Recognized as Photos or Videos:"), error_entry);
  append_section(report, manifest.skipped_photos,
                 _("Photos/Videos Not Imported Because They Weren't in a Format Lumbra Understands:"), error_entry);
  append_section(report, manifest.write_failed,
                 _("Photos/Videos Not Imported Because Lumbra Couldn't Copy Them into its Library:"),
                 [](const BatchImportResult& r) {
                   // A failed copy has two ends, so this entry names the destination as well,
                   // which error_entry leaves out.
                   return Halcyra::format(_("couldn't copy %s\n\tto %s"), r.src_identifier.c_str(),
                                          r.dest_identifier.c_str()) +
                          "\n\t" + _("error message:") + " " + r.errmsg.value_or("");
                 });
  append_section(report, manifest.corrupt_files, _("Photos/Videos Not Imported Because Files Are Corrupt:"),
                 [](const BatchImportResult& r) {
                   // The bars mark where the message begins and ends, so an empty one shows as ||.
                   return r.src_identifier + "\n\t" + _("error message:") + " |" + r.errmsg.value_or("") + "|";
                 });
  append_section(report, manifest.failed, _("Photos/Videos Not Imported for Other Reasons:"), error_entry);
  return report;
}

bool write_import_results(const Glib::RefPtr<Gio::File>& file, const std::string& report) {
  try {
    // The empty etag means that the file is replaced without checking whether it changed in the
    // meantime, and false means that no backup is made.
    auto stream = file->replace("", false, Gio::FILE_CREATE_NONE);
    gsize written = 0;
    stream->write_all(report, written);
    // Closed inside the try block, because an error may surface only when the stream is finished.
    // Such a failure is then logged and returned as false like any other.
    stream->close();
    return true;
  } catch (const Glib::Error& error) {
    HLOG_CRITICAL("couldn't save import results to log file %s: %s", file->get_parse_name().c_str(),
                  error.what().c_str());
    return false;
  }
}

void save_import_results(Gtk::Window* parent, const std::string& report) {
  Gtk::FileChooserDialog chooser(_("Save Details"), Gtk::FILE_CHOOSER_ACTION_SAVE);
  if (parent) chooser.set_transient_for(*parent);
  chooser.add_button(_("_Cancel"), Gtk::RESPONSE_CANCEL);
  chooser.add_button(_("_Save"), Gtk::RESPONSE_ACCEPT);
  // The file is replaced without a further question later on, so the chooser has to ask before an
  // existing name is accepted.
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_folder(Glib::get_home_dir());
  chooser.set_current_name("Lumbra Import Log.txt");
  // Allows places that GIO reaches without a local path, which is why the choice is taken as a
  // Gio::File and not as a path.
  chooser.set_local_only(false);
  const int response = AppWindowSeam::run_dialog(chooser);
  Glib::RefPtr<Gio::File> file = chooser.get_file();
  chooser.hide();
  // Cancelling or closing the chooser writes nothing, and neither does an answer without a file.
  if (response == Gtk::RESPONSE_ACCEPT && file) write_import_results(file, report);
}

bool report_manifest(const ImportManifest& manifest, const std::shared_ptr<QuestionParams>& question) {
  std::string text = create_summary(manifest);
  if (question) text += "\n" + question->question;
  // Markup is off, so file names in the summary that contain & or < appear as they are.
  Gtk::MessageDialog dialog(text, false, question ? Gtk::MESSAGE_QUESTION : Gtk::MESSAGE_INFO, Gtk::BUTTONS_NONE, true);
  if (auto* parent = AppWindowSeam::get_instance()) dialog.set_transient_for(*parent);
  dialog.set_title(_("Import Complete"));
  Gtk::Widget* save = dialog.add_button(_("Save Details..."), SAVE_DETAILS);
  // The details are offered only when some file did not succeed: 10 successes out of 10 hide the
  // button, 9 out of 10 show it.
  const bool show_save = manifest.success.size() < manifest.all.size();
  if (!question) {
    dialog.add_button(_("_Done"), Gtk::RESPONSE_OK);
    dialog.set_default_response(Gtk::RESPONSE_OK);
    save->set_visible(show_save);
    const int response = AppWindowSeam::run_dialog(dialog);
    dialog.hide();
    // Without a question the dialog is finished after one response, so it is already hidden and
    // the chooser gets no parent. The return value is false whichever button was used.
    if (response == SAVE_DETAILS) save_import_results(nullptr, create_result_report_from_manifest(manifest));
    return false;
  }
  dialog.add_button(question->no_button, Gtk::RESPONSE_NO);
  dialog.add_button(question->yes_button, Gtk::RESPONSE_YES);
  // Pressing Enter answers no, so going on takes a deliberate choice.
  dialog.set_default_response(Gtk::RESPONSE_NO);
  dialog.show_all();
  // Must come after show_all, which would make the button visible again.
  save->set_visible(show_save);
  int response;
  // Saving the details does not answer the question, so the dialog runs again until another
  // response arrives. It is still open meanwhile and serves as parent of the chooser. The report
  // is built anew each time, with a fresh time in its heading.
  while ((response = AppWindowSeam::run_dialog(dialog)) == SAVE_DETAILS)
    save_import_results(&dialog, create_result_report_from_manifest(manifest));
  dialog.hide();
  // Closing the dialog counts as no.
  return response == Gtk::RESPONSE_YES;
}

}  // namespace ImportUI
