/*
 * Defines the factory through which view states are made, their constructor being private.
 */
#include "platform/scenix/ViewState.h"

namespace nvsg {

// The first counted pointer is made here, so callers never hold a bare ViewState.
nvutil::SmartPtr<ViewState> ViewState::create()
{
    return nvutil::SmartPtr<ViewState>(new ViewState);
}

} // namespace nvsg
