/*
 * Implements flat-array vector arithmetic, 4 x 4 matrix operations, quaternion rotations,
 * power-of-two rounding and the byte and float lookup tables. Results go into arrays the caller
 * supplies, and routines that may write over their own input first finish the result in locals.
 * Many public functions are thin wrappers: the fixed-size vector calls lead to the n-element
 * loops, and Translate4x4 leads to MultiplyMatrix4x4. The tables are shared global state. Their
 * builders must run before any lookup and take turns on one mutex, while atomic flags record which
 * tables are filled.
 */
#include "core/KZMMath.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>


// Like the other tables here, this holds zeros until its builder has run, so an early lookup reads
// 0 and reports no error.
unsigned char DivideBy255Table[kDivideBy255TableSize];
float UCCharToFloatTable[256];
unsigned char Adjust_Saturation_Before_Lightness_To_Target_Table[256];
unsigned char Saturation_Up_Table[256];
unsigned char AdjustAlphaConsiderMask_Table[65536];

namespace {

constexpr double kPi = 3.14159265358979323846;

// ---- Vectors ----

double SquaredLength(const float* a, int n)
{
    // The sum is kept in double because float squares overflow early: an element of 1e20 squares
    // to 1e40, beyond the float range but ordinary for a double.
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += double(a[i]) * a[i];
    return sum;
}

// ---- Matrices ----

void MapPoint(const float* m, const float* p, double out[4])
{
    // The point has an implied fourth coordinate of 1, which is why m[12 + r] is added unscaled.
    // The result goes to a separate array, so p stays intact while all four rows read it.
    for (int r = 0; r < 4; ++r) out[r] = double(p[0]) * m[r] + double(p[1]) * m[4 + r] + double(p[2]) * m[8 + r] + m[12 + r];
}

// Like "%f" in the C locale, whatever locale the program runs in.
void AppendFixed(std::string& text, float value)
{
    // The longest finite float in this format needs 47 characters: a sign, 39 integer digits, the
    // point and six decimals. More decimals would call for a new look at the size.
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (error != std::errc()) {
        text += "nan";
        return;
    }
    text.append(buffer, end);
}

// ---- Tables ----

std::mutex tableMutex;  // serialises every builder
// The flags change only while tableMutex is held. They are atomic because
// KZMMath_AreLookupTablesBuilt reads them without the lock.
std::atomic<bool> divideBuilt{false};
std::atomic<bool> saturationBeforeLightnessBuilt{false};
std::atomic<bool> alphaMaskBuilt{false};

}  // namespace

// ---------------------------------------------------------------- vectors

void Vector_Copy(float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}

void Vector_Copy3(float* dst, const float* src) { Vector_Copy(dst, src, 3); }

void iVec_Copy(int* dst, const int* src, int n)
{
    for (int i = 0; i < n; ++i) dst[i] = src[i];
}

void Vector_Add(float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i) a[i] += b[i];
}

void Vector_Add3(float* a, const float* b) { Vector_Add(a, b, 3); }

void Vector_Add3(float* out, const float* a, const float* b)
{
    for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}

void Vector_Subtract(float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i) a[i] -= b[i];
}

void Vector_Subtract3(float* a, const float* b) { Vector_Subtract(a, b, 3); }

void Vector_Subtract3(float* out, const float* a, const float* b) { Vector_Difference(out, a, b, 3); }

void Vector_Difference(float* out, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

void Vector_Scale(float* a, float s, int n)
{
    for (int i = 0; i < n; ++i) a[i] *= s;
}

void Vector_Assign3(float* a, float x, float y, float z)
{
    a[0] = x;
    a[1] = y;
    a[2] = z;
}

void Vector_Assign4(float* a, float x, float y, float z, float w)
{
    Vector_Assign3(a, x, y, z);
    a[3] = w;
}

float Vector_DotProduct(const float* a, const float* b, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

void Vector_CrossProduct3(float* out, const float* a, const float* b)
{
    // All three components are computed before any is stored, since out may be a or b and an early
    // write would corrupt the later terms.
    const float x = a[1] * b[2] - a[2] * b[1];
    const float y = a[2] * b[0] - a[0] * b[2];
    const float z = a[0] * b[1] - a[1] * b[0];
    Vector_Assign3(out, x, y, z);
}

float Vector_Modulus(const float* a, int n) { return float(std::sqrt(SquaredLength(a, n))); }

float Vector_Modulus3(const float* a) { return Vector_Modulus(a, 3); }

void Vector_Normalize(float* a, int n)
{
    // The length is a double, so very large and very small float vectors still normalise: (1e20,
    // 0, 0) becomes (1, 0, 0), where fVec_Normalize3 would leave it unchanged.
    const double length = std::sqrt(SquaredLength(a, n));
    if (length == 0.0) return;
    for (int i = 0; i < n; ++i) a[i] = float(a[i] / length);
}

void Vector_Normalize3(float* a) { Vector_Normalize(a, 3); }

float Vector_Average3(const float* a) { return (a[0] + a[1] + a[2]) / 3.0f; }

// Stops at the first pair that is too far apart. The comparison is strict, so a tolerance of 0
// fails even for identical elements, and n = 0 gives true.
bool Vectors_Equal(const float* a, const float* b, int n, float tolerance)
{
    for (int i = 0; i < n; ++i)
        if (!Float_Equal(a[i], b[i], tolerance)) return false;
    return true;
}

bool Float_Equal(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

// The tolerance works in favour of true: with a = 1, b = 1.05 and tolerance 0.1 the result is true
// although a is the smaller.
bool Float_Greater(float a, float b, float tolerance) { return a + tolerance > b; }

// ---------------------------------------------------------------- matrices

void KZMMatrix_Identity4x4(float* m)
{
    // The diagonal elements sit at indices 0, 5, 10 and 15, exactly the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void KZMMatrix_CreateTranslation4x4(float* m, float x, float y, float z)
{
    KZMMatrix_Identity4x4(m);
    Vector_Assign3(m + 12, x, y, z);
}

void KZMMatrix_CreateTranslation4x4(float* m, const float* v) { KZMMatrix_CreateTranslation4x4(m, v[0], v[1], v[2]); }

void KZMMatrix_CreateScale4x4(float* m, float x, float y, float z)
{
    KZMMatrix_Identity4x4(m);
    m[0] = x;
    m[5] = y;
    m[10] = z;
}

void KZMMatrix_CreateScale4x4(float* m, const float* v) { KZMMatrix_CreateScale4x4(m, v[0], v[1], v[2]); }

void KZMMatrix_Transpose4x4(float* out, const float* m)
{
    // The temporary makes the in-place overload work; writing straight into m would overwrite
    // elements that are still to be read.
    float t[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t[4 * r + c] = m[4 * c + r];
    std::memcpy(out, t, sizeof t);
}

void KZMMatrix_Transpose4x4(float* m) { KZMMatrix_Transpose4x4(m, m); }

void KZMMatrix_MultiplyMatrix4x4(const float* a, const float* b, float* out)
{
    // The product is built aside because every element needs a whole row of a and a whole column
    // of b. KZMMatrix_Translate4x4 relies on this when it passes m as both input and output.
    float t[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a[4 * i + k] * b[4 * k + j];
            t[4 * i + j] = sum;
        }
    std::memcpy(out, t, sizeof t);
}

void KZMMatrix_Translate4x4(float* m, float x, float y, float z)
{
    float translation[16];
    KZMMatrix_CreateTranslation4x4(translation, x, y, z);
    // The order decides the result: if m scales by 2 and x is 1, a point's x becomes 2x + 1, not
    // 2(x + 1).
    KZMMatrix_MultiplyMatrix4x4(m, translation, m);
}

void KZMMatrix_Translate4x4(float* m, const float* v) { KZMMatrix_Translate4x4(m, v[0], v[1], v[2]); }

bool KZMMatrix_Invert4x4(float* out, const float* m)
{
    // Cofactor expansion in double, so near-singular matrices lose less.
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = m[i];
    double inv[16];
    // The sixteen lines build the adjugate, the transposed matrix of signed cofactors, still
    // undivided. For a uniform scale by 2, inv[0] is 2 * 2 * 1 = 4 and the determinant below is 2
    // * 4 = 8, which gives 4 / 8 = 0.5.
    inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];

    // Expands along the first four elements of a, reusing the cofactors already held in inv[0],
    // inv[4], inv[8] and inv[12]. These must therefore still be undivided here.
    const double determinant = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
    if (determinant == 0.0 || !std::isfinite(determinant)) return false;
    for (int i = 0; i < 16; ++i) {
        const double value = inv[i] / determinant;
        // A value can be finite as a double and still overflow a float: a scale of 1e-39 would
        // need 1e39. Because out is written only after all sixteen pass, a failure leaves it
        // untouched.
        if (!std::isfinite(float(value))) return false;
        inv[i] = value;
    }
    for (int i = 0; i < 16; ++i) out[i] = float(inv[i]);
    return true;
}

bool KZMMatrix_IsIdentity4x4(const float* m, float tolerance)
{
    float identity[16];
    KZMMatrix_Identity4x4(identity);
    return KZMMatrix_AreEqual4x4(m, identity, tolerance);
}

bool KZMMatrix_AreEqual4x4(const float* a, const float* b, float tolerance)
{
    // The limit is inclusive, unlike Float_Equal, so a tolerance of 0 accepts identical finite
    // matrices. Two equal infinities still differ, because their difference is not a number.
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= tolerance)) return false;  // a non-number fails too
    return true;
}

void AdjustMinMaxWithMatrix(float* min, float* max, const float* m, bool perspective, const float* sourceMin,
                            const float* sourceMax)
{
    // The two sources are independent. Where one is null, the current content of min or max serves
    // as that input, so the caller must have set it.
    if (sourceMin) Vector_Copy3(min, sourceMin);
    if (sourceMax) Vector_Copy3(max, sourceMax);
    // The bounds gather in locals because min and max supply the corners until the last pass of
    // the loop.
    float low[3], high[3];
    for (int corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner choose max over min for x, y and z, so corner 5 (binary 101)
        // is (max x, min y, max z). All eight are needed because a matrix can swap the ends:
        // scaling x by -1 turns 0..1 into -1..0.
        const float p[3] = {(corner & 1) ? max[0] : min[0], (corner & 2) ? max[1] : min[1], (corner & 4) ? max[2] : min[2]};
        double mapped[4];
        MapPoint(m, p, mapped);
        if (perspective) {
            const bool usable = std::fabs(mapped[3]) > 1e-30;
            // A corner with w' close to 0 is replaced by the origin, so the resulting box then
            // includes the origin.
            for (int axis = 0; axis < 3; ++axis) mapped[axis] = usable ? mapped[axis] / mapped[3] : 0.0;
        }
        for (int axis = 0; axis < 3; ++axis) {
            const float value = float(mapped[axis]);
            low[axis] = corner == 0 ? value : std::min(low[axis], value);
            high[axis] = corner == 0 ? value : std::max(high[axis], value);
        }
    }
    Vector_Copy3(min, low);
    Vector_Copy3(max, high);
}

void AdjustMinMaxWithMatrix(TVX_Vector3& min, TVX_Vector3& max, const float* m, bool perspective,
                            const TVX_Vector3* sourceMin, const TVX_Vector3* sourceMax)
{
    // Data() can stand in for a float array because the header asserts that the struct is exactly
    // three floats. Null sources are passed on as null.
    AdjustMinMaxWithMatrix(min.Data(), max.Data(), m, perspective, sourceMin ? sourceMin->Data() : nullptr,
                           sourceMax ? sourceMax->Data() : nullptr);
}

void KZMMatrix_MultiplyVector4(const float* m, double* v)
{
    double out[4];
    for (int r = 0; r < 4; ++r) out[r] = v[0] * m[r] + v[1] * m[4 + r] + v[2] * m[8 + r] + v[3] * m[12 + r];
    // Narrowing to float and back drops the extra double precision. It happens after all four rows
    // are summed, since each row reads the whole of v.
    for (int r = 0; r < 4; ++r) v[r] = double(float(out[r]));
}

void KZMMatrix_MultiplyVector3_AdjustPerspective(const float* m, float* v)
{
    double mapped[4];
    MapPoint(m, v, mapped);
    // When w' is too small, x' and y' stay undivided, whereas AdjustMinMaxWithMatrix sets such a
    // point to zero.
    if (std::fabs(mapped[3]) > 1e-30) {
        mapped[0] /= mapped[3];
        mapped[1] /= mapped[3];
    }
    for (int axis = 0; axis < 3; ++axis) v[axis] = float(mapped[axis]);
}

bool KZMMatrix_String2Matrix4x4(float* m, const char* text)
{
    if (!text) return false;
    // Values are parsed into a local array so that a bad or short text leaves m as it was.
    float values[16];
    const char* cursor = text;
    const char* end = text + std::strlen(text);
    for (float& value : values) {
        while (cursor < end && (*cursor == ' ' || *cursor == '\t' || *cursor == '\n' || *cursor == '\r')) ++cursor;
        // std::from_chars skips no white space and rejects a leading plus sign, so both are
        // consumed by hand first.
        if (cursor < end && *cursor == '+') ++cursor;
        auto [next, error] = std::from_chars(cursor, end, value);
        // Fails on text that is not a number, on a number outside the float range and when the
        // text ends early. Text after the sixteenth number is not looked at.
        if (error != std::errc()) return false;
        cursor = next;
    }
    Vector_Copy(m, values, 16);
    return true;
}

// Six decimals do not preserve every float: an element of 0.0000001 is written as 0.000000 and
// reads back as 0.
void KZMMatrix_Matrix2String4x4(std::string& text, const float* m)
{
    text.clear();
    for (int i = 0; i < 16; ++i) {
        if (i) text += ' ';
        AppendFixed(text, m[i]);
    }
}

void PrintMatrix(const float* m, FILE* out)
{
    std::string text = "*************\n";
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (c) text += ' ';
            // The index steps by columns, so each printed line is one row and the translation
            // shows as the last column. KZMMatrix_Matrix2String4x4 writes plain storage order
            // instead.
            AppendFixed(text, m[4 * c + r]);
        }
        text += '\n';
    }
    text += "*************\n";
    fputs(text.c_str(), out);
}

// ---------------------------------------------------------------- quaternions

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b)
{
    Quaternion q;
    q.x = a.y * b.z - a.z * b.y + a.x * b.w + b.x * a.w;
    q.y = a.z * b.x - a.x * b.z + a.y * b.w + b.y * a.w;
    q.z = a.x * b.y - a.y * b.x + a.z * b.w + b.z * a.w;
    q.w = a.w * b.w - (a.x * b.x + a.y * b.y + a.z * b.z);
    return q;
}

void QuaternionInvert(Quaternion& q)
{
    // Dividing by the squared norm, not only flipping signs, gives a true inverse for quaternions
    // that are not of unit length.
    const float squaredNorm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (squaredNorm == 0.0f) return;
    q.x = -q.x / squaredNorm;
    q.y = -q.y / squaredNorm;
    q.z = -q.z / squaredNorm;
    q.w = q.w / squaredNorm;
}

void QuaternionNormalize(Quaternion& q)
{
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (norm == 0.0f) return;
    q.x /= norm;
    q.y /= norm;
    q.z /= norm;
    q.w /= norm;
}

// q need not be normalised: its length cancels against that of the inverse, so the vector keeps
// its own length. A zero q has a zero inverse here and turns a finite v into (0, 0, 0).
void QuaternionMultiplyVector(const Quaternion& q, float* v)
{
    Quaternion inverse = q;
    QuaternionInvert(inverse);
    const Quaternion point{v[0], v[1], v[2], 0.0f};
    const Quaternion rotated = QuaternionMultiply(QuaternionMultiply(q, point), inverse);
    Vector_Assign3(v, rotated.x, rotated.y, rotated.z);
}

// The formulas hold only for unit length and nothing here normalises q. For 90 degrees about z, z
// and w are both about 0.7071, so m[1] is 1 and m[4] is -1, which takes the x axis to the y axis.
void QuaternionToMatrix(const Quaternion& q, float* m)
{
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    m[0] = 1.0f - 2.0f * (y * y + z * z);
    m[1] = 2.0f * (x * y + z * w);
    m[2] = 2.0f * (x * z - y * w);
    m[4] = 2.0f * (x * y - z * w);
    m[5] = 1.0f - 2.0f * (x * x + z * z);
    m[6] = 2.0f * (y * z + x * w);
    m[8] = 2.0f * (x * z + y * w);
    m[9] = 2.0f * (y * z - x * w);
    m[10] = 1.0f - 2.0f * (x * x + y * y);
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
}

void QuaternionToAxisAngle(const Quaternion& q, float* axis, float& angle)
{
    Quaternion unit = q;
    QuaternionNormalize(unit);
    // Rounding can push w a hair past 1, where acos and the root have no value.
    const float w = std::clamp(unit.w, -1.0f, 1.0f);
    // For a unit quaternion this is the sine of half the angle, the factor by which the axis was
    // scaled in x, y and z.
    float s = std::sqrt(1.0f - w * w);
    // Near 0 or 360 degrees the sine is too small to divide by reliably. Dividing by 1 instead
    // returns an axis close to zero, not of unit length, while the angle is still computed from w.
    if (std::fabs(s) < 0.0005f) s = 1.0f;
    Vector_Assign3(axis, unit.x / s, unit.y / s, unit.z / s);
    angle = float(2.0 * std::acos(double(w)) * 180.0 / kPi);
}

Quaternion QuaternionFromAxisAngle(float* axis, float degrees)
{
    // This changes the caller's array. A zero axis stays zero, and the result is then (0, 0, 0,
    // cos half), which is not of unit length in general.
    fVec_Normalize3(axis);
    // Half the angle in radians: degrees * pi / 180 / 2. For 90 degrees, s and w both come to
    // about 0.7071.
    const double half = double(degrees) * kPi / 360.0;
    const float s = float(std::sin(half));
    return Quaternion{axis[0] * s, axis[1] * s, axis[2] * s, float(std::cos(half))};
}

// ---------------------------------------------------------------- powers of two

int GetClosestPowerOf2(int n)
{
    if (n <= 0) return 0;
    const int below = GetHighestPowerOfTwoLessThan(n);
    if (below == n) return n;
    // Held in 64 bits because doubling 2^30 overflows an int. For n = 48 the candidates are 32 and
    // 64, both 16 away, and 64 wins; n = 47 gives 32. From 1610612736 upwards the nearest power is
    // 2^31, so the result is 0.
    const long long above = 2LL * below;
    // A tie goes to the larger power.
    const long long chosen = (above - n <= n - below) ? above : below;
    return chosen > std::numeric_limits<int>::max() ? 0 : int(chosen);
}

int GetHightestPowerOf2(int n)
{
    if (n <= 0) return 0;
    // The 64-bit type lets the loop pass 2^30 and end at 2^31 for larger n, which the return line
    // then turns into 0. For n = 5 it stops at 8, for n = 8 also at 8.
    long long power = 1;
    while (power < n) power *= 2;
    return power > std::numeric_limits<int>::max() ? 0 : int(power);
}

int GetHighestPowerOfTwoLessThan(int n)
{
    if (n <= 0) return 0;
    // The loop compares with n / 2 instead of doubling first, so power never exceeds n and cannot
    // overflow. For n = 5 it goes 1, 2, 4 and stops.
    int power = 1;
    while (power <= n / 2) power *= 2;
    return power;
}

// ---------------------------------------------------------------- tables

unsigned char AdjustAlphaConsiderMask(int a, int m)
{
    const float alpha = float(a) / 255.0f;
    const float mask = float(m) / 255.0f;
    // The mask sets the exponent: 255 gives 1, and lower masks raise the alpha. For a = 64 and m =
    // 64 the power is about 0.2510 ^ 0.5010 = 0.5003, and 127.58 is cut to 127. With m = 0 the
    // exponent is 0, so every a from 0 to 255 gives 255, even a = 0.
    const double value = 255.0 * std::pow(double(alpha), std::sqrt(double(mask)));
    // Written as a negated test so that a value that is not a number also gives 0 and never
    // reaches the conversion to int.
    if (!(value > 0.0)) return 0;
    if (value >= 255.0) return 255;
    return static_cast<unsigned char>(int(value));
}

void CreateDivideBy255Table()
{
    // The mutex is not recursive, so a builder must not call another builder or a clean function
    // while it holds the lock.
    std::lock_guard lock(tableMutex);
    if (divideBuilt.load()) return;
    for (int i = 0; i < kDivideBy255TableSize; ++i) {
        // C++ division truncates toward zero; the conversion keeps the low 8 bits.
        DivideBy255Table[i] = static_cast<unsigned char>((i - kDivideBy255Offset) / 255);
    }
    for (int i = 0; i < 256; ++i) UCCharToFloatTable[i] = float(i) / 255.0f;
    // One flag covers both tables and is set last, so a lock-free reader that sees true also sees
    // the finished entries.
    divideBuilt.store(true);
}

void Create_Adjust_Saturation_Before_Lightness_To_Target_Table()
{
    std::lock_guard lock(tableMutex);
    if (saturationBeforeLightnessBuilt.load()) return;
    // Entries are ints because the smoothing adds three of them, up to 765, before dividing.
    int entry[256];
    entry[0] = 0;
    // The raw curve rises from 0 to 249 at entry 49, stays at 255 for 50 to 199, then falls to 4
    // at entry 254 and 0 at 255.
    for (int i = 1; i < 50; ++i) entry[i] = 255 * i / 50;
    for (int i = 50; i < 200; ++i) entry[i] = 255;
    for (int j = 0; j < 55; ++j) entry[200 + j] = int((1.0f - float(j) / 55.0f) * 255.0f);
    entry[255] = 0;
    // Two passes, each smoothing in place from left to right.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= 253; ++i) entry[i] = (entry[i - 1] + entry[i] + entry[i + 1]) / 3;
    for (int i = 0; i < 256; ++i) Adjust_Saturation_Before_Lightness_To_Target_Table[i] = static_cast<unsigned char>(entry[i]);
    saturationBeforeLightnessBuilt.store(true);
}

void KZMFillSaturationUpTable(float x, unsigned char* table)
{
    const int f = double(x) > 0.0001 ? 1 : 0;
    // A non-number cutoff counts as 0.
    const float end = float(f) + x * 254.0f;
    // With x = 0.5, f is 1 and e is 128: entry 64 is 255 * 63 / 127 = 126, entry 127 is 252 and
    // entry 128 onwards is 255. With x = 0 both f and e are 0, so the whole table is 255.
    const int e = end >= 255.0f ? 255 : (end > 0.0f ? int(end) : 0);
    for (int i = 0; i < 256; ++i) {
        if (i < f)
            table[i] = 0;
        else if (i < e)
            table[i] = static_cast<unsigned char>(255 * (i - f) / (e - f));
        else
            table[i] = 255;
    }
}

void Create_Saturation_Up_Table(float x)
{
    // There is no built flag because the content depends on x, so every call refills the table.
    // The lock holds off other builders but not readers, which take no lock.
    std::lock_guard lock(tableMutex);
    KZMFillSaturationUpTable(x, Saturation_Up_Table);
}

void InitializeAdjustAlphaConsiderMaskTable()
{
    std::lock_guard lock(tableMutex);
    if (alphaMaskBuilt.load()) return;
    for (int m = 0; m < 256; ++m)
        for (int a = 0; a < 256; ++a) AdjustAlphaConsiderMask_Table[a + 256 * m] = AdjustAlphaConsiderMask(a, m);
    alphaMaskBuilt.store(true);
}

// Builds the alpha mask table alone. KZMMath_AreLookupTablesBuilt stays false until the divide and
// saturation-before-lightness builders have run as well.
void KZMMath_InitializeLookupTables() { InitializeAdjustAlphaConsiderMaskTable(); }

bool KZMMath_AreLookupTablesBuilt()
{
    return divideBuilt.load() && saturationBeforeLightnessBuilt.load() && alphaMaskBuilt.load();
}

void CleanDivideBy255Table()
{
    std::lock_guard lock(tableMutex);
    // Only the flag is cleared, and it also stands for UCCharToFloatTable, so the next
    // CreateDivideBy255Table call refills both with the same values.
    divideBuilt.store(false);
}

void Clean_Adjust_Saturation_Before_Lightness_To_Target_Table()
{
    std::lock_guard lock(tableMutex);
    saturationBeforeLightnessBuilt.store(false);
}

// Each call takes and releases the lock itself, so another thread may run a builder between the
// two. The alpha mask flag is left as it is.
void CleanMathLookupTables()
{
    Clean_Adjust_Saturation_Before_Lightness_To_Target_Table();
    CleanDivideBy255Table();
}

void fVec_Normalize3(float* v)
{
    // The squares are summed in float, so lengths above roughly 1.8e19 overflow to infinity and
    // extremely short vectors can underflow to zero; the check below then leaves v unchanged.
    const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
    // Zero would give non-numbers that spread through normals and matrices.
    if (!(squared > 0.0f) || !std::isfinite(squared)) return;
    const float inverse = 1.0f / std::sqrt(squared);
    v[0] *= inverse;
    v[1] *= inverse;
    v[2] *= inverse;
}
