/*
 * Turns a stroke's input points into stamps of the brush tip on an 8-bit overlay. Points wait in
 * NewPoints until ThreadFunc or RunPass swaps them out and hands them to ProcessPass, which
 * resamples them into pointList, builds an alpha table for each stamp point and stamps it. The
 * float accumulator is the real sum of alpha, and the overlay bytes are derived from it. Prepare
 * has to run before any pass, because it sizes the buffers that stamping indexes without further
 * checks. Between passes the rows' saturated runs are recorded so that later undithered stamps can
 * leave them out.
 */
#include "paint/TOverlay_Workhorse.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "app/TVX_Hub.h"
#include "core/KZMAssert.h"
#include "core/KZMRandom.h"
#include "core/TOS.h"
#include "core/threads/TThreadCruncher.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"
#include "tools/brushstate/TVX_BrushShapeManager.h"

TOverlay_Workhorse* OverlayWorkhorse = nullptr;
bool TOverlay_Workhorse::ForceBasicStamp = false;

TOverlay_Workhorse* TOverlay_CreateWorkhorse()
{
    if (!OverlayWorkhorse) OverlayWorkhorse = new TOverlay_Workhorse;
    return OverlayWorkhorse;
}

namespace overlay_workhorse {

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// The out-of-sync check of one handed-back image.
void CopyBack(TVX_PaintImage* destination, const TVX_PaintImage& source, const char* name)
{
    if (!destination || !destination->HasPixels()) return;
    if (!destination->SameShape(source)) {
        OS.ErrorMessage("%s in the overlay workhorse is out of sync dest = {%d, %d} , workhorse = {%d, %d}", name,
                        destination->width, destination->height, source.width, source.height);
        return;
    }
    // The byte count comes from the source, so the shape test above has to pass before this copy.
    memcpy_Multithread(destination->pixels.data(), source.pixels.data(), source.pixels.size());
}

// One row of a stamp: for each pixel the table's alpha for the tip byte is
// added to the accumulator and the overlay byte follows it. Branch-free, so
// the soft rim of a tip and the saturated pixels cost no mispredictions:
// a pixel that takes no part adds 0, which leaves its accumulator and,
// since the overlay byte is always derived from the accumulator, its byte
// as they were. `alpha` receives what each pixel got.
template <bool dither, bool skipSaturated>
void StampRow(const uint8_t* tip, uint8_t* overlay, float* accumulator, float* alpha, int count, const float* table,
              const uint8_t* random, int threshold)
{
    int i = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the same operations in the same order on each
    // lane (min, multiply and truncation as the scalar code does them), so
    // the bytes and floats are the scalar loop's.
    const __m128 one = _mm_set1_ps(1.0f), scale = _mm_set1_ps(255.0f);
    const __m128i zero = _mm_setzero_si128(), saturated = _mm_set1_epi32(255), limit = _mm_set1_epi32(threshold);
    // Loads exactly four bytes through memcpy, so the pointer needs no alignment, and zero-extends
    // them to 32-bit lanes. The signed compares below are valid because the lanes hold 0 to 255.
    const auto widen = [zero](const uint8_t* bytes) {
        int32_t word;
        std::memcpy(&word, bytes, 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), zero), zero);
    };
    for (; i + 4 <= count; i += 4) {
        // SSE2 has no gather instruction, so the four table lookups stay scalar.
        __m128 a = _mm_setr_ps(table[tip[i]], table[tip[i + 1]], table[tip[i + 2]], table[tip[i + 3]]);
        // The compare gives an all-ones lane where the random byte is below the threshold; the AND
        // keeps alpha there and turns it to 0 elsewhere.
        if constexpr (dither) a = _mm_and_ps(a, _mm_castsi128_ps(_mm_cmplt_epi32(widen(random + i), limit)));
        if constexpr (skipSaturated) a = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(widen(overlay + i), saturated)), a);
        const __m128 acc = _mm_add_ps(_mm_loadu_ps(accumulator + i), a);
        _mm_storeu_ps(accumulator + i, acc);
        // Capping at 1 before the multiply keeps the result within a byte: 0.5 becomes 127.5 and
        // truncates to 127, while 1.7 becomes 255. The stored accumulator itself is not capped.
        __m128i bytes = _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(acc, one), scale));
        bytes = _mm_packus_epi16(_mm_packs_epi32(bytes, zero), zero);
        const int32_t word = _mm_cvtsi128_si32(bytes);
        std::memcpy(overlay + i, &word, 4);
        _mm_storeu_ps(alpha + i, a);
    }
#endif
    // Finishes the last one to three pixels after the vector loop, or the whole row when SSE2 is
    // not available.
    for (; i < count; ++i) {
        float a = table[tip[i]];
        if constexpr (dither) a = random[i] < threshold ? a : 0.0f;
        if constexpr (skipSaturated) a = overlay[i] == 255 ? 0.0f : a;
        const float acc = accumulator[i] + a;
        accumulator[i] = acc;
        overlay[i] = static_cast<uint8_t>(std::min(acc, 1.0f) * 255.0f);
        alpha[i] = a;
    }
}

}  // namespace overlay_workhorse

// The choice is made once per stamp, so the options are compiled into the kernel and cost no test
// per pixel.
TOverlay_Workhorse::RowKernel TOverlay_Workhorse::PickRowKernel(bool dither, bool skipSaturated)
{
    using namespace overlay_workhorse;
    if (dither) return skipSaturated ? StampRow<true, true> : StampRow<true, false>;
    return skipSaturated ? StampRow<false, true> : StampRow<false, false>;
}

TOverlay_Workhorse::~TOverlay_Workhorse() { OverlayWorkhorse_WaitToFinish(); }

float TOverlay_Workhorse::EffectiveDensityFor(float d, float s)
{
    const float p = static_cast<float>(std::pow(static_cast<double>(d), 16.0));
    const float x = overlay_workhorse::Clamp01(2.0f * s);
    // The exponent is the single-precision 0.65 widened, as the curve was tuned with it.
    const float curve = static_cast<float>(std::pow(static_cast<double>(x), static_cast<double>(0.65f)) * d);
    return curve * (1.0f - p) + d * p;
}

void TOverlay_Workhorse::BuildAlphaTable(float table[256], float h, float k, float spacingValue, float r,
                                         bool steep, bool pseudoSize, bool strengthOption)
{
    const float steepness = overlay_workhorse::Clamp01(spacingValue / 0.1f);
    for (int j = 0; j < 256; ++j) {
        float a = j / 255.0f;
        // The lower bound on r keeps the division below away from zero. With r = 0.5, a tip value
        // of 0.75 lifts to 0.25 and stretches to 0.5, while 0.4 falls below zero and drops out, so
        // the stamp looks smaller.
        if (pseudoSize && r > 0.00001f) {
            // Low pressure keeps only the tip's higher values, stretched to the full range.
            const double lifted = static_cast<double>(a) - (1.0 - static_cast<double>(r));
            a = overlay_workhorse::Clamp01(overlay_workhorse::Clamp01(static_cast<float>(lifted)) / r);
        }
        const float a255 = 255.0f * a;
        // Multiplies alpha by 1 + k and caps it at full. With k = 1 a quarter becomes a half; with
        // k = 255 even tip byte 1 reaches full alpha, which gives a hard edge.
        float b = std::min(255.0f, a255 + k * a255) / 255.0f;
        if (steep) {
            const float b16 = static_cast<float>(std::pow(static_cast<double>(b), 16.0));
            // Blends towards a curve that lowers the middle values but leaves 1 at 1. With h = 0
            // and spacing 0.05, steepness is 0.5 and an alpha of 0.5 drops to about 0.25. With h =
            // 1 nothing changes.
            b = b * h + (1.0f - h) * (steepness * b + (1.0f - steepness) * b16 * b);
        }
        if (strengthOption) b *= r;
        table[j] = overlay_workhorse::Clamp01(b);
    }
    // Tip byte 0 must add nothing, even if a pressure above 1 would lift it. StampAt skips the
    // zero columns at both ends of a tip row and StampAtBasic skips every zero byte, so both rely
    // on this entry.
    table[0] = 0.0f;
}

// Takes the queue lock only for NewPoints; the other buffers are touched without a lock, so the
// stroke's thread must have been joined. The overlay and the images are left as they are.
void TOverlay_Workhorse::Clean()
{
    pointList.clear();
    {
        std::lock_guard<std::mutex> lock(queueLock);
        NewPoints.clear();
    }
    spanFirst.clear();
    spanLast.clear();
    accumulator.clear();
    accumulator.shrink_to_fit();
    stampAlpha.clear();
}

void TOverlay_Workhorse::FinalClean()
{
    tip.Resize(0, 0, 1);
    overlay.Resize(0, 0, 1);
    tipColour.Resize(0, 0, 4);
    tipAlpha.Resize(0, 0, 1);
    colour.Resize(0, 0, 3);
    coverage.Resize(0, 0, 1);
}

// Moves the images and the callback out of the setup, so the caller's setup is used up afterwards.
// It takes no lock and relies on Prepare having joined the previous thread.
void TOverlay_Workhorse::SetupVariables(TOverlay_StrokeSetup& setup)
{
    highResStampAtEnd = setup.highResStampAtEnd;
    stepCallback = std::move(setup.stepCallback);
    tabletStrength = setup.tabletStrength;
    tabletDensity = setup.tabletDensity;
    tabletHardness = setup.tabletHardness;
    tabletPseudoSize = setup.tabletPseudoSize;
    brushIsCurrent = setup.brushIsCurrent;
    hardnessTerm = static_cast<float>(std::pow(static_cast<double>(setup.hardness), 4.0));
    tip = std::move(setup.tip);
    tip.bytesPerPixel = 1;
    tipRunFirst.assign(static_cast<size_t>(tip.height), 0);
    tipRunEnd.assign(static_cast<size_t>(tip.height), 0);
    // Finds each tip row's non-zero run: the bytes 0 0 5 0 7 0 give first 2 and end 5. Zeros
    // inside the run stay in it. An all-zero row gives first equal to end, which stamps nothing.
    for (int y = 0; y < tip.height; ++y) {
        const uint8_t* row = tip.pixels.data() + static_cast<size_t>(y) * tip.width;
        int first = 0, end = tip.width;
        while (first < end && row[first] == 0) ++first;
        while (end > first && row[end - 1] == 0) --end;
        tipRunFirst[static_cast<size_t>(y)] = first;
        tipRunEnd[static_cast<size_t>(y)] = end;
    }
    overlay.Resize(setup.overlayWidth, setup.overlayHeight, 1);
    const size_t pixelCount = static_cast<size_t>(overlay.width) * overlay.height;
    accumulator.assign(pixelCount, 0.0f);
    spanFirst.assign(static_cast<size_t>(overlay.height), -1);
    spanLast.assign(static_cast<size_t>(overlay.height), -1);
    tipColour = std::move(setup.tipColour);
    // Without a new image the old one is dropped, so a stroke can't hand back the tip alpha of the
    // one before.
    if (setup.tipAlpha.HasPixels())
        tipAlpha = std::move(setup.tipAlpha);
    else
        tipAlpha.Resize(0, 0, 1);
    coverage.Resize(0, 0, 1);
    colour.Resize(0, 0, 3);
    if (setup.colourBlending) {
        if (setup.coverage.HasPixels()) coverage = std::move(setup.coverage);
        if (setup.colour.HasPixels()) colour = std::move(setup.colour);
    }
    // The floor keeps the stamp distance above zero for a brush with a size. Since size is a
    // radius, it is doubled: radius 0.1 at spacing 0.25 puts stamps 0.05 apart.
    spacing = std::max(setup.stepPercent, 0.01f);
    stampDistance = spacing * setup.size * 2.0f;
    effectiveDensity = EffectiveDensityFor(setup.density, spacing);
    // A pixel is stamped when its random byte is below this value, so 0 would stamp nothing and
    // the minimum is 1. An effective density of 0.176 gives 44, which lets 44 of the 256 byte
    // values through; density 1 gives 255, which turns dithering off.
    densityThreshold = std::max(static_cast<int>(effectiveDensity * 255.0f), 1);
    // Starts as an inverted rectangle, so the first on-screen point sets both corners.
    strokeMin[0] = strokeMin[1] = 2.0f;
    strokeMax[0] = strokeMax[1] = -2.0f;
}

void TOverlay_Workhorse::Prepare(TOverlay_StrokeSetup& setup)
{
    // A stroke whose release never came: end its thread before anything it
    // reads is replaced.
    OverlayWorkhorse_WaitToFinish();
    // Has to come before SetupVariables, which sizes the accumulator and the spans that this
    // empties.
    Clean();
    SetupVariables(setup);
    {
        std::lock_guard<std::mutex> lock(queueLock);
        // Joining the previous thread left this flag set; if it stayed set, the new thread would
        // end after its first pass.
        OverlayWorkhorseFinishup = false;
        // Producers read these copies under the queue lock, so counting a point never needs the
        // result lock that a pass holds.
        queueStrength = setup.strength;
        queueTabletStrength = setup.tabletStrength;
    }
    randomNumbers.resize(TOverlay_RandomTableSize);
    for (uint8_t& value : randomNumbers) value = static_cast<uint8_t>(KZMrandom(256));
    strokeTimer.Start();
    for (TVX_Queue<TVX_Object*> queue = TVX_ObjectQueue(0); !queue.IsEmpty(); queue++)
        if (TVX_Mesh* mesh = queue.Front() ? queue.Front()->GetMesh() : nullptr) mesh->StartUsingCFlags(2);
    // Comes after SetupVariables because the stamp alpha is sized from the new tip.
    BeginThreadState();
}

void TOverlay_Workhorse::Start(TOverlay_StrokeSetup setup)
{
    // All of the stroke's state is written before the thread exists, so the thread sees it
    // complete.
    Prepare(setup);
    running = true;
    thread = std::thread([this] { ThreadFunc(); });
}

// Leaves running false, which RunPass asserts and which makes OverlayWorkhorse_WaitToFinish return
// at once.
void TOverlay_Workhorse::StartWithoutThread(TOverlay_StrokeSetup setup) { Prepare(setup); }

void TOverlay_Workhorse::RunPass(bool finishing)
{
    KZM_ASSERT(!running);
    std::vector<TVX_Brush_Point> input;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        input.swap(NewPoints);
    }
    if (!brushIsCurrent) return;
    std::lock_guard<std::mutex> lock(resultLock);
    ProcessPass(input, finishing);
}

void TOverlay_Workhorse::AddNewPointToWorkhorse(const TVX_Brush_Point& point)
{
    {
        std::lock_guard<std::mutex> lock(queueLock);
        float strength = queueStrength;
        if (queueTabletStrength) strength *= point.pressure;
        // The strength decides only the count; weak points are queued as well. At strength 0.5
        // with the tablet option, pressure 0.02 gives 0.01 and counts, while 0.008 gives 0.004 and
        // does not.
        if (strength > 0.005f) ++NonZeroStrengthCount;
        NewPoints.push_back(point);
    }
    queueReady.notify_one();
}

int TOverlay_Workhorse::GetNonZeroStrengthCount()
{
    std::lock_guard<std::mutex> lock(queueLock);
    return NonZeroStrengthCount;
}

void TOverlay_Workhorse::ResetNonZeroStrengthCount()
{
    std::lock_guard<std::mutex> lock(queueLock);
    NonZeroStrengthCount = 0;
}

bool TOverlay_Workhorse::PassPending()
{
    std::lock_guard<std::mutex> lock(queueLock);
    // The passing flag covers the time when the queue is already empty but its points are not yet
    // in the overlay. The thread sets it in the same lock hold as the swap, so no moment in
    // between reads as idle.
    return passing || !NewPoints.empty();
}

void TOverlay_Workhorse::OverlayWorkhorse_WaitToFinish()
{
    // The flag stays true even after the thread has returned by itself, for instance when
    // brushIsCurrent is false, so that thread still gets joined here.
    if (!running) return;
    {
        std::lock_guard<std::mutex> lock(queueLock);
        // Set under the lock so that the thread can't check its wait condition, miss the change
        // and then sleep through the notify.
        OverlayWorkhorseFinishup = true;
    }
    queueReady.notify_one();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    running = false;
}

// Cancelling does not cut a running pass short: unless brushIsCurrent is false, the thread still
// stamps the waiting points before it ends. Only after the join can Clean empty the buffers
// without the result lock.
void TOverlay_Workhorse::CancelOverlayWorkhorse()
{
    if (running) OverlayWorkhorse_WaitToFinish();
    Clean();
}

void TOverlay_Workhorse::CleanupOverlayWorkhorse()
{
    CancelOverlayWorkhorse();
    FinalClean();
}

bool TOverlay_Workhorse::GetOverlayAlphaFromWorkhorse(TVX_ByteImage* destination, TVX_PaintImage* tipAlphaOut,
                                                      TVX_PaintImage* colourOut, TVX_PaintImage* coverageOut,
                                                      int& highestStampedOut)
{
    bool copied = true;
    {
        // One lock hold covers all the copies, so the overlay, the images and the highest index
        // come from the same pass. A size mismatch of the overlay does not stop the images from
        // being copied.
        std::lock_guard<std::mutex> lock(resultLock);
        if (destination) {
            // The preview's and the release's copy: a destination of another
            // size (a viewport resized under the stroke) is never overrun.
            if (destination->width == overlay.width && destination->height == overlay.height)
                memcpy_Multithread(destination->pixels.data(), overlay.pixels.data(), overlay.pixels.size());
            else
                copied = false;
        }
        highestStampedOut = highestStamped;
        overlay_workhorse::CopyBack(tipAlphaOut, tipAlpha, "AlphaMaskBrushImage");
        overlay_workhorse::CopyBack(colourOut, colour, "TouchupImage");
        overlay_workhorse::CopyBack(coverageOut, coverage, "TouchupAlphaMaskImage");
    }
    // Runs after the lock is released, so the thread can begin its next pass meanwhile, and it
    // runs even when the overlay was not copied.
    if (TVX_BrushShapeManager* shapes = TVX_GetBrushShapeManager()) shapes->MirrorOverlay();
    return copied;
}

void TOverlay_Workhorse::BeginThreadState()
{
    std::lock_guard<std::mutex> lock(resultLock);
    highestStamped = -1;
    // Far outside the normalised range, so the first sample of a stroke lies beyond the stamp
    // distance and gets a stamp.
    lastStamp[0] = lastStamp[1] = -10000.0f;
    inputPointsTaken = 0;
    stampCount = 0;
    stampAlpha.assign(static_cast<size_t>(tip.width) * tip.height, 0.0f);
    spanMode = false;
    stampingStarted = false;
}

void TOverlay_Workhorse::ThreadFunc()
{
    if (!brushIsCurrent) {
        strokeTimer.Stop();
        return;
    }
    std::vector<TVX_Brush_Point> input;
    for (;;) {
        bool finishing = false;
        {
            std::unique_lock<std::mutex> lock(queueLock);
            // The condition is tested before sleeping and after each wake-up, so an early notify
            // or a spurious wake-up does no harm.
            queueReady.wait(lock, [this] { return !NewPoints.empty() || OverlayWorkhorseFinishup; });
            input.clear();
            input.swap(NewPoints);
            // Read in the same lock hold as the swap, so points queued before the finish request
            // are sure to be in the last pass.
            finishing = OverlayWorkhorseFinishup;
            passing = true;
        }
        {
            std::lock_guard<std::mutex> lock(resultLock);
            ProcessPass(input, finishing);
        }
        {
            std::lock_guard<std::mutex> lock(queueLock);
            passing = false;
        }
        if (finishing) break;
    }
    strokeTimer.Stop();
}

void TOverlay_Workhorse::ExtendRect(float x, float y)
{
    strokeMin[0] = std::min(strokeMin[0], x);
    strokeMin[1] = std::min(strokeMin[1], y);
    strokeMax[0] = std::max(strokeMax[0], x);
    strokeMax[1] = std::max(strokeMax[1], y);
}

// Walks straight lines between input points and keeps a sample once it is farther than the stamp
// distance from the last stamp, measured directly and not along the path. lastStamp and
// previousInput outlive the call, so the spacing does not depend on how the points are split into
// passes.
void TOverlay_Workhorse::AddNewWaitingPoints(std::vector<TVX_Brush_Point>& input)
{
    const int W = overlay.width, H = overlay.height;
    const float aspect = H > 0 ? static_cast<float>(W) / H : 1.0f;
    for (const TVX_Brush_Point& point : input) {
        // The first point becomes its own predecessor, which gives a single step at t = 0, exactly
        // on the point.
        if (inputPointsTaken++ == 0) {
            previousInput[0] = point.x;
            previousInput[1] = point.y;
            previousInput[2] = point.pressure;
        }
        const float px = previousInput[0], py = previousInput[1], pp = previousInput[2];
        // One sample per overlay pixel along the longer axis.
        int steps;
        // With W = 1000, moving from x = 0 to 0.1 goes from pixel 500 to 550 and takes 51 samples.
        if (std::fabs(point.x - px) > std::fabs(point.y - py))
            steps = std::abs(static_cast<int>((point.x + 1.0f) * 0.5f * W) - static_cast<int>((px + 1.0f) * 0.5f * W)) + 1;
        else
            steps = std::abs(static_cast<int>((point.y + 1.0f) * 0.5f * H) - static_cast<int>((py + 1.0f) * 0.5f * H)) + 1;
        for (int k = 0; k < steps; ++k) {
            // t stays below 1, so the segment's end point is left out here and becomes the first
            // sample of the next segment.
            const float t = static_cast<float>(k) / steps;
            const float qx = (1.0f - t) * px + t * point.x;
            const float qy = (1.0f - t) * py + t * point.y;
            const float r = (1.0f - t) * pp + t * point.pressure;
            // Under the pseudo-size option low pressure shrinks the visible tip, so the stamps
            // move closer together in proportion.
            const float threshold = tabletPseudoSize ? stampDistance * r : stampDistance;
            // Dividing by the aspect puts both axes on the scale of the width. On a 1000 x 500
            // overlay, 0.2 in y and 0.1 in x are both 50 pixels, and both count as 0.1.
            const float dx = lastStamp[0] - qx, dy = (lastStamp[1] - qy) / aspect;
            if (std::sqrt(dx * dx + dy * dy) > threshold) {
                lastStamp[0] = qx;
                lastStamp[1] = qy;
                pointList.emplace_back(qx, qy, r, point.pathIndex);
            }
        }
        previousInput[0] = point.x;
        previousInput[1] = point.y;
        previousInput[2] = point.pressure;
    }
    input.clear();
}

void TOverlay_Workhorse::ProcessPass(std::vector<TVX_Brush_Point>& input, bool finishing)
{
    AddNewWaitingPoints(input);
    const int n = static_cast<int>(pointList.size());
    if (n > 0) {
        // Below spacing 0.1 the first stamp waits for a second point, and the steep curve also
        // needs at least two points in the pass.
        const int P = spacing < 0.1f ? 2 : 1;
        const double h = hardnessTerm;
        // The pressure of the first waiting point sets the hardness factor for the whole pass;
        // later points do not change it.
        const double x = tabletHardness ? h + (1.0 - h) * pointList[0].pressure : h;
        // Together with the 4th power in hardnessTerm this is the 24th power of the hardness, so
        // only hard brushes get a large factor: hardness 1 gives 255, 0.9 about 20 and 0.5 nearly
        // 0.
        const float K = static_cast<float>(255.0 * std::pow(x, 6.0));
        // Points that stay are collected here and pointList is left whole until the swap, because
        // the step callback looks up the previous point in it.
        std::vector<TVX_Brush_Point> kept;
        float table[256];
        for (int i = 0; i < n; ++i) {
            TVX_Brush_Point& point = pointList[static_cast<size_t>(i)];
            const bool steep = spacing < 0.1f && n >= P;
            if (highResStampAtEnd && i == n - 1) {
                // Its table as this pass would have stamped it, for the
                // brush's own stamp if it stays the last point.
                BuildAlphaTable(heldBackTable, hardnessTerm, K, spacing, point.pressure, steep, tabletPseudoSize,
                                tabletStrength);
                ExtendRect(point.x, point.y);
                // Kept as the only waiting point, it is index 0 of the next pass. It gets stamped
                // there if newer points follow, and is held back again if none do.
                kept.push_back(point);
                continue;
            }
            // A lone point at close spacing waits for company; a single click is therefore stamped
            // by the finishing pass. Once stamping has started, lone points go straight through.
            if (!finishing && n < P && !stampingStarted) {
                kept.push_back(point);
                continue;
            }
            stampingStarted = true;
            BuildAlphaTable(table, hardnessTerm, K, spacing, point.pressure, steep, tabletPseudoSize, tabletStrength);
            if (tabletDensity) {
                const float pressed = effectiveDensity * point.pressure;
                // Replaces the stroke's threshold for this point. The square makes light pressure
                // much sparser: a product of 0.5 gives 63 out of 255.
                densityThreshold = static_cast<int>(pressed * pressed * 255.0f);
            }
            // The rectangle holds stamp centres only; the extent of the tip is not included.
            ExtendRect(point.x, point.y);
            StampAt(point, table);
            if (stepCallback) {
                const TVX_Brush_Point& previous = pointList[static_cast<size_t>(i > 0 ? i - 1 : 0)];
                stepCallback(*this, previous.x, previous.y, point.x, point.y);
            }
            point.stamped = true;
            highestStamped = std::max(highestStamped, point.pathIndex);
            ++stampCount;
        }
        pointList.swap(kept);
    }
    // After the finishing pass no stamp follows that could use the spans. In the first pass they
    // don't exist yet, so spanMode is switched on only after they are computed.
    if (!finishing) {
        CalculateSaturationRows();
        spanMode = true;
    }
}

bool TOverlay_Workhorse::WholeTipVisited(int left, int top) const
{
    // Once spanMode is on, this is false for the rest of the stroke. The strict comparison also
    // sends a tip that exactly touches the right or bottom edge down the clipped path, which gives
    // the same stamp.
    return !spanMode && left >= 0 && left + tip.width < overlay.width && top >= 0 && top + tip.height < overlay.height;
}

template <class RowFunction>
void TOverlay_Workhorse::ForEachVisitedRow(int left, int top, bool dither, RowFunction row)
{
    const int W = overlay.width, H = overlay.height, right = left + tip.width, bottom = top + tip.height;
    if (WholeTipVisited(left, top)) {
        for (int oy = top; oy < bottom; ++oy) row(oy, left, right);
        return;
    }
    const int rowEnd = std::min(bottom, H);
    const int e = std::min(right, W);
    for (int oy = std::max(top, 0); oy < rowEnd; ++oy) {
        int start = std::max(left, 0), end = e;
        // Dithered stamps use one random byte per visited column, so cutting columns out would
        // shift the sequence for everything after them.
        if (spanMode && !dither) {
            // Skip the row's saturated run: nothing there can change.
            const int f = spanFirst[static_cast<size_t>(oy)], g = spanLast[static_cast<size_t>(oy)];
            // With a saturated run of 40 to 60, a tip over 30 to 50 visits 30 to 39, and one over
            // 50 to 80 starts at 60. A tip inside the run gets end below start and skips the row.
            // One that reaches past both sides keeps its full range. Without a run both values are
            // -1 and nothing is cut.
            start = left < f ? left : std::max(left, g);
            end = (e < f || e > g) ? e : f;
            if (end < start) continue;
            start = std::max(start, 0);
        }
        row(oy, start, end);
    }
}

void TOverlay_Workhorse::StampAt(const TVX_Brush_Point& point, const float table[256])
{
    if (ForceBasicStamp) {
        StampAtBasic(point, table);
        return;
    }
    const int W = overlay.width, H = overlay.height, tw = tip.width, th = tip.height;
    // Nothing can be stamped, but the stamp alpha is still cleared so that a step callback doesn't
    // read the previous stamp's values.
    if (tw <= 0 || th <= 0 || W <= 0 || H <= 0) {
        std::fill(stampAlpha.begin(), stampAlpha.end(), 0.0f);
        return;
    }
    // Maps -1..1 to 0..W and centres the tip: x = 0 on 800 pixels with a 21-pixel tip gives 390.
    // The cast truncates towards zero, so StampAtBasic has to use the same expression to land on
    // the same pixels.
    const int left = static_cast<int>((point.x + 1.0f) * 0.5f * W - static_cast<float>(tw / 2));
    const int top = static_cast<int>((point.y + 1.0f) * 0.5f * H - static_cast<float>(th / 2));
    // A threshold of 255 means full density. It must bypass the random test, which would otherwise
    // drop the pixels whose byte is 255.
    const bool dither = densityThreshold <= 254;
    // With a step callback, saturated pixels still report their alpha, so the callback can go on
    // working where the overlay is already full.
    const bool skipSaturated = !stepCallback;
    const RowKernel kernel = PickRowKernel(dither, skipSaturated);

    // Stamps the visited columns [start, end) of overlay row oy. Dithering
    // reads one byte per visited column, whatever the tip holds there; only
    // the tip's non-zero run of the row can change anything, and the stamp
    // alpha outside it stays 0 (it is 0 there for every stamp of the stroke).
    auto visitRow = [&](int oy, int start, int end) {
        // A row visits at most tw columns, so wrapping before the row keeps its reads inside the
        // table.
        if (dither && RandomNumberCounter + tw >= TOverlay_RandomTableSize) RandomNumberCounter = 0;
        const int ty = oy - top;
        const int from = std::max(start, left + tipRunFirst[static_cast<size_t>(ty)]);
        const int to = std::min(end, left + tipRunEnd[static_cast<size_t>(ty)]);
        if (from < to) {
            const size_t t = static_cast<size_t>(ty) * tw + (from - left);
            const size_t o = static_cast<size_t>(oy) * W + from;
            // Skipped leading columns still own their random bytes: if the row starts at column
            // 100 and the run at 104, reading begins four bytes further on.
            const uint8_t* random = dither ? randomNumbers.data() + RandomNumberCounter + (from - start) : nullptr;
            kernel(tip.pixels.data() + t, overlay.pixels.data() + o, accumulator.data() + o, stampAlpha.data() + t,
                   to - from, table, random, densityThreshold);
        }
        // Advances by the visited width even when nothing was stamped, which keeps the sequence
        // equal to StampAtBasic's. A stamp beyond the overlay's edge can have end below start,
        // hence the floor at 0.
        if (dither) RandomNumberCounter += std::max(end - start, 0);
    };

    // A whole tip writes every row's non-zero run: nothing of an earlier
    // stamp survives. A clipped one starts from a cleared stamp alpha.
    if (!WholeTipVisited(left, top)) std::fill(stampAlpha.begin(), stampAlpha.end(), 0.0f);
    ForEachVisitedRow(left, top, dither, visitRow);
}

void TOverlay_Workhorse::StampAtBasic(const TVX_Brush_Point& point, const float table[256])
{
    // The rule pixel by pixel, as written: the reference of the fast path.
    std::fill(stampAlpha.begin(), stampAlpha.end(), 0.0f);
    const int W = overlay.width, H = overlay.height, tw = tip.width, th = tip.height;
    if (tw <= 0 || th <= 0 || W <= 0 || H <= 0) return;
    const int left = static_cast<int>((point.x + 1.0f) * 0.5f * W - static_cast<float>(tw / 2));
    const int top = static_cast<int>((point.y + 1.0f) * 0.5f * H - static_cast<float>(th / 2));
    const bool dither = densityThreshold <= 254;
    const bool skipSaturated = !stepCallback;

    auto visit = [&](int ox, int oy) {
        if (dither) {
            // The byte is taken before the tip and saturation tests, so each visited column uses
            // one whatever happens to it.
            const uint8_t byte = randomNumbers[static_cast<size_t>(RandomNumberCounter++)];
            if (byte >= densityThreshold) return;
        }
        const int tx = ox - left, ty = oy - top;
        const uint8_t c = tip.pixels[static_cast<size_t>(ty) * tw + tx];
        if (c == 0) return;
        const size_t o = static_cast<size_t>(oy) * W + ox;
        if (skipSaturated && overlay.pixels[o] == 255) return;
        float& acc = accumulator[o];
        acc += table[c];
        overlay.pixels[o] = static_cast<uint8_t>(std::min(acc, 1.0f) * 255.0f);
        stampAlpha[static_cast<size_t>(ty) * tw + tx] = table[c];
    };
    auto startRow = [&] {
        if (dither && RandomNumberCounter + tw >= TOverlay_RandomTableSize) RandomNumberCounter = 0;
    };

    ForEachVisitedRow(left, top, dither, [&](int oy, int start, int end) {
        startRow();
        for (int ox = start; ox < end; ++ox) visit(ox, oy);
    });
}

// Tracks one saturated run per row, starting with the leftmost. Bytes 0 255 255 0 255 give 1 to 2;
// when column 3 fills up, the run grows to 4. Runs only ever grow, because the accumulator never
// goes down during stamping.
void TOverlay_Workhorse::CalculateSaturationRows()
{
    const int W = overlay.width;
    for (int y = 0; y < overlay.height; ++y) {
        const uint8_t* row = overlay.pixels.data() + static_cast<size_t>(y) * W;
        int& first = spanFirst[static_cast<size_t>(y)];
        int& last = spanLast[static_cast<size_t>(y)];
        if (first < 0) {
            int x = 0;
            while (x < W && row[x] != 255) ++x;
            if (x == W) continue;
            first = x;
            while (x + 1 < W && row[x + 1] == 255) ++x;
            last = x;
            continue;
        }
        while (first > 0 && row[first - 1] == 255) --first;
        while (last + 1 < W && row[last + 1] == 255) ++last;
    }
}

// Each pass with highResStampAtEnd keeps its last point, so a non-empty list ends with the
// held-back one. The pointer goes into pointList and is valid only until the next pass or
// clean-up.
const TVX_Brush_Point* TOverlay_Workhorse::HeldBackPoint() const
{
    KZM_ASSERT(!running);
    if (!highResStampAtEnd || pointList.empty()) return nullptr;
    return &pointList.back();
}

bool TOverlay_Workhorse::MakeHighResolutionStamp(const TVX_ByteImage& shape, int width, int height, TVX_PaintImage& out)
{
    out.Resize(0, 0, 1);
    if (!HeldBackPoint() || width <= 0 || height <= 0 || shape.width <= 0 || shape.height <= 0) return false;
    out.Resize(width, height, 1);
    uint8_t remap[256];
    // Converts the table once, with the same cap and truncation as the overlay bytes, so each
    // pixel below needs only a lookup.
    for (int c = 0; c < 256; ++c) remap[c] = static_cast<uint8_t>(std::min(heldBackTable[c], 1.0f) * 255.0f);
    // Sampled as the brush shape manager samples the tip, so at the tip's
    // size this is the thread's own stamp of the point.
    for (int i = 0; i < height; ++i) {
        uint8_t* row = out.At(0, i);
        // Scales the output row to shape coordinates: enlarging 64 rows to 256 makes row 10 sample
        // at 2.5.
        const float y = static_cast<float>(i) * shape.height / height;
        for (int j = 0; j < width; ++j)
            row[j] = remap[TVX_BrushShapeManager::GetColorFromMap_A(shape, static_cast<float>(j) * shape.width / width, y)];
    }
    return true;
}
