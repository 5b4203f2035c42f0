/*
 * Checks folder paths: building children from a root, joining names with a separator, and the way
 * equality, hash and order have to agree with one another. Paths start from the root() helper and
 * grow through get_child(), a child taking its separator and its default case rule from the root
 * it hangs under. Hash containers and sorting go through the Halcyra value functors, so shared
 * pointers are compared by the path they point to. The last test reads one path from several
 * threads at once, as its cached full path is shared state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <unordered_set>

#include "common/shared-hash.h"
#include "mail/engine/api/folder-root.h"

namespace Mirel {
namespace {

class TestRoot : public FolderRoot {
 public:
  // case_sensitive governs the root's own name, while default_case is the rule a child gets when
  // get_child() is called without one.
  TestRoot(std::string name, std::optional<std::string> separator, bool case_sensitive,
           bool default_case = false)
      : FolderRoot(std::move(name), std::move(separator), case_sensitive, default_case) {}
};

// By default neither the root's name nor its children are case-sensitive. Passing nullopt gives a
// root without a separator, which changes what get_fullpath() can return.
std::shared_ptr<FolderPath> root(const std::string& name, std::optional<std::string> sep = "/",
                                 bool cs = false, bool default_cs = false) {
  return std::make_shared<TestRoot>(name, sep, cs, default_cs);
}

using PathSet = std::unordered_set<std::shared_ptr<FolderPath>, Halcyra::ValueHash<FolderPath>,
                                   Halcyra::ValueEqual<FolderPath>>;

TEST(FolderPath, Structure) {
  auto r = root("Mail", ".");
  auto a = r->get_child("A");
  auto b = a->get_child("B");
  EXPECT_TRUE(r->is_root());
  EXPECT_FALSE(b->is_root());
  // The root counts as an element: Mail, A and B make 3, so the valid indexes for get_folder_at()
  // run from 0 to 2 and anything outside gives null.
  EXPECT_EQ(b->get_path_length(), 3);
  EXPECT_EQ(b->get_parent(), a);
  EXPECT_EQ(r->get_parent(), nullptr);
  EXPECT_EQ(std::static_pointer_cast<FolderPath>(b->get_root()), r);
  EXPECT_EQ(std::static_pointer_cast<FolderPath>(r->get_root()), r);
  EXPECT_EQ(b->get_folder_at(0), r);
  EXPECT_EQ(b->get_folder_at(2), b);  // the length minus one is the path itself
  EXPECT_EQ(b->get_folder_at(3), nullptr);
  EXPECT_EQ(b->get_folder_at(-1), nullptr);
  EXPECT_EQ(b->as_list(), (std::vector<std::string>{"Mail", "A", "B"}));
  // C and D are both made under a, so their parents match. Two roots, which have no parent at all,
  // also count as having the same one.
  EXPECT_TRUE(a->get_child("C")->has_same_parent(*b->get_parent()->get_child("D")));
  EXPECT_TRUE(r->has_same_parent(*root("Other")));
  EXPECT_FALSE(r->has_same_parent(*a));
}

TEST(FolderPath, ChildCaseSensitivityFollowsRootUnlessGiven) {
  auto ci = root("R", "/", false, false);
  auto cs = root("R", "/", false, true);
  EXPECT_FALSE(ci->get_child("x")->get_case_sensitive());
  EXPECT_TRUE(cs->get_child("x")->get_case_sensitive());
  // An explicit rule wins over the root's default in both directions.
  EXPECT_TRUE(ci->get_child("x", Trillian::TRUE_)->get_case_sensitive());
  EXPECT_FALSE(cs->get_child("x", Trillian::FALSE_)->get_case_sensitive());
}

TEST(FolderPath, FullPathAndSeparators) {
  auto dotted = root("INBOX", ".");
  auto child = dotted->get_child("Work");
  EXPECT_EQ(child->to_string(), "INBOX.Work");
  EXPECT_EQ(child->get_fullpath(), "INBOX.Work");
  // The cache holds one separator at a time; each call gets its own.
  EXPECT_EQ(child->get_fullpath("/"), "INBOX/Work");
  // Going back to "." after "/" shows that a string cached for one separator is not handed out for
  // the other.
  EXPECT_EQ(child->get_fullpath("."), "INBOX.Work");
  EXPECT_EQ(child->get_fullpath("/"), "INBOX/Work");

  auto bare = root("Top", std::nullopt);
  auto sub = bare->get_child("Sub");
  EXPECT_FALSE(sub->has_default_separator());
  // Joining two names needs a separator, so without one there is no full path. A lone root has
  // nothing to join and still gives its name, and to_string() falls back to "/".
  EXPECT_EQ(sub->get_fullpath(), std::nullopt);
  EXPECT_EQ(bare->get_fullpath(), "Top");
  EXPECT_EQ(sub->to_string(), "Top/Sub");
  EXPECT_FALSE(root("Top", "")->has_default_separator());  // empty separator means none
}

TEST(FolderPath, EqualityFollowsCaseRules) {
  // A case-insensitive root equals its lower-case spelling; case-sensitive ones do not.
  EXPECT_EQ(*root("INBOX"), *root("inbox"));
  EXPECT_EQ(FolderPath::compare_normalized_ci(*root("INBOX"), *root("inbox")), 0);
  EXPECT_EQ(root("INBOX")->compare_to(*root("inbox")), 0);
  EXPECT_FALSE(*root("Mail", "/", true) == *root("mail", "/", true));
  // Either side case-sensitive makes the element compare exactly.
  EXPECT_FALSE(*root("Mail", "/", true) == *root("mail", "/", false));
  // The spelling is identical here, so the differing case rules do not matter.
  EXPECT_EQ(*root("Mail", "/", true), *root("Mail", "/", false));
  // Lower-cased by Unicode's rules, also where a letter of another script lower-cases into ASCII
  // (KELVIN SIGN into "k").
  EXPECT_EQ(*root("Entw\u00fcrfe"), *root("ENTW\u00dcRFE"));
  EXPECT_EQ(*root("\u212aey"), *root("KEY"));
  EXPECT_FALSE(*root("Sent") == *root("Sant"));
  // Different length never equal.
  auto r = root("R");
  EXPECT_FALSE(*r->get_child("a") == *r->get_child("a")->get_child("b"));
  EXPECT_FALSE(*r->get_child("a") == *r);
}

TEST(FolderPath, EqualPathsHashAlikeWhateverTheirCaseRules) {
  // Equal by the rules (the case-sensitive side matches exactly), spelled with different case rules.
  auto a = root("Mail", "/", false)->get_child("Work", Trillian::TRUE_);
  auto b = root("Mail", "/", true)->get_child("Work", Trillian::FALSE_);
  ASSERT_TRUE(*a == *b);
  // The hash must not depend on the case rule. If it did, a and b could land in different buckets
  // and the lookup below would miss an equal path.
  EXPECT_EQ(a->hash(), b->hash());
  PathSet set{a};
  EXPECT_EQ(set.count(b), 1u);
  // upper equals b, since both ignore case in "Work", but not a, which wants that element exact.
  // The hash therefore has to ignore case for all of them.
  auto upper = root("Mail", "/", false)->get_child("WORK", Trillian::FALSE_);
  EXPECT_TRUE(*upper == *b);
  EXPECT_EQ(upper->hash(), b->hash());

  // The same names in another order hash alike but are different folders.
  auto r = root("R");
  auto xy = r->get_child("x")->get_child("y");
  auto yx = r->get_child("y")->get_child("x");
  EXPECT_EQ(xy->hash(), yx->hash());
  EXPECT_FALSE(*xy == *yx);
  set.insert(xy);
  set.insert(yx);
  // The set holds a, xy and yx: the last two collide on their hash and only equality keeps them
  // apart.
  EXPECT_EQ(set.size(), 3u);
}

TEST(FolderPath, OrderPutsParentsBeforeChildren) {
  auto r = root("R");
  auto a = r->get_child("a"), ab = a->get_child("b"), b = r->get_child("b"), A = r->get_child("A");
  std::vector<std::shared_ptr<FolderPath>> paths{b, ab, r, a};
  // ValueLess orders by path, not by address. A path that is a prefix of another comes first, so
  // R, R/a, R/a/b, R/b is the result.
  std::sort(paths.begin(), paths.end(), Halcyra::ValueLess<FolderPath>());
  EXPECT_EQ(paths, (std::vector<std::shared_ptr<FolderPath>>{r, a, ab, b}));
  EXPECT_LT(a->compare_to(*ab), 0);
  EXPECT_GT(ab->compare_to(*a), 0);
  EXPECT_EQ(a->compare_to(*A), 0);  // case-insensitive elements
  EXPECT_EQ(a->compare_to(*a), 0);
}

TEST(FolderPath, NormalizedOrderIgnoresCaseAndComposition) {
  auto r = root("R", "/", false, true);  // case-sensitive children
  // Here the accented letter is one code point, and in the next name it is "e" followed by a
  // combining accent. The normalized comparison treats both alike, while the exact rule of these
  // children does not.
  auto precomposed = r->get_child("Caf\xC3\xA9");
  auto combining = r->get_child("cafe\xCC\x81");
  EXPECT_EQ(FolderPath::compare_normalized_ci(*precomposed, *combining), 0);
  EXPECT_FALSE(*precomposed == *combining);
  // The plain order never calls two different folders the same, so a sorted set keeps both.
  EXPECT_NE(precomposed->compare_to(*r->get_child("caf\xC3\xA9")), 0);
  auto decomposed_upper = r->get_child("Cafe\xCC\x81");
  std::set<std::shared_ptr<FolderPath>, Halcyra::ValueLess<FolderPath>> sorted{precomposed, decomposed_upper};
  EXPECT_EQ(sorted.size(), 2u);
  // Swapping the operands has to flip the sign, or a sorted set could not rely on the order.
  EXPECT_EQ(-precomposed->compare_to(*decomposed_upper), decomposed_upper->compare_to(*precomposed));
}

TEST(FolderPath, BrokenNamesFromServers) {
  auto r = root("R");
  // These two bytes are not valid UTF-8. They must come through unchanged in the full path, and
  // the comparisons at the end only have to return, whatever their result.
  auto bad = r->get_child(std::string("\xFF\xFE", 2));
  EXPECT_TRUE(*bad == *r->get_child(std::string("\xFF\xFE", 2)));
  EXPECT_EQ(bad->get_fullpath(), std::string("R/\xFF\xFE", 4));
  (void)bad->compare_to(*r->get_child("x"));
  (void)FolderPath::compare_normalized_ci(*bad, *r->get_child("x"));
}

TEST(FolderPath, ReadFromSeveralThreads) {
  auto path = root("R", ".")->get_child("a")->get_child("b");
  std::vector<std::thread> threads;
  // Adding t to i makes neighbouring threads ask for different separators at the same step, so
  // they compete for the single cached string.
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        EXPECT_EQ(*path->get_fullpath((i + t) % 2 ? "." : "/"), (i + t) % 2 ? "R.a.b" : "R/a/b");
        (void)path->hash();
      }
    });
  // The lambdas refer to path by reference, and destroying a joinable std::thread ends the
  // program, so all must finish first.
  for (auto& th : threads) th.join();
}

}  // namespace
}  // namespace Mirel
