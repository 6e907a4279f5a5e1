// The wx base library is initialised once for the whole test program: the logger asks it
// which thread is the main one, and the window manager's tests run its event loop.

#include <gtest/gtest.h>

#include <wx/init.h>

namespace {

class WxEnvironment : public testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(wxInitialize()); }
    void TearDown() override { wxUninitialize(); }
};

[[maybe_unused]] testing::Environment* const wxEnvironment = testing::AddGlobalTestEnvironment(new WxEnvironment);

} // namespace
