#pragma once
// The small linear-algebra kit and the byte tables of the pixel code.
//
// Vectors and matrices are flat float arrays, so mesh and OpenGL data are used
// in place. All functions here are pure (no messages, no allocation) and safe
// on any thread, except the table builders (see the table section).
//
// ---------------------------------------------------------------------------
// Matrix convention of the whole program
//
// A 4 x 4 matrix is 16 floats in OpenGL order: element (row r, column c) sits
// at index 4c + r, and the translation at indices 12, 13, 14. A point maps as
//   x' = x m[0] + y m[4] + z m[8]  + m[12]
//   y' = x m[1] + y m[5] + z m[9]  + m[13]
//   z' = x m[2] + y m[6] + z m[10] + m[14]
//   w' = x m[3] + y m[7] + z m[11] + m[15]
//
// KZMMatrix_MultiplyMatrix4x4(a, b, out) builds the matrix that maps a point
// by `a` FIRST and by `b` AFTERWARDS (out = b . a in column-vector algebra).
// So "translate, then rotate" is Multiply(translation, rotation, out), and
// KZMMatrix_Translate4x4(m, ...) appends a translation after what m does.
// ---------------------------------------------------------------------------

#include <cstdio>
#include <string>

// Two floats x, y. Plain value type: arrays of it are arrays of floats.
struct TVX_Vector2 {
    float x = 0.0f;
    float y = 0.0f;
};

// Three floats x, y, z. Plain value type: arrays of it are arrays of floats,
// and &v.x may be passed to the float-array functions below.
struct TVX_Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    float* Data() { return &x; }
    const float* Data() const { return &x; }
};
static_assert(sizeof(TVX_Vector2) == 2 * sizeof(float));
static_assert(sizeof(TVX_Vector3) == 3 * sizeof(float));

inline TVX_Vector2 operator+(TVX_Vector2 a, TVX_Vector2 b) { return {a.x + b.x, a.y + b.y}; }
inline TVX_Vector2 operator-(TVX_Vector2 a, TVX_Vector2 b) { return {a.x - b.x, a.y - b.y}; }
inline TVX_Vector2 operator*(TVX_Vector2 a, float s) { return {a.x * s, a.y * s}; }
inline TVX_Vector3 operator+(const TVX_Vector3& a, const TVX_Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline TVX_Vector3 operator-(const TVX_Vector3& a, const TVX_Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline TVX_Vector3 operator-(const TVX_Vector3& a) { return {-a.x, -a.y, -a.z}; }
inline TVX_Vector3 operator*(const TVX_Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline TVX_Vector3 operator*(float s, const TVX_Vector3& a) { return a * s; }
inline TVX_Vector3& operator+=(TVX_Vector3& a, const TVX_Vector3& b) { return a = a + b; }
inline TVX_Vector3& operator-=(TVX_Vector3& a, const TVX_Vector3& b) { return a = a - b; }
inline TVX_Vector3& operator*=(TVX_Vector3& a, float s) { return a = a * s; }
inline float Dot(const TVX_Vector3& a, const TVX_Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline TVX_Vector3 Cross(const TVX_Vector3& a, const TVX_Vector3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// ---- Vectors: arrays of n floats (3 for the names ending in 3) ----

void Vector_Copy(float* dst, const float* src, int n);
void Vector_Copy3(float* dst, const float* src);
void iVec_Copy(int* dst, const int* src, int n);
void Vector_Add(float* a, const float* b, int n);       // a += b
void Vector_Add3(float* a, const float* b);             // a += b
void Vector_Add3(float* out, const float* a, const float* b);  // out = a + b (out may be a or b)
void Vector_Subtract(float* a, const float* b, int n);  // a -= b
void Vector_Subtract3(float* a, const float* b);        // a -= b
void Vector_Subtract3(float* out, const float* a, const float* b);  // out = a - b
void Vector_Difference(float* out, const float* a, const float* b, int n);  // out = a - b
void Vector_Scale(float* a, float s, int n);            // a *= s
void Vector_Assign3(float* a, float x, float y, float z);
void Vector_Assign4(float* a, float x, float y, float z, float w);
float Vector_DotProduct(const float* a, const float* b, int n);
// out = a x b (right-handed); out may be a or b.
void Vector_CrossProduct3(float* out, const float* a, const float* b);
float Vector_Modulus(const float* a, int n);
float Vector_Modulus3(const float* a);
// Divides by the length; a zero vector stays zero.
void Vector_Normalize(float* a, int n);
void Vector_Normalize3(float* a);
// Scales the float 3-vector to unit length in place; a zero (or non-finite)
// length leaves it unchanged.
void fVec_Normalize3(float* v);
float Vector_Average3(const float* a);
// True when every |a[i] - b[i]| < tolerance.
bool Vectors_Equal(const float* a, const float* b, int n, float tolerance);
bool Float_Equal(float a, float b, float tolerance);    // |a - b| < tolerance
bool Float_Greater(float a, float b, float tolerance);  // a + tolerance > b
// v limited to 0..1, as std::clamp(v, 0.0f, 1.0f) (a NaN stays NaN).
inline float KZMClamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// ---- 4 x 4 matrices (convention at the top of this file) ----

void KZMMatrix_Identity4x4(float* m);
void KZMMatrix_CreateTranslation4x4(float* m, float x, float y, float z);
void KZMMatrix_CreateTranslation4x4(float* m, const float* v);
void KZMMatrix_CreateScale4x4(float* m, float x, float y, float z);
void KZMMatrix_CreateScale4x4(float* m, const float* v);
void KZMMatrix_Transpose4x4(float* out, const float* m);  // out may be m
void KZMMatrix_Transpose4x4(float* m);
// out[4i + j] = sum over k of a[4i + k] b[4k + j]: maps by a, then by b.
// out may be a or b.
void KZMMatrix_MultiplyMatrix4x4(const float* a, const float* b, float* out);
// m = Multiply(m, translation): the translation is applied after m.
void KZMMatrix_Translate4x4(float* m, float x, float y, float z);
void KZMMatrix_Translate4x4(float* m, const float* v);
// The general inverse; false (out untouched) when m is singular or not finite.
// out may be m.
bool KZMMatrix_Invert4x4(float* out, const float* m);
// False as soon as an element differs from the identity (or from b) by more
// than `tolerance`; a non-number element always differs.
bool KZMMatrix_IsIdentity4x4(const float* m, float tolerance);
bool KZMMatrix_AreEqual4x4(const float* a, const float* b, float tolerance);
// Bounding box of a transformed box. When sourceMin / sourceMax are not null
// they are copied into min / max first; then the eight corners of [min, max]
// are mapped by m and min / max become their component-wise bounds. With
// `perspective` each mapped corner is divided by w' when |w'| > 1e-30 and is
// (0, 0, 0) otherwise.
void AdjustMinMaxWithMatrix(float* min, float* max, const float* m, bool perspective,
                            const float* sourceMin = nullptr, const float* sourceMax = nullptr);
void AdjustMinMaxWithMatrix(TVX_Vector3& min, TVX_Vector3& max, const float* m, bool perspective,
                            const TVX_Vector3* sourceMin = nullptr, const TVX_Vector3* sourceMax = nullptr);
// Maps the point p (x, y, z) in place by m's rows x', y' and z': w' is not
// divided by, so only an affine m maps it truly. Inline: meshes call it for
// every vertex.
inline void KZMMatrix_TransformPoint4x4(const float* m, float* p)
{
    const float x = p[0], y = p[1], z = p[2];
    p[0] = x * m[0] + y * m[4] + z * m[8] + m[12];
    p[1] = x * m[1] + y * m[5] + z * m[9] + m[13];
    p[2] = x * m[2] + y * m[6] + z * m[10] + m[14];
}
// Maps a 4-vector of doubles in place; every result is rounded to float precision.
void KZMMatrix_MultiplyVector4(const float* m, double* v);
// Maps the point v in place and divides x' and y' (not z') by w' when |w'| > 1e-30.
void KZMMatrix_MultiplyVector3_AdjustPerspective(const float* m, float* v);
// Reads 16 numbers separated by white space (the text of Matrix2String4x4);
// true when all 16 were read, and only then is m written. Independent of the
// C locale.
bool KZMMatrix_String2Matrix4x4(float* m, const char* text);
// The 16 elements in storage order, each as "%f" (six decimals), separated by
// single spaces. Independent of the C locale.
void KZMMatrix_Matrix2String4x4(std::string& text, const float* m);
// Prints the four rows (row r = m[r], m[4 + r], m[8 + r], m[12 + r]) between
// two lines of 13 '*', numbers as in Matrix2String4x4.
void PrintMatrix(const float* m, FILE* out = stdout);

// ---- Quaternions ----

// x, y, z and the scalar part w; the identity by default.
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

// The Hamilton product a . b (applying it rotates by b, then by a).
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
// In place: the conjugate divided by the squared norm; a zero quaternion stays zero.
void QuaternionInvert(Quaternion& q);
// In place: divided by its norm; a zero quaternion stays zero.
void QuaternionNormalize(Quaternion& q);
// Rotates the 3-vector v in place: q . (v, 0) . q^-1.
void QuaternionMultiplyVector(const Quaternion& q, float* v);
// The rotation matrix of a unit quaternion (convention at the top of this file).
void QuaternionToMatrix(const Quaternion& q, float* m);
// Axis and angle in degrees (0 to 360) of a normalised copy of q; the identity
// gives angle 0 and axis (0, 0, 0).
void QuaternionToAxisAngle(const Quaternion& q, float* axis, float& angle);
// Normalises `axis` in place (fVec_Normalize3) and returns the rotation by
// `degrees` about it.
Quaternion QuaternionFromAxisAngle(float* axis, float degrees);

// ---- Powers of two (texture sizes) ----
// Each gives 0 for n <= 0 and when the answer would not fit an int.

// The power of two nearest to n; on a tie the larger one.
int GetClosestPowerOf2(int n);
// The smallest power of two that is at least n.
int GetHightestPowerOf2(int n);
// The largest power of two that is at most n.
int GetHighestPowerOfTwoLessThan(int n);

// ---- Byte tables of the pixel code ----
//
// Plain arrays in static storage, so hot loops index them directly. They are
// built once at start-up on the main thread, before any worker reads them,
// and are read-only afterwards (Saturation_Up_Table excepted, see below).
// The builders are serialised by a lock and a second build of a built table
// changes nothing, so building twice is harmless.

constexpr int kDivideBy255Offset = 65025;  // 255 x 255
constexpr int kDivideBy255TableSize = 2 * kDivideBy255Offset + 1;

// Entry 65025 + p, for p in -65025..65025, is p / 255 truncated toward zero,
// stored modulo 256 (two's complement): adding it to a byte modulo 256 adds
// the signed quotient, so d + D(a (r - d)) moves byte d toward r by a / 255.
extern unsigned char DivideBy255Table[kDivideBy255TableSize];
// Entry i = i / 255.
extern float UCCharToFloatTable[256];
// Saturation weight per lightness byte when the lightness is replaced.
extern unsigned char Adjust_Saturation_Before_Lightness_To_Target_Table[256];
// How much a saturation byte may rise; rebuilt by Create_Saturation_Up_Table.
// Rebuilding must not run while anything reads it: code that runs on workers
// reads a table of its own cutoff instead (TVX_SaturationUpTable).
extern unsigned char Saturation_Up_Table[256];
// Entry a + 256 m = AdjustAlphaConsiderMask(a, m).
extern unsigned char AdjustAlphaConsiderMask_Table[65536];

// DivideBy255Table at 65025 + product; product must lie in -65025..65025.
inline unsigned char KZMDivideBy255(int product) { return DivideBy255Table[kDivideBy255Offset + product]; }

// Integer part of 255 (a / 255) ^ sqrt(m / 255), limited to 0..255 (the
// quotients in single precision, the power and the product in double).
unsigned char AdjustAlphaConsiderMask(int a, int m);

// Builds DivideBy255Table and UCCharToFloatTable (unless built).
void CreateDivideBy255Table();
// Builds Adjust_Saturation_Before_Lightness_To_Target_Table (unless built).
void Create_Adjust_Saturation_Before_Lightness_To_Target_Table();
// Refills Saturation_Up_Table for the low cutoff x (0..1): entries below
// f = (x > 0.0001 ? 1 : 0) are 0, entry f + k below e = trunc(f + 254 x)
// (limited to 0..255) is 255 k / (e - f), entries e to 255 are 255.
void Create_Saturation_Up_Table(float x);
// The same entries for cutoff x written into `table` (256 bytes).
void KZMFillSaturationUpTable(float x, unsigned char* table);
// Builds AdjustAlphaConsiderMask_Table (unless built).
void KZMMath_InitializeLookupTables();
void InitializeAdjustAlphaConsiderMaskTable();
// True when the tables of the three start-up builders above are built.
bool KZMMath_AreLookupTablesBuilt();

// The tables live in static storage, so there is nothing to free: cleaning
// marks them unbuilt so that the next builder call builds them again. Their
// bytes stay valid for anything still reading at exit.
void CleanDivideBy255Table();
void Clean_Adjust_Saturation_Before_Lightness_To_Target_Table();
// Cleans the saturation-before-lightness table and the two divide tables.
void CleanMathLookupTables();
