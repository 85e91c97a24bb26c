// A running fake server with one resource and one device, and a recorder of
// callback deliveries.
#ifndef VX_TEST_FIXTURE_H
#define VX_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "server_lib.h"

struct Delivery {
    HSHandle item;
    DWORD status;
    std::vector<uint8_t> data;
    double date;
    void *userData;
};

// Collects deliveries of callback completions; user data points at it.
class Recorder {
public:
    // Records a copy of the bytes, so that a later delivery into the same buffer cannot change
    // what was recorded. A delivery with a failed status or no buffer is kept with empty data. The
    // user data must point at a Recorder that lives until the last delivery.
    static void Callback(HSHandle item, DWORD status, void *buffer, DWORD size, double date, void *userData)
    {
        auto *r = static_cast<Recorder *>(userData);
        std::vector<uint8_t> data;
        if (buffer && status == 0)
            data.assign(static_cast<uint8_t *>(buffer), static_cast<uint8_t *>(buffer) + size);
        std::unique_lock lock(r->m_lock);
        r->m_deliveries.push_back({item, status, std::move(data), date, userData});
        r->m_changed.notify_all();
        // Waits after the notification, so WaitFor can return while this callback is still held
        // here. The wait gives up m_lock, which leaves Open and the counting methods free to take
        // it.
        r->m_gate.wait(lock, [r] { return r->m_open; });
    }
    // Waits until at least n deliveries arrived (false on time-out).
    bool WaitFor(size_t n, int ms = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_deliveries.size() >= n; });
    }
    // Waits until at least n deliveries of the status arrived.
    bool WaitForStatus(size_t n, DWORD status, int ms = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            return size_t(std::count_if(m_deliveries.begin(), m_deliveries.end(),
                                        [status](const Delivery &d) { return d.status == status; })) >= n;
        });
    }
    std::vector<Delivery> Deliveries()
    {
        std::lock_guard lock(m_lock);
        return m_deliveries;
    }
    size_t Count()
    {
        std::lock_guard lock(m_lock);
        return m_deliveries.size();
    }
    // While closed, a callback blocks after recording its delivery.
    void Close()
    {
        std::lock_guard lock(m_lock);
        m_open = false;
    }
    // A test that closed the gate has to open it before the server is terminated: terminate waits
    // for the callback thread, which would otherwise stay in Callback.
    void Open()
    {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_gate.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::condition_variable m_gate;
    std::vector<Delivery> m_deliveries;
    bool m_open = true;
};

class FakeServerTest : public ::testing::Test {
protected:
    ServerLib &s = FakeServer();
    HSHandle port = 0;
    HSHandle device = 0;

    void SetUp() override
    {
        // The order matters: a resource can be added only after initialise, and a device needs the
        // handle of its resource. A failed ASSERT in SetUp keeps gtest from running the test body.
        ASSERT_EQ(s.InitializeHSIOServer(nullptr), 0u);
        Record comm = FakeCommRecord();
        Record dev = FakeDeviceRecord();
        ASSERT_EQ(s.AddCommResource("port", comm.Get(), &port, 1, nullptr), 0u);
        ASSERT_EQ(s.AddDevice(port, "dev", dev.Get(), &device, 1, nullptr), 0u);
        s.FakeSetLatency(0);
    }
    void TearDown() override
    {
        // Latency goes back to 0 first, so that terminate does not have to wait on slowed device
        // calls.
        s.FakeSetLatency(0);
        EXPECT_EQ(s.TerminateHSIOServer(), 0u);
    }

    HSHandle AddItem(const std::string &name, const std::string &address, VARTYPE vt = VT_UI2, long count = 1,
                     bool onChange = false, HSHandle onDevice = 0)
    {
        Record rec = FakeItemRecord(address, vt, count, 2, onChange);
        HSHandle h = 0;
        EXPECT_EQ(s.AddIOPoint(onDevice ? onDevice : device, name.c_str(), rec.Get(), &h, 1, nullptr), 0u);
        return h;
    }

    // Every task started with this completion must pass a Recorder as its user data, because
    // Callback casts the pointer to one.
    HSHandle AsyncCompletion()
    {
        HSHandle c = 0;
        EXPECT_EQ(s.CreateAsynchCBCompletion(Recorder::Callback, &c), 0u);
        return c;
    }

    void SetWord(const std::string &address, WORD v) { s.FakeSetValue(address.c_str(), &v, sizeof v); }

    // Stops a task, waits for its last delivery and clears it.
    void StopAndClear(HSHandle task)
    {
        EXPECT_EQ(s.Stop(task), 0u);
        // Clear fails while the task is still ending, so it is tried again after a millisecond, up
        // to 5000 times.
        for (int i = 0; i < 5000 && s.Clear(task) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

#endif
