// Draws the default brush library of the installation folder given as the
// only argument: round brush tips of several hardnesses in
// "BrushShapes/01-Simple" (Simple-0001.png is the tip the tools load at
// start-up), a few irregular tips in "BrushShapes/02-Natural", and texture
// images in "Images/01-Textures". Everything is computed (no random source
// but a fixed sequence), so every build draws the same bytes.
//
// Usage: tarvix_make_brushes <installation folder>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "PNGFile.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Pixels lie row after row with their channels side by side, and `bytes` holds width * height *
// channels values. A new image is all zero, which is black, or no strength in a tip.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 1;            // 1 grey, 3 RGB
    std::vector<uint8_t> bytes;  // rows top-down
    // The cast comes first so that the whole product is computed in size_t and not in int.
    Image(int w, int h, int c) : width(w), height(h), channels(c), bytes(static_cast<size_t>(w) * h * c, 0) {}
    // Points to the first channel of a pixel without a range check. In a 256 wide RGB image, pixel
    // (1, 2) starts at byte (2 * 256 + 1) * 3 = 1539.
    uint8_t* At(int x, int y) { return &bytes[(static_cast<size_t>(y) * width + x) * channels]; }
};

// A PNG of 8-bit grey or RGB.
bool WritePNG(const std::string& path, const Image& image)
{
    return tarvix_tools::WriteFileReplacing(
        path, tarvix_tools::EncodePNG(image.width, image.height, image.channels, image.bytes), path + ".tmp");
}

// A fixed sequence in 0..1 (a linear congruential generator).
struct Sequence {
    // The whole state of the sequence: the same seed and the same number of draws give the same
    // picture, so adding or moving a draw changes all that follows it.
    uint32_t state;
    explicit Sequence(uint32_t seed) : state(seed) {}
    double Next()
    {
        // Unsigned arithmetic wraps at 32 bits, which is the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The low 8 bits are dropped because they repeat after short periods; the other 24 are
        // divided by 2^24, so 1.0 is never reached. Seed 17 gives the state 1042201148, then
        // 4071098 after the shift, and about 0.243.
        return (state >> 8) / 16777216.0;
    }
};

// Clamping before the conversion keeps sums above 1 from wrapping round in the byte. 0.5 becomes
// 127.5 and rounds to 128.
uint8_t Byte(double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

// A round tip: full strength inside `hardness` of the radius, then a cosine
// falloff to 0 at the rim. Hardness 0 is the soft tip of the tools' default.
Image RoundTip(int size, double hardness)
{
    Image tip(size, size, 1);
    const double radius = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Measured from the pixel's centre, hence the 0.5, which keeps the tip symmetric for
            // even sizes. The result is in units of the radius: 1 is the rim, and the corners lie
            // beyond it and stay 0.
            const double d = std::hypot(x + 0.5 - radius, y + 0.5 - radius) / radius;
            double v = 0.0;
            // Testing this first also keeps a hardness of 1 away from the division by 1 - hardness
            // below. With hardness 0.5, a pixel at 0.75 is halfway down the falloff: cos(45
            // degrees) = 0.707, stored as 180.
            if (d <= hardness)
                v = 1.0;
            else if (d < 1.0)
                v = std::cos((d - hardness) / (1.0 - hardness) * kPi / 2.0);
            *tip.At(x, y) = Byte(v);
        }
    return tip;
}

// Soft dots scattered over a disc.
Image Spatter(int size, int dots, uint32_t seed)
{
    Image tip(size, size, 1);
    Sequence random(seed);
    const double radius = size / 2.0;
    // Dots are summed as doubles and turned into bytes at the end, so overlapping dots build up
    // without rounding losses and are cut at full strength just once.
    std::vector<double> value(static_cast<size_t>(size) * size, 0.0);
    for (int i = 0; i < dots; ++i) {
        // The square root spreads the dots evenly over the area; without it they would crowd at
        // the centre. The angle is drawn before the distance, and that order is part of the
        // picture.
        const double angle = random.Next() * 2.0 * kPi, distance = std::sqrt(random.Next()) * radius * 0.8;
        const double cx = radius + std::cos(angle) * distance, cy = radius + std::sin(angle) * distance;
        // For a size of 128 the radius runs from 2 to about 12.7. Centres lie within 0.8 * 64 =
        // 51.2 of the middle, so a dot reaches 63.9 at most and stays inside the disc.
        const double r = 2.0 + random.Next() * size / 12.0;
        // Visits just the square around the dot, cut to the image so that the index stays in
        // range.
        for (int y = std::max(0, int(cy - r)); y < std::min(size, int(cy + r) + 1); ++y)
            for (int x = std::max(0, int(cx - r)); x < std::min(size, int(cx + r) + 1); ++x) {
                const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / r;
                if (d < 1.0) value[static_cast<size_t>(y) * size + x] += 1.0 - d * d;
            }
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) *tip.At(x, y) = Byte(value[static_cast<size_t>(y) * size + x]);
    return tip;
}

// A bristle tip: thin soft streaks across a disc.
Image Bristles(int size, uint32_t seed)
{
    Image tip(size, size, 1);
    Sequence random(seed);
    std::vector<double> strength(static_cast<size_t>(size));
    // One strength per column, from 0.4 to 1.0, so a bristle keeps its strength over its full
    // height.
    for (double& s : strength) s = 0.4 + 0.6 * random.Next();
    const double radius = size / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x + 0.5 - radius, y + 0.5 - radius) / radius;
            const double rim = d < 1.0 ? std::cos(d * kPi / 2.0) : 0.0;
            // Depends on x alone, which makes the streaks vertical. The product of the two sines
            // lies in -1..1, so the streak lies in 0..1.
            const double streak = 0.5 + 0.5 * std::sin(x * 1.7) * std::sin(x * 0.31 + 1.0);
            *tip.At(x, y) = Byte(rim * strength[static_cast<size_t>(x)] * (0.3 + 0.7 * streak));
        }
    return tip;
}

// Smooth value noise that tiles over the image, `cells` cells a side.
double TiledNoise(const std::vector<double>& lattice, int cells, double u, double v)
{
    // u and v count in image widths, so 1.0 is the start of the next tile and has to give the same
    // value as 0.
    const double x = u * cells, y = v * cells;
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0, fy = y - y0;
    // The double remainder wraps indices at both ends, negative ones too: with 4 cells, 4 becomes
    // 0 and -1 becomes 3. This wrap is what makes the noise tile.
    auto at = [&](int i, int j) { return lattice[static_cast<size_t>((j % cells + cells) % cells) * cells + (i % cells + cells) % cells]; };
    // Has slope 0 at both ends, so no creases show along the cell borders; 0.25 becomes 0.156.
    auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double top = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * smooth(fx);
    const double bottom = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * smooth(fx);
    return top + (bottom - top) * smooth(fy);
}

// Several octaves of tiled noise, 0..1.
Image Clouds(int size, uint32_t seed, const double tint[3])
{
    Image image(size, size, 3);
    Sequence random(seed);
    std::vector<std::vector<double>> lattices;
    // Four lattices of 4, 8, 16 and 32 cells a side, filled from one sequence in this order.
    for (int cells = 4; cells <= 32; cells *= 2) {
        lattices.emplace_back(static_cast<size_t>(cells) * cells);
        for (double& value : lattices.back()) value = random.Next();
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            double sum = 0.0, weight = 0.5, total = 0.0;
            // Has to start and double as in the loop that made the lattices, since TiledNoise
            // takes the row length from it.
            int cells = 4;
            for (const auto& lattice : lattices) {
                sum += weight * TiledNoise(lattice, cells, double(x) / size, double(y) / size);
                total += weight;
                weight *= 0.5;
                cells *= 2;
            }
            // The weights 0.5, 0.25, 0.125 and 0.0625 add up to 0.9375; dividing by that sum keeps
            // the full range of 0 to 1.
            const double v = sum / total;
            // A tint of 1 keeps the noise as it is; a lower one narrows its range and lifts the
            // dark end a little. Tint 0.45 gives 0.0825 to 0.5325.
            for (int c = 0; c < 3; ++c) image.At(x, y)[c] = Byte(v * tint[c] + (1.0 - tint[c]) * 0.15);
        }
    return image;
}

// A plain weave of warp and weft threads with a little noise.
Image Canvas(int size, uint32_t seed)
{
    Image image(size, size, 3);
    Sequence random(seed);
    std::vector<double> jitter(static_cast<size_t>(size) * size);
    for (double& j : jitter) j = random.Next();
    const int thread = 4;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Squares of 4 by 4 pixels alternate as on a chessboard. The pattern repeats every 8
            // pixels, so it tiles when the size is a multiple of 8.
            const bool warpOnTop = ((x / thread) + (y / thread)) % 2 == 0;
            // Brightest along the middle of the thread on top: the four pixels across it give
            // 0.38, 0.92, 0.92 and 0.38.
            const double across = warpOnTop ? std::sin((x % thread + 0.5) / thread * kPi) : std::sin((y % thread + 0.5) / thread * kPi);
            const double v = 0.55 + 0.35 * across + 0.1 * (jitter[static_cast<size_t>(y) * size + x] - 0.5);
            const double colour[3] = {v * 0.93, v * 0.88, v * 0.78};
            for (int c = 0; c < 3; ++c) image.At(x, y)[c] = Byte(colour[c]);
        }
    return image;
}

// Soft round dots on a hexagonal grid.
Image Dots(int size)
{
    Image image(size, size, 3);
    const double spacing = size / 8.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int row = static_cast<int>(std::floor(y / spacing));
            // Odd rows move by half a spacing. There are 8 rows, an even number, so the last one
            // meets the first correctly when the image repeats.
            const double shift = row % 2 ? spacing / 2.0 : 0.0;
            // floor, unlike a cast, also rounds down left of the first shifted dot. At size 256
            // the spacing is 32: x = 5 in an odd row falls in cell -1 with its centre at 0, and x
            // = 250 has its centre at 256, so the two half dots join across the edge.
            const double cx = std::floor((x - shift) / spacing) * spacing + shift + spacing / 2.0;
            const double cy = row * spacing + spacing / 2.0;
            // 1 at a dot's edge, which is 0.35 of the spacing, so neighbouring dots do not touch.
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / (spacing * 0.35);
            const double v = d < 1.0 ? 1.0 - d * d : 0.0;
            for (int c = 0; c < 3; ++c) image.At(x, y)[c] = Byte(0.1 + 0.85 * v);
        }
    return image;
}

// Diagonal stripes that tile.
Image Stripes(int size)
{
    Image image(size, size, 3);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Eight full waves over the image: moving by `size` in x or y adds whole turns, so the
            // edges match.
            const double phase = double(x + y) / size * 8.0 * 2.0 * kPi;
            const double v = 0.5 + 0.5 * std::sin(phase);
            const double colour[3] = {0.2 + 0.7 * v, 0.25 + 0.5 * v, 0.3 + 0.3 * v};
            for (int c = 0; c < 3; ++c) image.At(x, y)[c] = Byte(colour[c]);
        }
    return image;
}

// A folder that is already there counts as success, so the program can be run again on the same
// installation. One level is made per call, so parents have to come first.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST; }

}  // namespace

// Returns 2 for wrong usage, 1 when a folder or file cannot be made, and 0 when everything is
// written.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <installation folder>\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    // The paths below are joined by plain concatenation and need the slash. The installation
    // folder itself is not created, so it has to exist.
    if (root.empty() || root.back() != '/') root += '/';
    const std::string simple = root + "BrushShapes/01-Simple/", natural = root + "BrushShapes/02-Natural/";
    const std::string textures = root + "Images/01-Textures/";
    for (const std::string& folder : {root + "BrushShapes/", simple, natural, root + "Images/", textures})
        if (!MakeFolder(folder)) {
            std::fprintf(stderr, "cannot make the folder %s\n", folder.c_str());
            return 1;
        }

    const double red[3] = {0.9, 0.55, 0.45}, grey[3] = {1.0, 1.0, 1.0};
    struct Output {
        std::string path;
        Image image;
    };
    // All pictures are drawn in memory before the first is written. The numbers after the sizes of
    // the irregular tips and noisy textures include their seeds; a changed seed gives a different
    // picture under the same name.
    const std::vector<Output> outputs = {
        {simple + "Simple-0001.png", RoundTip(128, 0.0)},  // the tools' default tip
        {simple + "Simple-0002.png", RoundTip(128, 0.25)},
        {simple + "Simple-0003.png", RoundTip(128, 0.5)},
        {simple + "Simple-0004.png", RoundTip(128, 0.75)},
        {simple + "Simple-0005.png", RoundTip(128, 0.95)},
        {natural + "Spatter-0001.png", Spatter(128, 40, 17)},
        {natural + "Spatter-0002.png", Spatter(128, 120, 29)},
        {natural + "Bristles-0001.png", Bristles(128, 5)},
        {textures + "Clouds.png", Clouds(256, 3, grey)},
        {textures + "Skin.png", Clouds(256, 11, red)},
        {textures + "Canvas.png", Canvas(256, 7)},
        {textures + "Dots.png", Dots(256)},
        {textures + "Stripes.png", Stripes(256)},
    };
    // Stops at the first failure; files written before it stay.
    for (const Output& output : outputs)
        if (!WritePNG(output.path, output.image)) {
            std::fprintf(stderr, "cannot write %s\n", output.path.c_str());
            return 1;
        }
    return 0;
}
