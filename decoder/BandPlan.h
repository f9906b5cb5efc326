#pragma once

// Inside the decoder: how a render shares a picture among decoders (see BandOptions): how many
// bands it gets, the cores the process's decodes hold, and the board where the bands of one
// render settle where each begins.

#include "decoder/JpegDecoder.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace decoder {

using Clock = std::chrono::steady_clock;

[[nodiscard]] double MsSince(Clock::time_point start);

// Processor time of the calling thread: what a band cost, however busy the machine was.
[[nodiscard]] double ThreadCpuMs();

// A band passing over its rows with less than this share of a core, measured over at least
// MinStarvedSeconds, leaves them to the band above. Over a shorter time one time slice given to
// another thread (a few ms) would look like a busy machine.
inline constexpr double MinCoreShare = 0.7;
inline constexpr double MinStarvedSeconds = 0.008;

// Whether the calling thread got less than MinCoreShare of a core since `since`, when it had
// used `cpuSince` ms of processor time; false while too short a time has passed to tell.
[[nodiscard]] bool Starved(Clock::time_point since, double cpuSince);

// A band that found its thread short of a core says so here; the renders that follow within a
// fifth of a second keep to one decoder, as the machine is likely still busy. Then a render
// tries bands again.
void NoteStarved();

// The share of a row's decoding that entropy decoding takes, as last measured by banded renders
// (between 0.4 and 0.9 for photos; denser files spend more on it).
extern std::atomic<double> EntropyShare;

// Below this many pixels a picture is decoded on one core: starting the other decoders would
// cost more than they save.
inline constexpr qint64 MinBandPixels = qint64(1) << 19;

// How many bands the picture gets, before asking ThreadClaim for the cores.
[[nodiscard]] int BandCount(const BandOptions& options, int width, int height, int align);

// The decoding threads of one decode, among those of all decodes of the process: the calling
// thread's from the start to the end of this object, and those of further bands, each given
// back when its band ends. A decode whose cancel flag is set counts no more: it ends within a
// row, or sits in a read that never returns (a dead share) and uses no core.
class ThreadClaim {
public:
    explicit ThreadClaim(const CancelFlag* cancel);
    ~ThreadClaim();
    ThreadClaim(const ThreadClaim&) = delete;
    ThreadClaim& operator=(const ThreadClaim&) = delete;

    // Claims up to `wanted` more threads: as many as there are cores that no decode uses, or
    // all of them when the count is `pinned`. A band on a core that another render already
    // uses would only add the cost of passing over its rows above. With `backOff`, none while
    // a band starved a short while ago. Returns how many.
    int More(int wanted, bool pinned, bool backOff);

    void Release(int threads);

private:
    const CancelFlag* Cancel;
    int Threads = 1;
};

// Where the bands of one render meet. Each band decodes from its first row until the row where
// the next band starts; that row is settled by the next band while both run, so a band asks
// before every row whether it is still its own.
class BandBoard {
public:
    enum class Step { Skip, Start, GiveUp };
    struct Decision {
        Step What = Step::Skip;
        int Row = 0;
    };

    // `fixedStarts`: when not empty, the first rows of bands 1.. (one fewer than `bands`).
    BandBoard(int bands, int height, int align, const std::vector<int>& fixedStarts);

    // Band `band` (not the first) has passed over its first `skipped` rows at `skipRate` rows a
    // second and can pass over `chunk` more in one go: should it go on, start its own rows, or
    // give up because the bands above will be done before it could help?
    Decision Decide(int band, int skipped, double skipRate, int chunk);

    // The first row of band `band` in a fixed plan; -1 when the plan is measured.
    int FixedStart(int band) const { return Fixed.empty() ? -1 : Fixed[std::size_t(band) - 1]; }
    int BandCount() const { return int(Bands.size()); }

    // Band `band` starts at `row` without passing over the rows above (a restart marker), if
    // the band above has not got there yet.
    bool StartAt(int band, int row);

    // Band `band` is about to decode `row`. False once the row belongs to the band below.
    bool Claim(int band, int row);

    // The band decodes no more rows: done, given up or failed.
    void End(int band);

    // Set when a band fails or is cancelled: the others stop too.
    std::atomic<bool> Stop{false};

private:
    struct Band {
        bool Decoding = false;
        bool Claimed = false;
        bool Ended = false;
        int First = 0;
        int Next = 0;
        int Limit = 0;
        Clock::time_point Since;
    };

    Decision Begin(Band& self, int row);

    std::mutex Lock;
    std::vector<Band> Bands;
    int Height;
    int Align;
    std::vector<int> Fixed;
};

}  // namespace decoder
