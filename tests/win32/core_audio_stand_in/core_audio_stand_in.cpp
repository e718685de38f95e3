// A Core Audio endpoint for the tests, served in-process to the unmodified Ondravelt.exe: Wine has
// no endpoint peak meter. It is the device enumerator class, one default render device and that
// device's peak meter, whose levels come from the control file (stand_in_control.h) on every tick.
// Every call the program makes is logged, so the tests see the sequence the program runs.
//
// The interface IDs and the meter's vtable are written out here from Windows' documentation, not
// taken from the headers the program uses: a mistake there must show, not be shared.
#include <windows.h>
#include <objbase.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>

#include "stand_in_control.h"
#include "stand_in_files.h"

namespace stand_in {
namespace {

constexpr GUID kMMDeviceEnumerator = {0xBCDE0395, 0xE52F, 0x467C, {0x8E, 0x3D, 0xC4, 0x57, 0x92, 0x91, 0x69, 0x2E}};
constexpr GUID kIMMDeviceEnumerator = {0xA95664D2, 0x9614, 0x4F35, {0xA7, 0x46, 0xDE, 0x8D, 0xB6, 0x36, 0x17, 0xE6}};
constexpr GUID kIMMDevice = {0xD666063F, 0x1587, 0x4E43, {0x81, 0xF1, 0xB9, 0x48, 0xE8, 0x07, 0x36, 0x3F}};
constexpr GUID kIAudioMeterInformation = {0xC02216F6, 0x8C67, 0x4B5B, {0x9D, 0x00, 0xD0, 0x08, 0xE7, 0x3E, 0x00, 0x64}};
constexpr GUID kIUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// AUDCLNT_E_DEVICE_INVALIDATED: what a removed endpoint's objects answer.
constexpr HRESULT kDeviceInvalidated = static_cast<HRESULT>(0x88890004);
constexpr HRESULT kNotFound = static_cast<HRESULT>(0x80070490);  // E_NOTFOUND

std::atomic<long> objectsAlive{0};

std::string guidName(REFGUID id) {
    if (id == kMMDeviceEnumerator) return "MMDeviceEnumerator";
    if (id == kIMMDeviceEnumerator) return "IMMDeviceEnumerator";
    if (id == kIMMDevice) return "IMMDevice";
    if (id == kIAudioMeterInformation) return "IAudioMeterInformation";
    if (id == kIUnknown) return "IUnknown";
    if (id == kIClassFactory) return "IClassFactory";
    char text[64];
    std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", id.Data1, id.Data2,
                  id.Data3, id.Data4[0], id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

std::string hresult(HRESULT result) {
    if (result == S_OK) return "S_OK";
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
    return text;
}

std::string apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (FAILED(CoGetApartmentType(&type, &qualifier))) return "none";
    switch (type) {
        case APTTYPE_STA: return "STA";
        case APTTYPE_MAINSTA: return "main-STA";
        case APTTYPE_MTA: return "MTA";
        default: return "other";
    }
}

// IAudioMeterInformation as Windows documents its vtable.
struct MeterInterface : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 count, float* peaks) = 0;
    virtual HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* mask) = 0;
};

// Reference counting with every AddRef and Release in the log; the last Release also logs the
// watched file, which shows what the program had written by then.
template <typename Interface>
class Object : public Interface {
public:
    Object(const char* name, REFIID ownInterface) : name_(name), ownInterface_(ownInterface) { ++objectsAlive; }
    virtual ~Object() { --objectsAlive; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (id == kIUnknown || id == ownInterface_) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        logLine(std::string("QueryInterface ") + name_ + " " + guidName(id) + " -> E_NOINTERFACE");
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override {
        const long count = ++references_;
        logLine(std::string("AddRef ") + name_ + " -> " + std::to_string(count));
        return static_cast<ULONG>(count);
    }
    ULONG STDMETHODCALLTYPE Release() override {
        const long count = --references_;
        std::string line = std::string("Release ") + name_ + " -> " + std::to_string(count);
        if (count == 0) {
            const std::string watch = readControl().watch;
            if (!watch.empty()) line += " watched " + watch + ": " + fileText(watch);
        }
        if (count < 0) line += " OVER-RELEASED";
        logLine(line);
        if (count == 0) delete this;
        return static_cast<ULONG>(count < 0 ? 0 : count);
    }

private:
    std::atomic<long> references_{1};
    const char* name_;
    GUID ownInterface_;
};

class Meter : public Object<MeterInterface> {
public:
    Meter() : Object("meter", kIAudioMeterInformation) {}

    HRESULT STDMETHODCALLTYPE GetPeakValue(float* peak) override {
        if (peak == nullptr) return E_POINTER;
        const Control control = readControl();
        if (control.readsFail) return kDeviceInvalidated;
        *peak = control.levels.empty() ? 0.0f : *std::max_element(control.levels.begin(), control.levels.end());
        return S_OK;
    }

    // A tick's first call: takes the control file as it is now, and waits here while the test
    // holds the ticks.
    HRESULT STDMETHODCALLTYPE GetMeteringChannelCount(UINT* count) override {
        tick_ = readControl();
        takeUp();
        while (tick_.hold >= 0 && ticksOfSeq_ >= tick_.hold) {
            logLine("held after " + std::to_string(ticksOfSeq_) + " ticks of seq " + std::to_string(seq_));
            const unsigned long heldSeq = seq_;
            do {
                // A wait on the thread's messages, none taken: Wine puts what the window drew on
                // the screen when its thread waits, and the test looks at the frame of the last tick.
                MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
                Sleep(2);
                tick_ = readControl();
            } while (tick_.seq == heldSeq);
            takeUp();
        }
        ++ticksOfSeq_;
        fresh_ = true;
        if (count == nullptr) return E_POINTER;
        if (tick_.readsFail) return kDeviceInvalidated;
        *count = static_cast<UINT>(tick_.levels.size());
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetChannelsPeakValues(UINT32 count, float* peaks) override {
        // Called without the count first: the levels as they are now.
        if (!fresh_) tick_ = readControl();
        fresh_ = false;
        if (tick_.readsFail) return kDeviceInvalidated;
        if (peaks == nullptr) return E_POINTER;
        const HRESULT result = count == tick_.levels.size() ? S_OK : E_INVALIDARG;
        if (result == S_OK) std::copy(tick_.levels.begin(), tick_.levels.end(), peaks);
        if (!valuesLogged_) {
            logLine("GetChannelsPeakValues " + std::to_string(count) + " of " + std::to_string(tick_.levels.size()) +
                    " channels -> " + hresult(result));
            valuesLogged_ = true;
        }
        return result;
    }

    HRESULT STDMETHODCALLTYPE QueryHardwareSupport(DWORD* mask) override {
        if (mask == nullptr) return E_POINTER;
        *mask = 0;
        return S_OK;
    }

private:
    // A new seq starts its count of ticks; its first tick is logged.
    void takeUp() {
        if (started_ && tick_.seq == seq_) return;
        started_ = true;
        seq_ = tick_.seq;
        ticksOfSeq_ = 0;
        valuesLogged_ = false;
        std::string line = "tick of seq " + std::to_string(seq_) + ": " + std::to_string(tick_.levels.size()) +
                           " channels" + (tick_.readsFail ? ", reads fail" : "");
        if (!tick_.error.empty()) line += ", not understood: " + tick_.error;
        logLine(line);
    }

    Control tick_;
    bool fresh_ = false;
    bool started_ = false;
    bool valuesLogged_ = false;
    unsigned long seq_ = 0;
    long ticksOfSeq_ = 0;
};

class Device : public Object<IMMDevice> {
public:
    Device() : Object("device", kIMMDevice) {}

    HRESULT STDMETHODCALLTYPE Activate(REFIID id, DWORD context, PROPVARIANT* parameters, void** object) override {
        HRESULT result = S_OK;
        if (object == nullptr) {
            result = E_POINTER;
        } else if (id != kIAudioMeterInformation) {
            result = E_NOINTERFACE;
        } else if (readControl().endpoint == Endpoint::ActivateFails) {
            result = kDeviceInvalidated;
        }
        if (object != nullptr) *object = result == S_OK ? static_cast<MeterInterface*>(new Meter) : nullptr;
        logLine("Activate " + guidName(id) + " context " + std::to_string(context) +
                (parameters ? " with parameters" : " no parameters") + " -> " + hresult(result));
        return result;
    }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** store) override {
        if (store) *store = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* id) override {
        if (id == nullptr) return E_POINTER;
        static const wchar_t kId[] = L"{0.0.0.00000000}.{ondravelt-test-endpoint}";
        *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof kId));
        if (*id == nullptr) return E_OUTOFMEMORY;
        CopyMemory(*id, kId, sizeof kId);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override {
        if (state == nullptr) return E_POINTER;
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }
};

class Enumerator : public Object<IMMDeviceEnumerator> {
public:
    Enumerator() : Object("enumerator", kIMMDeviceEnumerator) {}

    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection** devices) override {
        if (devices) *devices = nullptr;
        return E_NOTIMPL;
    }
    // The one endpoint plays: the default for render in every role, none for capture.
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** device) override {
        HRESULT result = S_OK;
        if (device == nullptr) result = E_POINTER;
        else if (flow != eRender || readControl().endpoint == Endpoint::None) result = kNotFound;
        if (device != nullptr) *device = result == S_OK ? new Device : nullptr;
        logLine("GetDefaultAudioEndpoint flow " + std::to_string(flow) + " role " + std::to_string(role) + " -> " +
                hresult(result));
        return result;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice** device) override {
        if (device) *device = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override {
        logLine("RegisterEndpointNotificationCallback");
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override {
        return E_NOTIMPL;
    }
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = id == kIUnknown || id == kIClassFactory ? this : nullptr;
        return *object ? S_OK : E_NOINTERFACE;
    }
    // One factory for the life of the DLL: counting its references would only matter for unloading.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** object) override {
        HRESULT result = S_OK;
        if (object == nullptr) result = E_POINTER;
        else if (outer != nullptr) result = CLASS_E_NOAGGREGATION;
        else if (id != kIUnknown && id != kIMMDeviceEnumerator) result = E_NOINTERFACE;
        if (object != nullptr) *object = result == S_OK ? static_cast<IMMDeviceEnumerator*>(new Enumerator) : nullptr;
        logLine("CreateInstance " + guidName(id) + (outer ? " aggregated" : "") + " in apartment " + apartment() +
                " -> " + hresult(result));
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

}  // namespace
}  // namespace stand_in

using namespace stand_in;

namespace {

// Every other program in the prefix gets the system's own enumerator, as if this DLL were not
// registered: the registration is the prefix's, the stand-in only the test meter's.
using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();

HMODULE systemServer() {
    static HMODULE module = [] {
        wchar_t path[MAX_PATH];
        const UINT length = GetSystemDirectoryW(path, MAX_PATH);
        std::wstring file(path, length);
        return LoadLibraryW((file + L"\\mmdevapi.dll").c_str());
    }();
    return module;
}

template <typename Function>
Function systemEntry(const char* name) {
    HMODULE module = systemServer();
    return module ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

}  // namespace

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID classId, REFIID id, void** object) {
    if (!servesThisProcess()) {
        const auto forward = systemEntry<GetClassObject>("DllGetClassObject");
        const HRESULT result = forward ? forward(classId, id, object) : CLASS_E_CLASSNOTAVAILABLE;
        logLine("DllGetClassObject of another program, handed to the system's server -> " + hresult(result));
        return result;
    }
    HRESULT result = S_OK;
    if (object == nullptr) result = E_POINTER;
    else if (classId != kMMDeviceEnumerator || readControl().endpoint == Endpoint::NoEnumerator)
        result = CLASS_E_CLASSNOTAVAILABLE;
    else result = factory.QueryInterface(id, object);
    if (object != nullptr && result != S_OK) *object = nullptr;
    logLine("DllGetClassObject " + guidName(classId) + " " + guidName(id) + " -> " + hresult(result));
    return result;
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    if (!servesThisProcess()) {
        const auto forward = systemEntry<CanUnloadNow>("DllCanUnloadNow");
        return forward ? forward() : S_FALSE;
    }
    const long alive = objectsAlive;
    logLine("DllCanUnloadNow with " + std::to_string(alive) + " objects alive");
    return alive == 0 ? S_OK : S_FALSE;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH && servesThisProcess())
        logLine("unloaded with " + std::to_string(objectsAlive.load()) + " objects alive");
    return TRUE;
}
