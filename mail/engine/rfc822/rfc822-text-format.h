/*
 * Decides whether the reply code escapes header text for HTML.
 */
#pragma once

namespace Mirel::RFC822 {

enum class TextFormat { PLAIN = 0, HTML = 1 };

}  // namespace Mirel::RFC822
