/*
 * Registers three editing tools with EditingHostPage, each as a factory, an availability check and
 * an action, which is empty for red-eye and straighten.
 */
#include "photos/editing/tool-set.h"

#include "photos/editing/adjust-tool.h"
#include "photos/editing/redeye-tool.h"
#include "photos/editing/straighten-tool.h"
#include "photos/pages/photo/editing-host-page.h"

namespace EditingTools {

void install_adjust_redeye_straighten_tools() {
  EditingHostPage::set_tool(EditingHostPage::Tool::ADJUST,
                            {[] { return AdjustTool::factory(); }, AdjustTool::is_available,
                             [](EditingTool& tool) {
                               // The action receives the base type; the cast runs enhance() on an
                               // AdjustTool and does nothing for another tool.
                               if (auto* adjust = dynamic_cast<AdjustTool*>(&tool)) adjust->enhance();
                             }});
  EditingHostPage::set_tool(EditingHostPage::Tool::REDEYE, {[] { return RedeyeTool::factory(); }, RedeyeTool::is_available, {}});
  EditingHostPage::set_tool(EditingHostPage::Tool::STRAIGHTEN,
                            {[] { return StraightenTool::factory(); }, StraightenTool::is_available, {}});
}

}  // namespace EditingTools
