#include "wavedata/core/store/WavTmpPrefault.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/mman.h>

namespace {

class TPrefaultWorkers {
public:
    void Request(const void *Owner, std::function<void()> Job)
    {
        std::lock_guard<std::mutex> lock(FLock);
        if (FBusy.empty())
            Start();
        FJobs.push_back({Owner, std::move(Job)});
        FWake.notify_one();
    }

    void Cancel(const void *Owner)
    {
        std::unique_lock<std::mutex> lock(FLock);
        FJobs.erase(std::remove_if(FJobs.begin(), FJobs.end(), [&](const TJob &J) { return J.Owner == Owner; }),
                    FJobs.end());
        FIdle.wait(lock, [&] { return std::find(FBusy.begin(), FBusy.end(), Owner) == FBusy.end(); });
    }

    int Pending()
    {
        std::lock_guard<std::mutex> lock(FLock);
        return int(FJobs.size()) + int(std::count_if(FBusy.begin(), FBusy.end(), [](const void *O) { return O; }));
    }

private:
    struct TJob {
        const void *Owner;
        std::function<void()> Run;
    };

    // Three threads: memory the system has handed back to a virtual
    // machine's host faults in at about 300 MB/s per thread, below what many
    // filters write; two only just keep up with the high-pass. Never more
    // than the cores beside the writer's.
    void Start()
    {
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u);
        const size_t count = std::min<size_t>(3, cores - 1);
        FBusy.assign(count, nullptr);
        // They live as long as the process: stores come and go all the time.
        for (size_t i = 0; i < count; ++i)
            std::thread([this, i] { Work(i); }).detach();
    }

    void Work(size_t Index)
    {
        std::unique_lock<std::mutex> lock(FLock);
        for (;;) {
            FWake.wait(lock, [&] { return !FJobs.empty(); });
            TJob job = std::move(FJobs.front());
            FJobs.pop_front();
            FBusy[Index] = job.Owner;
            lock.unlock();
            job.Run();
            job.Run = nullptr;
            lock.lock();
            FBusy[Index] = nullptr;
            FIdle.notify_all();
        }
    }

    std::mutex FLock;
    std::condition_variable FWake, FIdle;
    std::deque<TJob> FJobs;
    // The owner each thread faults in for now, or null.
    std::vector<const void *> FBusy;
};

std::atomic<bool> PopulateWorks{true};

TPrefaultWorkers &Workers()
{
    // Never destroyed: its threads may still wait on it while the process ends.
    static TPrefaultWorkers *workers = new TPrefaultWorkers;
    return *workers;
}

} // namespace

void TWavTmpPrefault::Request(const void *Owner, std::function<void()> Job)
{
    Workers().Request(Owner, std::move(Job));
}

void TWavTmpPrefault::Cancel(const void *Owner)
{
    Workers().Cancel(Owner);
}

int TWavTmpPrefault::Pending()
{
    return Workers().Pending();
}

void TWavTmpPrefault::Populate(void *Address, size_t Bytes)
{
    if (!PopulateWorks.load(std::memory_order_relaxed))
        return;
    if (::madvise(Address, Bytes, MADV_POPULATE_WRITE) != 0 && errno == EINVAL)
        PopulateWorks.store(false, std::memory_order_relaxed); // an older system
}
