// The nodes a page injects into a shared menu: their order, kinds, actions and separator names.
#include <gtest/gtest.h>

#include "photos/pages/injection-group.h"

namespace {

TEST(InjectionGroup, KeepsItsNodesInOrderWithNumberedSeparators) {
  InjectionGroup group("/CollectionContextMenu/EditExtrasPlaceholder");
  group.add_separator();
  group.add_menu_item("Duplicate");
  group.add_menu("Extras", "ExtrasMenu");
  group.add_separator();
  EXPECT_EQ(group.get_path(), "/CollectionContextMenu/EditExtrasPlaceholder");
  const auto& e = group.get_elements();
  ASSERT_EQ(e.size(), 4u);
  const struct {
    const char* name;
    const char* action;
    InjectionGroup::Kind kind;
  } expected[] = {{"0-separator", "0-separator", InjectionGroup::Kind::SEPARATOR},
                  {"Duplicate", "Duplicate", InjectionGroup::Kind::MENUITEM},
                  {"Extras", "ExtrasMenu", InjectionGroup::Kind::MENU},
                  {"1-separator", "1-separator", InjectionGroup::Kind::SEPARATOR}};
  for (size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].name, expected[i].name) << i;
    EXPECT_EQ(e[i].action, expected[i].action) << i;
    EXPECT_EQ(e[i].kind, expected[i].kind) << i;
  }
}

}  // namespace
