#include "platform/kvx2foundation/Anchor.h"

namespace kvx {

APIBase::~APIBase() = default;

} // namespace kvx
