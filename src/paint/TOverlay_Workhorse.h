#pragma once
// TOverlay_Workhorse: the stroke stamping thread. The touch-up brush hands it
// every sampled pointer position; its thread lays stamps along the path one
// stamp distance apart and stamps the brush tip into an 8-bit overlay of the
// viewport's size, accumulating alpha in floats. The preview copies the
// overlay while the stroke goes on; the release waits for the thread and
// copies the overlay and the colour images out. Brushes that carry colour
// get a callback after every stamp, on the thread, in stamp order.
//
// One instance lives for the whole run (`OverlayWorkhorse`); one thread runs
// per stroke.
//
// Locks: two, never held together.
// - The queue lock guards the handed-over points (NewPoints), the finish
//   request and NonZeroStrengthCount. Producers append and notify; the
//   thread sleeps on a condition variable until points or the finish request
//   arrive, then swaps the whole queue out and lets go of the lock, so a
//   producer never waits for stamping.
// - The result lock guards the overlay, the accumulator, the images and
//   everything a pass changes. The thread holds it for one pass (path walk,
//   stamps, step callbacks, span update); a preview copy waits at most one
//   pass.
// Everything else (Start, waiting, copying out, cancelling) is the GUI
// thread's. Start first finishes and joins a thread still running (a stroke
// whose release was lost), so buffers are never replaced under a thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/KZMTimer.h"
#include "paint/TVX_PaintImage.h"
#include "tools/TVX_Brush.h"

struct TVX_ByteImage;
class TOverlay_Workhorse;

// Called on the stamping thread after every stamp, inside the result lock,
// with the previous stamp point (this one's own for the first of a pass) and
// this one. It may touch only the workhorse's images and its own scratch.
using TOverlay_StepCallback = std::function<void(TOverlay_Workhorse& stamper, float px, float py, float x, float y)>;

// Everything a stroke's thread reads of the brush, taken on the GUI thread
// at the press.
struct TOverlay_StrokeSetup {
    float size = 0.1f;         // brush radius, normalised viewport units
    float stepPercent = 0.1f;  // spacing, a fraction of the diameter
    float hardness = 0.0f;     // 0..1
    float density = 1.0f;      // 0..1
    float strength = 1.0f;     // for NonZeroStrengthCount
    // The application's tablet options at the press, in this order.
    bool tabletStrength = false;
    bool tabletDensity = false;
    bool tabletHardness = false;
    bool tabletPseudoSize = false;
    bool highResStampAtEnd = false;  // the brush stamps the last point itself
    bool colourBlending = false;     // the brush's coverage and source images are taken
    bool brushIsCurrent = true;      // false: the thread ends without stamping
    TOverlay_StepCallback stepCallback;
    TVX_PaintImage tip;              // 8-bit, scaled to the brush size in viewport pixels
    int overlayWidth = 0;            // the brush shape manager's stroke overlay size
    int overlayHeight = 0;
    TVX_PaintImage tipColour;        // RGBA
    TVX_PaintImage tipAlpha;         // 8-bit
    TVX_PaintImage coverage;         // 8-bit; taken with colourBlending
    TVX_PaintImage colour;           // RGBA; taken with colourBlending
};

// The size of the dither table.
inline constexpr int TOverlay_RandomTableSize = 1234567;

class TOverlay_Workhorse {
public:
    TOverlay_Workhorse() = default;
    // Finishes and joins a running thread.
    ~TOverlay_Workhorse();
    TOverlay_Workhorse(const TOverlay_Workhorse&) = delete;
    TOverlay_Workhorse& operator=(const TOverlay_Workhorse&) = delete;

    // Sets a stroke up and starts its thread (GUI thread). A thread still
    // running is finished and joined first. Starts a new pass of vertex flag
    // channel 2 on every object's mesh.
    void Start(TOverlay_StrokeSetup setup);
    // The same set-up without a thread: the caller then runs the passes
    // itself with RunPass, on its own thread (tests, deterministic replays).
    void StartWithoutThread(TOverlay_StrokeSetup setup);
    // One pass on the calling thread over the points queued so far; with
    // `finishing` the last pass. Only while no thread runs.
    void RunPass(bool finishing);
    // Queues one input point (any thread): counts it in NonZeroStrengthCount
    // when the strength (times its pressure under the strength tablet
    // option) exceeds 0.005, and wakes the thread.
    void AddNewPointToWorkhorse(const TVX_Brush_Point& point);
    // Asks the thread to stamp what waits and end, and joins it (GUI thread).
    // Nothing when no thread runs.
    void OverlayWorkhorse_WaitToFinish();
    // Copies the results out (GUI thread; any pointer may be null). The
    // overlay is copied only into an image of the thread's size. Each image
    // with pixels whose shape differs from the thread's copy is left alone
    // with the out-of-sync error. Then the brush shape manager's overlay is
    // made mirror-symmetric. False when the overlay was given and its size
    // differs (nothing of it copied).
    bool GetOverlayAlphaFromWorkhorse(TVX_ByteImage* overlay, TVX_PaintImage* tipAlpha, TVX_PaintImage* colour,
                                      TVX_PaintImage* coverage, int& highestStamped);
    // Finishes and joins a running thread, then empties the buffers.
    void CancelOverlayWorkhorse();
    // Cancel, then the images become 0 x 0 (application exit).
    void CleanupOverlayWorkhorse();
    // The stamp a brush lays itself at the end of a stroke whose last point
    // was held back (high-resolution stamp at end): `shape` resampled to
    // width x height the way the tip is made from it (pixel (j, i) samples
    // the shape at (j x W / width, i x H / height)), each pixel through the
    // alpha table the thread built for the held-back point when it held it
    // back: trunc(table x 255). No dithering. After the join (GUI thread).
    // False, and `out` 0 x 0, when no point is held back.
    bool MakeHighResolutionStamp(const TVX_ByteImage& shape, int width, int height, TVX_PaintImage& out);
    // The point held back for the brush's own stamp; null when none.
    const TVX_Brush_Point* HeldBackPoint() const;

    bool IsRunning() const { return running; }
    // Handed-over points above the strength floor since the last reset.
    int GetNonZeroStrengthCount();
    void ResetNonZeroStrengthCount();

    // ---- Results and values for the step callbacks and tests ----
    // Read after the join, or by a step callback on the thread.
    const TVX_PaintImage& Overlay() const { return overlay; }
    const std::vector<float>& Accumulator() const { return accumulator; }
    const std::vector<float>& StampAlpha() const { return stampAlpha; }
    const TVX_PaintImage& Tip() const { return tip; }
    TVX_PaintImage& TipColourImage() { return tipColour; }
    TVX_PaintImage& TipAlphaImage() { return tipAlpha; }
    TVX_PaintImage& CoverageImage() { return coverage; }
    TVX_PaintImage& ColourImage() { return colour; }
    const std::vector<TVX_Brush_Point>& PointList() const { return pointList; }
    float StampDistance() const { return stampDistance; }
    float Spacing() const { return spacing; }
    float EffectiveDensity() const { return effectiveDensity; }
    int DensityThreshold() const { return densityThreshold; }
    int HighestStampedIndex() const { return highestStamped; }
    // Any thread (the count is atomic): stamps laid by this stroke so far.
    int StampCount() const { return stampCount.load(); }
    // Any thread: the stroke's thread is in a pass or has points waiting for
    // one; false once it has taken every point and finished its pass.
    bool PassPending();
    const float* StrokeMin() const { return strokeMin; }
    const float* StrokeMax() const { return strokeMax; }
    const std::vector<int>& SpanFirst() const { return spanFirst; }
    const std::vector<int>& SpanLast() const { return spanLast; }
    const std::vector<uint8_t>& RandomNumberArray() const { return randomNumbers; }
    int RandomNumberCounter = 0;  // read position in the dither table; kept from stroke to stroke

    // Tests: stamp pixel by pixel as the rule is written instead of with the
    // row kernels (the outputs are the same bytes, accumulator and stamp
    // alpha). Set only while no thread runs.
    static bool ForceBasicStamp;

    // The alpha remap table of one stamp (index: tip byte): hardness term h,
    // hardness factor k, spacing, pressure r, the steep curve and the two
    // tablet options that touch it.
    static void BuildAlphaTable(float table[256], float h, float k, float spacing, float r, bool steep,
                                bool pseudoSize, bool strengthOption);
    // Effective density for density d and spacing s.
    static float EffectiveDensityFor(float d, float s);

private:
    void SetupVariables(TOverlay_StrokeSetup& setup);
    void Prepare(TOverlay_StrokeSetup& setup);
    void BeginThreadState();
    void Clean();
    void FinalClean();
    void ThreadFunc();
    void AddNewWaitingPoints(std::vector<TVX_Brush_Point>& input);
    void ProcessPass(std::vector<TVX_Brush_Point>& input, bool finishing);
    void StampAt(const TVX_Brush_Point& point, const float table[256]);
    void StampAtBasic(const TVX_Brush_Point& point, const float table[256]);
    // Whether a stamp at (left, top) visits the whole tip (inside, no spans yet).
    bool WholeTipVisited(int left, int top) const;
    // Calls row(oy, start, end) for each overlay row the stamp visits, with
    // its visited columns: clipped to the overlay and, once spans are kept
    // and without dither, cut by the row's saturated run.
    template <class RowFunction>
    void ForEachVisitedRow(int left, int top, bool dither, RowFunction row);
    using RowKernel = void (*)(const uint8_t* tip, uint8_t* overlay, float* accumulator, float* alpha, int count,
                               const float* table, const uint8_t* random, int threshold);
    static RowKernel PickRowKernel(bool dither, bool skipSaturated);
    void CalculateSaturationRows();
    void ExtendRect(float x, float y);

    // ---- Queue (queueLock) ----
    std::mutex queueLock;
    std::condition_variable queueReady;
    std::vector<TVX_Brush_Point> NewPoints;  // handed over, not yet taken
    bool OverlayWorkhorseFinishup = false;   // the thread ends after its next pass
    bool passing = false;                    // the thread took points and is in their pass
    int NonZeroStrengthCount = 0;
    float queueStrength = 1.0f;              // the stroke's strength and tablet option, for the count
    bool queueTabletStrength = false;

    // ---- Pass state (resultLock) ----
    std::mutex resultLock;
    float lastStamp[2] = {-10000.0f, -10000.0f};
    bool tabletStrength = false, tabletDensity = false, tabletHardness = false, tabletPseudoSize = false;
    float hardnessTerm = 0.0f;           // hardness^4 at the press
    float previousInput[3] = {};         // x, y, pressure of the last input point walked
    TKZMTimer strokeTimer;
    int highestStamped = -1;
    int inputPointsTaken = 0;
    std::atomic<int> stampCount{0};      // stamps laid by this stroke
    TOverlay_StepCallback stepCallback;
    TVX_PaintImage tip;
    std::vector<int> tipRunFirst, tipRunEnd;  // per tip row: its non-zero columns [first, end)
    TVX_PaintImage overlay;
    TVX_PaintImage tipColour, tipAlpha, coverage, colour;
    std::vector<int> spanFirst, spanLast;  // saturated run per overlay row; -1 none
    std::vector<float> accumulator;        // W x H
    std::vector<float> stampAlpha;         // tw x th: what the latest stamp added
    bool highResStampAtEnd = false;
    float heldBackTable[256] = {};       // the alpha table of the point held back last
    bool brushIsCurrent = true;
    float stampDistance = 0.0f;
    float spacing = 0.01f;
    int densityThreshold = 255;
    float effectiveDensity = 1.0f;
    float strokeMin[2] = {2.0f, 2.0f};
    float strokeMax[2] = {-2.0f, -2.0f};
    std::vector<TVX_Brush_Point> pointList;  // stamp points waiting
    bool spanMode = false;
    bool stampingStarted = false;
    std::vector<uint8_t> randomNumbers;      // dither table, refilled at each press

    // ---- GUI thread ----
    bool running = false;
    std::thread thread;
};

// The one instance; created by the module start-up, never destroyed.
extern TOverlay_Workhorse* OverlayWorkhorse;
// Creates it when missing.
TOverlay_Workhorse* TOverlay_CreateWorkhorse();
