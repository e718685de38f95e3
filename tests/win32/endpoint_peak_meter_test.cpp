// Core Audio acquisition against COM objects of our own: Wine has no endpoint meter, and the
// sequence matters more than any one device. The fakes log every call and count references.
#include <gtest/gtest.h>

#include <mmdeviceapi.h>

#include <string>
#include <vector>

#include "app/windows/windows_program.h"
#include "audio/coreaudio/audio_meter_information.h"
#include "audio/coreaudio/endpoint_peak_meter.h"

namespace {

using audio::coreaudio::acquireEndpointPeakMeter;

// {BCDE0395-E52F-467C-8E3D-C4579291692E}, {A95664D2-9614-4F35-A746-DE8DB63617E6} and
// {C02216F6-8C67-4B5B-9D00-D008E73E0064}, written out here rather than taken from the headers the
// code under test uses.
constexpr GUID kMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID kIAudioMeterInformation = {0xC02216F6, 0x8C67, 0x4B5B, {0x9D, 0x00, 0xD0, 0x08, 0xE7, 0x3E, 0x00, 0x64}};
constexpr DWORD kClsctxAll = 23;

using Log = std::vector<std::string>;

// Reference counting shared by the three fakes. The test holds the first reference itself.
template <typename Interface>
class Counted : public Interface {
public:
    // Keeps a reference to the log and the bare name pointer, so both must outlive the fake.
    Counted(Log& log, const char* name) : log_(log), name_(name) {}
    virtual ~Counted() = default;

    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++references); }
    ULONG STDMETHODCALLTYPE Release() override {
        // Logged only when the count is already 0 or less. A drop from 1 to 0, which takes the
        // test's own reference, shows up in the checks on references instead.
        if (references <= 0) log_.push_back(std::string("over-release of ") + name_);
        --references;
        // Runs inside the Release call that gives back the last outside reference, so a test can
        // sample the state of the program at exactly that moment.
        if (references == 1) onBackToTest();
        return static_cast<ULONG>(references);
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }

    // Starts at 1 for the test's reference, and reaching 0 deletes nothing: the fakes are plain
    // members of Fakes. A balanced run ends at 1 again.
    long references = 1;
    std::function<void()> onBackToTest = [] {};

protected:
    Log& log_;
    const char* name_;
};

// Reports two channels with fixed peaks, 0.5 and 0.25, which floats hold exactly, so tests can
// compare them with ==.
class FakeMeter : public Counted<IAudioMeterInformation> {
public:
    explicit FakeMeter(Log& log) : Counted(log, "meter") {}
    HRESULT STDMETHODCALLTYPE GetPeakValue(float*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* count) override {
        log_.push_back("GetMeteringChannelCount");
        // Called before the count is written, so the hook runs in the middle of the caller's read.
        if (onRead) onRead();
        *count = 2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 count, float* peaks) override {
        log_.push_back("GetChannelsPeakValues " + std::to_string(count));
        // Any count but the reported two fails and leaves peaks untouched, which gives a test a
        // simple way to provoke a failing read.
        if (count != 2) return E_INVALIDARG;
        peaks[0] = 0.5f;
        peaks[1] = 0.25f;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD*) override { return E_NOTIMPL; }

    std::function<void()> onRead;
};

// Hands out the meter, or fails with result when a test sets it. The arguments are recorded before
// that choice, so they can be checked either way.
class FakeDevice : public Counted<IMMDevice> {
public:
    FakeDevice(Log& log, FakeMeter& meter) : Counted(log, "device"), meter_(meter) {}
    HRESULT STDMETHODCALLTYPE Activate(REFIID iid, DWORD context, PROPVARIANT* parameters, void** object) override {
        log_.push_back("Activate");
        activatedIid = iid;
        activatedContext = context;
        activatedWithParameters = parameters != nullptr;
        if (FAILED(result)) {
            *object = nullptr;
            return result;
        }
        // The returned pointer carries its own reference, which the caller must release, as COM
        // requires.
        meter_.AddRef();
        *object = static_cast<IAudioMeterInformation*>(&meter_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetState(DWORD*) override { return E_NOTIMPL; }

    HRESULT result = S_OK;
    GUID activatedIid{};
    DWORD activatedContext = 0;
    // Starts true so that a false afterwards can only come from a call that passed null
    // parameters.
    bool activatedWithParameters = true;

private:
    FakeMeter& meter_;
};

// Hands out the device under the same rules: log first, then either fail with result or add a
// reference for the caller.
class FakeEnumerator : public Counted<IMMDeviceEnumerator> {
public:
    FakeEnumerator(Log& log, FakeDevice& device) : Counted(log, "enumerator"), device_(device) {}
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) override {
        // The enums are logged as numbers: eRender and eConsole are both 0, so the expected entry
        // ends in "0 0".
        log_.push_back("GetDefaultAudioEndpoint " + std::to_string(flow) + " " + std::to_string(role));
        if (FAILED(result)) {
            *device = nullptr;
            return result;
        }
        device_.AddRef();
        *device = &device_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }

    HRESULT result = S_OK;

private:
    FakeDevice& device_;
};

// One set of linked fakes sharing a log. The order of the members matters: each fake takes
// references to members declared above it. The set must stay where it was built, since those
// references and the callback from createInstance point into it.
struct Fakes {
    Log log;
    FakeMeter meter{log};
    FakeDevice device{log, meter};
    FakeEnumerator enumerator{log, device};
    HRESULT createResult = S_OK;
    GUID createdClass{}, createdInterface{};
    DWORD createdContext = 0;
    // True until a call passes a null outer object, like activatedWithParameters.
    bool createdWithOuter = true;

    // Stands in for CoCreateInstance. The returned function captures this, so it must not be
    // called after the Fakes object is gone.
    audio::coreaudio::CreateInstanceFunction createInstance() {
        return [this](REFCLSID classId, IUnknown* outer, DWORD context, REFIID iid, void** object) {
            log.push_back("CoCreateInstance");
            createdClass = classId;
            createdInterface = iid;
            createdContext = context;
            createdWithOuter = outer != nullptr;
            if (FAILED(createResult)) {
                *object = nullptr;
                return createResult;
            }
            enumerator.AddRef();
            *object = static_cast<IMMDeviceEnumerator*>(&enumerator);
            return S_OK;
        };
    }
};

TEST(EndpointPeakMeter, AcquiresTheDefaultRenderEndpointsMeterAndReadsThroughIt) {
    Fakes fakes;
    auto meter = acquireEndpointPeakMeter(fakes.createInstance());
    ASSERT_NE(meter, nullptr);

    // Compares the whole log, so an extra, missing or reordered call fails the test. The reads
    // come later and are not in it yet.
    EXPECT_EQ(fakes.log, (Log{"CoCreateInstance", "GetDefaultAudioEndpoint 0 0", "Activate"}));
    EXPECT_EQ(fakes.createdClass, kMMDeviceEnumerator);
    EXPECT_EQ(fakes.createdInterface, kIMMDeviceEnumerator);
    EXPECT_EQ(fakes.createdContext, kClsctxAll);
    EXPECT_FALSE(fakes.createdWithOuter);
    EXPECT_EQ(fakes.device.activatedIid, kIAudioMeterInformation);
    EXPECT_EQ(fakes.device.activatedContext, kClsctxAll);
    EXPECT_FALSE(fakes.device.activatedWithParameters);

    // Only the meter is still held once acquisition is over.
    EXPECT_EQ(fakes.enumerator.references, 1);
    EXPECT_EQ(fakes.device.references, 1);
    // Two references: the test's own and the one held by the acquired meter.
    EXPECT_EQ(fakes.meter.references, 2);

    std::uint32_t count = 0;
    float peaks[2] = {};
    EXPECT_EQ(meter->GetMeteringChannelCount(&count), S_OK);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(meter->GetChannelsPeakValues(count, peaks), S_OK);
    EXPECT_EQ(peaks[0], 0.5f);
    EXPECT_EQ(peaks[1], 0.25f);
    // A failing read reports its status, which the tick ignores.
    EXPECT_LT(meter->GetChannelsPeakValues(1, peaks), 0);

    // Destroying the acquired meter must give back its reference, taking the count from 2 to 1.
    meter.reset();
    EXPECT_EQ(fakes.meter.references, 1);
    for (const std::string& entry : fakes.log) EXPECT_EQ(entry.find("over-release"), std::string::npos) << entry;
}

// One parameter row: the status each of the three steps returns, and the calls expected up to and
// including the one that fails.
struct FailingStep {
    const char* name;
    HRESULT create, endpoint, activate;
    Log calls;
};

class EndpointPeakMeterFailure : public ::testing::TestWithParam<FailingStep> {};

// Whichever step fails, acquisition must return null, make no later call and leave every count at
// the test's single reference. With "NoMeter", for example, the enumerator and the device were
// both obtained and must both be released.
TEST_P(EndpointPeakMeterFailure, StopsAtTheFailedStepAndReleasesWhatItGot) {
    Fakes fakes;
    fakes.createResult = GetParam().create;
    fakes.enumerator.result = GetParam().endpoint;
    fakes.device.result = GetParam().activate;

    EXPECT_EQ(acquireEndpointPeakMeter(fakes.createInstance()), nullptr);
    EXPECT_EQ(fakes.log, GetParam().calls);
    EXPECT_EQ(fakes.enumerator.references, 1);
    EXPECT_EQ(fakes.device.references, 1);
    EXPECT_EQ(fakes.meter.references, 1);
}

// The rows fail one step later each time, so together they cover every point where acquisition can
// stop.
INSTANTIATE_TEST_SUITE_P(
    EachStep, EndpointPeakMeterFailure,
    ::testing::Values(
        FailingStep{"NoEnumerator", REGDB_E_CLASSNOTREG, S_OK, S_OK, {"CoCreateInstance"}},
        FailingStep{"NoDefaultDevice", S_OK, static_cast<HRESULT>(0x80070490), S_OK,
                    {"CoCreateInstance", "GetDefaultAudioEndpoint 0 0"}},
        // What Wine answers: its endpoints have no meter.
        FailingStep{"NoMeter", S_OK, S_OK, E_NOINTERFACE, {"CoCreateInstance", "GetDefaultAudioEndpoint 0 0", "Activate"}}),
    [](const ::testing::TestParamInfo<FailingStep>& step) { return std::string(step.param.name); });

// Runs the whole program on the fakes and checks its shutdown order from inside the meter's final
// Release: windows first, then the meter, then COM.
TEST(EndpointPeakMeter, TheProgramReleasesTheMeterAfterItsWindowsAndBeforeCom) {
    Fakes fakes;
    int reads = 0;
    // Equality makes the close request go out once, on the fifth read. It is posted rather than
    // sent, so the window handles it from the message loop after this read has returned.
    fakes.meter.onRead = [&] {
        // A few ticks show the meter is in use; then the user closes the meter window.
        if (++reads == 5) PostMessageW(FindWindowW(L"OndraveltForm", nullptr), WM_CLOSE, 0, 0);
    };
    bool windowsGone = false;
    // Starts as a failure, and windowsGone as false, so the checks below also fail if the meter is
    // never released.
    HRESULT apartmentAtRelease = E_FAIL;
    // Only the meter gets this hook. It captures locals by reference, which is sound because the
    // program runs and ends within this test.
    fakes.meter.onBackToTest = [&] {
        windowsGone = !FindWindowW(L"OndraveltForm", nullptr) && !FindWindowW(L"OndraveltTray", nullptr) &&
                      !FindWindowW(L"OndraveltText", nullptr);
        APTTYPE type;
        APTTYPEQUALIFIER qualifier;
        // Succeeds only while COM is still initialised, so the saved status tells whether the
        // release came before COM was shut down.
        apartmentAtRelease = CoGetApartmentType(&type, &qualifier);
        // The release must also happen on a single-threaded apartment thread; either STA kind will
        // do.
        EXPECT_TRUE(type == APTTYPE_STA || type == APTTYPE_MAINSTA) << type;
    };

    // Blocks until the program exits, which depends on the close posted from onRead. Without five
    // reads it would not return by that route.
    EXPECT_EQ(app::runWindowsProgram(fakes.createInstance()), 0);

    EXPECT_GE(reads, 5);
    EXPECT_EQ(fakes.meter.references, 1);
    EXPECT_TRUE(windowsGone);
    EXPECT_EQ(apartmentAtRelease, S_OK) << "COM was gone before the meter";
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    // Needs a thread that had no COM before the program ran; otherwise the earlier initialisation
    // would still show here.
    EXPECT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED) << "COM still initialised after exit";
    for (const std::string& entry : fakes.log) EXPECT_EQ(entry.find("over-release"), std::string::npos) << entry;
}

}  // namespace
