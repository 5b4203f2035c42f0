// Interrogation of camera-sized JPEGs, beside the outside programs that do the same reading: the
// metadata dump of exiv2 for a sniff without checksums, md5sum for one with them. Both sides are
// whole processes over the same files.
//   photos-formats-bench [COUNT [WIDTH HEIGHT]]     (default 20 files of 6000 x 4000, 24 MP)
//   photos-formats-bench --interrogate no-md5|get-all FILE...   (the measured side)
#include <giomm/file.h>
#include <giomm/init.h>
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bench/bench.h"
#include "photos/formats/photo-file-sniffer.h"

namespace {

// The arguments are already past the mode word, so index 0 is the first photo. The first file not
// detected as a JPEG ends the run with 1, so a measured process that exits with 0 has done the
// work for its whole list.
int interrogate_files(PhotoFileSnifferOptions options, int argc, char** argv) {
  Gio::init();
  photos_init();
  for (int i = 0; i < argc; ++i) {
    PhotoFileInterrogator interrogator(Gio::File::create_for_path(argv[i]), options);
    interrogator.interrogate();
    std::shared_ptr<DetectedPhotoInformation> detected = interrogator.get_detected_photo_information();
    if (!detected || detected->file_format != PhotoFileFormat::JFIF) {
      std::fprintf(stderr, "%s: not interrogated as a JPEG\n", argv[i]);
      return 1;
    }
  }
  return 0;
}

// Each argument stands in single quotes because the command goes through a shell, where the # and
// spaces in the arguments below would otherwise have a meaning. No argument may hold a single
// quote itself.
void run(const std::vector<std::string>& argv) {
  std::string command;
  for (const std::string& arg : argv) command += "'" + arg + "' ";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The bench starts its own binary again in this mode, so its side of a comparison pays for
  // process start as the outside program does.
  if (argc >= 3 && std::string(argv[1]) == "--interrogate")
    return interrogate_files(
        std::string(argv[2]) == "no-md5" ? PhotoFileSnifferOptions::NO_MD5 : PhotoFileSnifferOptions::GET_ALL,
        argc - 3, argv + 3);
  int count = argc > 1 ? std::atoi(argv[1]) : 20;
  // Width and height count only as a pair: with "5 800" argc is 3, and the size stays 6000 x 4000.
  int width = argc > 3 ? std::atoi(argv[2]) : 6000;
  int height = argc > 3 ? std::atoi(argv[3]) : 4000;
  // atoi gives 0 for text that is no number, so such an argument ends here too.
  if (count < 1 || width < 1 || height < 1) return 2;

  gchar* dir = g_dir_make_tmp("photos-formats-bench-XXXXXX", nullptr);
  std::string folder = dir;
  g_free(dir);
  // One noisy camera-like frame, tagged as a camera would, copied so every file is read cold from
  // its own name.
  std::string base = folder + "/base.jpg";
  // The noise keeps the compressed data large; a bare gradient would shrink to far less than a
  // camera's file.
  run({"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "gradient:#304050-#d0c0a0",
       "-attenuate", "0.4", "+noise", "Gaussian", "-quality", "92", base});
  run({"exiftool", "-q", "-q", "-overwrite_original", "-EXIF:Make=Halcam", "-EXIF:Model=Halcam 24",
       "-EXIF:DateTimeOriginal=2026:12:26 10:00:00", "-EXIF:ExposureTime=1/250", "-EXIF:FNumber=2.8",
       "-EXIF:ISO=200", "-XMP-dc:Subject=bench", "-IPTC:Keywords=bench", base});
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    std::string file = folder + "/IMG_" + std::to_string(1000 + i) + ".jpg";
    run({"cp", base, file});
    files.push_back(file);
  }
  // The link names the running binary even when argv[0] is a bare name found through PATH; argv[0]
  // is the fallback.
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  std::string self = exe ? exe : argv[0];
  g_free(exe);
  std::string input =
      std::to_string(count) + " JPEGs of " + std::to_string(width) + "x" + std::to_string(height);

  // All files go to one process, so its start-up cost is spread over the whole list.
  auto ours = [&](const char* mode) {
    std::vector<std::string> argv = {self, "--interrogate", mode};
    argv.insert(argv.end(), files.begin(), files.end());
    return Halcyra::Bench::time_process(argv);
  };
  // The command is taken by value, so the file names are appended to a fresh copy on each call.
  auto peer = [&](std::vector<std::string> argv) {
    argv.insert(argv.end(), files.begin(), files.end());
    return Halcyra::Bench::time_process(argv);
  };

  Halcyra::Bench::Pair sniff = Halcyra::Bench::interleave(
      5, [&] { return ours("no-md5"); },
      [&] {
        return peer({"exiv2", "-q", "-pa"});
      });
  Halcyra::Bench::report({"interrogate without checksums", input, "whole-process", sniff.ours, "exiv2 -pa",
                          sniff.peer, "format, size, colour layout and metadata of each file"});
  // This mode still does the detection and metadata work timed above, while md5sum only hashes.
  Halcyra::Bench::Pair sums = Halcyra::Bench::interleave(
      5, [&] { return ours("get-all"); }, [&] { return peer({"md5sum"}); });
  Halcyra::Bench::report({"interrogate with checksums", input, "whole-process", sums.ours, "md5sum",
                          sums.peer, "adds the file, EXIF and thumbnail MD5s"});

  // rmdir removes only an empty folder, so the copies and the base frame go first.
  for (const std::string& file : files) unlink(file.c_str());
  unlink(base.c_str());
  rmdir(folder.c_str());
  return 0;
}
