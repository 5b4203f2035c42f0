#pragma once
// Reports the folders the user enters and leaves to the desktop's activity log, so that other
// programs can offer recently used folders. Failures never reach the user.
#include <string>

namespace Vindle {

namespace ZeitgeistEvent {
inline constexpr const char* ACCESS = "http://www.zeitgeist-project.com/ontologies/2010/01/27/zg#AccessEvent";
inline constexpr const char* LEAVE = "http://www.zeitgeist-project.com/ontologies/2010/01/27/zg#LeaveEvent";
}  // namespace ZeitgeistEvent

class ZeitgeistManager {
 public:
  // Reports one event on the folder at `uri` with `interpretation` (an event above); returns at once.
  static void report_event(const std::string& uri, const std::string& interpretation);
};

}  // namespace Vindle
