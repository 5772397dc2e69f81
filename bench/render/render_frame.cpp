// A software viewport frame as DrawViewport renders it (the current map
// channel view, lighting, per-pixel colour and mask kept, split output): a
// generated 1,000,000-quad textured sheet filling a 1920 x 1080 viewport, on
// 1 node worker and on one per processor (the program's count, as a render
// set-up takes it; printed as the threads counter). Reported in Mpixel/s of the image
// and ms per frame, beside, from the same run, the rasterizer's raw fill rate
// on large triangles (16,000 pixels each, one thread, the same entry point)
// and a memcpy of the colour image. Each frame runs twice: as DrawViewport
// sets it up, and as the plain fill without shading or side images.
//
// The pick: the polygon under a point of the viewport on the same mesh, against
// a brute-force loop over all its triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/KZMMath.h"
#include "core/memory/KZMVirtualMemory.h"
#include "core/TOS.h"
#include "mesh/TKZMMaterial.h"
#include "mesh/TKZMMaterialMapSource.h"
#include "render/TVX_RenderHooks.h"
#include "render/TVX_Renderer4.h"
#include "render/TVX_ViewportManager.h"
#include "render/raster/TVX_RenderSetup.h"
#include "scene/TVX_Mesh.h"
#include "scene/TVX_Object.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kQuadsX = 1333, kQuadsY = 750;  // 999,750 quads, square on screen
constexpr float kSheetWidth = float(kWidth) / float(kHeight);

struct Scene {
    std::unique_ptr<TVX_Object> object;
    std::unique_ptr<TKZMMaterialMapSource> source;
    std::unique_ptr<TVX_ViewportManager> manager;
    TVX_RenderSetup setup;

    Scene()
    {
        CreateDivideBy255Table();
        KZMMath_InitializeLookupTables();
        KZMVirtualMemory_InitializeWithoutWriter();
        manager = std::make_unique<TVX_ViewportManager>();
        object = std::make_unique<TVX_Object>();
        auto* mesh = new TVX_Mesh(object.get());
        const int columns = kQuadsX + 1, rows = kQuadsY + 1;
        mesh->Create(columns * rows, columns * rows, columns * rows, kQuadsX * kQuadsY);
        std::vector<float> positions, uvs;
        positions.reserve(size_t(columns) * rows * 3);
        uvs.reserve(size_t(columns) * rows * 2);
        for (int j = 0; j < rows; ++j)
            for (int i = 0; i < columns; ++i) {
                const float u = float(i) / kQuadsX, v = float(j) / kQuadsY;
                positions.insert(positions.end(), {u * kSheetWidth, v, 0.05f * std::sin(9.0f * u + 5.0f * v)});
                uvs.insert(uvs.end(), {u, v});
            }
        mesh->SetBaseVertexArray(positions.data(), columns * rows);
        mesh->SetTVertexArray(uvs.data(), columns * rows);
        for (int j = 0; j < kQuadsY; ++j)
            for (int i = 0; i < kQuadsX; ++i) {
                TKZMPolygon& polygon = mesh->GetPolygon(j * kQuadsX + i);
                polygon.SetCount(4);
                const int a = j * columns + i;
                const int corners[4] = {a, a + 1, a + columns + 1, a + columns};
                for (int c = 0; c < 4; ++c) polygon.points[c].v = polygon.points[c].vt = corners[c];
            }
        mesh->AfterRawBuild();
        mesh->RecalculateNormals(false);
        mesh->SetMaxOctreeDepth(TVX_MeshRoot::GetIdealOctreeDepth());
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) mesh->GetPolygon(p).material = 0;
        // The octree and the lazily built tables are made once, as a loaded scene has them.
        mesh->BuildOctree();
        mesh->GetSelectedVertexCount();
        mesh->GetVisibleVertexCount();
        object->SetMesh(mesh);

        std::vector<unsigned char> pixels(1024 * 1024 * 3);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 24);
        source = std::make_unique<TKZMMaterialMapSource>();
        source->CreateWithPixelData(pixels.data(), 1024, 1024, 3, false);
        auto* map = new TKZMMaterialMap();
        map->SetMapSource(source->GetID());
        mesh->AddMaterialMap(map);
        mesh->materials->Get(0)->GetChannelFromName("Color")->SetMapID(map->GetID());

        TVX_Object* only = object.get();
        TVX_Render_AssignObjectQueue([only](int) { return std::vector<TVX_Object*>{only}; });
        TVX_Render_AssignCaptureBackground([](int, int, int w, int h, unsigned char* rgb) {
            std::memset(rgb, 90, size_t(w) * size_t(h) * 3);
            return true;
        });
        TVX_Viewport* viewport = manager->Viewport(0);
        viewport->Resize(0, 0, kWidth, kHeight);
        viewport->SetLookAtForLoadingOnly({kSheetWidth / 2.0f, 0.5f, 0.0f});
        viewport->SetZoomForLoadingOnly(kSheetWidth / 2.0f);
        manager->OnSingleViewportChanged(viewport);
    }
    // `asDrawn`: as DrawViewport sets a software frame up (lighting, pixel
    // information kept, split output); otherwise the plain fill (no shading,
    // no side images), which the rasterizer's wide kernels serve.
    void Prepare(int threads, bool asDrawn)
    {
        setup.InitializeDefaults(manager->Viewport(0));
        setup.RenderType = TVX_RenderType_Software;
        setup.View = TVX_View_CurrentMapChannel;
        setup.UseLighting = asDrawn;
        setup.KeepPixelInfo = asDrawn;
        setup.SplitOutput = asDrawn;
        setup.ThreadCount = threads;
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

// Arguments: 1 for one thread per processor (else one thread), 1 for the frame as drawn.
void Frame(benchmark::State& state)
{
    Scene& scene = TheScene();
    // Read here, not where the rows are registered: that runs during static
    // initialisation, possibly before OS has counted the processors.
    const int threads = state.range(0) != 0 ? OS.GetNumberOfCPUs() : 1;
    TVX_Renderer4 renderer;
    for (auto _ : state) {
        scene.Prepare(threads, state.range(1) != 0);
        renderer.RenderImage(&scene.setup);
        renderer.WaitForCompletion();
    }
    // RENDER_FRAME_DUMP=prefix writes the frame's images, to compare builds byte for byte.
    if (const char* prefix = std::getenv("RENDER_FRAME_DUMP")) {
        const std::string name = std::string(prefix) + "_" + std::to_string(threads) + "_" +
                                 std::to_string(state.range(1));
        if (FILE* file = std::fopen(name.c_str(), "wb")) {
            TVX_RenderSetup& s = scene.setup;
            for (const TVX_RenderImage* image : {&s.ColorImage, &s.PixelColorImage, &s.PixelMaskImage,
                                                 &s.OutputRGBImage, &s.OutputAlphaImage})
                std::fwrite(image->pixels.data(), 1, image->pixels.size(), file);
            std::fwrite(s.DepthBuffer.GetDataFloat(), sizeof(float), size_t(kWidth) * kHeight, file);
            std::fclose(file);
        }
    }
    const double pixels = double(kWidth) * kHeight;
    state.counters["Mpixel/s"] = benchmark::Counter(pixels * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["nodes"] = renderer.GetDrawnNodeCount();
    state.counters["threads"] = threads;
}
BENCHMARK(Frame)
    ->ArgNames({"per_processor", "asDrawn"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->MeasureProcessCPUTime()  // the frame thread and the workers, not the waiting caller
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The raw fill rate: large textured triangles through the same entry point,
// one thread, into the frame's images.
void LargeTriangleFill(benchmark::State& state)
{
    std::vector<unsigned char> colour(size_t(kWidth) * kHeight * 4, 0);
    std::vector<float> depth(size_t(kWidth) * kHeight, 0.0f);
    std::vector<unsigned char> map(1024 * 1024 * 3, 128);
    TVX_PixelLockTable locks;
    TVX_PixelLockTable* lockPointer = &locks;
    TVX_RasterizeOptions record;
    record.lockTable = &lockPointer;
    record.targetPixels = record.sourcePixels = colour.data();
    record.targetWidth = record.targetStride = kWidth;
    record.targetHeight = kHeight;
    record.targetBytesPerPixel = 4;
    record.depthPixels = depth.data();
    record.colorMapPixels = map.data();
    record.colorMapWidth = record.colorMapHeight = 1024;
    record.colorMapBytesPerPixel = 3;
    for (auto& c : record.vertexColor) std::fill(c, c + 4, 1.0f);
    long long pixels = 0;
    int k = 0;
    for (auto _ : state) {
        // Right triangles of 179 x 179 pixels: 16,000 pixels each, across the image.
        const float x = float((k * 181) % (kWidth - 180)), y = float((k * 97) % (kHeight - 180));
        const float corners[3][2] = {{x, y}, {x + 179, y}, {x, y + 179}};
        for (int c = 0; c < 3; ++c) {
            record.vertexPosition[c][0] = corners[c][0];
            record.vertexPosition[c][1] = corners[c][1];
            record.vertexPosition[c][2] = 0.5f;
            record.textureCoordinate[c][0] = corners[c][0] / kWidth;
            record.textureCoordinate[c][1] = corners[c][1] / kHeight;
        }
        TVX_Renderer4_RasterizeTriangle_Flat_Texture_Map(record);
        pixels += 179 * 180 / 2;
        ++k;
    }
    state.counters["Mpixel/s"] = benchmark::Counter(double(pixels) * 1e-6, benchmark::Counter::kIsRate);
}
BENCHMARK(LargeTriangleFill)->UseRealTime();

void MemcpyColourImage(benchmark::State& state)
{
    std::vector<unsigned char> from(size_t(kWidth) * kHeight * 4, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["Mpixel/s"] =
        benchmark::Counter(double(kWidth) * kHeight * 1e-6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(MemcpyColourImage)->UseRealTime()->Unit(benchmark::kMillisecond);

void Pick(benchmark::State& state)
{
    Scene& scene = TheScene();
    TVX_Viewport* viewport = scene.manager->Viewport(0);
    for (auto _ : state) {
        TVX_MeshRoot* mesh = nullptr;
        int polygon = -1;
        benchmark::DoNotOptimize(scene.manager->GetClosestPolygonAndMesh(viewport, mesh, polygon, 0.1f, 0.2f, nullptr,
                                                                         nullptr, false, true, nullptr));
    }
}
BENCHMARK(Pick)->Unit(benchmark::kMicrosecond);

// Every fan triangle of every polygon through the matrix and the
// barycentric test, no octree: what picking would cost without it.
void PickBruteForce(benchmark::State& state)
{
    Scene& scene = TheScene();
    TVX_Mesh* mesh = scene.object->GetMesh();
    const float* m = scene.manager->Viewport(0)->CombinedMatrix;
    const float px = 0.1f, py = 0.2f;
    for (auto _ : state) {
        int best = -1;
        float bestDepth = 10000.0f;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            float s[4][3];
            for (int c = 0; c < 4; ++c) {
                const float* v = mesh->resolvedVertices.Element(mesh->vGetPolyV(p, c));
                s[c][0] = v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12];
                s[c][1] = v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13];
                s[c][2] = v[0] * m[2] + v[1] * m[6] + v[2] * m[10] + m[14];
            }
            for (int k = 1; k < 3; ++k) {
                const float* a = s[0];
                const float* b = s[k];
                const float* c = s[k + 1];
                const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
                if (area < 1e-30f) continue;
                const float wa = ((b[0] - px) * (c[1] - py) - (b[1] - py) * (c[0] - px)) / area;
                const float wb = ((c[0] - px) * (a[1] - py) - (c[1] - py) * (a[0] - px)) / area;
                const float wc = 1.0f - wa - wb;
                if (wa < -0.01f || wb < -0.01f || wc < -0.01f) continue;
                const float z = wa * a[2] + wb * b[2] + wc * c[2];
                if (z < bestDepth) {
                    bestDepth = z;
                    best = p;
                }
            }
        }
        benchmark::DoNotOptimize(best);
    }
}
BENCHMARK(PickBruteForce)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
