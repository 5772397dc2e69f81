/*
 * Checks the lookup tables, integer and vector helpers, matrices and quaternions of the math code
 * against hand-worked numbers and independent formulas. The table tests share global tables, which
 * the fixture builds before each of them; the other tests work on local values. Matrix results are
 * judged mostly by sending points through a small local mapping, so storage layout and multiply
 * order are tested by their effect, and quaternion rotations are compared with that same mapping.
 * Several functions write into their own arguments, so aliasing, in-place changes and outputs that
 * must stay untouched are tested too. Random inputs come from fixed seeds, so a failing round can
 * be repeated.
 */
#include "core/KZMMath.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "support/CommaLocale.h"

namespace {

// Used to turn degrees into a half angle in radians: degrees * kPi / 360.
constexpr float kPi = 3.14159265358979f;

struct Point3 {
    float x, y, z;
};

// Maps a point independently of the matrix code under test. The point is a row vector with w = 1,
// so elements 12 to 14 are the translation, and elements 3, 7, 11 and 15, which would give w', are
// not read. With a translation of (4, 5, 6), the point (1, 1, 1) becomes (5, 6, 7).
Point3 Map(const float* m, Point3 p)
{
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// The tolerance is absolute and applies to each coordinate alone, so callers with larger values or
// longer chains of arithmetic must pass a wider one.
void ExpectPoint(Point3 actual, Point3 expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void RotationZ(float* m, float degrees)
{
    // The axis has to be a writable array because QuaternionFromAxisAngle normalises it in place.
    float axis[3] = {0, 0, 1};
    QuaternionToMatrix(QuaternionFromAxisAngle(axis, degrees), m);
}

// Fills the elements in index order, so a given seed yields the same matrix on every run. Nothing
// here makes the matrix invertible; use it only where that does not matter.
void RandomMatrix(std::mt19937& random, float* m)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    for (int i = 0; i < 16; ++i) m[i] = value(random);
}

// ---------------------------------------------------------------- tables

struct MathTables : testing::Test {
    // Runs before each table test, so a test that cleans or rebuilds the global tables does not
    // spoil the next one. Saturation_Up_Table depends on a cutoff, so its test builds it
    // explicitly.
    void SetUp() override
    {
        CreateDivideBy255Table();
        Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
        KZMMath_InitializeLookupTables();
    }
};

// The blend code adds these entries to bytes: a wrong sign convention or an
// off-by-one at the ends darkens or wraps every blended pixel.
TEST_F(MathTables, DivideBy255TableEntries)
{
    // One byte for each product from -65025 to 65025, where 65025 = 255 * 255: 2 * 65025 + 1 =
    // 130051 entries. Product p sits at index 65025 + p, which keeps negative products inside the
    // array.
    static_assert(sizeof(DivideBy255Table) == 130051);
    struct Case {
        int product;
        unsigned char entry;
    } cases[] = {
        {-65025, 1},  // -255 stored modulo 256
        {-65024, 2},  // -254
        {-510, 254},  // -2
        {-509, 255},  // -1 (truncated toward zero, not floored)
        {-256, 255},  {-255, 255}, {-254, 0}, {-1, 0}, {0, 0}, {1, 0},
        {254, 0},     {255, 1},    {509, 1},  {510, 2}, {65024, 254}, {65025, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(DivideBy255Table[65025 + c.product], c.entry);
        // The function must agree with the table entry for the same product, since callers may use
        // either.
        EXPECT_EQ(KZMDivideBy255(c.product), c.entry);
    }
    // Every entry: the quotient truncated toward zero, low 8 bits.
    for (int p = -65025; p <= 65025; ++p) {
        // Dividing the magnitude and restoring the sign afterwards makes the truncation toward
        // zero explicit: 509 / 255 = 1, so -509 gives -1, where flooring would give -2.
        const int magnitude = (p < 0 ? -p : p) / 255;
        const int quotient = p < 0 ? -magnitude : magnitude;
        // Masking a negative quotient keeps its low byte, so -2 becomes 254. ASSERT stops at the
        // first wrong entry instead of reporting up to 130051 of them.
        ASSERT_EQ(DivideBy255Table[65025 + p], static_cast<unsigned char>(quotient & 0xff)) << p;
    }
}

// d + D(a (r - d)) must be the exact truncated lerp of every byte pair, and
// never leave 0..255.
TEST_F(MathTables, DivideBy255LerpIsExactForAllBytes)
{
    for (int d = 0; d < 256; ++d)
        for (int r = 0; r < 256; ++r)
            for (int a = 0; a < 256; ++a) {
                // Spans -65025 to 65025 over the three loops, so both ends of the table are
                // reached.
                const int product = a * (r - d);
                // The cast undoes the modulo 256 storage of negative quotients. For d = 200, r =
                // 100, a = 128 the product is -12800, the quotient -50 and the entry 206; 200 +
                // 206 = 406, which wraps to 150, the same as 200 - 50.
                const int blended = static_cast<unsigned char>(d + KZMDivideBy255(product));
                const int exact = d + product / 255;
                ASSERT_EQ(blended, exact) << d << " " << r << " " << a;
            }
    EXPECT_EQ(static_cast<unsigned char>(0 + KZMDivideBy255(255 * 255)), 255);   // full strength reaches r
    EXPECT_EQ(static_cast<unsigned char>(255 + KZMDivideBy255(255 * -255)), 0);
}

// The comparisons are exact, so an entry must be the correctly rounded float of i / 255. For
// example 51 / 255 is one fifth and must equal 0.2f itself, not a neighbour reached by adding up
// steps.
TEST_F(MathTables, ByteToFloat)
{
    EXPECT_EQ(UCCharToFloatTable[0], 0.0f);
    EXPECT_EQ(UCCharToFloatTable[1], 1.0f / 255.0f);
    EXPECT_EQ(UCCharToFloatTable[51], 0.2f);
    EXPECT_EQ(UCCharToFloatTable[255], 1.0f);
}

// The curve rises 0, 5, 10 ... 243 at lightness 48, 248, 251, stays 253 up to
// 199, falls 251, 248, 244 ... 8, 4 at 254; entry 255 is 0.
TEST_F(MathTables, SaturationBeforeLightnessCurve)
{
    const unsigned char* t = Adjust_Saturation_Before_Lightness_To_Target_Table;
    struct Case {
        int lightness;
        int weight;
    } cases[] = {{0, 0},     {1, 5},     {2, 10},    {3, 15},    {28, 141},  {47, 237},  {48, 243},
                 {49, 248},  {50, 251},  {51, 253},  {120, 253}, {199, 253}, {200, 251}, {201, 248},
                 {202, 244}, {203, 239}, {252, 12},  {253, 8},   {254, 4},   {255, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lightness);
        EXPECT_EQ(t[c.lightness], c.weight);
    }
    // The samples above leave gaps, so these loops check the shape between them: strictly rising
    // to 51, flat to 199, strictly falling to 254. A single swapped or repeated entry on a slope
    // fails here.
    for (int i = 1; i <= 51; ++i) EXPECT_GT(t[i], t[i - 1]) << i;
    for (int i = 51; i <= 199; ++i) EXPECT_EQ(t[i], 253) << i;
    for (int i = 200; i <= 254; ++i) EXPECT_LT(t[i], t[i - 1]) << i;
}

struct SaturationUpCase {
    float cutoff;
    int entries[256];
};

// Each build overwrites the same global table, so the checks for one cutoff must come before the
// next call.
TEST_F(MathTables, SaturationUpTable)
{
    // Cutoff 0: every saturation may rise fully.
    Create_Saturation_Up_Table(0.0f);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(Saturation_Up_Table[i], 255) << i;

    // Cutoff 1: f = 1, e = 255.
    Create_Saturation_Up_Table(1.0f);
    EXPECT_EQ(Saturation_Up_Table[0], 0);
    // Integer division truncates: entry 128 is 255 * 127 / 254 = 127. Entries 0 and 1 are both 0,
    // because the ramp starts counting at 1.
    for (int i = 1; i <= 254; ++i) ASSERT_EQ(Saturation_Up_Table[i], 255 * (i - 1) / 254) << i;
    EXPECT_EQ(Saturation_Up_Table[255], 255);

    // The painting default 0.1: e = 26.
    Create_Saturation_Up_Table(0.1f);
    // The ramp is 255 * (i - 1) / 25, truncated: entry 2 is 10, entry 6 is 51 and entry 25 is 244.
    // Entry 26 would reach 255, which is where the flat part begins.
    const int rising[] = {0, 0, 10, 20, 30, 40, 51, 61, 71, 81, 91, 102, 112, 122, 132, 142, 153, 163, 173, 183, 193, 204, 214, 224, 234, 244};
    for (int i = 0; i < 26; ++i) EXPECT_EQ(Saturation_Up_Table[i], rising[i]) << i;
    for (int i = 26; i < 256; ++i) ASSERT_EQ(Saturation_Up_Table[i], 255) << i;

    // Cutoffs out of range or not numbers still give a full, bounded table.
    for (float cutoff : {-3.0f, 7.0f, NAN}) {
        Create_Saturation_Up_Table(cutoff);
        EXPECT_EQ(Saturation_Up_Table[255], 255) << cutoff;
    }
    // A cutoff above 1 acts like 1 at the entries checked: 0 at the bottom and 253 at entry 254.
    Create_Saturation_Up_Table(7.0f);
    EXPECT_EQ(Saturation_Up_Table[0], 0);
    EXPECT_EQ(Saturation_Up_Table[254], 255 * 253 / 254);
}

TEST_F(MathTables, AlphaUnderMask)
{
    for (int a = 0; a < 256; ++a) {
        // The table is indexed by alpha + 256 * mask, so each mask value owns a run of 256 alphas.
        // Swapping the two factors would still stay in bounds but read the wrong entry.
        ASSERT_EQ(AdjustAlphaConsiderMask_Table[a + 256 * 255], a) << "mask 255 keeps alpha " << a;
        // Mask 0 is a special case even for alpha 0, which gives 255 here, while alpha 0 under
        // mask 5 gives 0 in the cases below.
        ASSERT_EQ(AdjustAlphaConsiderMask_Table[a + 256 * 0], 255) << "mask 0 gives 255 for alpha " << a;
    }
    struct Case {
        int alpha, mask, expected;
    } cases[] = {{128, 64, 180}, {1, 1, 180}, {200, 128, 214}, {10, 250, 10}, {0, 5, 0}, {255, 3, 255}, {77, 1, 236}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alpha << " " << c.mask);
        EXPECT_EQ(AdjustAlphaConsiderMask(c.alpha, c.mask), c.expected);
        // The function and the table must give the same answer: alpha 200 under mask 128 is entry
        // 200 + 32768 = 32968, and both say 214.
        EXPECT_EQ(AdjustAlphaConsiderMask_Table[c.alpha + 256 * c.mask], c.expected);
    }
}

// Start-up may build the tables more than once, and exit cleans them while a
// late reader may still look: values must stay right through all of that.
TEST_F(MathTables, BuildingTwiceAndCleaningAreHarmless)
{
    EXPECT_TRUE(KZMMath_AreLookupTablesBuilt());
    CreateDivideBy255Table();
    Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
    KZMMath_InitializeLookupTables();
    EXPECT_EQ(DivideBy255Table[65025 + 255], 1);
    EXPECT_EQ(Adjust_Saturation_Before_Lightness_To_Target_Table[48], 243);

    CleanMathLookupTables();
    EXPECT_FALSE(KZMMath_AreLookupTablesBuilt());
    // Cleaning only turns the built flag off as far as a reader can tell: the last entry, index
    // 130050, still holds its value.
    EXPECT_EQ(DivideBy255Table[65025 + 65025], 255);
    // These two builders alone bring the flag back to true. KZMMath_InitializeLookupTables is not
    // called again, yet UCCharToFloatTable must still read correctly below.
    CreateDivideBy255Table();
    Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
    EXPECT_TRUE(KZMMath_AreLookupTablesBuilt());
    EXPECT_EQ(DivideBy255Table[65025 - 255], 255);
    EXPECT_EQ(UCCharToFloatTable[255], 1.0f);
    EXPECT_EQ(Adjust_Saturation_Before_Lightness_To_Target_Table[200], 251);
}

// ---------------------------------------------------------------- powers of two

TEST(KZMMathPowers, PowersOfTwo)
{
    // The columns follow the three calls below, whose names can mislead: GetHightestPowerOf2 gives
    // the smallest power not below n, and GetHighestPowerOfTwoLessThan returns n itself when n is
    // a power, as 512 shows. Zero means there is no answer, either because n is not positive or
    // because the result would be 2^31. That is why INT_MAX has a closest power of 0: 2^31 is
    // nearer than 2^30.
    struct Case {
        int n, closest, atLeast, atMost;
    } cases[] = {
        {INT_MIN, 0, 0, 0},
        {-5, 0, 0, 0},
        {0, 0, 0, 0},
        {1, 1, 1, 1},
        {2, 2, 2, 2},
        {3, 4, 4, 2},  // tie between 2 and 4 goes up
        {5, 4, 8, 4},
        {6, 8, 8, 4},  // tie between 4 and 8
        {7, 8, 8, 4},
        {11, 8, 16, 8},
        {12, 16, 16, 8},
        {512, 512, 512, 512},
        {513, 512, 1024, 512},
        {600, 512, 1024, 512},
        {1 << 30, 1 << 30, 1 << 30, 1 << 30},
        {(1 << 30) + 1, 1 << 30, 0, 1 << 30},  // 2^31 does not fit
        {INT_MAX, 0, 0, 1 << 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(GetClosestPowerOf2(c.n), c.closest);
        EXPECT_EQ(GetHightestPowerOf2(c.n), c.atLeast);
        EXPECT_EQ(GetHighestPowerOfTwoLessThan(c.n), c.atMost);
    }
}

// ---------------------------------------------------------------- vectors

TEST(KZMMathVectors, Operations)
{
    float a[3] = {1, 2, 3}, b[3] = {4, -5, 6}, out[3];
    Vector_Add3(out, a, b);
    EXPECT_EQ(out[0], 5.0f);
    EXPECT_EQ(out[1], -3.0f);
    EXPECT_EQ(out[2], 9.0f);
    Vector_Subtract3(out, a, b);
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], 7.0f);
    EXPECT_EQ(out[2], -3.0f);
    // The two-argument forms accumulate into out, so this depends on the subtraction above: (-3,
    // 7, -3) + (4, -5, 6) = (1, 2, 3). Subtracting a next must then leave exactly zero.
    Vector_Add3(out, b);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 2.0f);
    Vector_Subtract3(out, a);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.0f);
    EXPECT_EQ(Vector_DotProduct(a, b, 3), 12.0f);
    EXPECT_EQ(Vector_Average3(b), 5.0f / 3.0f);

    // Right-handed: x cross y = z, y cross x = -z; out may alias an input.
    float x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    Vector_CrossProduct3(out, x, y);
    EXPECT_EQ(out[2], 1.0f);
    Vector_CrossProduct3(out, y, x);
    EXPECT_EQ(out[2], -1.0f);
    float c[3] = {1, 2, 3};
    // Aliasing works only if the old components are read before any is overwritten. With c[0]
    // already replaced by 27, the second component would come out as 3*4 - 27*6 = -150 instead of
    // 6.
    Vector_CrossProduct3(c, c, b);  // (2*6 - 3*-5, 3*4 - 1*6, 1*-5 - 2*4)
    EXPECT_EQ(c[0], 27.0f);
    EXPECT_EQ(c[1], 6.0f);
    EXPECT_EQ(c[2], -13.0f);

    float v[4] = {3, 0, 4, 0};
    EXPECT_EQ(Vector_Modulus3(v), 5.0f);
    Vector_Normalize3(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[2], 0.8f);
    float zero[3] = {0, 0, 0};
    // A zero vector has no direction; it must stay zero rather than turn into NaN through 0 / 0.
    Vector_Normalize3(zero);
    EXPECT_EQ(zero[0], 0.0f);
    EXPECT_EQ(zero[1], 0.0f);
    EXPECT_EQ(zero[2], 0.0f);
    Vector_Assign4(v, 1, 1, 1, 1);
    // The count argument decides how many components take part: four ones give sqrt(4) = 2, three
    // would not.
    EXPECT_EQ(Vector_Modulus(v, 4), 2.0f);
    Vector_Scale(v, 2.5f, 4);
    EXPECT_EQ(v[3], 2.5f);
    int ints[3];
    const int source[3] = {7, 8, 9};
    iVec_Copy(ints, source, 3);
    EXPECT_EQ(ints[2], 9);
}

TEST(KZMMathVectors, ToleranceComparisons)
{
    // The difference 0.25 is exact in binary, so the checks at tolerance 0.25 test the boundary
    // itself and not a rounding error.
    const float a[2] = {1.0f, 2.0f}, b[2] = {1.25f, 2.0f};
    EXPECT_TRUE(Vectors_Equal(a, b, 2, 0.5f));
    EXPECT_FALSE(Vectors_Equal(a, b, 2, 0.25f));  // strictly below the tolerance
    EXPECT_TRUE(Float_Equal(1.0f, 1.25f, 0.5f));
    EXPECT_FALSE(Float_Equal(1.0f, 1.25f, 0.25f));
    // Despite its name, this also holds when the first value is smaller, as long as it falls short
    // by less than the tolerance: 1.0 is 0.2 below 1.2 and passes, but 0.25 below 1.25 does not.
    EXPECT_TRUE(Float_Greater(1.0f, 1.2f, 0.25f));
    EXPECT_FALSE(Float_Greater(1.0f, 1.25f, 0.25f));
}

// ---------------------------------------------------------------- matrices

TEST(KZMMathMatrices, ConstructorsPlaceElements)
{
    float m[16];
    KZMMatrix_CreateTranslation4x4(m, 4, 5, 6);
    EXPECT_EQ(m[12], 4.0f);
    EXPECT_EQ(m[13], 5.0f);
    EXPECT_EQ(m[14], 6.0f);
    EXPECT_EQ(m[15], 1.0f);
    ExpectPoint(Map(m, {1, 1, 1}), {5, 6, 7});
    const float s[3] = {2, 3, 4};
    KZMMatrix_CreateScale4x4(m, s);
    EXPECT_EQ(m[0], 2.0f);
    EXPECT_EQ(m[5], 3.0f);
    EXPECT_EQ(m[10], 4.0f);
    EXPECT_EQ(m[12], 0.0f);
    float t[16];
    KZMMatrix_CreateTranslation4x4(t, 1, 2, 3);
    KZMMatrix_Transpose4x4(m, t);
    EXPECT_EQ(m[3], 1.0f);
    EXPECT_EQ(m[7], 2.0f);
    EXPECT_EQ(m[11], 3.0f);
    // The one-argument form works in place, so each mirrored pair has to be swapped, not copied
    // one way. Two transposes must restore t exactly, hence the tolerance of 0.
    KZMMatrix_Transpose4x4(m);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(m, t, 0.0f));
}

// The multiply order is the convention of the whole program: a first, then b.
TEST(KZMMathMatrices, MultiplyAppliesFirstThenSecond)
{
    float translate[16], scale[16], rotate[16], out[16];
    KZMMatrix_CreateTranslation4x4(translate, 1, 0, 0);
    KZMMatrix_CreateScale4x4(scale, 2, 2, 2);
    // Moving the origin by 1 and then doubling gives 2; doubling it first and then moving gives 1.
    // The pair tells the two multiply orders apart.
    KZMMatrix_MultiplyMatrix4x4(translate, scale, out);
    ExpectPoint(Map(out, {0, 0, 0}), {2, 0, 0});
    KZMMatrix_MultiplyMatrix4x4(scale, translate, out);
    ExpectPoint(Map(out, {0, 0, 0}), {1, 0, 0});

    RotationZ(rotate, 90);
    struct Case {
        const char* name;
        const float* first;
        const float* second;
        // Traced from (1, 0, 0): translating gives (2, 0, 0), which the quarter turn takes to (0,
        // 2, 0). Turning first gives (0, 1, 0), which the translation takes to (1, 1, 0).
        Point3 expected;
    } cases[] = {
        {"translate then rotate", translate, rotate, {0, 2, 0}},
        {"rotate then translate", rotate, translate, {1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KZMMatrix_MultiplyMatrix4x4(c.first, c.second, out);
        ExpectPoint(Map(out, {1, 0, 0}), c.expected);
    }

    // Translate4x4 appends the translation after what m already does.
    float m[16];
    // Translate4x4 changes its matrix, so it gets a copy. Putting the translation in front instead
    // of behind would give (0, 2, 0) here, as in the first case above.
    std::copy(rotate, rotate + 16, m);
    KZMMatrix_Translate4x4(m, 1, 0, 0);
    ExpectPoint(Map(m, {1, 0, 0}), {1, 1, 0});
}

TEST(KZMMathMatrices, MultiplyFormulaAndAliasing)
{
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        float a[16], b[16], out[16];
        RandomMatrix(random, a);
        RandomMatrix(random, b);
        KZMMatrix_MultiplyMatrix4x4(a, b, out);
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j) {
                // Row i of a times column j of b. With points as row vectors, as in Map, this
                // product is what makes a act before b.
                float sum = 0;
                for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
                // Compared within a few units in the last place, because the order of the
                // additions may differ from this loop. The aliased results below come from the
                // same function and must match out with tolerance 0.
                ASSERT_FLOAT_EQ(out[4 * i + j], sum);
            }
        float aliased[16];
        std::copy(a, a + 16, aliased);
        KZMMatrix_MultiplyMatrix4x4(aliased, b, aliased);
        EXPECT_TRUE(KZMMatrix_AreEqual4x4(aliased, out, 0.0f));
        // The second operand needs its own check: a version that buffers only the first one would
        // pass the case above and fail here.
        std::copy(b, b + 16, aliased);
        KZMMatrix_MultiplyMatrix4x4(a, aliased, aliased);
        EXPECT_TRUE(KZMMatrix_AreEqual4x4(aliased, out, 0.0f));
    }
}

TEST(KZMMathMatrices, InverseRoundTrips)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-3.0f, 3.0f);
    for (int round = 0; round < 50; ++round) {
        // Scale, rotate about a random axis, translate: always invertible.
        float scale[16], rotation[16], translation[16], m[16], inverse[16], product[16];
        // The first two factors are at least 0.5 and the third is 1.5, so the matrix stays well
        // away from singular and the tolerances below hold.
        KZMMatrix_CreateScale4x4(scale, 0.5f + std::fabs(value(random)), 0.5f + std::fabs(value(random)), 1.5f);
        // Adding 7 keeps the z component at 4 or more, so the axis can never have zero length.
        float axis[3] = {value(random), value(random), value(random) + 7.0f};
        QuaternionToMatrix(QuaternionFromAxisAngle(axis, value(random) * 60.0f), rotation);
        KZMMatrix_CreateTranslation4x4(translation, value(random), value(random), value(random));
        KZMMatrix_MultiplyMatrix4x4(scale, rotation, m);
        // The product is written over its own first operand, which relies on the aliasing rule
        // tested above.
        KZMMatrix_MultiplyMatrix4x4(m, translation, m);
        ASSERT_TRUE(KZMMatrix_Invert4x4(inverse, m));
        // The inverse is checked on both sides, and then by sending a point there and back. That
        // last check passes through two mappings, so it gets the wider tolerance of 1e-4.
        KZMMatrix_MultiplyMatrix4x4(m, inverse, product);
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(product, 1e-5f));
        KZMMatrix_MultiplyMatrix4x4(inverse, m, product);
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(product, 1e-5f));
        const Point3 p{value(random), value(random), value(random)};
        ExpectPoint(Map(inverse, Map(m, p)), p, 1e-4f);
    }

    float t[16], inverse[16];
    KZMMatrix_CreateTranslation4x4(t, 1, -2, 3);
    ASSERT_TRUE(KZMMatrix_Invert4x4(inverse, t));
    EXPECT_EQ(inverse[12], -1.0f);
    EXPECT_EQ(inverse[13], 2.0f);
    EXPECT_EQ(inverse[14], -3.0f);

    // A singular matrix is refused and the output left alone.
    float flat[16];
    KZMMatrix_CreateScale4x4(flat, 1, 0, 1);
    // The output is filled with a known matrix first, so even a partial write by the refused
    // inversion would show.
    KZMMatrix_Identity4x4(inverse);
    EXPECT_FALSE(KZMMatrix_Invert4x4(inverse, flat));
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(inverse, 0.0f));
}

TEST(KZMMathMatrices, EqualityTolerancesAndNonNumbers)
{
    float m[16];
    KZMMatrix_Identity4x4(m);
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(m, 0.0f));
    m[13] = 0.5f;
    EXPECT_TRUE(KZMMatrix_IsIdentity4x4(m, 0.5f));  // "more than" the tolerance fails
    EXPECT_FALSE(KZMMatrix_IsIdentity4x4(m, 0.49f));
    // Comparisons with NaN are false, so a check that only looks for a difference greater than the
    // tolerance would accept this matrix. It must be refused however large the tolerance is.
    m[13] = NAN;
    EXPECT_FALSE(KZMMatrix_IsIdentity4x4(m, 1e30f));
    float other[16];
    KZMMatrix_Identity4x4(other);
    EXPECT_FALSE(KZMMatrix_AreEqual4x4(m, other, 1e30f));
}

TEST(KZMMathMatrices, BoundsOfTransformedBox)
{
    float rotate[16];
    RotationZ(rotate, 45);
    float min[3], max[3];
    const float sourceMin[3] = {-1, -1, -1}, sourceMax[3] = {1, 1, 1};
    // The bounds must come from all the corners. The source corners (-1, -1) and (1, 1) both turn
    // onto the y axis and would give an x extent of 0; it is (1, -1), turning to (sqrt(2), 0),
    // that sets the width.
    AdjustMinMaxWithMatrix(min, max, rotate, false, sourceMin, sourceMax);
    const float r = std::sqrt(2.0f);
    ExpectPoint({min[0], min[1], min[2]}, {-r, -r, -1});
    ExpectPoint({max[0], max[1], max[2]}, {r, r, 1});

    // Without sources the box is taken from min / max themselves.
    float translate[16];
    KZMMatrix_CreateTranslation4x4(translate, 10, 0, 0);
    TVX_Vector3 low{0, 0, 0}, high{1, 2, 3};
    // Here low and high are both the source box and the result, so the corners have to be taken
    // from them before either is overwritten.
    AdjustMinMaxWithMatrix(low, high, translate, false);
    ExpectPoint({low.x, low.y, low.z}, {10, 0, 0});
    ExpectPoint({high.x, high.y, high.z}, {11, 2, 3});

    // Perspective: w' = z here, so each corner is divided by its own z; a
    // corner with w' = 0 maps to the origin.
    float perspective[16] = {};
    perspective[0] = perspective[5] = perspective[10] = 1;
    perspective[11] = 1;  // w' = z
    const float nearMin[3] = {-1, -1, 1}, nearMax[3] = {1, 1, 2};
    // Corners at z = 2 shrink to x and y of 0.5 in size, so those at z = 1 set the bounds. The z
    // coordinate is divided as well, 1 / 1 and 2 / 2, which leaves the box flat at z = 1.
    AdjustMinMaxWithMatrix(min, max, perspective, true, nearMin, nearMax);
    ExpectPoint({min[0], min[1], min[2]}, {-1, -1, 1});
    ExpectPoint({max[0], max[1], max[2]}, {1, 1, 1});
    const float zeroMin[3] = {2, 2, 0}, zeroMax[3] = {4, 4, 1};
    // The four corners at z = 0 collapse to the origin and set the minimum; those at z = 1 keep
    // their place and set the maximum, (4, 4, 1).
    AdjustMinMaxWithMatrix(min, max, perspective, true, zeroMin, zeroMax);
    ExpectPoint({min[0], min[1], min[2]}, {0, 0, 0});
    ExpectPoint({max[0], max[1], max[2]}, {4, 4, 1});
}

TEST(KZMMathMatrices, VectorMappings)
{
    float m[16];
    KZMMatrix_CreateScale4x4(m, 2, 2, 2);
    m[11] = 1;  // w' = z
    m[15] = 0;
    float p[3] = {3, 4, 2};
    // The divisor comes from the source z, 2, and not from the scaled z, 4, which would give 1.5
    // for x.
    KZMMatrix_MultiplyVector3_AdjustPerspective(m, p);
    EXPECT_FLOAT_EQ(p[0], 3.0f);  // 6 / 2
    EXPECT_FLOAT_EQ(p[1], 4.0f);
    EXPECT_FLOAT_EQ(p[2], 4.0f);  // z is not divided

    float t[16];
    KZMMatrix_CreateTranslation4x4(t, 1, 2, 3);
    double v[4] = {0.1, 0.2, 0.3, 1.0};
    KZMMatrix_MultiplyVector4(t, v);
    // The vector is double but the results carry only float precision, so the expected values are
    // narrowed to float before the exact comparison.
    EXPECT_EQ(v[0], double(float(1.1)));
    EXPECT_EQ(v[1], double(float(2.2)));
    EXPECT_EQ(v[2], double(float(3.3)));
    EXPECT_EQ(v[3], 1.0);
    double direction[4] = {1, 1, 1, 0};  // w = 0: translation ignored
    KZMMatrix_MultiplyVector4(t, direction);
    EXPECT_EQ(direction[0], 1.0);
}

// The point map meshes use per vertex: rows x', y' and z' only, so the
// perspective column is ignored and nothing is divided by w'.
TEST(KZMMathMatrices, TransformPointIgnoresThePerspectiveColumn)
{
    float m[16];
    KZMMatrix_CreateScale4x4(m, 2, 3, 4);
    m[4] = 0.5f;  // y feeds x'
    m[12] = 1;
    m[13] = 2;
    m[14] = 3;
    // For the point below w' would be 5 * 3 + 1 = 16, so a division would turn x' from 4 into 0.25
    // and could not go unnoticed.
    m[11] = 5;  // w' = 5z + 1 would divide
    float p[3] = {1, 2, 3};
    KZMMatrix_TransformPoint4x4(m, p);
    EXPECT_EQ(p[0], 4.0f);  // 1 * 2 + 2 * 0.5 + 1
    EXPECT_EQ(p[1], 8.0f);  // 2 * 3 + 2
    EXPECT_EQ(p[2], 15.0f);  // 3 * 4 + 3
}

TEST(KZMMathVectors, ClampToUnit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float in, out;
    } cases[] = {{-0.5f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.25f}, {1.0f, 1.0f}, {1.5f, 1.0f}, {-inf, 0.0f}, {inf, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(KZMClamp01(c.in), c.out);
    }
    // NaN passes through unchanged, so the result lies within 0 to 1 only for input that is a
    // number.
    EXPECT_TRUE(std::isnan(KZMClamp01(std::nanf(""))));
}

// Numbers written as text must read back the same in any locale.
TEST(KZMMathMatrices, TextForm)
{
    float m[16];
    // These values survive being written with six decimals, which is why the round trip can be
    // compared with tolerance 0. Smaller fractions would lose digits.
    KZMMatrix_CreateTranslation4x4(m, 1.5f, -2.25f, 1e6f);
    std::string text;
    KZMMatrix_Matrix2String4x4(text, m);
    EXPECT_EQ(text,
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
              "0.000000 0.000000 1.000000 0.000000 1.500000 -2.250000 1000000.000000 1.000000");
    float back[16] = {};
    ASSERT_TRUE(KZMMatrix_String2Matrix4x4(back, text.c_str()));
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(back, m, 0.0f));

    float untouched[16];
    KZMMatrix_Identity4x4(untouched);
    // Covers too few numbers, no text, a sixteenth item that is not a number, and no number at
    // all. The third string has fifteen good numbers, so the parser must not store values until it
    // has all sixteen.
    for (const char* bad : {"1 2 3", "", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 x", "a b"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(KZMMatrix_String2Matrix4x4(untouched, bad));
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(untouched, 0.0f));
    }
    // Leading blanks, a plus sign, tabs and text after the sixteenth number are all accepted.
    EXPECT_TRUE(KZMMatrix_String2Matrix4x4(untouched, " +1 2\t3 4 5 6 7 8 9 10 11 12 13 14 15 16 and more"));
    EXPECT_EQ(untouched[0], 1.0f);
    EXPECT_EQ(untouched[15], 16.0f);

    FILE* out = tmpfile();
    ASSERT_NE(out, nullptr);
    // PrintMatrix writes the transpose of memory order: the translation ends the first three
    // lines, while Matrix2String4x4 puts it in elements 12 to 14.
    PrintMatrix(m, out);
    rewind(out);
    char buffer[512] = {};
    const size_t length = fread(buffer, 1, sizeof buffer - 1, out);
    fclose(out);
    EXPECT_EQ(std::string(buffer, length),
              "*************\n"
              "1.000000 0.000000 0.000000 1.500000\n"
              "0.000000 1.000000 0.000000 -2.250000\n"
              "0.000000 0.000000 1.000000 1000000.000000\n"
              "0.000000 0.000000 0.000000 1.000000\n"
              "*************\n");

}

// A user's locale with a decimal comma must not change the text, nor stop it
// from reading back.
TEST(KZMMathMatrices, TextFormIgnoresLocale)
{
    float m[16];
    KZMMatrix_CreateTranslation4x4(m, 1.5f, -2.25f, 0.125f);
    const std::string expected =
        "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
        "0.000000 0.000000 1.000000 0.000000 1.500000 -2.250000 0.125000 1.000000";
    std::string text;
    float back[16] = {};
    // The results outlive the block below, so the checks run after the comma locale object has
    // been destroyed.
    bool read = false;
    {
        CommaLocale comma;
        // Without such a locale the test would prove nothing, so it is reported as skipped instead
        // of passed.
        if (!comma.Active()) GTEST_SKIP() << "no locale with a decimal comma could be made";
        KZMMatrix_Matrix2String4x4(text, m);
        // Reads the expected text and not the one just written, so an error in the writer cannot
        // hide or cause one in the reader.
        read = KZMMatrix_String2Matrix4x4(back, expected.c_str());
    }
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(read);
    EXPECT_TRUE(KZMMatrix_AreEqual4x4(back, m, 0.0f));
}

// ---------------------------------------------------------------- quaternions

TEST(KZMMathQuaternions, HamiltonProduct)
{
    // Components are in the order x, y, z, w, so the identity has its 1 last.
    const Quaternion i{1, 0, 0, 0}, j{0, 1, 0, 0}, k{0, 0, 1, 0}, one{0, 0, 0, 1};
    struct Case {
        const char* name;
        Quaternion a, b, expected;
    } cases[] = {
        {"i j = k", i, j, k},
        {"j i = -k", j, i, {0, 0, -1, 0}},
        {"j k = i", j, k, i},
        {"k i = j", k, i, j},
        {"i i = -1", i, i, {0, 0, 0, -1}},
        {"1 q = q", one, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"general", {1, 2, 3, 4}, {5, 6, 7, 8}, {24, 48, 48, -6}},
    };
    // The inputs are small integers, so exact comparison is fair. In the general case x = 4*5 +
    // 1*8 + 2*7 - 3*6 = 24 and w = 4*8 - 1*5 - 2*6 - 3*7 = -6.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Quaternion q = QuaternionMultiply(c.a, c.b);
        EXPECT_EQ(q.x, c.expected.x);
        EXPECT_EQ(q.y, c.expected.y);
        EXPECT_EQ(q.z, c.expected.z);
        EXPECT_EQ(q.w, c.expected.w);
    }
}

TEST(KZMMathQuaternions, InvertNormalizeAndZero)
{
    Quaternion q{1, 2, 3, 4};
    Quaternion inverse = q;
    // The inverse is the conjugate over the squared length, 1 + 4 + 9 + 16 = 30. Dividing by the
    // length, or only flipping signs, is right for unit quaternions alone and would fail here.
    QuaternionInvert(inverse);
    EXPECT_FLOAT_EQ(inverse.x, -1.0f / 30);
    EXPECT_FLOAT_EQ(inverse.w, 4.0f / 30);
    const Quaternion product = QuaternionMultiply(q, inverse);
    EXPECT_NEAR(product.x, 0, 1e-6);
    EXPECT_NEAR(product.y, 0, 1e-6);
    EXPECT_NEAR(product.z, 0, 1e-6);
    EXPECT_NEAR(product.w, 1, 1e-6);

    QuaternionNormalize(q);
    EXPECT_FLOAT_EQ(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f);

    Quaternion zero{0, 0, 0, 0};
    // A zero quaternion has no inverse and no direction; both calls must leave it zero rather than
    // divide by 0.
    QuaternionInvert(zero);
    QuaternionNormalize(zero);
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.w, 0.0f);
}

TEST(KZMMathQuaternions, RotationsAgreeWithMatrices)
{
    float axis[3] = {0, 0, 2};
    const Quaternion quarter = QuaternionFromAxisAngle(axis, 90);
    EXPECT_EQ(axis[2], 1.0f);  // the axis is normalised in place
    float v[3] = {1, 0, 0};
    QuaternionMultiplyVector(quarter, v);
    ExpectPoint({v[0], v[1], v[2]}, {0, 1, 0});

    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (int round = 0; round < 30; ++round) {
        // Adding 2 keeps z at 1 or more, so the axis never has zero length.
        float randomAxis[3] = {value(random), value(random), value(random) + 2.0f};
        const Quaternion q = QuaternionFromAxisAngle(randomAxis, value(random) * 180.0f);
        float m[16];
        QuaternionToMatrix(q, m);
        float p[3] = {value(random), value(random), value(random)};
        // Must be taken before QuaternionMultiplyVector, which rotates p in place.
        const Point3 byMatrix = Map(m, {p[0], p[1], p[2]});
        QuaternionMultiplyVector(q, p);
        ExpectPoint({p[0], p[1], p[2]}, byMatrix);
        // A rotation matrix is orthonormal: its transpose is its inverse.
        float transposed[16], product[16];
        KZMMatrix_Transpose4x4(transposed, m);
        KZMMatrix_MultiplyMatrix4x4(m, transposed, product);
        EXPECT_TRUE(KZMMatrix_IsIdentity4x4(product, 1e-5f));
    }

    // Product order: QuaternionMultiply(a, b) rotates by b first.
    float xAxis[3] = {1, 0, 0}, zAxis[3] = {0, 0, 1};
    // This order is the reverse of KZMMatrix_MultiplyMatrix4x4, where the first operand acts
    // first. Rotating about x first would leave (1, 0, 0) alone, and the turn about z would then
    // end at (0, 1, 0).
    const Quaternion aboutX = QuaternionFromAxisAngle(xAxis, 90), aboutZ = QuaternionFromAxisAngle(zAxis, 90);
    float p[3] = {1, 0, 0};
    QuaternionMultiplyVector(QuaternionMultiply(aboutX, aboutZ), p);  // z first: (0,1,0), then x: (0,0,1)
    ExpectPoint({p[0], p[1], p[2]}, {0, 0, 1});
}

TEST(KZMMathQuaternions, AxisAngle)
{
    // Starting values that cannot be right answers prove that both outputs are written even when
    // there is no rotation.
    float axis[3] = {9, 9, 9};
    float angle = -1;
    QuaternionToAxisAngle(Quaternion{0, 0, 0, 1}, axis, angle);
    EXPECT_EQ(angle, 0.0f);
    EXPECT_EQ(axis[0], 0.0f);
    EXPECT_EQ(axis[1], 0.0f);
    EXPECT_EQ(axis[2], 0.0f);

    struct Case {
        float axis[3];
        float degrees;
    } cases[] = {{{0, 0, 1}, 90}, {{1, 0, 0}, 30}, {{0, 1, 0}, 270}, {{0.6f, 0.8f, 0}, 123}};
    // Each case is copied because QuaternionFromAxisAngle needs a writable axis and normalises it.
    for (Case c : cases) {
        SCOPED_TRACE(c.degrees);
        const Quaternion q = QuaternionFromAxisAngle(c.axis, c.degrees);
        // A rotation quaternion stores the cosine of half the angle in w: 90 degrees gives cos(45)
        // = 0.7071. For 270 degrees w is negative, and the angle must still come back as 270 about
        // the same axis, not as 90 about the opposite one.
        EXPECT_NEAR(std::cos(c.degrees * kPi / 360), q.w, 1e-6);
        QuaternionToAxisAngle(q, axis, angle);
        EXPECT_NEAR(angle, c.degrees, 1e-3);
        ExpectPoint({axis[0], axis[1], axis[2]}, {c.axis[0], c.axis[1], c.axis[2]});
    }
    // Non-unit input is normalised first; w a hair above 1 stays a number.
    QuaternionToAxisAngle(Quaternion{0, 0, 0, 5}, axis, angle);
    EXPECT_EQ(angle, 0.0f);
    // The arc cosine of a value above 1 is NaN, so w has to be brought into range first. Only that
    // is checked here, not the angle itself.
    QuaternionToAxisAngle(Quaternion{0, 0, 1e-9f, 1.0000001f}, axis, angle);
    EXPECT_FALSE(std::isnan(angle));
}

}  // namespace
