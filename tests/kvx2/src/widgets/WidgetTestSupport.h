#pragma once

// What the widget draw tests share: the device's read-back for free helpers, and devices
// whose widget shader folder holds the shader files or is missing.

#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

namespace kvxtest {

/// The fixture's read-back and screenshot, for helpers outside a fixture.
struct WidgetReadBack : GLTargetTest {
    using GLDeviceTest::pixel;
    using GLDeviceTest::shot;
};

/// The widget types take their GLSL techniques.
class WidgetShadersTest : public GLTargetTest {
protected:
    void beforeDevice() override { host->setWidgetShadersPath(KVutils::utf8ToWide(KVX2_WIDGET_SHADERS)); }
};

/// No shader file loads: the widget types fall back to fixed function.
class NoWidgetShadersTest : public GLTargetTest {
protected:
    void beforeDevice() override { host->setWidgetShadersPath(L"/nonexistent/widget-shaders/"); }
};

} // namespace kvxtest
