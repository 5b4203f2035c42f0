// Drop data from other programs: URI lists, direct-save names, web links, and which drops a file
// accepts.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/files-core/core/eel-file-list.h"
#include "platform/files-core/core/gof-drop-answers.h"
#include "platform/files-core/core/gof-file.h"
#include "platform/files-core/core/vindle-file-operations.h"
#include "platform/files-core/core/vindle-trash-monitor.h"
#include "platform/files-core/tests/folder-fixture.h"

using Vindle::DragAction;

// Three of the lines must survive in their order: a comment, a blank line and a line without a
// scheme are left out without ending the read.
TEST(DropData, UriListsKeepTheirUrisAndSkipCommentsAndNonsense) {
  // CRLF and bare LF line ends are mixed, and the last URI has no line end at all.
  auto files = Eel::g_file_list_new_from_string(
      "# a comment\r\nfile:///tmp/a%20b\r\n\r\nnot a uri\r\nsftp://host/x\nfile:///tmp/c");
  std::vector<std::string> uris;
  for (const auto& f : files) uris.push_back(f->get_uri());
  EXPECT_EQ(uris, (std::vector<std::string>{"file:///tmp/a%20b", "sftp://host/x", "file:///tmp/c"}));
  // The URI keeps its escape while the path is decoded, so "a%20b" has to come back as "a b".
  EXPECT_EQ(files[0]->get_path(), "/tmp/a b");
  EXPECT_TRUE(Eel::g_file_list_new_from_string("").empty());
  // The length is spelled out because a string built from a plain literal would stop at the NUL:
  // 13 bytes of URI, the NUL and 11 bytes after it make 25. The expected result is no file at all,
  // not the shortened "/tmp/c".
  std::string with_nul = std::string("file:///tmp/c\0/etc/passwd", 25) + "\n";
  EXPECT_TRUE(Eel::g_file_list_new_from_string(with_nul).empty());
}

TEST(DropData, ADirectSaveNameMustBeAPlainNameInTheFolder) {
  auto folder = Gio::File::create_for_path("/home/user/Downloads");
  // Dots are refused when they are the whole name, as in ".." or ".", but not as part of one, as
  // in "..hidden..". The NUL case counts 2 + 1 + 10 = 13 bytes, and 256 bytes is one more than the
  // 255 that Linux file systems commonly allow in a name.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"report.pdf", true},
      {"..hidden..", true},
      {"a name with spaces", true},
      {"", false},
      {"/etc/passwd", false},
      {"../escape", false},
      {"..", false},
      {".", false},
      {"sub/dir", false},
      {std::string("ok\0/../../etc", 13), false},
      {std::string(256, 'x'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto f = Vindle::DropData::resolve_direct_save_name(folder, c.name);
    // A refused name comes back as a null pointer, so the path may be read only inside the check
    // that follows.
    EXPECT_EQ(static_cast<bool>(f), c.ok);
    if (f) {
      EXPECT_EQ(f->get_path(), "/home/user/Downloads/" + c.name);
    }
  }
}

TEST(DropData, WebLinksBecomeLinkEntriesNamedSafely) {
  // The first line of the data is the address and the second the title. Without a title the last
  // path segment is used, so ".../docs/intro/" gives "intro". Slashes become dashes in the file
  // name only; the title keeps them. A third line is dropped.
  struct Case {
    std::string data;
    bool ok;
    std::string file_name, url, title;
  } cases[] = {
      {"https://example.org/page\nExample page", true, "Example page.desktop", "https://example.org/page",
       "Example page"},
      {"https://example.org/docs/intro/\n", true, "intro.desktop", "https://example.org/docs/intro/",
       "intro"},
      {"https://example.org/\n../../etc/evil", true, "..-..-etc-evil.desktop", "https://example.org/",
       "../../etc/evil"},
      {"https://example.org/a\nTitle\nExec=rm -rf ~", true, "Title.desktop", "https://example.org/a",
       "Title"},
      {"no scheme here\nTitle", false, "", "", ""},
      {"", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    auto link = Vindle::DropData::parse_netscape_url(c.data);
    // This has to stop the test on a mismatch, since the lines after it read through the optional.
    ASSERT_EQ(link.has_value(), c.ok);
    if (!link) continue;
    EXPECT_EQ(link->file_name, c.file_name);
    EXPECT_EQ(link->url, c.url);
    EXPECT_EQ(link->title, c.title);
    // The entry reads back as one link with exactly these values and nothing smuggled in.
    GKeyFile* key = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_data(key, link->contents.c_str(), -1, G_KEY_FILE_NONE, nullptr));
    gsize n = 0;
    gchar** keys = g_key_file_get_keys(key, "Desktop Entry", &n, nullptr);
    // The count is what catches an injected line: had "Exec=rm -rf ~" come through as an entry of
    // its own, there would be a fifth key.
    EXPECT_EQ(n, 4u);
    g_strfreev(keys);
    gchar* url = g_key_file_get_string(key, "Desktop Entry", "URL", nullptr);
    EXPECT_EQ(std::string(url), c.url);
    g_free(url);
    g_key_file_free(key);
  }
}

// Each case offers the same set of actions, so the answer depends on the target, the dragged files
// and the suggested action.
TEST(DropData, WhichDropsAFolderAccepts) {
  std::string base = FilesCoreTest::make_folder("drops");
  std::string target = base + "/target", other = base + "/other", ro = base + "/ro";
  for (const auto& d : {target, other, ro}) g_mkdir(d.c_str(), 0755);
  g_mkdir((other + "/inner").c_str(), 0755);
  FilesCoreTest::write_file(other + "/f");
  FilesCoreTest::write_file(target + "/here");
  // Without write permission the folder must refuse the drop. Root is not held back by permission
  // bits, which is why the table asks for the effective user.
  chmod(ro.c_str(), 0555);
  auto P = [](const std::string& p) { return Gio::File::create_for_path(p); };
  const int all = DragAction::COPY | DragAction::MOVE;
  const int offered = all | static_cast<int>(DragAction::LINK) | static_cast<int>(DragAction::ASK);
  // A suggested COPY is answered with MOVE here, where source and target lie under one base
  // folder, while ASK and LINK come back as suggested. An expected 0 means the drop is refused.
  struct Case {
    std::string target;
    std::vector<std::string> files;
    int suggested;
    int expect;
  } cases[] = {
      {target, {other + "/f"}, static_cast<int>(DragAction::COPY), static_cast<int>(DragAction::MOVE)},
      {target, {other + "/f"}, static_cast<int>(DragAction::ASK), static_cast<int>(DragAction::ASK)},
      {target, {other + "/f"}, static_cast<int>(DragAction::LINK), static_cast<int>(DragAction::LINK)},
      {target, {target + "/here"}, static_cast<int>(DragAction::COPY), 0},        // already there
      {other + "/inner", {other}, static_cast<int>(DragAction::COPY), 0},         // into itself
      {other, {other}, static_cast<int>(DragAction::COPY), 0},                    // onto itself
      {other + "/f", {target + "/here"}, static_cast<int>(DragAction::COPY), 0},  // not a folder
      {ro,
       {other + "/f"},
       static_cast<int>(DragAction::COPY),
       geteuid() == 0 ? static_cast<int>(DragAction::MOVE) : 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    std::vector<Glib::RefPtr<Gio::File>> files;
    for (const auto& f : c.files) files.push_back(P(f));
    // Starting at -1 shows a refusal that forgets to write the possible actions: -1 would count as
    // accepted below.
    int actions = -1;
    EXPECT_EQ(GOF::File::get(P(c.target))->accepts_drop(files, offered, c.suggested, &actions), c.expect);
    EXPECT_EQ(actions != 0, c.expect != 0);
  }
  // The trash takes moves only, and nothing in it already: the sidebar's "trash://" and a view's
  // "trash:///" are one place, which its items are in, whether named in it or by their path.
  const auto in_trash = Gio::File::create_for_uri("trash:///k.txt");
  const auto trashed_path = P(Vindle::Trash::home_trash_dir() + "/files/k.txt");
  // One item from outside is enough for the drop to be accepted, as the last case shows; with
  // nothing but trashed items it is refused.
  struct TrashCase {
    const char* uri;
    std::vector<Glib::RefPtr<Gio::File>> files;
    int expect;
  } trash_cases[] = {
      {"trash:///", {P(other + "/f")}, static_cast<int>(DragAction::MOVE)},
      {"trash://", {P(other + "/f")}, static_cast<int>(DragAction::MOVE)},
      {"trash://", {in_trash}, 0},
      {"trash://", {trashed_path}, 0},
      {"trash:///", {in_trash, trashed_path}, 0},
      {"trash://", {in_trash, P(other + "/f")}, static_cast<int>(DragAction::MOVE)},
  };
  for (const auto& c : trash_cases) {
    // The inner parentheses make a string first; two C strings cannot be added.
    SCOPED_TRACE(c.uri + (" " + c.files.front()->get_uri()));
    int actions = -1;
    auto trash = GOF::File::get(Gio::File::create_for_uri(c.uri));
    EXPECT_EQ(trash->accepts_drop(c.files, offered, static_cast<int>(DragAction::COPY), &actions), c.expect);
    // Stricter than for folders: although four actions are offered, MOVE must be the whole set of
    // possible ones.
    EXPECT_EQ(actions, c.expect);
  }
}

// A drag asks each target once: a folder that goes away in the middle of a drag still answers as it
// did when the pointer came back over it, until the drag ends, and a new drag asks again.
TEST(DropData, ATargetIsAskedOncePerDragAndOffer) {
  const std::string base = FilesCoreTest::make_folder("asked");
  const std::string target = base + "/target", source = base + "/source";
  for (const auto& d : {target, source}) g_mkdir(d.c_str(), 0755);
  FilesCoreTest::write_file(source + "/f");
  std::vector<Glib::RefPtr<Gio::File>> files{Gio::File::create_for_path(source + "/f")};
  // Without information of its own the target is queried, as a row not yet listed is.
  auto folder = GOF::File::get(Gio::File::create_for_path(target));
  ASSERT_FALSE(folder->has_info());
  const int offered = DragAction::COPY | DragAction::MOVE;
  const int copy = static_cast<int>(DragAction::COPY), move = static_cast<int>(DragAction::MOVE);

  GOF::DropAnswers answers;
  // A bare GObject is enough to stand for a drag, as the answers need it just to tell one drag
  // from another.
  GObject* drag = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  int actions = 0;
  EXPECT_EQ(answers.accepts_drop(drag, folder, files, offered, copy, &actions), move);
  EXPECT_EQ(actions, offered);
  // From here a fresh query would refuse, so a repeated MOVE can only be the kept answer.
  ASSERT_EQ(g_rmdir(target.c_str()), 0);
  EXPECT_EQ(answers.accepts_drop(drag, folder, files, offered, copy, &actions), move);
  EXPECT_EQ(actions, offered);
  // Another offer (a modifier key pressed) is another question.
  EXPECT_EQ(answers.accepts_drop(drag, folder, files, copy, copy, &actions), 0);
  // The set left over from the earlier call must be cleared too, not just the returned action.
  EXPECT_EQ(actions, 0);
  g_object_unref(drag);

  // Made after the first drag was released, so it may even get the same address. Answers
  // remembered by address alone could then be mistaken for this drag's.
  GObject* next = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  EXPECT_EQ(answers.accepts_drop(next, folder, files, offered, copy, &actions), 0);
  g_object_unref(next);
}
