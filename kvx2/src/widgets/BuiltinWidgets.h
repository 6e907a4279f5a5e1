#pragma once

// The built-in widget types, registered in the order in which the opaque records of
// different types are drawn.

#include "kvx2/src/widgets/WidgetFactory.h"

namespace kvx::widgets {

KVX2_API void registerBuiltinWidgets(WidgetFactory& factory);

} // namespace kvx::widgets
