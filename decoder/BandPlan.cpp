#include "decoder/BandPlan.h"

#include <algorithm>
#include <cmath>
#include <thread>

#include <ctime>

namespace decoder {

namespace {

std::atomic<Clock::rep> StarvedUntil{0};
constexpr std::chrono::milliseconds StarvedFor{200};

// Never destroyed: an abandoned render may still end while the program ends.
std::mutex& ClaimLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::vector<ThreadClaim*>& AllClaims()
{
    static auto* all = new std::vector<ThreadClaim*>;
    return *all;
}

}  // namespace

std::atomic<double> EntropyShare{0.6};

double MsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double ThreadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

bool Starved(Clock::time_point since, double cpuSince)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - since).count();
    return seconds >= MinStarvedSeconds && ThreadCpuMs() - cpuSince < MinCoreShare * seconds * 1e3;
}

void NoteStarved()
{
    StarvedUntil.store((Clock::now() + StarvedFor).time_since_epoch().count(), std::memory_order_relaxed);
}

int BandCount(const BandOptions& options, int width, int height, int align)
{
    if (!options.FirstRows.empty())
        return int(options.FirstRows.size()) + 1;
    if (options.Bands > 0)
        return options.Bands;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    if (qint64(width) * height < MinBandPixels)
        return 1;
    // Each band gets a few rows of blocks at least.
    return std::clamp(height / (4 * align), 1, cores);
}

ThreadClaim::ThreadClaim(const CancelFlag* cancel) : Cancel(cancel)
{
    const std::lock_guard<std::mutex> hold(ClaimLock());
    AllClaims().push_back(this);
}

ThreadClaim::~ThreadClaim()
{
    const std::lock_guard<std::mutex> hold(ClaimLock());
    std::erase(AllClaims(), this);
}

int ThreadClaim::More(int wanted, bool pinned, bool backOff)
{
    if (!pinned && backOff && Clock::now().time_since_epoch().count() < StarvedUntil.load(std::memory_order_relaxed))
        return 0;
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const std::lock_guard<std::mutex> hold(ClaimLock());
    int busy = 0;
    for (const ThreadClaim* claim : AllClaims())
        if (!claim->Cancel || !claim->Cancel->load(std::memory_order_relaxed))
            busy += claim->Threads;
    const int take = pinned ? wanted : std::clamp(cores - busy, 0, wanted);
    Threads += take;
    return take;
}

void ThreadClaim::Release(int threads)
{
    const std::lock_guard<std::mutex> hold(ClaimLock());
    Threads -= threads;
}

BandBoard::BandBoard(int bands, int height, int align, const std::vector<int>& fixedStarts)
    : Bands(std::size_t(bands)), Height(height), Align(align), Fixed(fixedStarts)
{
    for (Band& band : Bands)
        band.Limit = height;
    Bands[0].Decoding = true;
    for (std::size_t i = 0; i < Fixed.size() && i + 1 < Bands.size(); ++i)
        Bands[i].Limit = std::min(Fixed[i], height);
}

BandBoard::Decision BandBoard::Decide(int band, int skipped, double skipRate, int chunk)
{
    const std::lock_guard<std::mutex> hold(Lock);
    Band& self = Bands[std::size_t(band)];
    if (!Fixed.empty())
        return Begin(self, Fixed[std::size_t(band) - 1]);
    const Band& above = Bands[std::size_t(band) - 1];
    const auto goOn = [&] { return Decision{skipped + chunk < Height ? Step::Skip : Step::GiveUp, 0}; };
    if (above.Ended)
        return {Step::GiveUp, 0};
    if (!above.Decoding || !above.Claimed || above.Next <= above.First || skipped <= 0 || skipRate <= 0)
        return goOn();
    const double aboveSeconds = std::chrono::duration<double>(Clock::now() - above.Since).count();
    if (aboveSeconds <= 0)
        return goOn();
    // In decoded rows a second: v for the band above, skipRate for this one; h = v / skipRate is
    // the share of a row's decoding spent on entropy decoding. If this band starts at row k,
    // the band above needs (k - next) / v, this band (k - skipped) / skipRate + (H - k) * g / v,
    // where g / v is what a row costs when the bands below share the rest; equal at
    // k = (H g + next - skipped h) / (1 + g - h). With one band left, g = 1.
    const double v = (above.Next - above.First) / aboveSeconds;
    const double h = std::clamp(v / skipRate, 0.05, 1.0);
    const int below = int(Bands.size()) - band;
    const double g = below == 1 ? 1.0 : h / (1.0 - std::pow(1.0 - h, below));
    const double k = (Height * g + above.Next - skipped * h) / (1.0 + g - h);
    if (k >= Height)
        return {Step::GiveUp, 0};  // passing over rows costs as much as the band above decoding them
    if (k > skipped + chunk)
        return goOn();
    const int row = std::max(skipped, (int(std::ceil(k)) + Align - 1) / Align * Align);
    if (row >= Height || above.Next >= row)
        return goOn();
    Bands[std::size_t(band) - 1].Limit = row;
    return Begin(self, row);
}

bool BandBoard::StartAt(int band, int row)
{
    const std::lock_guard<std::mutex> hold(Lock);
    if (!Fixed.empty())
        return Begin(Bands[std::size_t(band)], row).What == Step::Start;
    Band& above = Bands[std::size_t(band) - 1];
    if (above.Ended || (above.Claimed && above.Next >= row) || row >= Height)
        return false;
    above.Limit = row;
    return Begin(Bands[std::size_t(band)], row).What == Step::Start;
}

bool BandBoard::Claim(int band, int row)
{
    const std::lock_guard<std::mutex> hold(Lock);
    Band& self = Bands[std::size_t(band)];
    if (row >= self.Limit)
        return false;
    if (!self.Claimed) {
        self.Claimed = true;
        self.Since = Clock::now();
    }
    self.Next = row;
    return true;
}

void BandBoard::End(int band)
{
    const std::lock_guard<std::mutex> hold(Lock);
    Bands[std::size_t(band)].Ended = true;
}

BandBoard::Decision BandBoard::Begin(Band& self, int row)
{
    if (row >= Height)
        return {Step::GiveUp, 0};
    self.Decoding = true;
    self.First = row;
    self.Next = row;
    return {Step::Start, row};
}

}  // namespace decoder
