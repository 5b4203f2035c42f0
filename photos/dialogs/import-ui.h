#pragma once
// The "Import Complete" message of a finished batch import: one counted sentence per kind of outcome
// with up to four of the files concerned, an optional yes/no question, and "Save Details..." for a
// plain-text report of every failure when some files were not imported.
#include <memory>
#include <optional>
#include <string>

#include "photos/import/import-manifest.h"

namespace Gtk {
class Window;
}

namespace ImportUI {

struct QuestionParams {
  QuestionParams(std::string question, std::string yes_button, std::string no_button)
      : question(std::move(question)), yes_button(std::move(yes_button)), no_button(std::move(no_button)) {}
  std::string question;
  std::string yes_button;
  std::string no_button;
};

// True only when a question was given and answered with its yes button.
bool report_manifest(const ImportManifest& manifest,
                     const std::shared_ptr<QuestionParams>& question = nullptr);
// The summary the message shows (without the question).
std::string create_summary(const ImportManifest& manifest);
std::string create_result_report_from_manifest(const ImportManifest& manifest);
// Asks for a file and writes the text to it; a failure to write is only logged.
void save_import_results(Gtk::Window* parent, const std::string& report);
// Writes the report to the file; false, with the failure logged, when that fails.
bool write_import_results(const Glib::RefPtr<Gio::File>& file, const std::string& report);

// The first four source identifiers, then "(and N more)"; none when empty.
std::optional<std::string> generate_import_failure_list(const ImportManifest::Results& results);
bool import_has_photos(const ImportManifest::Results& results);
bool import_has_videos(const ImportManifest::Results& results);
std::string get_media_specific_string(const ImportManifest::Results& results, const std::string& photos_msg,
                                      const std::string& videos_msg, const std::string& both_msg,
                                      const std::string& neither_msg);

}  // namespace ImportUI
