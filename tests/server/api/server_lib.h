// Loads a server library the way its hosts do (dlopen, exports bound by name)
// and builds the records the tests hand it.
#ifndef VX_TEST_SERVER_LIB_H
#define VX_TEST_SERVER_LIB_H

#include <stdexcept>
#include <string>
#include <vector>

#include <hsqbind.h>

// Gives the tests typed access to a server library and to the input records it takes. The
// constructor loads the file, then fills each function pointer from an export name; FakeServer and
// RealServer each keep one such library for the whole process, so all tests in it share that
// server's state. Record gathers typed values in call order and turns them into a SAFEARRAY on the
// first Get, and the Fake...Record helpers preset the field order for each kind of object.
struct ServerLib : HsqLibrary {
    // Test entries of libvarnex-test.so (NULL in the real library).
    void (*InstallFake)() = nullptr;
    void (*FakeSetValue)(const char *, const void *, DWORD) = nullptr;
    void (*FakeSetCounting)(const char *, BOOL) = nullptr;
    void (*FakeSetFailure)(const char *, DWORD, DWORD) = nullptr;
    void (*FakeSetLatency)(DWORD) = nullptr;
    void (*FakeSetMerging)(BOOL) = nullptr;
    // Returns the number of bytes written to the device: 2 after a WORD, and 0 if nothing was
    // sent.
    DWORD (*FakeGetWritten)(const char *, void *, DWORD) = nullptr;
    DWORD (*FakeReadCount)(const char *) = nullptr;
    void (*FakeFailNextThreadStart)() = nullptr;
    // The last argument counts array elements, not bytes, and the times are in ticks.
    DWORD (*FakeReadTimes)(const char *, int64_t *, DWORD) = nullptr;
    DWORD (*FakeDueTimes)(const char *, int64_t *, DWORD) = nullptr;
    DWORD (*FakeLastReaderThread)() = nullptr;
    void (*PresetHandlePools)(uint32_t, uint32_t, const uint32_t *, DWORD) = nullptr;
    // Converts periods for comparison with those times: 10 ms is 10 * TicksPerMs() ticks.
    int64_t (*TicksPerMs)() = nullptr;

    explicit ServerLib(const std::string &file)
    {
        // Throwing here keeps a half-bound object from being used. Inside the static initializers
        // below, it also means that the next call tries the load again.
        if (!Load(std::string(VX_LIB_DIR) + "/" + file))
            throw std::runtime_error(Error());
        Bind(InstallFake, "VxTestInstallFakeProduct");
        Bind(FakeSetValue, "VxTestFakeSetValue");
        Bind(FakeSetCounting, "VxTestFakeSetCounting");
        Bind(FakeSetFailure, "VxTestFakeSetFailure");
        Bind(FakeSetLatency, "VxTestFakeSetLatency");
        Bind(FakeSetMerging, "VxTestFakeSetMerging");
        Bind(FakeGetWritten, "VxTestFakeGetWritten");
        Bind(FakeReadCount, "VxTestFakeReadCount");
        Bind(FakeFailNextThreadStart, "VxTestFakeFailNextThreadStart");
        Bind(FakeReadTimes, "VxTestFakeReadTimes");
        Bind(FakeDueTimes, "VxTestFakeDueTimes");
        Bind(FakeLastReaderThread, "VxTestFakeLastReaderThread");
        Bind(PresetHandlePools, "VxTestPresetHandlePools");
        Bind(TicksPerMs, "VxTestTicksPerMs");
    }
    // Libraries stay loaded for the life of the test process, as hosts keep them.

    template <class F> void Bind(F &f, const char *name) { f = Entry<F>(name); }
};

// The test library with the fake product installed.
inline ServerLib &FakeServer()
{
    // The initializer runs once, even with several threads, and installs the fake before any
    // caller gets the reference.
    static ServerLib *lib = [] {
        auto *l = new ServerLib("libvarnex-test.so");
        l->InstallFake();
        return l;
    }();
    return *lib;
}

inline ServerLib &RealServer()
{
    // The test entries stay null in this library, so only the regular exports may be called
    // through it.
    static ServerLib *lib = new ServerLib("libvarnex.so");
    return *lib;
}

// A record: a vector of VARIANT whose texts are byte BSTRs.
class Record {
public:
    Record() = default;
    ~Record()
    {
        if (m_sa)
            SafeArrayDestroy(m_sa);
    }
    Record(const Record &) = delete;
    Record &operator=(const Record &) = delete;
    // Clears the source pointer so that just one of the two records destroys the array.
    Record(Record &&o) noexcept : m_values(std::move(o.m_values)), m_sa(o.m_sa) { o.m_sa = nullptr; }

    Record &I2(short v) { return Add(VT_I2, [v](VARIANT &x) { x.iVal = v; }); }
    Record &I4(long v) { return Add(VT_I4, [v](VARIANT &x) { x.lVal = LONG(v); }); }
    Record &UI1(BYTE v) { return Add(VT_UI1, [v](VARIANT &x) { x.bVal = v; }); }
    // VARIANT_TRUE is -1 with all bits set, so a plain bool must not be stored.
    Record &Bool(bool v) { return Add(VT_BOOL, [v](VARIANT &x) { x.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }); }
    Record &R8(double v) { return Add(VT_R8, [v](VARIANT &x) { x.dblVal = v; }); }
    Record &Text(const std::string &s)
    {
        return Add(VT_BSTR, [s](VARIANT &x) {
            // Takes a length in bytes and copies them unwidened: "Fake" becomes a BSTR of 4 bytes,
            // not 8.
            x.bstrVal = SysAllocStringByteLen(s.data(), UINT(s.size()));
        });
    }

    SAFEARRAY *Get()
    {
        // The array is built once and stays owned by the record, so callers must not destroy it or
        // use it after the record is gone. Values added after the first Get do not reach it.
        if (!m_sa) {
            m_sa = SafeArrayCreateVector(VT_VARIANT, 0, ULONG(m_values.size()));
            for (LONG i = 0; i < LONG(m_values.size()); ++i) {
                // SafeArrayPutElement stores a deep copy, with its own BSTR, so the original is
                // cleared right after.
                SafeArrayPutElement(m_sa, &i, &m_values[size_t(i)]);
                VariantClear(&m_values[size_t(i)]);
            }
        }
        return m_sa;
    }

private:
    template <class F> Record &Add(VARTYPE vt, F set)
    {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        set(v);
        m_values.push_back(v);
        return *this;
    }
    std::vector<VARIANT> m_values;
    SAFEARRAY *m_sa = nullptr;
};

inline Record FakeCommRecord()
{
    Record r;
    r.I2(1).I4(1000).Text("Fake");
    return r;
}

inline Record FakeDeviceRecord(const std::string &address = "1")
{
    // The server reads fields by position, so the order of this chain matters; the address is the
    // sixth.
    Record r;
    r.I2(1).Bool(true).R8(100.0).I4(100).I2(1).Text(address).Text("VX-FAKE").Text("port");
    return r;
}

// An item record of the generic layout: access, on-change, client and native
// VARTYPE, advise rate, count, address.
inline Record FakeItemRecord(const std::string &address, VARTYPE vt = VT_UI2, long count = 1, BYTE access = 2,
                             bool onChange = false)
{
    Record r;
    r.I2(1).UI1(access).Bool(onChange).I2(short(vt)).I2(short(vt)).R8(100.0).I4(count).Text(address);
    return r;
}

#endif
