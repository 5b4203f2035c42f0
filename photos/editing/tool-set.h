#pragma once
// Puts the colour, red-eye and straighten tools on the photo page's toolbar.
namespace EditingTools {

void install_adjust_redeye_straighten_tools();

}  // namespace EditingTools
