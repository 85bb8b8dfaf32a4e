/*
 * Runs RenderDeviceList through its two steps: an enumeration fills the list, asking an optional
 * callback about each device, and PickDefaultDevice then chooses among those kept. The cases cover
 * the size limit, refusal by the callback, the preference behind the default and the fields of a
 * plain enumeration. Options and extra devices are set before the enumeration they are meant to
 * shape, and a picked pointer is read before the list is filled again.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/DeviceList.h"

using namespace kelo;

namespace {

// A device list of its own for each test.
class DeviceListTest : public ::testing::Test {
protected:
    RenderDeviceList list;
};

TEST_F(DeviceListTest, ListHoldsTwentyDevicesAtMostAcrossEnumerations) {
    list.SetExtraDevicesForTesting(30);
    int confirmed = 0;
    ASSERT_EQ(list.EnumerateRenderDevices([&](const DriverCaps&, const RenderDeviceInfo&) {
        ++confirmed;
        return S_OK;
    }),
              S_OK);
    // Every call returns S_OK, so equal counts here also mean that the callback is not asked about
    // devices past the limit.
    EXPECT_EQ(list.RenderDeviceCount(), MAX_RENDER_DEVICES);
    EXPECT_EQ(confirmed, MAX_RENDER_DEVICES);
    RenderDeviceInfo* first = list.RenderDevices();
    // Copied into a string of its own: a reference into the list would compare the slot with
    // itself after the next enumeration.
    const std::string last = list.RenderDevices()[MAX_RENDER_DEVICES - 1].description;

    // Enumerating a full list again must neither grow it nor move it, so the address taken before
    // is still its start.
    ASSERT_EQ(list.EnumerateRenderDevices(nullptr), S_OK);
    EXPECT_EQ(list.RenderDeviceCount(), MAX_RENDER_DEVICES);
    EXPECT_EQ(list.RenderDevices(), first);
    EXPECT_EQ(list.RenderDevices()[MAX_RENDER_DEVICES - 1].description, last);
}

TEST_F(DeviceListTest, ConfirmationDecidesWhatIsKept) {
    // Refusing every device makes the enumeration itself fail and leaves nothing to pick from; the
    // failed pick leaves the pointer null.
    ASSERT_EQ(list.EnumerateRenderDevices(
                  [](const DriverCaps&, const RenderDeviceInfo&) { return E_FAIL; }),
              ENUMERR_NOCOMPATIBLEDEVICES);
    EXPECT_EQ(list.RenderDeviceCount(), 0);
    RenderDeviceInfo* picked = nullptr;
    EXPECT_EQ(list.PickDefaultDevice(&picked, 0), ENUMERR_NOSUITABLEDEVICE);
    EXPECT_EQ(picked, nullptr);

    // The same list recovers from the failed run. Only the window device is turned away, so of the
    // two devices the software one remains. The caps given to the callback must agree with the
    // copy inside the device record.
    ASSERT_EQ(
        list.EnumerateRenderDevices([](const DriverCaps& caps, const RenderDeviceInfo& device) {
            EXPECT_EQ(caps.dwCaps2, device.driverCaps.dwCaps2);
            return device.deviceGuid == WINDOW_DEVICE_GUID ? E_FAIL : S_OK;
        }),
        S_OK);
    ASSERT_EQ(list.RenderDeviceCount(), 1);
    ASSERT_EQ(list.PickDefaultDevice(&picked, 0), S_OK);
    EXPECT_EQ(picked->deviceGuid, SOFTWARE_DEVICE_GUID);
    // A null output pointer gives the error of a failed pick, although a suitable device is in the
    // list.
    EXPECT_EQ(list.PickDefaultDevice(nullptr, 0), ENUMERR_NOSUITABLEDEVICE);
}

TEST_F(DeviceListTest, DefaultChoicePrefersHardwareThatCanRenderInAWindow) {
    struct Row {
        const char* env;
        // A pointer to member, so that the loop can turn on just this option in a fresh
        // DeviceOptions.
        bool DeviceOptions::*option;
        uint32_t flags;
        Guid expected;
        bool hardware;
    };
    // A hardware window device wins unless PickSoftwareOnly is passed or it is limited to
    // fullscreen; then the software device is chosen. failWindowDevice does not change the choice:
    // the device is still listed and picked as hardware.
    const Row rows[] = {
        {"KELO_WINDOW_DEVICE_HARDWARE", &DeviceOptions::windowDeviceHardware, 0, WINDOW_DEVICE_GUID,
         true},
        {"KELO_WINDOW_DEVICE_HARDWARE", &DeviceOptions::windowDeviceHardware, PickSoftwareOnly,
         SOFTWARE_DEVICE_GUID, false},
        {"KELO_FAIL_WINDOW_DEVICE", &DeviceOptions::failWindowDevice, 0, WINDOW_DEVICE_GUID, true},
        {"KELO_WINDOW_DEVICE_FULLSCREEN_ONLY", &DeviceOptions::windowDeviceFullscreenOnly, 0,
         SOFTWARE_DEVICE_GUID, false},
        // Both devices are software here: the window device comes first in the list.
        {"LIBGL_ALWAYS_SOFTWARE", &DeviceOptions::mesaSoftwareOnly, 0, WINDOW_DEVICE_GUID, false},
        {"LIBGL_ALWAYS_SOFTWARE", &DeviceOptions::mesaSoftwareOnly, PickSoftwareOnly,
         WINDOW_DEVICE_GUID, false},
    };
    for (const Row& row : rows) {
        DeviceOptions options;
        options.*row.option = true;
        list.SetOptions(options);
        // The variable itself, set now, is not what the list follows.
        setenv(row.env, "0", 1);
        ASSERT_EQ(list.EnumerateRenderDevices(nullptr), S_OK);
        RenderDeviceInfo* picked = nullptr;
        ASSERT_EQ(list.PickDefaultDevice(&picked, row.flags), S_OK) << row.env;
        EXPECT_EQ(picked->deviceGuid, row.expected) << row.env << " flags " << row.flags;
        EXPECT_EQ(picked->hardware, row.hardware) << row.env;
        EXPECT_TRUE(picked->windowed);
        EXPECT_TRUE(picked->primaryDriver);
        unsetenv(row.env);
    }
    list.SetOptions({});
}

TEST_F(DeviceListTest, EveryDeviceBelongsToThePrimaryDriverAndCanRenderWindowed) {
    ASSERT_EQ(list.EnumerateRenderDevices(nullptr), S_OK);
    // Asserted, not expected, because the last check indexes entries 0 and 1.
    ASSERT_EQ(list.RenderDeviceCount(), 2);
    for (int i = 0; i < list.RenderDeviceCount(); ++i) {
        const RenderDeviceInfo& device = list.RenderDevices()[i];
        EXPECT_FALSE(device.description.empty());
        EXPECT_EQ(device.driverGuid, Guid{});
        EXPECT_TRUE(device.driverCaps.dwCaps2 & DDCAPS2_CANRENDERWINDOWED);
        EXPECT_GT(device.fullscreenMode.bitsPerPixel, 8u);
    }
    EXPECT_FALSE(list.RenderDevices()[0].deviceGuid == list.RenderDevices()[1].deviceGuid);
}

}  // namespace
