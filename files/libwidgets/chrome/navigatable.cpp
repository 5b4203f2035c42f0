#include "files/libwidgets/chrome/navigatable.h"

namespace Vindle::View::Chrome {

void Navigatable::set_animation_visible(bool) {}

}  // namespace Vindle::View::Chrome
