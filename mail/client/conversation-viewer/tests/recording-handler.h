#pragma once
// A desktop handler of the test's own for links and text files: each address or file it is asked to
// open is appended as a line to `record`. Its entry goes into `data_dir`/applications and is made the
// default in `config_dir`/mimeapps.list, which a program reads from its XDG data and config folders.
#include <glib/gstdio.h>
#include <glibmm/fileutils.h>

#include <fstream>
#include <string>

namespace CardTest {

inline void write_recording_handler(const std::string& data_dir, const std::string& config_dir,
                                    const std::string& record) {
  const std::string apps = data_dir + "/applications";
  g_mkdir_with_parents(apps.c_str(), 0700);
  g_mkdir_with_parents(config_dir.c_str(), 0700);
  std::ofstream(apps + "/recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=sh -c 'echo \"$0\" >> " << record << "' %u\n"
      << "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;x-scheme-handler/ftp;"
         "text/plain;\n";
  std::ofstream(config_dir + "/mimeapps.list")
      << "[Default Applications]\nx-scheme-handler/http=recorder.desktop\nx-scheme-handler/https=recorder.desktop\n"
         "x-scheme-handler/mailto=recorder.desktop\nx-scheme-handler/ftp=recorder.desktop\n"
         "text/plain=recorder.desktop\n";
}

// What the handler has recorded so far; empty before its first line.
inline std::string recorded(const std::string& record) {
  try {
    return Glib::file_get_contents(record);
  } catch (const Glib::Error&) {
    return {};
  }
}

}  // namespace CardTest
