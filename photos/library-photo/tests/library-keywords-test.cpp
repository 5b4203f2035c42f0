// Keywords written into real JPEG files by exiftool become tags when the files are imported or
// re-read.
#include <gtest/gtest.h>

#include "photos/library-photo/tests/library-fixture.h"
#include "photos/metadata/photo-metadata.h"
#include "photos/model/hierarchical-tag-utilities.h"

namespace {

using namespace LibraryTest;
using Halcyra::Test::run_checked;

class Keywords : public Library {
 protected:
  void SetUp() override {
    Library::SetUp();
    load();
  }

  // A JPEG with the given flat keywords and Lightroom-style hierarchical subjects ("A|B").
  std::string tagged_jpeg(const std::string& name, const Strings& keywords, const Strings& subjects) {
    const std::string path = jpeg(name);
    std::vector<std::string> argv = {"exiftool", "-q", "-overwrite_original"};
    for (const auto& k : keywords) argv.push_back("-IPTC:Keywords=" + k);
    for (const auto& s : subjects) argv.push_back("-XMP-lr:HierarchicalSubject=" + s);
    argv.push_back(path);
    run_checked(argv);
    return path;
  }

  std::shared_ptr<LibraryPhoto> import(const std::string& path) {
    PhotoImportParams params;
    params.file = Gio::File::create_for_path(path);
    params.import_id = ImportID(1700000000);
    params.thumbnails = std::make_shared<Thumbnails>();
    EXPECT_EQ(photo_prepare_for_import(params), ImportResult::SUCCESS);
    std::shared_ptr<LibraryPhoto> photo;
    EXPECT_EQ(LibraryPhoto::import_create(params, photo), ImportResult::SUCCESS);
    return photo;
  }

  Strings tag_names() const {
    Strings all = Tag::global()->get_all_names();
    std::sort(all.begin(), all.end());
    return all;
  }
  Strings tags_of(const LibraryPhoto& photo) const {
    Strings all;
    if (auto tags = Tag::global()->fetch_for_source(photo))
      for (const auto& t : *tags) all.push_back(t->get_path());
    std::sort(all.begin(), all.end());
    return all;
  }
};

TEST_F(Keywords, ImportedKeywordsBecomeTags) {
  auto first = import(tagged_jpeg("first.jpg", {"Travel", "Dogs", "caf\xc3\xa9"}, {"Animals|Dogs"}));
  // A plain keyword equal to the last component of an existing path joins that tag.
  auto second = import(tagged_jpeg("second.jpg", {"Dogs"}, {}));
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(first->get_import_keywords());
  photos->import_many({first});
  photos->import_many({second});

  EXPECT_EQ(tag_names(), (Strings{"/Animals", "/Animals/Dogs", "Travel", "caf\xc3\xa9"}));
  EXPECT_EQ(tags_of(*first), (Strings{"/Animals", "/Animals/Dogs", "Travel", "caf\xc3\xa9"}));
  EXPECT_EQ(tags_of(*second), (Strings{"/Animals", "/Animals/Dogs"}));
  EXPECT_FALSE(first->get_import_keywords());
  // The tagging is in the table.
  auto dogs = Tag::global()->fetch_by_name("/Animals/Dogs", false);
  EXPECT_EQ(TagTable::get_instance()->get_row(dogs->get_tag_id())->source_id_list,
            (SourceIDSet{first->get_source_id(), second->get_source_id()}));
}

// Keywords that are no usable tag names are passed by; "/" and a flat "a/b" never stop the import.
TEST_F(Keywords, SlashKeywordsAreNames) {
  auto photo = import(tagged_jpeg("slashes.jpg", {"/", "a/b", "  "}, {"|", "Places|Paris"}));
  ASSERT_TRUE(photo);
  photos->import_many({photo});
  Strings names = tag_names();
  EXPECT_EQ(std::count(names.begin(), names.end(), "/"), 0);
  EXPECT_TRUE(std::count(names.begin(), names.end(), "/Places/Paris"));
  EXPECT_EQ(tags_of(*photo).size(), names.size());
}

// Re-reading a file adds the tags of its keywords and keeps the ones the photo has.
TEST_F(Keywords, ReimportAddsTagsAndExportWritesThem) {
  auto photo = import(jpeg("plain.jpg"));
  photos->import_many({photo});
  Tag::for_path("Kept")->attach(photo);
  Tag::for_path("/Places")->attach(photo);
  tagged_jpeg("plain-keywords.jpg", {"Beach", "Places"}, {"Places|Nice"});
  auto metadata = PhotoMetadata::create();
  metadata->read_from_file(file("plain-keywords.jpg"));
  photo->apply_user_metadata_for_reimport(*metadata);
  EXPECT_EQ(tags_of(*photo), (Strings{"/Places", "/Places/Nice", "Beach", "Kept"}));

  EXPECT_TRUE(photo->has_user_generated_metadata());
  auto out = PhotoMetadata::create();
  out->read_from_file(file("plain.jpg"));
  photo->set_user_metadata_for_export(*out);
  Strings written = out->get_keywords();
  std::sort(written.begin(), written.end());
  EXPECT_TRUE(std::count(written.begin(), written.end(), "Beach"));
  EXPECT_TRUE(std::count(written.begin(), written.end(), "Kept"));
}

// The photo's tags and rating against the keywords and rating of its file.
TEST_F(Keywords, UserGeneratedMetadataAgainstTheFile) {
  auto photo = import(tagged_jpeg("two.jpg", {"Sun", "Beach"}, {}));
  auto plain = import(jpeg("plain.jpg"));
  photos->import_many({photo, plain});
  EXPECT_FALSE(photo->has_user_generated_metadata());
  EXPECT_FALSE(plain->has_user_generated_metadata());
  Tag::for_path("Beach")->detach(*photo);
  EXPECT_TRUE(photo->has_user_generated_metadata());
  Tag::for_path("Beach")->attach(photo);
  photo->set_rating(Rating::THREE);
  EXPECT_TRUE(photo->has_user_generated_metadata());
  Tag::for_path("Kept")->attach(plain);
  EXPECT_TRUE(plain->has_user_generated_metadata());
}

}  // namespace
