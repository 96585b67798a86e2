// What the push cycle sees of the settings window: the current texts of its boxes. Header-only so
// that the listening control and the push cycle can use it without linking the window.
#pragma once

#include <functional>
#include <string_view>

#include "base/text.h"

namespace xlpush {

class BoxTexts {
 public:
  virtual ~BoxTexts() = default;
  // False once the window is destroyed; a running cycle checks it at each step and stops.
  virtual bool Alive() const = 0;
  // The box's current text; the empty text for an unknown box or once the window is gone.
  // controlName is GBK, e.g. Gbk(u"编辑框_群名").
  virtual Text Get(std::string_view controlName) const = 0;
};

using PushCycleFn = std::function<void(const BoxTexts&)>;

}  // namespace xlpush
