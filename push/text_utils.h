// The text utilities live in base/text_utils.h; this forwarder serves the includes that have not
// moved yet and goes once none is left.
#pragma once

#include "base/text_utils.h"
